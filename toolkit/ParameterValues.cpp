/*
 * Turns command-line text into parameter values and values back into text, and words the units and
 * ranges that messages show. WithSpellings first joins the effect's published summaries with the
 * names this program knows; the resulting list is what FindParameter searches and what the text
 * functions read. ParseScheduledChange splits its text, then leaves the name to FindParameter and
 * the value to ParseParameterValue, handing down a context so that each message opens with the
 * option at fault. Nothing is kept between calls.
 */
#include "ParameterValues.h"

#include "CorvaneParameterIdentity.h"
#include "ToolkitError.h"
#include "ValueWords.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Equal sizes are required first, which also keeps the index into the second text in range.
// Letters are compared byte by byte, cast to unsigned char because std::tolower is undefined for
// negative values.
bool SameTextIgnoringCase(const std::string& first, const std::string& second) {
    if (first.size() != second.size()) return false;
    for (std::size_t i = 0; i < first.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(first[i])) !=
            std::tolower(static_cast<unsigned char>(second[i])))
            return false;
    return true;
}

// The unit, not the presence of menu entries, marks a parameter that takes whole numbers; an
// indexed one may have no entries.
bool IsIndexed(const ParameterOption& parameter) {
    return parameter.summary.unit == kAudioUnitParameterUnit_Indexed;
}

// The whole text as a finite number, or false.
bool ReadNumber(const std::string& text, double& value) {
    // strtod skips leading space, so " 5" would pass without this line. Empty text would pass as
    // 0, because the end of the reading would equal the end of the text.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // Reading must stop at the very end, so "5Hz" and "5 " fail. The finite test refuses "inf",
    // "nan" and numbers too large for a double, such as 1e999. value is overwritten even when the
    // answer is false.
    return end == text.c_str() + text.size() && std::isfinite(value);
}

std::string MenuList(const ParameterOption& parameter) {
    std::string list;
    const auto& entries = parameter.summary.valueStrings;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) list += ", ";
        // An entry's number is the minimum plus its position, the rule ParseParameterValue and
        // ValueText also follow: with a minimum of 1 the first entry is shown as 1.
        list +=
            "\"" + entries[i] + "\" (" + FormatNumber(parameter.summary.minValue + float(i)) + ")";
    }
    return list;
}

// A unit without a symbol leaves the bare number, with no trailing space; 50 percent becomes "50
// %".
std::string WithSymbol(float value, AudioUnitParameterUnit unit) {
    const std::string symbol = UnitSymbol(unit);
    return FormatNumber(value) + (symbol.empty() ? "" : " " + symbol);
}

} // namespace

// Gives a symbol the look of an option, low_cut as low-cut, so that FindParameter accepts either
// form.
std::string SymbolSpelling(const ParameterOption& parameter) {
    std::string spelling = parameter.symbol;
    for (char& c : spelling)
        if (c == '_') c = '-';
    return spelling;
}

// Keeps the order of the summaries. One identifier without a known identity fails the whole list,
// so a caller gets every parameter or none.
std::vector<ParameterOption>
WithSpellings(const std::vector<corvane::host::ParameterSummary>& parameters) {
    std::vector<ParameterOption> options;
    options.reserve(parameters.size());
    for (const auto& summary : parameters) {
        const ParameterIdentity* identity = FindParameterIdentity(summary.id);
        if (!identity)
            throw ToolkitError(ErrorKind::kModule,
                               "the effect publishes parameter " + std::to_string(summary.id) +
                                   " (\"" + summary.name +
                                   "\"), which this program does not know; use the effect "
                                   "module built with it");
        options.push_back(
            {summary, std::string(identity->optionSpelling), std::string(identity->symbol)});
    }
    return options;
}

