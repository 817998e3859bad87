/*
 * Turns the notes of a MIDI file into changes of one parameter, each set at a frame. The file is
 * checked, read whole and parsed into timed messages, which go in time order through a note
 * follower whose values become the changes. A failure to read or parse it ends as a ToolkitError
 * that names the path.
 */
#include "MidiFile.h"

#include "MidiReader.h"
#include "NoteFollower.h"
#include "ToolkitError.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

namespace {

[[noreturn]] void Refuse(const MidiInput& midi, const std::string& what) {
    throw ToolkitError(ErrorKind::kBadOption, "--midi " + midi.path + ": " + what);
}

std::vector<std::uint8_t> FileBytes(const MidiInput& midi) {
    std::error_code error;
    if (!std::filesystem::exists(midi.path, error))
        Refuse(midi, "there is no such file; give a Standard MIDI File (.mid)");
    // A pipe or a device could block or never end; only a file's size is known up front.
    if (!std::filesystem::is_regular_file(midi.path, error))
        Refuse(midi, "not a regular file (a folder, a device or a pipe); give a Standard MIDI "
                     "File (.mid)");
    const std::uintmax_t size = std::filesystem::file_size(midi.path, error);
    if (error) Refuse(midi, "cannot be read: " + error.message());
    if (size > kMostMidiFileBytes)
        Refuse(midi, "the file is " + std::to_string(size) + " bytes; at most " +
                         std::to_string(kMostMidiFileBytes >> 20) + " MiB are read");
    std::vector<std::uint8_t> bytes(size);
    std::ifstream stream(midi.path, std::ios::binary);
    // A file that shrank after its size was taken gives a short read and is refused here. An empty
    // file gets through and is refused by the parser, since it has no header.
    if (!stream.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size)))
        Refuse(midi, "cannot be read");
    return bytes;
}

} // namespace

std::vector<ScheduledChange>
ReadMidiChanges(const MidiInput& midi, const ParameterOption& fundamental, double sampleRate) {
    std::vector<TimedMidiMessage> messages;
    try {
        messages = ReadMidiMessages(FileBytes(midi));
    } catch (const MidiFileError& error) {
        Refuse(midi, error.what());
    }
    corvane::midi::NoteFollower follower(fundamental.summary.minValue,
                                         fundamental.summary.maxValue);
    follower.SetChannel(midi.channel);
    std::vector<ScheduledChange> changes;
    for (const TimedMidiMessage& message : messages) {
        const auto value = follower.Read(message.bytes.data(), message.size);
        if (!value) continue;
        const auto frame = std::int64_t(std::llround(message.seconds * sampleRate));
        // Messages come in time order, so those that share a frame are neighbours, and the last
        // value replaces the earlier one. At 48000 Hz, 0.5 s and 0.50001 s (24000.48) both round
        // to frame 24000 and leave one change.
        if (!changes.empty() && changes.back().frame == frame) {
            changes.back().value = *value;
        } else {
            ScheduledChange change{frame, std::nullopt, fundamental.summary.id, *value};
            change.unusedPastTheEnd = true;
            changes.push_back(change);
        }
    }
    return changes;
}
