// Renders one render call of a run (RunSlicer) with its fundamental changes. The changes go to
// the unit as events scheduled at their frames; a unit that refuses them loses none: the call is
// then rendered in pieces cut at the changes' frames, each change set at the start of its piece.
// A change's frame is a slice boundary of the unit either way, so the samples are the same.
// No allocation, no lock.
#pragma once

#include "RunSlicer.h"

#include <cstdint>
#include <span>

namespace corvane::midi {

// inSchedule: bool(std::span<const CallChange>), true when the unit took the changes for its
// next render call. inSetNow: void(float), sets the fundamental at once. inRender:
// void(std::uint32_t start, std::uint32_t frames), renders frames of the call from start (an
// offset in the call). Returns whether the changes were scheduled.
template <typename Schedule, typename SetNow, typename Render>
bool RenderCallWithChanges(const RenderCall& inCall, Schedule&& inSchedule, SetNow&& inSetNow,
                           Render&& inRender) {
    if (inCall.changes.empty() || inSchedule(inCall.changes)) {
        inRender(0, inCall.frames);
        return !inCall.changes.empty();
    }
    std::uint32_t start = 0;
    for (const CallChange& change : inCall.changes) {
        if (change.offset > start) inRender(start, change.offset - start);
        inSetNow(change.value);
        start = change.offset;
    }
    inRender(start, inCall.frames - start);
    return false;
}

} // namespace corvane::midi
