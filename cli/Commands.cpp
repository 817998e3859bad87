/*
 * Prints what the effect says about itself: its parameters as options, and the tuning that given
 * settings produce. Each function creates its own EffectUnit from the module, reads everything it
 * shows from that unit and returns success at its end, so a failure has to leave as an exception.
 */
#include "Commands.h"

#include "ExitCodes.h"
#include "TuningReport.h"

int RunInfo(const EffectModule& module, std::ostream& out) {
    EffectUnit unit(module);
    out << "The effect's parameters, as it describes them (" << unit.Parameters().size() << "):\n";
    for (const ParameterOption& parameter : unit.Parameters()) {
        const auto& summary = parameter.summary;
        out << "\n  --" << parameter.spelling << " " << ValuePlaceholder(parameter) << "\n"
            << "      " << summary.name << " (ID " << summary.id << ", " << UnitName(summary.unit)
            << ")\n"
            << "      symbol " << parameter.symbol;
        // The symbol's spelling appears only when it differs from the main one, so the same option
        // is not listed twice.
        if (SymbolSpelling(parameter) != parameter.spelling)
            out << ", also --" << SymbolSpelling(parameter);
        out << "\n"
            << "      range " << FormatNumber(summary.minValue) << " to "
            << FormatNumber(summary.maxValue);
        const std::string symbol = UnitSymbol(summary.unit);
        if (!symbol.empty()) out << " " << symbol;
        out << ", default " << ValueText(parameter, summary.defaultValue) << "\n";
        // The effect turns decibels into a factor of 10^(dB/10), twice the level change the
        // unit suggests; saved presets rely on it, so it stays and is said.
        if (summary.unit == kAudioUnitParameterUnit_Decibels)
            out << "      applied as a factor of 10^(dB/10): the range spans "
                << FormatNumber(2.0f * summary.minValue) << " to "
                << FormatNumber(2.0f * summary.maxValue) << " dB of level\n";
        // Named values count up by one from the minimum: with a minimum of 0, the third string is
        // printed beside 2. A parameter without strings adds no lines.
        for (std::size_t i = 0; i < summary.valueStrings.size(); ++i)
            out << "      " << FormatNumber(summary.minValue + float(i)) << "  "
                << summary.valueStrings[i] << "\n";
    }
    return int(ExitCode::kSuccess);
}

int RunTuning(const EffectModule& module, const TuningOptions& options, std::ostream& out) {
    EffectUnit unit(module);
    // Settings and rate are both applied before SettingsLine and SlotFrequencies read the unit;
    // read earlier, the unit would not yet hold what was requested.
    ApplySettings(unit, options.settings);
    unit.SetSampleRate(options.sampleRate);
    out << "Tuning at " << options.sampleRate << " Hz for: " << SettingsLine(unit) << "\n";
    PrintTuning(out, unit.SlotFrequencies(), options.sampleRate);
    return int(ExitCode::kSuccess);
}
