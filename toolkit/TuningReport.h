// The printed tuning: every active slot's centre frequency with its nearest note.
#pragma once

#include "EffectUnit.h"

#include <ostream>
#include <string>
#include <vector>

// One line naming the unit's parameter values, e.g. "Fundamental frequency 200 Hz, Scale 5
// (Dorian scale), ...".
std::string SettingsLine(EffectUnit& unit);

// A table of the active slots of frequencies (0 marks an inactive slot) and a count.
void PrintTuning(std::ostream& out, const std::vector<double>& frequencies, double sampleRate);

// The label of one slot, e.g. "slot 3: 237.841 Hz, A#3 -6.3 cents".
std::string SlotLabel(std::size_t slot, double frequency);
