#include "CorvaneParameters.h"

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
        {kFundamentalParam, &kFundamentalName, kAudioUnitParameterUnit_Hertz, 10.0f, 20000.0f, 200.0f, true, {},
         "The frequency of the lowest filter, in hertz; the scale is laid upwards from it."},
        {kInterpolationTimeParam, &kInterpolationTimeName, kAudioUnitParameterUnit_Seconds, 0.0f, 60.0f, 5.0f, true, {},
         "How long the bank glides to a new fundamental, in seconds."},
        {kScaleParam, &kScaleName, kAudioUnitParameterUnit_Indexed, 0.0f, 12.0f, 5.0f, false, kScaleMenu,
         "The musical pattern the filters are tuned to above the fundamental, chosen from a menu."},
        {kNumFiltersParam, &kNumFiltersName, kAudioUnitParameterUnit_Indexed, 1.0f, 120.0f, 36.0f, false, {},
         "How many filters of the bank are tuned to the scale, as a whole number."},
        {kBandwidthParam, &kBandwidthName, kAudioUnitParameterUnit_Cents, kMinimumBandwidthCents, 100.0f, 10.0f, false, {},
         "The width of every filter's pass band, in cents."},
        {kFilterTypeParam, &kFilterTypeName, kAudioUnitParameterUnit_Indexed, 0.0f, 5.0f, 1.0f, false, kFilterTypeMenu,
         "The filter design every filter of the bank uses, chosen from a menu."},
        {kWetDryMixParam, &kWetDryMixName, kAudioUnitParameterUnit_Percent, 0.0f, 100.0f, 100.0f, false, {},
         "The share of the filtered signal in the output, in percent; the rest is the dry input."},
        {kGainParam, &kGainName, kAudioUnitParameterUnit_Decibels, -30.0f, 30.0f, 0.0f, false, {},
         "The level of the output, in decibels."},
    }};
    return table;
}
