// Parameters as the command line sees them: the unit's own description of each parameter with
// its option spelling and symbol from the parameter table, and the reading of option values
// against the published range and menu.
#pragma once

#include "host/AudioUnitInstance.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ParameterOption {
    corvane::host::ParameterSummary summary; // as the unit describes it
    std::string spelling;                    // option name without dashes, e.g. "mix"
    std::string symbol;                      // the stable symbol, e.g. "wet_dry_mix"
};

// The option that spells the symbol with dashes ("wet-dry-mix"), accepted beside the spelling.
std::string SymbolSpelling(const ParameterOption& parameter);

// The unit's parameters with their option spellings and symbols, in the unit's order. Throws
// ToolkitError (effect) for a parameter the parameter table does not know: the module is not
// the one this program was built with.
std::vector<ParameterOption>
WithSpellings(const std::vector<corvane::host::ParameterSummary>& parameters);

// The shortest decimal text that reads back as the same float ("0.01", "20000").
std::string FormatNumber(float value);

// The unit in words ("hertz", "indexed") and as a symbol after a number ("Hz", "" for none).
std::string UnitName(AudioUnitParameterUnit unit);
std::string UnitSymbol(AudioUnitParameterUnit unit);

// What an option takes, for the help text: HZ, S, CENTS, PERCENT, DB, N or NAME|INDEX.
std::string ValuePlaceholder(const ParameterOption& parameter);

// The published range in words: "10 to 20000 Hz", or the menu entries with their indices.
std::string RangeText(const ParameterOption& parameter);

// A value as the user reads it: the number with its unit, and the menu entry when there is one
// ("5 (Dorian scale)").
std::string ValueText(const ParameterOption& parameter, float value);

// Reads an option's value: a menu entry by its text (any letter case) or its index, or a number
// within the published range, whole for an indexed parameter. Throws ToolkitError (usage) that
// starts with context (e.g. "--scale") and names the parameter with its range or entries.
float ParseParameterValue(const ParameterOption& parameter, const std::string& text,
                          const std::string& context);

// The parameter that name calls for: its option spelling, its symbol (with underscores or
// dashes; dashes in front allowed) or its display name, in any letter case; null when there is
// none.
const ParameterOption* FindParameter(const std::vector<ParameterOption>& parameters,
                                     const std::string& name);

// A parameter change at a frame of the input, from --at FRAME:NAME=VALUE or TIMEs:NAME=VALUE,
// or from a MIDI file's notes.
struct ScheduledChange {
    std::int64_t frame = 0;
    std::optional<double> seconds; // given as a time: frame is set once the rate is known
    AudioUnitParameterID id = 0;
    AudioUnitParameterValue value = 0.0f;
    // A change past the end of the render is refused when the user wrote it; one that came with
    // a file (a note of a MIDI file longer than the input) is left out.
    bool unusedPastTheEnd = false;
};

// The latest time --at takes, in seconds (a day).
inline constexpr double kLatestChangeTime = 86400.0;

// Reads FRAME:NAME=VALUE or SECONDSs:NAME=VALUE ("1.5s"); throws ToolkitError (usage) naming what
// is wrong.
ScheduledChange ParseScheduledChange(const std::vector<ParameterOption>& parameters,
                                     const std::string& text);
