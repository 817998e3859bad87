// Random parameter automation as a host's automation lanes send it: scheduled events inside each
// render block, immediate and ramped, with values inside the published ranges or, for the
// hostile runs, values no range allows.
#pragma once

#include "ValidationRig.h"

#include <span>

namespace corvane::validation {

// The most events a block carries.
inline constexpr std::uint32_t kMaxEventsPerBlock = 10;

enum class Values {
    InRange, // anywhere in the published range, its ends included
    Hostile  // half of them NaN, infinities, zero, negative, huge or subnormal
};

// Values that no range allows and that careless arithmetic on a parameter trips over: NaN, the
// infinities, zeros, negative, huge and subnormal values. With them, just past either end of a
// range.
std::span<const float> HostileValues() noexcept;

// A value for inParameter: in its range, or one from the hostile set.
float AutomationValue(std::mt19937_64& ioRandom, const host::ParameterSummary& inParameter,
                      Values inValues);

class AutomationSource {
public:
    AutomationSource(const ParameterCatalogue& inCatalogue, std::mt19937_64 inRandom,
                     Values inValues);

    // Up to kMaxEventsPerBlock events for a block of inFrames frames, written into outEvents
    // (room for kMaxEventsPerBlock); returns how many. Some are ramps, which may have begun
    // before the block or end after it. No allocation: render thread.
    std::uint32_t Next(std::uint32_t inFrames, std::span<AudioUnitParameterEvent> outEvents);

    std::mt19937_64& Random() noexcept { return mRandom; }

private:
    const ParameterCatalogue& mCatalogue;
    std::mt19937_64 mRandom;
    Values mValues;
};

} // namespace corvane::validation
