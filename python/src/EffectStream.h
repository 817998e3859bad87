// One effect instance rendering an endless stream: the unit opened through the command-line
// host's pieces, prepared for a sample rate and channel count, and fed in render calls that
// never cross a multiple of the block size counted from the stream's first frame. A stream cut
// into pieces therefore reaches the unit in the same render calls as the whole, except that a
// piece ending inside a block ends a render call there too; that matters only while a glide is
// under way (every render call of a glide retunes), so pieces of whole blocks always match.
#pragma once

#include "EffectUnit.h"
#include "ParameterValues.h"

#include <cstdint>
#include <memory>
#include <vector>

class EffectStream {
public:
    // Opens an instance of module's unit and prepares it for channels channels at sampleRate,
    // with the unit's default parameter values. Throws ToolkitError: (usage) when blockFrames lies
    // outside 1 to the unit's most frames per render call, EffectStatusError when the unit refuses.
    EffectStream(std::shared_ptr<const EffectModule> module, double sampleRate, UInt32 channels,
                 std::int64_t blockFrames);
    EffectStream(const EffectStream&) = delete;
    EffectStream& operator=(const EffectStream&) = delete;

    EffectUnit& Unit() noexcept { return mUnit; }
    const EffectModule& Module() const noexcept { return *mModule; }
    double SampleRate() const noexcept { return mSampleRate; }
    UInt32 Channels() const noexcept { return mChannels; }
    UInt32 BlockFrames() const noexcept { return mBlockFrames; }
    // Frames rendered since the stream began.
    std::int64_t Position() const noexcept { return mPosition; }

    // A change at a frame counted from the start of the next Process call.
    void Schedule(const ScheduledChange& change) { mScheduled.push_back(change); }
    std::size_t ScheduledCount() const noexcept { return mScheduled.size(); }

    // Renders frames frames of every channel in place, handing the unit the scheduled changes
    // as events inside their render calls; the changes are then spent. Throws ToolkitError
    // (usage), before rendering anything, when a change lies at or beyond frames;
    // EffectStatusError when the unit fails.
    void Process(float* const* channels, std::int64_t frames);

    // Starts a new stream: the unit is prepared again, so its kernels start from silence with
    // no glide; the parameter values stay. Scheduled changes are dropped.
    void Restart();

private:
    std::shared_ptr<const EffectModule> mModule;
    EffectUnit mUnit;
    double mSampleRate;
    UInt32 mChannels;
    UInt32 mBlockFrames;
    std::int64_t mPosition = 0;
    std::vector<ScheduledChange> mScheduled;
    std::vector<float*> mPointers;
};
