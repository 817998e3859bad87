/*
 * Defines the display names, the menu texts and the constant table that describe the effect's
 * parameters, and holds incoming values to the ranges in that table. Each table row joins an
 * identity row from the shared header to a name, unit, range, default and, for two parameters, a
 * menu of pointers to the texts. Compile-time checks then walk the menus and the table, so that an
 * index can serve directly as a parameter identifier or a menu value. Nothing here changes at run
 * time: ParameterTable hands out the table itself, and HeldToRange reads its limits from there.
 */
#include "CorvaneParameters.h"

#include "CorvaneScales.h"

#include <algorithm>
#include <cmath>

#include <string_view>

// These constants are visible to other source files only because the header declares them extern
// first; a namespace-scope constexpr without that earlier declaration would be private to this
// file.
constexpr CFStringRef kFundamentalName = CFSTR("Fundamental frequency");
constexpr CFStringRef kInterpolationTimeName = CFSTR("Interpolation time");
constexpr CFStringRef kScaleName = CFSTR("Scale");
constexpr CFStringRef kNumFiltersName = CFSTR("Number of filters");
constexpr CFStringRef kBandwidthName = CFSTR("Bandwidth");
constexpr CFStringRef kFilterTypeName = CFSTR("Filter type");
constexpr CFStringRef kWetDryMixName = CFSTR("Wet/dry mix");
constexpr CFStringRef kGainName = CFSTR("Gain");

// The numbering starts at 1 while menu values start at 0, so the default scale value of 5 selects
// kScale6, the Dorian scale. A changed text must be changed in kScalePatterns too, or the build
// stops.
constexpr CFStringRef kScale1 = CFSTR("Octaves");
constexpr CFStringRef kScale2 = CFSTR("Fifths");
constexpr CFStringRef kScale3 = CFSTR("Major triad");
constexpr CFStringRef kScale4 = CFSTR("Minor triad");
constexpr CFStringRef kScale5 = CFSTR("Major scale");
constexpr CFStringRef kScale6 = CFSTR("Dorian scale");
constexpr CFStringRef kScale7 = CFSTR("Lydian scale");
constexpr CFStringRef kScale8 = CFSTR("Mixolydian scale");
constexpr CFStringRef kScale9 = CFSTR("Aeolian scale");
constexpr CFStringRef kScale10 = CFSTR("Whole-tone scale");
constexpr CFStringRef kScale11 = CFSTR("Octatonic scale");
constexpr CFStringRef kScale12 = CFSTR("Hexatonic scale");
constexpr CFStringRef kScale13 = CFSTR("Acoustic scale");

// No check compares these texts with the kFilterType constants; their places in kFilterTypeMenu
// alone make the link, so a new type needs its entry at the index of its constant.
constexpr CFStringRef kFilterNameComb = CFSTR("Comb");
constexpr CFStringRef kFilterNameReson = CFSTR("Second-order bandpass");
constexpr CFStringRef kFilterNameButterworth = CFSTR("Butterworth");
constexpr CFStringRef kFilterNameBiquad = CFSTR("Biquad");
constexpr CFStringRef kFilterNameConstantGain = CFSTR("Constant gain");
constexpr CFStringRef kFilterNameGoertzel = CFSTR("Goertzel");

