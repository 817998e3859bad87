/*
 * Interprets words typed in place of numbers. Menu text goes through ever looser comparisons,
 * stopping at the first that decides, and note names are computed arithmetically from letter,
 * accidental and octave. Text that fits nothing gives an empty optional; only an ambiguous menu
 * word throws.
 */
#include "ValueWords.h"

#include "ToolkitError.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace {

std::string LowerCase(const std::string& text) {
    std::string lower = text;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// A text shorter than start compares unequal, so no length check is needed.
bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// Lower case without spaces and hyphens, so that "band-pass", "bandpass" and "band pass" read
// alike.
std::string Squeezed(const std::string& text) {
    std::string squeezed;
    for (const char c : LowerCase(text))
        if (c != ' ' && c != '-') squeezed += c;
    return squeezed;
}

// Whether text starts the entry or one of its words (after a space or a hyphen).
bool Names(const std::string& entry, const std::string& text) {
    const std::string wanted = Squeezed(text);
    // Text of only spaces or hyphens squeezes to nothing, which would otherwise match the start of
    // every entry.
    if (wanted.empty()) return false;
    // The rest of the entry is squeezed from each word start, so a match may run across several
    // words.
    for (std::size_t start = 0; start < entry.size(); ++start)
        if ((start == 0 || entry[start - 1] == ' ' || entry[start - 1] == '-') &&
            StartsWith(Squeezed(entry.substr(start)), wanted))
            return true;
    return false;
}

constexpr double kConcertA = 440.0; // Hz, A4
constexpr int kConcertANote = 69;   // A4 as a MIDI note number

} // namespace

// Whole-entry matches are tried before partial ones, so an entry that is also the start of a
// longer one can still be chosen by its full text.
std::optional<std::size_t> MatchMenuEntry(const std::vector<std::string>& entries,
                                          const std::string& text, const std::string& context) {
    const std::string lower = LowerCase(text);
    if (lower.empty()) return std::nullopt;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (LowerCase(entries[i]) == lower) return i;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Squeezed(entries[i]) == Squeezed(text)) return i;
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (Names(entries[i], text)) candidates.push_back(i);
    if (candidates.empty()) return std::nullopt;
    if (candidates.size() == 1) return candidates.front();
    std::string list;
    for (const std::size_t i : candidates)
        list += (list.empty() ? "\"" : ", \"") + entries[i] + "\"";
    throw ToolkitError(ErrorKind::kBadOption, context + ": \"" + text + "\" could mean " + list +
                                                  "; give more of the entry's text");
}

std::optional<double> NoteFrequency(const std::string& text) {
    // Semitones above C within an octave, indexed by letter minus 'A'.
    static constexpr int kPitchClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (text.size() < 2) return std::nullopt;
    const char letter = char(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int note = kPitchClass[letter - 'A'];
    std::size_t next = 1;
    if (text[next] == '#') {
        ++note;
        ++next;
    } else if (text[next] == 'b' && next + 1 < text.size()) {
        --note;
        ++next;
    }
    int octave = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + next, end, octave);
    // Rejects a missing octave and trailing characters.
    if (error != std::errc() || stop != end || octave < -1 || octave > 10) return std::nullopt;
    // Eb3 gives 12 * 4 + 3 = 51, 18 semitones below A4, so about 155.6 Hz. Cb4 has note -1 and
    // gives 59, the same as B3.
    const int midiNote = 12 * (octave + 1) + note;
    return kConcertA * std::pow(2.0, double(midiNote - kConcertANote) / 12.0);
}
