// Cuts one run of an audio thread (an LV2 run() call) into render calls of the unit, each with
// the fundamental changes that MIDI messages make inside it as changes at offsets within the
// call. A call holds at most kMaxChangesPerCall changes (what a unit takes for one render call)
// and at most one per frame (the last message of a frame decides it); when more fall into a
// call, the call ends at the frame of the first that does not fit, which is a slice boundary of
// the unit anyway, so the samples are the same as with one call. No allocation, no lock.
#pragma once

#include "NoteFollower.h"
#include "interface/AudioUnitLimits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace corvane::midi {

// One MIDI message at a frame of the run; the bytes belong to the caller.
struct TimedMessage {
    std::int64_t frame = 0;
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

// A new fundamental (Hz) at a frame of a render call.
struct CallChange {
    std::uint32_t offset = 0;
    float value = 0.0f;
};

// One render call: frames [start, start + frames) of the run, and its changes by offset.
struct RenderCall {
    std::uint32_t start = 0;
    std::uint32_t frames = 0;
    std::span<const CallChange> changes;
};

class RunSlicer {
public:
    static constexpr std::uint32_t kMaxChangesPerCall = kAudioUnitMaxScheduledEvents;

    // A run of inRunFrames frames, in calls of at most inMaxCallFrames (at least 1) frames, with
    // the messages read through inFollower. Messages must come in time order: one earlier than
    // the one before counts at that one's frame; one outside the run is skipped.
    RunSlicer(NoteFollower& inFollower, std::uint32_t inRunFrames,
              std::uint32_t inMaxCallFrames) noexcept
        : mFollower(inFollower), mRunFrames(inRunFrames),
          mMaxCallFrames(inMaxCallFrames > 0 ? inMaxCallFrames : 1) {}

    // The next render call, or false when the run is done. inNextMessage is a callable
    // bool(TimedMessage&) that gives the run's messages one by one and false after the last.
    template <typename NextMessage> bool NextCall(NextMessage&& inNextMessage, RenderCall& outCall);

private:
    struct TimedChange {
        std::uint32_t frame;
        float value;
    };
    template <typename NextMessage> std::optional<TimedChange> PullChange(NextMessage& inNext);

    NoteFollower& mFollower;
    std::uint32_t mRunFrames;
    std::uint32_t mMaxCallFrames;
    std::uint32_t mDone = 0;
    std::uint32_t mLastFrame = 0;
    bool mMessagesEnded = false;
    std::optional<TimedChange> mPending;
    std::array<CallChange, kMaxChangesPerCall> mChanges{};
};

template <typename NextMessage>
std::optional<RunSlicer::TimedChange> RunSlicer::PullChange(NextMessage& inNext) {
    TimedMessage message;
    while (!mMessagesEnded) {
        if (!inNext(message)) {
            mMessagesEnded = true;
            break;
        }
        if (message.frame < 0 || message.frame >= std::int64_t{mRunFrames}) continue;
        mLastFrame = std::max(mLastFrame, std::uint32_t(message.frame));
        if (const auto value = mFollower.Read(message.bytes, message.size))
            return TimedChange{mLastFrame, *value};
    }
    return std::nullopt;
}

template <typename NextMessage>
bool RunSlicer::NextCall(NextMessage&& inNextMessage, RenderCall& outCall) {
    if (mDone >= mRunFrames) return false;
    const std::uint32_t start = mDone;
    std::uint32_t end = start + std::min(mRunFrames - start, mMaxCallFrames);
    std::uint32_t count = 0;
    for (;;) {
        if (!mPending) mPending = PullChange(inNextMessage);
        if (!mPending || mPending->frame >= end) break;
        const std::uint32_t offset = mPending->frame - start;
        if (count > 0 && mChanges[count - 1].offset == offset) {
            mChanges[count - 1].value = mPending->value;
        } else if (count == kMaxChangesPerCall) {
            end = mPending->frame; // after the last change's frame, so the call is not empty
            break;
        } else {
            mChanges[count++] = CallChange{offset, mPending->value};
        }
        mPending.reset();
    }
    outCall = RenderCall{start, end - start, std::span<const CallChange>(mChanges.data(), count)};
    mDone = end;
    return true;
}

} // namespace corvane::midi
