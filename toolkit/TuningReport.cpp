/*
 * Formats a unit's parameter values and its slot frequencies as text. Both the single slot label
 * and the table take the nearest note from NearestNoteTo and pass its cents through ShownCents, so
 * a slot reads the same in either.
 */
#include "TuningReport.h"

#include "NoteNames.h"

#include <cmath>
#include <cstdio>

namespace {

// Cents as printed, to a tenth, without a "-0.0".
double ShownCents(double cents) {
    // For -0.04 cents the rounding gives -0.0; adding 0.0 makes that +0.0, so "%+.1f" prints
    // "+0.0".
    return std::round(cents * 10.0) / 10.0 + 0.0;
}

} // namespace

std::string SettingsLine(EffectUnit& unit) {
    std::string line;
    // Values and parameters are paired by index, so both lists must keep the same order.
    const auto values = unit.CurrentValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const ParameterOption& parameter = unit.Parameters()[i];
        line +=
            (i > 0 ? ", " : "") + parameter.summary.name + " " + ValueText(parameter, values[i]);
    }
    return line;
}

std::string SlotLabel(std::size_t slot, double frequency) {
    const NearestNote note = NearestNoteTo(frequency);
    char text[96];
    std::snprintf(text, sizeof text, "slot %zu: %.3f Hz, %s %+.1f cents", slot, frequency,
                  note.name.c_str(), ShownCents(note.cents));
    return text;
}

void PrintTuning(std::ostream& out, const std::vector<double>& frequencies, double sampleRate) {
    char line[96];
    out << "slot  frequency (Hz)  note  cents\n";
    std::size_t active = 0;
    for (std::size_t slot = 0; slot < frequencies.size(); ++slot) {
        // Written as a negation so that a NaN is skipped along with zero and negative values.
        // Printed slot numbers keep their original index, so gaps can appear.
        if (!(frequencies[slot] > 0.0)) continue;
        ++active;
        const NearestNote note = NearestNoteTo(frequencies[slot]);
        std::snprintf(line, sizeof line, "%4zu  %14.3f  %-4s  %+5.1f\n", slot, frequencies[slot],
                      note.name.c_str(), ShownCents(note.cents));
        out << line;
    }
    out << active << " of " << frequencies.size() << " slots active";
    if (active < frequencies.size())
        out << "; the others lie at or above half the sample rate (" << sampleRate / 2.0
            << " Hz) and do not run";
    out << ".\n";
}
