// The words a user may give for a value besides a plain number: a menu entry by a word or the
// start of its text, and a note name for a frequency.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The index of the one menu entry that text names, in any letter case and with spaces and
// hyphens alike: the whole entry, the start of it, or a word of it or the start of one
// ("dorian", "whole tone", "band-pass", "maj"). None when no
// entry matches; throws ToolkitError (usage) starting with context and listing the candidates
// when more than one does.
std::optional<std::size_t> MatchMenuEntry(const std::vector<std::string>& entries,
                                          const std::string& text, const std::string& context);

// The frequency in Hz of a note name: a letter A to G (any case), an optional sharp (#) or flat
// (b), and an octave number, with A4 = 440 Hz and middle C = C4 ("A2" 110 Hz, "C#4", "Eb3").
// None when text is no note name.
std::optional<double> NoteFrequency(const std::string& text);
