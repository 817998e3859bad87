// The effect's eight parameters: identifiers, display names, units, ranges, defaults, flags and
// the two menus. This table is the one source for every description of the parameters: the
// unit answers the host from it, and tools learn the parameters from the unit.
#pragma once

#include "cf/PropertyList.h"
#include "interface/AudioUnitParameters.h"

#include <array>
#include <span>

// Parameter identifiers, all in the global scope, element 0.
enum : AudioUnitParameterID {
    kFundamentalParam = 0,
    kInterpolationTimeParam = 1,
    kScaleParam = 2,
    kNumFiltersParam = 3,
    kBandwidthParam = 4,
    kFilterTypeParam = 5,
    kWetDryMixParam = 6,
    kGainParam = 7,
    kNumberOfParameters = 8,
};

// The filter types, as indices of the "Filter type" menu.
enum : UInt32 {
    kFilterTypeComb = 0,
    kFilterTypeReson = 1,
    kFilterTypeButterworth = 2,
    kFilterTypeBiquad = 3,
    kFilterTypeConstantGain = 4,
    kFilterTypeGoertzel = 5,
    kNumberOfFilterTypes = 6,
};

// The bank's number of filter slots: the largest "Number of filters".
inline constexpr UInt32 kMaxFilters = 120;

// Display names and menu entries: static strings that nobody releases.
extern const CFStringRef kFundamentalName;
extern const CFStringRef kInterpolationTimeName;
extern const CFStringRef kScaleName;
extern const CFStringRef kNumFiltersName;
extern const CFStringRef kBandwidthName;
extern const CFStringRef kFilterTypeName;
extern const CFStringRef kWetDryMixName;
extern const CFStringRef kGainName;

extern const CFStringRef kScale1, kScale2, kScale3, kScale4, kScale5, kScale6, kScale7, kScale8,
    kScale9, kScale10, kScale11, kScale12, kScale13;

extern const CFStringRef kFilterNameComb, kFilterNameReson, kFilterNameButterworth,
    kFilterNameBiquad, kFilterNameConstantGain, kFilterNameGoertzel;

struct ParameterDescription {
    AudioUnitParameterID id;
    const CFStringRef* name;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    bool highResolution;
    std::span<const CFStringRef* const> menu; // empty for parameters without named entries
};

// The eight parameters in identifier order.
const std::array<ParameterDescription, kNumberOfParameters>& ParameterTable();

// inValue held to the range of parameter inID (below kNumberOfParameters); a NaN becomes the
// default. In-range values come back bit for bit.
AudioUnitParameterValue HeldToRange(AudioUnitParameterID inID, AudioUnitParameterValue inValue);

// The order in which a new unit writes its defaults.
inline constexpr std::array<AudioUnitParameterID, kNumberOfParameters> kDefaultWriteOrder{
    kFundamentalParam, kInterpolationTimeParam, kScaleParam, kNumFiltersParam,
    kGainParam,        kWetDryMixParam,         kBandwidthParam, kFilterTypeParam};
