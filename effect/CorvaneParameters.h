// The effect's eight parameters: identifiers, symbols and option spellings (the identity rows
// shared with hosts, CorvaneParameterIdentity.h), display names, units, ranges, defaults, flags,
// the two menus and a sentence on each. This table is the one source for every description of
// the parameters: the unit answers the host from it, and tools learn the rest from the unit.
#pragma once

#include "CorvaneParameterIdentity.h"
#include "cf/PropertyList.h"

#include <array>
#include <span>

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
    const ParameterIdentity& identity;
    const CFStringRef* name;
    AudioUnitParameterUnit unit;
    AudioUnitParameterValue minValue;
    AudioUnitParameterValue maxValue;
    AudioUnitParameterValue defaultValue;
    bool highResolution;
    std::span<const CFStringRef* const> menu; // empty for parameters without named entries
    // One sentence a host shows as the control's tooltip: what it does and its unit, published
    // through kCorvaneProperty_ParameterDescriptions.
    const char* comment;
};

// The eight parameters in identifier order.
const std::array<ParameterDescription, kNumberOfParameters>& ParameterTable();

// inValue held to the range of parameter inID (below kNumberOfParameters); a NaN becomes the
// default. In-range values come back bit for bit.
AudioUnitParameterValue HeldToRange(AudioUnitParameterID inID, AudioUnitParameterValue inValue);

// The order in which a new unit writes its defaults.
inline constexpr std::array<AudioUnitParameterID, kNumberOfParameters> kDefaultWriteOrder{
    kFundamentalParam, kInterpolationTimeParam, kScaleParam,     kNumFiltersParam,
    kGainParam,        kWetDryMixParam,         kBandwidthParam, kFilterTypeParam};
