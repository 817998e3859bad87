// The unit's own properties, in the range of identifiers kept for a unit's own use (64000 and
// up). Plain constants and records shared with the module's users, as the component codes are.
#pragma once

#include "CorvaneParameterIdentity.h"
#include "interface/AudioUnitProperties.h"

enum : AudioUnitPropertyID {
    // Read-only, global scope, element 0: a CorvaneSlotTuning for the present parameter values
    // and the output's sample rate (whether initialized or not).
    kCorvaneProperty_SlotTuning = 64000,
    // Read and write, global scope, element 0: a UInt32 CorvaneRetuneMode, how the bank takes a
    // change that reshapes it. Not part of the saved state; a new instance starts in
    // kCorvaneRetune_Clear.
    kCorvaneProperty_RetuneMode = 64001,
    // Read-only, global scope, element 0: a CFArrayRef the caller releases, one dictionary per
    // global parameter in identifier order, holding the parameter's stable symbol and a sentence
    // for a tooltip (strings under kCorvaneDescriptionSymbolKey and kCorvaneDescriptionCommentKey).
    kCorvaneProperty_ParameterDescriptions = 64002,
};

// The keys of a dictionary of kCorvaneProperty_ParameterDescriptions.
inline constexpr char kCorvaneDescriptionSymbolKey[] = "symbol";
inline constexpr char kCorvaneDescriptionCommentKey[] = "comment";

// How the bank takes a change of fundamental, bandwidth, scale, number of filters or filter type.
enum CorvaneRetuneMode : UInt32 {
    // Every filter's state is cleared, and a glide retunes once per render call.
    kCorvaneRetune_Clear = 0,
    // Active filters keep their state and go on with the new coefficients, and a glide retunes
    // on a fixed grid of frames, so the sound is the same at every render-call length.
    kCorvaneRetune_RingThrough = 1,
};

// The centre frequency of every filter slot, as the bank tunes it once any glide has ended.
struct CorvaneSlotTuning {
    // The slots the "Number of filters" asks for (truncated, at most kMaxFilters).
    UInt32 slotCount;
    // Hz, by slot; 0 for a slot that does not run (at or above half the sample rate, or no
    // positive frequency) and for every slot from slotCount on.
    Float64 frequencies[kMaxFilters];
};
