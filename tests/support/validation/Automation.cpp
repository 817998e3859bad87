/*
 * Makes random parameter events for a render block, repeatable for a given generator state.
 * AutomationSource::Next picks a parameter for each event and asks AutomationValue for its value
 * or, for a ramp, for both ends. The draws all come from the source's one generator, so adding,
 * dropping or reordering a draw shifts what later events get from the same seed.
 */
#include "Automation.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace corvane::validation {

namespace {

using Limits = std::numeric_limits<float>;

constexpr std::array<float, 12> kHostileValues{
    Limits::quiet_NaN(), Limits::infinity(), -Limits::infinity(),  0.0f,  -0.0f, -1.0f, -1e9f, 1e9f,
    Limits::max(),       -Limits::max(),     Limits::denorm_min(), 1e-30f};

// The remainder lies in 0 to inLimit - 1, so inLimit must not be 0.
std::uint32_t Below(std::mt19937_64& ioRandom, std::uint32_t inLimit) {
    return std::uint32_t(ioRandom() % inLimit);
}

} // namespace

std::span<const float> HostileValues() noexcept {
    return kHostileValues;
}

float AutomationValue(std::mt19937_64& ioRandom, const host::ParameterSummary& inParameter,
                      Values inValues) {
    if (inValues == Values::Hostile && Below(ioRandom, 2) == 0) {
        // Twelve fixed values and two extra picks make 14: 0 to 11 index the table, 12 and 13
        // stand for the ends. A range of -12 to 12 gives 25 and -13 there.
        const std::uint32_t pick = Below(ioRandom, kHostileValues.size() + 2);
        // Besides the fixed set: just past either end of the range.
        if (pick == kHostileValues.size()) return inParameter.maxValue * 2.0f + 1.0f;
        if (pick == kHostileValues.size() + 1) return inParameter.minValue - 1.0f;
        return kHostileValues[pick];
    }
    // The ends of the range a tenth of the time each; whole numbers for indexed parameters
    // half of the time (a host's menu), fractions otherwise (a ramp passes through them).
    switch (Below(ioRandom, 10)) {
    case 0:
        return inParameter.minValue;
    case 1:
        return inParameter.maxValue;
    default:
        break;
    }
    const float value = Uniform(ioRandom, inParameter.minValue, inParameter.maxValue);
    // On a menu of 0 to 3, 2.7 becomes 2. The last entry, 3, comes from the maxValue case above.
    if (inParameter.unit == kAudioUnitParameterUnit_Indexed && Below(ioRandom, 2) == 0) {
        return std::floor(value);
    }
    return value;
}

// The catalogue is held by reference and must outlive the source; the generator is a copy, so the
// caller's own does not advance.
AutomationSource::AutomationSource(const ParameterCatalogue& inCatalogue, std::mt19937_64 inRandom,
                                   Values inValues)
    : mCatalogue(inCatalogue), mRandom(inRandom), mValues(inValues) {}

std::uint32_t AutomationSource::Next(std::uint32_t inFrames,
                                     std::span<AudioUnitParameterEvent> outEvents) {
    const auto& parameters = mCatalogue.All();
    // Misused, the source writes nothing rather than past the caller's events.
    EXPECT_GE(outEvents.size(), kMaxEventsPerBlock) << "room for fewer events than a block holds";
    EXPECT_FALSE(parameters.empty()) << "automation for a unit without parameters";
    if (outEvents.size() < kMaxEventsPerBlock || parameters.empty()) return 0;
    const std::uint32_t count = Below(mRandom, kMaxEventsPerBlock + 1);
    for (std::uint32_t k = 0; k < count; ++k) {
        const auto& parameter = parameters[Below(mRandom, std::uint32_t(parameters.size()))];
        AudioUnitParameterEvent& event = outEvents[k];
        event = AudioUnitParameterEvent{};
        event.scope = kAudioUnitScope_Global;
        event.element = 0;
        event.parameter = parameter.id;
        if (Below(mRandom, 4) == 0) {
            event.eventType = kParameterEvent_Ramped;
            auto& ramp = event.eventValues.ramp;
            // With 512 frames the start lies in -512 to 511 and the length in 1 to 1024; a start
            // of -100 and a length of 300 end at frame 200. inFrames must be above 0.
            ramp.startBufferOffset = SInt32(Below(mRandom, 2 * inFrames)) - SInt32(inFrames);
            ramp.durationInFrames = 1 + Below(mRandom, 2 * inFrames);
            ramp.startValue = AutomationValue(mRandom, parameter, mValues);
            ramp.endValue = AutomationValue(mRandom, parameter, mValues);
        } else {
            event.eventType = kParameterEvent_Immediate;
            event.eventValues.immediate.bufferOffset = Below(mRandom, inFrames);
            event.eventValues.immediate.value = AutomationValue(mRandom, parameter, mValues);
        }
    }
    return count;
}

} // namespace corvane::validation
