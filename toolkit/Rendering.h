// Rendering audio through a prepared unit in blocks, with parameter changes delivered to the
// unit as scheduled parameter events at their frames.
#pragma once

#include "EffectUnit.h"
#include "ParameterValues.h"
#include "UnitLimits.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Renders consecutive blocks of separate channels in place, from frame 0 on.
class BlockRenderer {
public:
    // unit must be prepared for channels channels. The first block starts at sample time
    // firstFrame; the changes' frames count from there. Throws ToolkitError (effect).
    BlockRenderer(EffectUnit& unit, UInt32 channels, std::vector<ScheduledChange> changes,
                  std::int64_t firstFrame = 0);
    BlockRenderer(const BlockRenderer&) = delete;
    BlockRenderer& operator=(const BlockRenderer&) = delete;

    // Renders frames frames of every channel in place, handing the unit, as scheduled events,
    // the changes whose frame falls inside the block (in more than one render call when there
    // are more than the unit takes in one). Throws ToolkitError (effect) with the
    // unit's status.
    void Render(float* const* channels, UInt32 frames);

    // The sample time of the next block.
    std::int64_t Position() const noexcept { return mPosition; }
    // The first change not yet delivered that may not be left out (see
    // ScheduledChange::unusedPastTheEnd), or null.
    const ScheduledChange* FirstLateChangeRefused() const noexcept;

private:
    EffectUnit& mUnit;
    corvane::host::BlockProcessor mProcessor;
    std::vector<ScheduledChange> mChanges; // by frame
    std::size_t mNextChange = 0;
    std::vector<AudioUnitParameterEvent> mEvents;
    std::vector<float*> mCallChannels; // where the present render call starts in each channel
    std::int64_t mFirstFrame;
    std::int64_t mPosition;
};

// Interleaved frames in: Read fills up to count frames and returns how many, fewer only at the
// end of the input.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual std::int64_t Read(float* frames, std::int64_t count) = 0;
};

// Interleaved frames out.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void Write(const float* frames, std::int64_t count) = 0;
};

// Interleaved frames in memory, as a source and as a sink.
class BufferSource : public FrameSource {
public:
    BufferSource(const std::vector<float>& frames, UInt32 channels)
        : mFrames(frames), mChannels(channels) {}
    std::int64_t Read(float* frames, std::int64_t count) override;

private:
    const std::vector<float>& mFrames;
    UInt32 mChannels;
    std::size_t mOffset = 0;
};

class BufferSink : public FrameSink {
public:
    explicit BufferSink(UInt32 channels) : mChannels(channels) {}
    void Write(const float* frames, std::int64_t count) override;
    const std::vector<float>& Frames() const noexcept { return mFrames; }

private:
    UInt32 mChannels;
    std::vector<float> mFrames;
};

// RenderFrames reads and writes frames in chunks of as many whole blocks as fit in this many
// frames (at least one block); 4096 stereo frames are 32 KiB of floats.
inline constexpr std::size_t kChunkFrames = 4096;

// What a host shows of a render's progress (a bar on a terminal, a count in a batch).
class RenderProgress {
public:
    virtual ~RenderProgress() = default;
    // Before the first block: the frames to come (0 or less: unknown) at sampleRate.
    virtual void Begin(std::int64_t totalFrames, double sampleRate) = 0;
    // After each chunk: the frames rendered so far.
    virtual void Update(std::int64_t doneFrames) = 0;
};

struct RenderPlan {
    UInt32 blockFrames = kDefaultBlockFrames;
    std::int64_t expectedFrames = 0; // the input's stated length, for the progress
    std::int64_t tailFrames = 0;     // silence rendered after the input
    std::vector<ScheduledChange> changes;
    RenderProgress* progress = nullptr;              // when given, told how far the render is
    std::atomic<std::int64_t>* framesDone = nullptr; // when given, counts the frames rendered
};

// Renders all of source and then the tail through unit (prepared for channels channels at
// sampleRate) into sink; returns the frames written. Throws ToolkitError: (effect) for a status
// from the unit, (usage) when a change the user gave lies beyond the end of the render; changes
// marked unusedPastTheEnd that lie there are left out.
std::int64_t RenderFrames(EffectUnit& unit, UInt32 channels, double sampleRate, FrameSource& source,
                          FrameSink& sink, const RenderPlan& plan);
