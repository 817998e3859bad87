#include "CorvaneParameters.h"

#include <algorithm>
#include <cmath>

const CFStringRef kFundamentalName = CFSTR("Fundamental frequency");
const CFStringRef kInterpolationTimeName = CFSTR("Interpolation time");
const CFStringRef kScaleName = CFSTR("Scale");
const CFStringRef kNumFiltersName = CFSTR("Number of filters");
const CFStringRef kBandwidthName = CFSTR("Bandwidth");
const CFStringRef kFilterTypeName = CFSTR("Filter type");
const CFStringRef kWetDryMixName = CFSTR("Wet/dry mix");
const CFStringRef kGainName = CFSTR("Gain");

const CFStringRef kScale1 = CFSTR("Octaves");
const CFStringRef kScale2 = CFSTR("Fifths");
const CFStringRef kScale3 = CFSTR("Major triad");
const CFStringRef kScale4 = CFSTR("Minor triad");
const CFStringRef kScale5 = CFSTR("Major scale");
const CFStringRef kScale6 = CFSTR("Dorian scale");
const CFStringRef kScale7 = CFSTR("Lydian scale");
const CFStringRef kScale8 = CFSTR("Mixolydian scale");
const CFStringRef kScale9 = CFSTR("Aeolian scale");
const CFStringRef kScale10 = CFSTR("Whole-tone scale");
const CFStringRef kScale11 = CFSTR("Octatonic scale");
const CFStringRef kScale12 = CFSTR("Hexatonic scale");
const CFStringRef kScale13 = CFSTR("Acoustic scale");

const CFStringRef kFilterNameComb = CFSTR("Comb");
const CFStringRef kFilterNameReson = CFSTR("Second-order bandpass");
const CFStringRef kFilterNameButterworth = CFSTR("Butterworth");
const CFStringRef kFilterNameBiquad = CFSTR("Biquad");
const CFStringRef kFilterNameConstantGain = CFSTR("Constant gain");
const CFStringRef kFilterNameGoertzel = CFSTR("Goertzel");

namespace {

const std::array<const CFStringRef*, 13> kScaleMenu{
    &kScale1, &kScale2, &kScale3, &kScale4,  &kScale5,  &kScale6, &kScale7,
    &kScale8, &kScale9, &kScale10, &kScale11, &kScale12, &kScale13};

const std::array<const CFStringRef*, kNumberOfFilterTypes> kFilterTypeMenu{
    &kFilterNameComb,   &kFilterNameReson,        &kFilterNameButterworth,
    &kFilterNameBiquad, &kFilterNameConstantGain, &kFilterNameGoertzel};

// The bandwidth minimum is the float nearest 0.01 (bit pattern 0x3C23D70A), not a double.
constexpr AudioUnitParameterValue kMinimumBandwidthCents = 0.01f;

} // namespace

const std::array<ParameterDescription, kNumberOfParameters>& ParameterTable() {
    static const std::array<ParameterDescription, kNumberOfParameters> table{{
        {kFundamentalParam, &kFundamentalName, kAudioUnitParameterUnit_Hertz, 10.0f, 20000.0f, 200.0f, true, {}},
        {kInterpolationTimeParam, &kInterpolationTimeName, kAudioUnitParameterUnit_Seconds, 0.0f, 60.0f, 5.0f, true, {}},
        {kScaleParam, &kScaleName, kAudioUnitParameterUnit_Indexed, 0.0f, 12.0f, 5.0f, false, kScaleMenu},
        {kNumFiltersParam, &kNumFiltersName, kAudioUnitParameterUnit_Indexed, 1.0f, 120.0f, 36.0f, false, {}},
        {kBandwidthParam, &kBandwidthName, kAudioUnitParameterUnit_Cents, kMinimumBandwidthCents, 100.0f, 10.0f, false, {}},
        {kFilterTypeParam, &kFilterTypeName, kAudioUnitParameterUnit_Indexed, 0.0f, 5.0f, 1.0f, false, kFilterTypeMenu},
        {kWetDryMixParam, &kWetDryMixName, kAudioUnitParameterUnit_Percent, 0.0f, 100.0f, 100.0f, false, {}},
        {kGainParam, &kGainName, kAudioUnitParameterUnit_Decibels, -30.0f, 30.0f, 0.0f, false, {}},
    }};
    return table;
}

AudioUnitParameterValue HeldToRange(AudioUnitParameterID inID, AudioUnitParameterValue inValue) {
    const ParameterDescription& parameter = ParameterTable()[inID];
    if (std::isnan(inValue)) return parameter.defaultValue;
    return std::clamp(inValue, parameter.minValue, parameter.maxValue);
}
