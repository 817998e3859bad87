/*
 * Runs a stream of audio through an effect unit in place, applying parameter changes at chosen
 * frames. RenderFrames pulls interleaved samples from a source, appends a tail of silence, splits
 * them into one buffer per channel for BlockRenderer, then interleaves the result again for the
 * sink. BlockRenderer keeps a stream position and an index into its sorted changes, and both only
 * move forward, so blocks must be rendered in stream order. The search for changes that were never
 * reached means something only after the last block. BufferSource and BufferSink are the in-memory
 * ends of such a stream.
 */
#include "Rendering.h"

#include "StatusNames.h"
#include "ToolkitError.h"
#include "UnitLimits.h"

#include <algorithm>
#include <cstring>
#include <string>

BlockRenderer::BlockRenderer(EffectUnit& unit, UInt32 channels,
                             std::vector<ScheduledChange> changes, std::int64_t firstFrame) try
    : mUnit(unit), mProcessor(unit.Instance(), channels), mChanges(std::move(changes)),
      mCallChannels(channels), mFirstFrame(firstFrame), mPosition(firstFrame) {
    // The sort must be stable: changes at the same frame keep the order they were given in, which
    // decides below which of them wins.
    std::stable_sort(
        mChanges.begin(), mChanges.end(),
        [](const ScheduledChange& a, const ScheduledChange& b) { return a.frame < b.frame; });
    // Of several changes of one parameter at one frame only the last is heard; keeping only it
    // bounds the changes at any frame by the number of parameters, so a render call can always
    // end between two frames' changes.
    std::vector<ScheduledChange> heard;
    heard.reserve(mChanges.size());
    // Given (frame 10, id 1, 0.2), (10, 2, 0.5), (10, 1, 0.8), the first is dropped because the
    // third has the same frame and id, and the other two stay in order. Sorting has put equal
    // frames side by side, so the inner loop can stop at the first different frame.
    for (std::size_t i = 0; i < mChanges.size(); ++i) {
        const auto overridden = [&](const ScheduledChange& later) {
            return later.frame == mChanges[i].frame && later.id == mChanges[i].id;
        };
        std::size_t next = i + 1;
        bool last = true;
        for (; next < mChanges.size() && mChanges[next].frame == mChanges[i].frame; ++next)
            if (overridden(mChanges[next])) last = false;
        if (last) heard.push_back(mChanges[i]);
    }
    mChanges = std::move(heard);
    mEvents.reserve(std::min<std::size_t>(mChanges.size(), kMostEventsPerRenderCall));
} catch (const corvane::host::HostError& error) {
    // The try also covers the member initialisers, so a HostError from building mProcessor is
    // translated too. The members are already destroyed when this handler runs, so the message
    // uses only the caught error.
    throw EffectStatusError(error.Status(), std::string("cannot feed the effect: ") + error.what() +
                                                ", " + StatusName(error.Status()));
}

void BlockRenderer::Render(float* const* channels, UInt32 frames) {
    // A block with more changes than the unit takes in one call is rendered in several calls,
    // each ending where the first change it cannot carry falls.
    for (UInt32 done = 0; done < frames;) {
        mEvents.clear();
        // Changes count frames from the first one rendered, while mPosition is the absolute
        // position given to the unit. With mFirstFrame 48000 and mPosition 48512, callStart is
        // 512.
        const std::int64_t callStart = mPosition - mFirstFrame;
        UInt32 callFrames = frames - done;
        for (; mNextChange < mChanges.size() &&
               mChanges[mNextChange].frame < callStart + std::int64_t(callFrames);
             ++mNextChange) {
            const ScheduledChange& change = mChanges[mNextChange];
            if (mEvents.size() == kMostEventsPerRenderCall) {
                callFrames = UInt32(change.frame - callStart);
                break;
            }
            AudioUnitParameterEvent event{};
            event.scope = kAudioUnitScope_Global;
            event.element = 0;
            event.parameter = change.id;
            event.eventType = kParameterEvent_Immediate;
            // The offset counts from the start of this call, not of the block or stream: with
            // callStart 512, a change at frame 600 gets offset 88.
            event.eventValues.immediate.bufferOffset = UInt32(change.frame - callStart);
            event.eventValues.immediate.value = change.value;
            mEvents.push_back(event);
        }
        // The messages are built only on failure: building them costs more than a short call.
        if (!mEvents.empty()) {
            const OSStatus scheduled =
                mUnit.Instance().ScheduleParameters(mEvents.data(), UInt32(mEvents.size()));
            if (scheduled != noErr)
                CheckStatus(scheduled,
                            "scheduling parameter changes at frame " + std::to_string(mPosition));
        }
        for (UInt32 c = 0; c < mCallChannels.size(); ++c)
            mCallChannels[c] = channels[c] + done;
        const OSStatus rendered = mProcessor.Process(mCallChannels.data(), mCallChannels.data(),
                                                     callFrames, double(mPosition));
        if (rendered != noErr)
            CheckStatus(rendered, "rendering frames " + std::to_string(mPosition) + " to " +
                                      std::to_string(mPosition + callFrames - 1));
        mPosition += callFrames;
        done += callFrames;
    }
}

