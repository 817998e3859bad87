#include "Corvane.h"

Corvane::Corvane(AudioComponentInstance) : AUEffectBase(true) {
    Globals()->UseIndexedParameters(kNumberOfParameters);
    const auto& table = ParameterTable();
    for (AudioUnitParameterID id : kDefaultWriteOrder) {
        Globals()->SetParameter(id, table[id].defaultValue);
    }
}
