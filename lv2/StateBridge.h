// Carries the unit's class-info dictionary through the LV2 state interface: a save stores each
// key of the dictionary as a state property, a restore rebuilds the dictionary from them and
// hands it to the unit.
#pragma once

#include "CorvaneState.h"
#include "host/AudioUnitInstance.h"

#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <span>

namespace corvane_lv2 {

// The URIDs that the state properties are stored under, mapped once when the instance is made.
struct StateURIDs {
    LV2_URID keys[kStateKeys.size()] = {};
    LV2_URID atomInt = 0;
    LV2_URID atomFloat = 0;
    LV2_URID atomString = 0;
    LV2_URID atomChunk = 0;

    // Maps every URI through the host's map; with no map, Available() stays false.
    void Map(const LV2_URID_Map* inMap);
    bool Available() const noexcept { return atomInt != 0; }
};

// A value for one of the unit's global parameters.
struct ParameterSetting {
    AudioUnitParameterID id = 0;
    AudioUnitParameterValue value = 0.0f;
};

// Host's save thread (may run while run() does). Reads the class-info dictionary from the unit
// and stores every key it holds that kStateKeys lists; in the parameter blob, the global
// parameters that inSettings names hold its values instead of the unit's.
LV2_State_Status SaveClassInfo(corvane::host::AudioUnitInstance& inUnit, const StateURIDs& inURIDs,
                               std::span<const ParameterSetting> inSettings,
                               LV2_State_Store_Function inStore, LV2_State_Handle inHandle);

// Host thread, never during run(). Rebuilds the dictionary from the stored keys, less the
// parameter blob, and restores it into the unit. A state with none of the keys (only port
// values) restores nothing and succeeds; a value stored with another type than its key's is
// left out; a dictionary that the unit refuses gives LV2_STATE_ERR_UNKNOWN and leaves the unit
// as the unit's restore leaves it.
LV2_State_Status RestoreClassInfo(corvane::host::AudioUnitInstance& inUnit,
                                  const StateURIDs& inURIDs, LV2_State_Retrieve_Function inRetrieve,
                                  LV2_State_Handle inHandle);

} // namespace corvane_lv2