// The pointer leads into mChanges, so it is valid only while the renderer lives. Changes marked
// unusedPastTheEnd are passed over, and null means that no other change is left.
const ScheduledChange* BlockRenderer::FirstLateChangeRefused() const noexcept {
    const auto late =
        std::find_if(mChanges.begin() + std::ptrdiff_t(mNextChange), mChanges.end(),
                     [](const ScheduledChange& change) { return !change.unusedPastTheEnd; });
    return late != mChanges.end() ? &*late : nullptr;
}

// mOffset counts samples, not frames: with 10 stereo samples and an offset of 4, three frames are
// left. Once the buffer is used up this returns 0.
std::int64_t BufferSource::Read(float* frames, std::int64_t count) {
    const std::size_t available = (mFrames.size() - mOffset) / mChannels;
    const std::size_t taken = std::min(available, std::size_t(count));
    std::copy_n(mFrames.begin() + std::ptrdiff_t(mOffset), taken * mChannels, frames);
    mOffset += taken * mChannels;
    return std::int64_t(taken);
}

void BufferSink::Write(const float* frames, std::int64_t count) {
    mFrames.insert(mFrames.end(), frames, frames + count * mChannels);
}

std::int64_t RenderFrames(EffectUnit& unit, UInt32 channels, double sampleRate, FrameSource& source,
                          FrameSink& sink, const RenderPlan& plan) {
    BlockRenderer renderer(unit, channels, plan.changes);
    const std::size_t block = plan.blockFrames;
    // Frames are read, written and shown in chunks of whole blocks, so that a file read, a file
    // write and a progress update are paid once per chunk, not once per render call; the
    // stream (input, then tail) is still cut into blocks from its first frame on.
    const std::size_t chunk = block * std::max<std::size_t>(1, kChunkFrames / block);
    std::vector<float> interleaved(chunk * channels);
    std::vector<std::vector<float>> planar(channels, std::vector<float>(chunk));
    std::vector<float*> pointers(channels);

    if (plan.progress) plan.progress->Begin(plan.expectedFrames + plan.tailFrames, sampleRate);
    bool inputEnded = false;
    std::int64_t tailLeft = plan.tailFrames;
    for (;;) {
        std::size_t frames = 0;
        if (!inputEnded) {
            frames = std::size_t(source.Read(interleaved.data(), std::int64_t(chunk)));
            // A short read is taken as the end of the input, so a source must fill the whole
            // request until it has no more. An input that exactly fills its last chunk ends on the
            // next read, which returns 0.
            inputEnded = frames < chunk;
        }
        if (inputEnded) {
            // Silence fills the chunk where the input ends, so no short block falls between input
            // and tail. With a chunk of 4096, an input of 5000 and a tail of 4000, the second
            // chunk holds 904 input frames and 3192 silent ones, and the third the remaining 808.
            const auto silence =
                std::size_t(std::min<std::int64_t>(tailLeft, std::int64_t(chunk - frames)));
            std::fill_n(interleaved.begin() + std::ptrdiff_t(frames * channels), silence * channels,
                        0.0f);
            frames += silence;
            tailLeft -= std::int64_t(silence);
        }
        if (frames == 0) break;
        for (std::size_t i = 0; i < frames; ++i)
            for (UInt32 c = 0; c < channels; ++c)
                planar[c][i] = interleaved[i * channels + c];
        for (std::size_t start = 0; start < frames; start += block) {
            for (UInt32 c = 0; c < channels; ++c)
                pointers[c] = planar[c].data() + start;
            renderer.Render(pointers.data(), UInt32(std::min(block, frames - start)));
        }
        for (std::size_t i = 0; i < frames; ++i)
            for (UInt32 c = 0; c < channels; ++c)
                interleaved[i * channels + c] = planar[c][i];
        sink.Write(interleaved.data(), std::int64_t(frames));
        if (plan.progress) plan.progress->Update(renderer.Position());
        if (plan.framesDone)
            plan.framesDone->fetch_add(std::int64_t(frames), std::memory_order_relaxed);
    }
    // The stream's length is known only once the source has ended, so this check comes last, and
    // the sink has already received all the frames when it throws.
    if (const ScheduledChange* late = renderer.FirstLateChangeRefused())
        throw ToolkitError(ErrorKind::kBadOption,
                           "--at " + std::to_string(late->frame) +
                               ": the frame lies beyond the end of the render (" +
                               std::to_string(renderer.Position()) +
                               " frames); give a frame inside the input or its tail");
    return renderer.Position();
}