std::string FormatNumber(float value) {
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // whatever the locale: 0.1f gives "0.1", not 0.100000001. The buffer holds any float in this
    // form. No terminating null is written, so the string is built from the end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Never empty: a unit not listed is called "number". UnitSymbol, by contrast, returns an empty
// string for units it has no symbol for.
std::string UnitName(AudioUnitParameterUnit unit) {
    switch (unit) {
    case kAudioUnitParameterUnit_Indexed:
        return "indexed";
    case kAudioUnitParameterUnit_Boolean:
        return "on/off";
    case kAudioUnitParameterUnit_Percent:
        return "percent";
    case kAudioUnitParameterUnit_Seconds:
        return "seconds";
    case kAudioUnitParameterUnit_SampleFrames:
        return "frames";
    case kAudioUnitParameterUnit_Phase:
        return "radians";
    case kAudioUnitParameterUnit_Rate:
        return "rate";
    case kAudioUnitParameterUnit_Hertz:
        return "hertz";
    case kAudioUnitParameterUnit_Cents:
        return "cents";
    case kAudioUnitParameterUnit_RelativeSemiTones:
        return "semitones";
    case kAudioUnitParameterUnit_MIDINoteNumber:
        return "note number";
    case kAudioUnitParameterUnit_MIDIController:
        return "controller value";
    case kAudioUnitParameterUnit_Decibels:
        return "decibels";
    case kAudioUnitParameterUnit_LinearGain:
        return "linear gain";
    case kAudioUnitParameterUnit_Degrees:
        return "degrees";
    case kAudioUnitParameterUnit_Milliseconds:
        return "milliseconds";
    default:
        return "number";
    }
}

// WithSymbol relies on the empty result to leave out the space as well.
std::string UnitSymbol(AudioUnitParameterUnit unit) {
    switch (unit) {
    case kAudioUnitParameterUnit_Percent:
        return "%";
    case kAudioUnitParameterUnit_Seconds:
        return "s";
    case kAudioUnitParameterUnit_SampleFrames:
        return "frames";
    case kAudioUnitParameterUnit_Hertz:
        return "Hz";
    case kAudioUnitParameterUnit_Cents:
        return "cents";
    case kAudioUnitParameterUnit_RelativeSemiTones:
        return "semitones";
    case kAudioUnitParameterUnit_Decibels:
        return "dB";
    case kAudioUnitParameterUnit_Degrees:
        return "degrees";
    case kAudioUnitParameterUnit_Milliseconds:
        return "ms";
    default:
        return "";
    }
}

std::string ValuePlaceholder(const ParameterOption& parameter) {
    switch (parameter.summary.unit) {
    case kAudioUnitParameterUnit_Indexed:
        // Without entries there is no text to match, so the placeholder offers only a number.
        return parameter.summary.valueStrings.empty() ? "N" : "NAME|INDEX";
    case kAudioUnitParameterUnit_Hertz:
        return "HZ";
    case kAudioUnitParameterUnit_Seconds:
        return "S";
    case kAudioUnitParameterUnit_Cents:
        return "CENTS";
    case kAudioUnitParameterUnit_Percent:
        return "PERCENT";
    case kAudioUnitParameterUnit_Decibels:
        return "DB";
    case kAudioUnitParameterUnit_Milliseconds:
        return "MS";
    default:
        return "VALUE";
    }
}

std::string RangeText(const ParameterOption& parameter) {
    // Entries replace the range whatever the unit is. Otherwise the symbol follows the maximum
    // alone, as in "20 to 20000 Hz".
    if (!parameter.summary.valueStrings.empty()) return "one of " + MenuList(parameter);
    return FormatNumber(parameter.summary.minValue) + " to " +
           WithSymbol(parameter.summary.maxValue, parameter.summary.unit);
}

std::string ValueText(const ParameterOption& parameter, float value) {
    const auto& entries = parameter.summary.valueStrings;
    // The position in the menu, counted from the minimum: with a minimum of 1, the value 3 is
    // position 2, the third entry. It must be whole and in range before it is cast to an index; a
    // value such as 2.5 is shown as a plain number instead.
    const float index = value - parameter.summary.minValue;
    if (!entries.empty() && index >= 0.0f && index < float(entries.size()) &&
        index == std::trunc(index))
        return FormatNumber(value) + " (" + entries[std::size_t(index)] + ")";
    return WithSymbol(value, parameter.summary.unit);
}

float ParseParameterValue(const ParameterOption& parameter, const std::string& text,
                          const std::string& context) {
    const auto& summary = parameter.summary;
    const auto& entries = summary.valueStrings;
    double number = 0.0;
    // Numbers come first, then menu entries, then note names. Text that reads as a number is
    // therefore never matched against the menu: with a minimum of 0, "2" means the third entry
    // even if another entry's text is "2".
    const bool isNumber = ReadNumber(text, number);
    if (!isNumber)
        if (const auto entry = MatchMenuEntry(entries, text, context))
            return summary.minValue + float(*entry);
    // Note names are tried only for parameters in hertz, after the text has failed both as a
    // number and as a menu entry.
    if (!isNumber && summary.unit == kAudioUnitParameterUnit_Hertz)
        if (const auto frequency = NoteFrequency(text)) {
            number = *frequency;
            const auto value = static_cast<float>(number);
            // Tested here and not with the plain numbers below, so that the message can show the
            // frequency beside the note name that was typed. The negated form also refuses a NaN.
            if (!(value >= summary.minValue && value <= summary.maxValue))
                throw ToolkitError(ErrorKind::kBadOption,
                                   context + ": " + text + " (" + FormatNumber(value) +
                                       " Hz) is outside the range of " + summary.name + ", " +
                                       RangeText(parameter));
            return value;
        }
    if (!isNumber) {
        // A parameter with entries gets the whole menu in its message, even when its unit is
        // hertz.
        if (!entries.empty())
            throw ToolkitError(ErrorKind::kBadOption, context + ": \"" + text +
                                                          "\" is not an entry of " + summary.name +
                                                          "; give one of " + MenuList(parameter) +
                                                          ", by its text or its index");
        throw ToolkitError(ErrorKind::kBadOption,
                           context + ": \"" + text + "\" is not a number; " + summary.name +
                               " takes a number from " + RangeText(parameter) +
                               (summary.unit == kAudioUnitParameterUnit_Hertz
                                    ? " or a note name such as A2, C#4 or Eb3"
                                    : ""));
    }
    // Tested on the double, before it is narrowed: 2.00000001 would become exactly 2 as a float
    // and pass.
    if (IsIndexed(parameter) && number != std::trunc(number))
        throw ToolkitError(ErrorKind::kBadOption,
                           context + ": " + text + " is not a whole number; " + summary.name +
                               (entries.empty()
                                    ? " takes a whole number from " + RangeText(parameter)
                                    : " takes " + RangeText(parameter)));
    const auto value = static_cast<float>(number);
    // Compared as a float, the type of the limits, so that a typed limit is accepted. With a
    // minimum of 0.1f, "0.1" as a double lies just below it and would be refused; after the cast
    // the two are equal.
    if (!(value >= summary.minValue && value <= summary.maxValue))
        throw ToolkitError(ErrorKind::kBadOption, context + ": " + text +
                                                      " is outside the range of " + summary.name +
                                                      ", " + RangeText(parameter));
    return value;
}

// The first parameter that matches wins. The result points into the caller's vector, so it is
// valid only while that vector lives unchanged; null means no match.
const ParameterOption* FindParameter(const std::vector<ParameterOption>& parameters,
                                     const std::string& name) {
    std::string bare = name;
    // All leading dashes go, so "--fundamental" and "fundamental" find the same parameter. The
    // published name is compared with the text as given, dashes included.
    while (!bare.empty() && bare.front() == '-')
        bare.erase(bare.begin());
    for (const auto& parameter : parameters)
        if (SameTextIgnoringCase(bare, parameter.spelling) ||
            SameTextIgnoringCase(bare, parameter.symbol) ||
            SameTextIgnoringCase(bare, SymbolSpelling(parameter)) ||
            SameTextIgnoringCase(name, parameter.summary.name))
            return &parameter;
    return nullptr;
}

// Sets either seconds or frame, chosen by a trailing s, and leaves the other at its default. A
// fault in any part throws, so no half-read change is returned.
ScheduledChange ParseScheduledChange(const std::vector<ParameterOption>& parameters,
                                     const std::string& text) {
    const std::string context = "--at " + text;
    const std::size_t colon = text.find(':');
    // The search starts after the colon, so an equals sign before it does not count. Without a
    // colon the search is skipped, since npos + 1 would wrap to 0 and search the whole text.
    const std::size_t equals = colon == std::string::npos ? colon : text.find('=', colon + 1);
    if (colon == std::string::npos || equals == std::string::npos)
        throw ToolkitError(ErrorKind::kBadOption,
                           context + ": write FRAME:NAME=VALUE or SECONDSs:NAME=VALUE, e.g. --at "
                                     "44100:fundamental=300 or --at 1.5s:fundamental=A2");
    // "1.5s:fundamental=A2" splits into "1.5s", "fundamental" and "A2". Later colons or equals
    // signs stay in the value.
    const std::string frameText = text.substr(0, colon);
    const std::string name = text.substr(colon + 1, equals - colon - 1);
    const std::string valueText = text.substr(equals + 1);

    ScheduledChange change;
    // Only a small s marks seconds; "2S" is read as a frame number and refused. A lone "s" leaves
    // empty text, which ReadNumber turns down.
    if (!frameText.empty() && frameText.back() == 's') {
        double seconds = 0.0;
        if (!ReadNumber(frameText.substr(0, frameText.size() - 1), seconds) || seconds < 0.0 ||
            seconds > kLatestChangeTime)
            throw ToolkitError(
                ErrorKind::kBadOption,
                context + ": \"" + frameText + "\" is not a time; give seconds from 0 to " +
                    FormatNumber(float(kLatestChangeTime)) + " followed by s, e.g. 1.5s");
        change.seconds = seconds;
    } else {
        // from_chars accepts no leading space or plus sign and reports a number too large for the
        // frame's type. The end test refuses "100x" and "1.5", and the last one refuses -5.
        const auto [end, error] =
            std::from_chars(frameText.data(), frameText.data() + frameText.size(), change.frame);
        if (frameText.empty() || error != std::errc() ||
            end != frameText.data() + frameText.size() || change.frame < 0)
            throw ToolkitError(ErrorKind::kBadOption,
                               context + ": \"" + frameText +
                                   "\" is not a frame number; give a whole "
                                   "number of frames from 0, counted from the "
                                   "start of the input, or a time such as 1.5s");
    }
    const ParameterOption* parameter = FindParameter(parameters, name);
    if (!parameter) {
        std::string known;
        for (const auto& candidate : parameters)
            known += (known.empty() ? "" : ", ") + candidate.spelling;
        throw ToolkitError(ErrorKind::kBadOption, context + ": the effect has no parameter \"" +
                                                      name + "\"; use one of " + known);
    }
    change.id = parameter->summary.id;
    // The value comes last because its reading depends on the parameter found: its unit, entries
    // and range.
    change.value = ParseParameterValue(*parameter, valueText, context);
    return change;
}
