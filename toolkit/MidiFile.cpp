#include "MidiFile.h"

#include "NoteFollower.h"
#include "ToolkitError.h"

#include <smf.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

namespace {

// No MIDI file plays for longer: a time beyond this comes from an absurd tempo map.
constexpr double kLongestSeconds = 24.0 * 3600.0;

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kSetTempo = 0x51;

struct SmfDelete {
    void operator()(smf_t* file) const noexcept { smf_delete(file); }
};

// libsmf reports why a file does not load through GLib's log; this collects those messages
// while it is in scope, instead of printing them.
class LibraryMessages {
public:
    LibraryMessages() : mPrevious(g_log_set_default_handler(&Collect, this)) {}
    ~LibraryMessages() { g_log_set_default_handler(mPrevious, nullptr); }
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // The first warning or error, or empty.
    const std::string& First() const noexcept { return mFirst; }

private:
    static void Collect(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
        auto& messages = *static_cast<LibraryMessages*>(self);
        if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) &&
            messages.mFirst.empty() && message)
            messages.mFirst = message;
    }

    GLogFunc mPrevious;
    std::string mFirst;
};

[[noreturn]] void Refuse(const MidiInput& midi, const std::string& what) {
    throw ToolkitError(ErrorKind::kBadOption, "--midi " + midi.path + ": " + what);
}

bool IsZeroTempo(const smf_event_t& event) {
    const unsigned char* bytes = event.midi_buffer;
    return event.midi_buffer_length == 6 && bytes[0] == kMetaEvent && bytes[1] == kSetTempo &&
           bytes[3] == 0 && bytes[4] == 0 && bytes[5] == 0;
}

// The loaded file. libsmf reads what it can of a damaged file and says so only in its log, so
// anything it logs while loading refuses the file.
std::unique_ptr<smf_t, SmfDelete> Load(const MidiInput& midi) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(midi.path, error))
        Refuse(midi, "there is no such file; give a Standard MIDI File (.mid)");
    // libsmf loses memory when it refuses a file that is not MIDI at all, so that one is told
    // apart here by the header's signature.
    char signature[4] = {};
    std::ifstream(midi.path, std::ios::binary).read(signature, sizeof signature);
    if (std::string_view(signature, sizeof signature) != "MThd")
        Refuse(midi, "not a Standard MIDI File: it does not begin with the \"MThd\" header");
    // libsmf trusts the chunk lengths and reads past the end of a truncated file, so every
    // chunk must lie inside the file before it sees it.
    {
        std::ifstream stream(midi.path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(stream)),
                                std::istreambuf_iterator<char>());
        std::size_t at = 0;
        while (at < bytes.size()) {
            if (bytes.size() - at < 8)
                Refuse(midi,
                       "a damaged or truncated Standard MIDI File: a chunk header is cut off");
            const auto byte = [&](std::size_t i) {
                return std::uint32_t(std::uint8_t(bytes[at + i]));
            };
            const std::uint32_t length =
                (byte(4) << 24) | (byte(5) << 16) | (byte(6) << 8) | byte(7);
            if (length > bytes.size() - at - 8)
                Refuse(midi,
                       "a damaged or truncated Standard MIDI File: a chunk runs past its end");
            at += 8 + std::size_t(length);
        }
    }
    LibraryMessages messages;
    std::unique_ptr<smf_t, SmfDelete> file(smf_load(midi.path.c_str()));
    if (file && messages.First().empty()) return file;
    // libsmf keeps a tempo of zero as an event but leaves it out of its tempo map.
    if (file) {
        smf_rewind(file.get());
        while (const smf_event_t* event = smf_get_next_event(file.get()))
            if (IsZeroTempo(*event))
                Refuse(midi, "a tempo of zero microseconds per beat is absurd; the file's timing "
                             "cannot be read");
    }
    Refuse(midi, "not a Standard MIDI File, or a damaged or truncated one" +
                     (messages.First().empty() ? "" : " (" + messages.First() + ")"));
}

} // namespace

std::vector<ScheduledChange>
ReadMidiChanges(const MidiInput& midi, const ParameterOption& fundamental, double sampleRate) {
    const auto file = Load(midi);
    corvane::midi::NoteFollower follower(fundamental.summary.minValue,
                                         fundamental.summary.maxValue);
    follower.SetChannel(midi.channel);
    std::vector<ScheduledChange> changes;
    const LibraryMessages unprinted; // libsmf's notes on what it passes over
    smf_rewind(file.get());
    while (smf_event_t* event = smf_get_next_event(file.get())) {
        const auto* bytes = event->midi_buffer;
        const auto size = std::size_t(event->midi_buffer_length);
        if (!(event->time_seconds >= 0.0 && event->time_seconds <= kLongestSeconds))
            Refuse(midi, "its tempo map puts an event " +
                             std::to_string(event->time_seconds / 3600.0) +
                             " hours in; give a file that plays for less than a day");
        const auto value = follower.Read(bytes, size);
        if (!value) continue;
        const auto frame = std::int64_t(std::llround(event->time_seconds * sampleRate));
        if (!changes.empty() && changes.back().frame == frame)
            changes.back().value = *value;
        else
            changes.push_back({frame, std::nullopt, fundamental.summary.id, *value});
    }
    return changes;
}
