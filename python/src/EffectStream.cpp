/*
 * Feeds audio to one effect unit in render calls cut on a block grid that runs on from one Process
 * call to the next. The constructor prepares the unit and fixes the block size, Process advances
 * the position that locates the grid, and Restart returns that position to zero.
 */
#include "EffectStream.h"

#include "Rendering.h"

#include <algorithm>
#include <string>

EffectStream::EffectStream(std::shared_ptr<const EffectModule> module, double sampleRate,
                           UInt32 channels, std::int64_t blockFrames)
    : mModule(std::move(module)), mUnit(*mModule), mSampleRate(sampleRate), mChannels(channels),
      mBlockFrames(0), mPointers(channels) {
    mUnit.Prepare(sampleRate, channels);
    const UInt32 maximum = mUnit.MaximumFramesPerSlice();
    // Checked before the size is stored, because Process divides by mBlockFrames and it must never
    // be zero there.
    if (blockFrames < 1 || blockFrames > std::int64_t(maximum))
        throw ToolkitError(ErrorKind::kBadOption, "block: " + std::to_string(blockFrames) +
                                                      " frames is outside 1 to " +
                                                      std::to_string(maximum) +
                                                      ", the most the effect renders in one call");
    mBlockFrames = UInt32(blockFrames);
}

void EffectStream::Process(float* const* channels, std::int64_t frames) {
    // Runs ahead of any change of state, so a refused call leaves the position and the scheduled
    // changes as they were.
    for (const ScheduledChange& change : mScheduled)
        if (change.frame >= frames)
            throw ToolkitError(ErrorKind::kBadOption,
                               "a change scheduled at frame " + std::to_string(change.frame) +
                                   " lies beyond this call's " + std::to_string(frames) +
                                   " frames; schedule it before the call that holds it");
    BlockRenderer renderer(mUnit, mChannels, std::move(mScheduled), mPosition);
    // A moved-from vector has no guaranteed contents, so it is emptied explicitly before the next
    // Schedule.
    mScheduled.clear();
    for (std::int64_t done = 0; done < frames;) {
        // With blocks of 512 and the position at 700, gridEnd is 1024, so this call takes at most
        // 324 frames and later ones start on the grid.
        const std::int64_t gridEnd = (mPosition / mBlockFrames + 1) * mBlockFrames;
        const std::int64_t count = std::min(frames - done, gridEnd - mPosition);
        for (UInt32 c = 0; c < mChannels; ++c)
            mPointers[c] = channels[c] + done;
        renderer.Render(mPointers.data(), UInt32(count));
        mPosition += count;
        done += count;
    }
}

void EffectStream::Restart() {
    mScheduled.clear();
    mPosition = 0;
    mUnit.Prepare(mSampleRate, mChannels);
}