namespace {

using corvane::kScalePatterns;

// One entry per scale pattern, in the patterns' order.
constexpr std::array<const CFStringRef*, kScalePatterns.size()> kScaleMenu{
    &kScale1, &kScale2, &kScale3,  &kScale4,  &kScale5,  &kScale6, &kScale7,
    &kScale8, &kScale9, &kScale10, &kScale11, &kScale12, &kScale13};

// Runs at compile time, which works because the string constants expose their bytes and length to
// constant expressions.
constexpr bool ScaleMenuNamesThePatterns() {
    for (std::size_t i = 0; i < kScalePatterns.size(); ++i) {
        const CFStringRef entry = *kScaleMenu[i];
        // The view is built with an explicit length, so texts match only if both length and bytes
        // agree; "Major" would not pass for "Major scale".
        if (std::string_view(entry->bytes, std::size_t(entry->byteLength)) !=
            kScalePatterns[i].name)
            return false;
    }
    return true;
}
static_assert(ScaleMenuNamesThePatterns(), "menu entry i is the text of scale pattern i");

// One entry per filter type, in the order of the kFilterType constants.
constexpr std::array<const CFStringRef*, kNumberOfFilterTypes> kFilterTypeMenu{
    &kFilterNameComb,   &kFilterNameReson,        &kFilterNameButterworth,
    &kFilterNameBiquad, &kFilterNameConstantGain, &kFilterNameGoertzel};

// The bandwidth minimum is the float nearest 0.01 (bit pattern 0x3C23D70A), not a double.
constexpr AudioUnitParameterValue kMinimumBandwidthCents = 0.01f;

// The last index of a menu or of the bank's slots, as a parameter value.
constexpr AudioUnitParameterValue LastIndex(std::size_t inCount) {
    // The count must be at least 1, since zero would wrap round to a huge index. The 13 scale
    // patterns give 12, and the 6 filter types give 5.
    return AudioUnitParameterValue(inCount - 1);
}

// One row per parameter, kept as a table.
// clang-format off
constexpr std::array<ParameterDescription, kNumberOfParameters> kTable{{
    {kParameterIdentities[kFundamentalParam], &kFundamentalName, kAudioUnitParameterUnit_Hertz,
     10.0f, 20000.0f, 200.0f, true, {},
     "The frequency of the lowest filter, in hertz; the scale is laid upwards from it."},
    {kParameterIdentities[kInterpolationTimeParam], &kInterpolationTimeName,
     kAudioUnitParameterUnit_Seconds, 0.0f, 60.0f, 5.0f, true, {},
     "How long the bank glides to a new fundamental, in seconds."},
    {kParameterIdentities[kScaleParam], &kScaleName, kAudioUnitParameterUnit_Indexed, 0.0f,
     LastIndex(kScalePatterns.size()), 5.0f, false, kScaleMenu,
     "The musical pattern the filters are tuned to above the fundamental, chosen from a menu."},
    {kParameterIdentities[kNumFiltersParam], &kNumFiltersName, kAudioUnitParameterUnit_Indexed,
     1.0f, AudioUnitParameterValue(kMaxFilters), 36.0f, false, {},
     "How many filters of the bank are tuned to the scale, as a whole number."},
    {kParameterIdentities[kBandwidthParam], &kBandwidthName, kAudioUnitParameterUnit_Cents,
     kMinimumBandwidthCents, 100.0f, 10.0f, false, {},
     "The width of every filter's pass band, in cents."},
    {kParameterIdentities[kFilterTypeParam], &kFilterTypeName, kAudioUnitParameterUnit_Indexed,
     0.0f, LastIndex(kNumberOfFilterTypes), 1.0f, false, kFilterTypeMenu,
     "The filter design every filter of the bank uses, chosen from a menu."},
    {kParameterIdentities[kWetDryMixParam], &kWetDryMixName, kAudioUnitParameterUnit_Percent,
     0.0f, 100.0f, 100.0f, false, {},
     "The share of the filtered signal in the output, in percent; the rest is the dry input."},
    {kParameterIdentities[kGainParam], &kGainName, kAudioUnitParameterUnit_Decibels, -30.0f,
     30.0f, 0.0f, false, {},
     "The level of the output, in decibels."},
}};
// clang-format on

constexpr bool RowsInIdentifierOrder() {
    // The identifier is read through the row's reference into kParameterIdentities, so two swapped
    // rows fail here. HeldToRange relies on this order when it indexes by identifier.
    for (std::size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].identity.id != i) return false;
    return true;
}
static_assert(RowsInIdentifierOrder(), "row i of the table is parameter i");

// A menu has one entry per index of its range.
constexpr bool MenusCoverTheirRanges() {
    // Rows without a menu are skipped, which lets the number of filters run from 1 to 120 although
    // its unit is also indexed. The exact float comparison is sound because small whole numbers
    // have exact float values.
    for (const ParameterDescription& row : kTable)
        if (!row.menu.empty() &&
            (row.minValue != 0.0f || row.maxValue != LastIndex(row.menu.size())))
            return false;
    return true;
}
static_assert(MenusCoverTheirRanges(), "a menu's range is 0 to its last entry");

} // namespace

// The reference stays valid for the whole program, and the table needs no run-time initialization,
// so static initializers elsewhere may use it.
const std::array<ParameterDescription, kNumberOfParameters>& ParameterTable() {
    return kTable;
}

AudioUnitParameterValue HeldToRange(AudioUnitParameterID inID, AudioUnitParameterValue inValue) {
    const ParameterDescription& parameter = ParameterTable()[inID];
    // This must come before the clamp: every comparison with a NaN is false, so the clamp would
    // not replace it. A NaN for the wet/dry mix becomes 100.
    if (std::isnan(inValue)) return parameter.defaultValue;
    // A gain of 45 becomes 30, and an infinity becomes the nearer limit. Menu values are not
    // rounded: a scale of 5.7 stays 5.7.
    return std::clamp(inValue, parameter.minValue, parameter.maxValue);
}
