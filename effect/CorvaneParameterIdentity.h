// Who each of the effect's parameters is: its identifier, its stable symbol and its command-line
// spelling, with the filter types and the bank's size. Plain constants without any dependency on
// the unit, shared with the module's users (the command-line host, the LV2 plug-in and its
// generator), as the component codes beside it are. The unit's description table
// (CorvaneParameters.h) is built on these rows.
#pragma once

#include "interface/AudioUnitParameters.h"

#include <array>
#include <string_view>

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

struct ParameterIdentity {
    AudioUnitParameterID id;
    // The stable key of the parameter: the LV2 port symbol, the key of preset port values and of
    // automation. Hosts save sessions under it, so it never changes, whatever the display name.
    std::string_view symbol;
    // The command-line option, without the leading dashes ("--mix"); the symbol with its
    // underscores written as dashes is accepted too.
    std::string_view optionSpelling;
};

// The eight parameters in identifier order.
inline constexpr std::array<ParameterIdentity, kNumberOfParameters> kParameterIdentities{{
    {kFundamentalParam, "fundamental_frequency", "fundamental"},
    {kInterpolationTimeParam, "interpolation_time", "interpolation-time"},
    {kScaleParam, "scale", "scale"},
    {kNumFiltersParam, "number_of_filters", "filters"},
    {kBandwidthParam, "bandwidth", "bandwidth"},
    {kFilterTypeParam, "filter_type", "filter-type"},
    {kWetDryMixParam, "wet_dry_mix", "mix"},
    {kGainParam, "gain", "gain"},
}};

constexpr bool IdentitiesInIdentifierOrder() {
    for (std::size_t i = 0; i < kParameterIdentities.size(); ++i)
        if (kParameterIdentities[i].id != i) return false;
    return true;
}
static_assert(IdentitiesInIdentifierOrder(), "row i of the identities is parameter i");

// The identity of the parameter with inID, or null when the effect has no such parameter.
constexpr const ParameterIdentity* FindParameterIdentity(AudioUnitParameterID inID) noexcept {
    return inID < kParameterIdentities.size() ? &kParameterIdentities[inID] : nullptr;
}
