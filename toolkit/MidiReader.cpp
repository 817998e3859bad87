#include "MidiReader.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kSysEx = 0xF0;
constexpr std::uint8_t kSysExContinued = 0xF7;
constexpr std::uint8_t kEndOfTrack = 0x2F;
constexpr std::uint8_t kSetTempo = 0x51;
constexpr std::uint8_t kTimeSignature = 0x58;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannelPressure = 0xD0;

// Microseconds a beat before the first tempo event: 120 beats a minute.
constexpr std::uint32_t kDefaultTempo = 500000;
// The most bytes a variable-length quantity takes (up to 0x0FFFFFFF).
constexpr int kMostQuantityBytes = 4;

const std::string kDamaged = "a damaged or truncated Standard MIDI File: ";

[[noreturn]] void Refuse(const std::string& why) {
    throw MidiFileError(why);
}

std::string Hex(std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", unsigned(byte));
    return text;
}

std::uint32_t BigEndian(const std::uint8_t* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Reads bytes [at, end) of the file in order; running past end refuses the file.
class Cursor {
public:
    Cursor(std::span<const std::uint8_t> file, std::size_t at, std::size_t end)
        : mFile(file), mAt(at), mEnd(end) {}

    bool AtEnd() const noexcept { return mAt == mEnd; }
    std::size_t Offset() const noexcept { return mAt; }

    std::uint8_t Take() {
        if (mAt == mEnd) Refuse(kDamaged + "a track ends inside an event");
        return mFile[mAt++];
    }

    // A variable-length quantity: seven bits a byte, most significant first.
    std::uint32_t TakeQuantity() {
        const std::size_t start = mAt;
        std::uint32_t value = 0;
        for (int i = 0; i < kMostQuantityBytes; ++i) {
            const std::uint8_t byte = Take();
            value = value << 7 | (byte & 0x7Fu);
            if (!(byte & 0x80)) return value;
        }
        Refuse(kDamaged + "the number at byte " + std::to_string(start) + " runs past four bytes");
    }

    // The next count bytes, passed over.
    const std::uint8_t* TakeBytes(std::uint32_t count) {
        if (count > mEnd - mAt) Refuse(kDamaged + "a track ends inside an event");
        const std::uint8_t* bytes = mFile.data() + mAt;
        mAt += count;
        return bytes;
    }

private:
    std::span<const std::uint8_t> mFile;
    std::size_t mAt;
    std::size_t mEnd;
};

// A tempo event (tempo microseconds a beat) or a time signature (tempo 0) at its tick.
struct TempoMark {
    std::int64_t tick = 0;
    std::uint32_t tempo = 0;
};

struct TickedMessage {
    std::int64_t tick = 0;
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t size = 0;
};

// Where a stretch of constant tempo begins.
struct TempoSegment {
    std::int64_t tick = 0;
    double seconds = 0.0;
    std::uint32_t tempo = kDefaultTempo;
    double secondsPerTick = 0.0;
};

class FileReader {
public:
    explicit FileReader(std::span<const std::uint8_t> file) : mFile(file) {}

    std::vector<TimedMidiMessage> Read() {
        ReadHeader();
        std::size_t at = mTracksBegin;
        std::uint32_t tracks = 0;
        // Chunks of other kinds are passed over; what follows the last track is not read.
        while (tracks < mDeclaredTracks) {
            if (mFile.size() - at < 8)
                Refuse(kDamaged + "its header declares " + std::to_string(mDeclaredTracks) +
                       " tracks and the file ends after " + std::to_string(tracks));
            const std::uint32_t length = BigEndian(mFile.data() + at + 4, 4);
            if (length > mFile.size() - at - 8)
                Refuse(kDamaged + "the chunk at byte " + std::to_string(at) +
                       " runs past the end of the file");
            if (std::equal(mFile.begin() + std::ptrdiff_t(at),
                           mFile.begin() + std::ptrdiff_t(at) + 4, "MTrk")) {
                ReadTrack(at + 8, at + 8 + length);
                ++tracks;
            }
            at += 8 + std::size_t(length);
        }
        return Timed();
    }

private:
    void ReadHeader() {
        if (mFile.size() < 4 || !std::equal(mFile.begin(), mFile.begin() + 4, "MThd"))
            Refuse("not a Standard MIDI File: it does not begin with the \"MThd\" header");
        if (mFile.size() < 14) Refuse(kDamaged + "its header is cut off");
        const std::uint32_t length = BigEndian(mFile.data() + 4, 4);
        if (length < 6 || length > mFile.size() - 8)
            Refuse(kDamaged + "its header chunk states " + std::to_string(length) +
                   " bytes; it holds 6");
        mTracksBegin = 8 + std::size_t(length);
        const std::uint32_t format = BigEndian(mFile.data() + 8, 2);
        mDeclaredTracks = BigEndian(mFile.data() + 10, 2);
        if (format == 2)
            Refuse("a format 2 file (independent sequences) has no single timeline; give a "
                   "format 0 or 1 file");
        if (format > 2)
            Refuse(kDamaged + "its header states format " + std::to_string(format) +
                   "; Standard MIDI Files are of format 0, 1 or 2");
        if (mDeclaredTracks == 0) Refuse(kDamaged + "its header declares no tracks");
        if (format == 0 && mDeclaredTracks != 1)
            Refuse(kDamaged + "a format 0 file holds one track, its header declares " +
                   std::to_string(mDeclaredTracks));
        if (mDeclaredTracks > kMostMidiTracks)
            Refuse("it has " + std::to_string(mDeclaredTracks) + " tracks; at most " +
                   std::to_string(kMostMidiTracks) + " are read");
        const std::uint8_t high = mFile[12];
        const std::uint8_t low = mFile[13];
        if (high & 0x80) {
            // SMPTE timing: frames a second (as a negative byte) and ticks a frame; 29 stands
            // for 30 drop-frame, which runs at 30000/1001 frames a second.
            const int framesCode = 256 - high;
            double framesPerSecond = 0.0;
            if (framesCode == 24 || framesCode == 25 || framesCode == 30)
                framesPerSecond = framesCode;
            else if (framesCode == 29)
                framesPerSecond = 30000.0 / 1001.0;
            else
                Refuse(kDamaged + "its SMPTE division states " + std::to_string(framesCode) +
                       " frames a second; 24, 25, 29 or 30 are meant");
            if (low == 0) Refuse(kDamaged + "its SMPTE division states 0 ticks a frame");
            mSecondsPerSmpteTick = 1.0 / (framesPerSecond * double(low));
        } else {
            mTicksPerBeat = std::uint32_t(high) << 8 | low;
            if (mTicksPerBeat == 0) Refuse(kDamaged + "its division states 0 ticks a beat");
        }
    }

    void ReadTrack(std::size_t begin, std::size_t end) {
        Cursor in(mFile, begin, end);
        std::int64_t tick = 0;
        std::uint8_t running = 0; // the last channel status, for running status
        while (!in.AtEnd()) {
            tick += in.TakeQuantity();
            if (tick > kMostMidiTicks)
                Refuse("an event lies " + std::to_string(tick) + " ticks in; at most " +
                       std::to_string(kMostMidiTicks) + " are read");
            if (++mEvents > kMostMidiEvents)
                Refuse("it holds more than " + std::to_string(kMostMidiEvents) +
                       " events; at most that many are read");
            mLatestTick = std::max(mLatestTick, tick);
            const std::size_t at = in.Offset();
            const std::uint8_t first = in.Take();
            if (first == kMeta) {
                const std::uint8_t type = in.Take();
                const std::uint32_t length = in.TakeQuantity();
                const std::uint8_t* data = in.TakeBytes(length);
                if (type == kEndOfTrack) return; // what follows it is not part of the track
                if (type == kSetTempo) ReadTempo(tick, data, length, at);
                // A time signature starts a tempo segment of its own, as a tempo does (see
                // Timed); one too short to be one is passed over.
                if (type == kTimeSignature && length >= 4) mTempoMarks.push_back({tick, 0});
                continue;
            }
            if (first == kSysEx || first == kSysExContinued) {
                in.TakeBytes(in.TakeQuantity());
                continue;
            }
            if (first > kSysEx)
                Refuse(kDamaged + "byte " + std::to_string(at) + " holds the status " + Hex(first) +
                       ", which has no place in a MIDI file");
            TickedMessage message;
            message.tick = tick;
            std::size_t filled = 0;
            if (first & 0x80) {
                running = first;
            } else {
                if (!running)
                    Refuse(kDamaged + "byte " + std::to_string(at) +
                           " holds data where an event with its status should begin");
                message.bytes[filled++] = running;
            }
            message.bytes[filled++] = first;
            const std::uint8_t kind = running & 0xF0;
            message.size = kind == kProgramChange || kind == kChannelPressure ? 2 : 3;
            for (; filled < message.size; ++filled) {
                message.bytes[filled] = in.Take();
                if (message.bytes[filled] & 0x80)
                    Refuse(kDamaged + "byte " + std::to_string(in.Offset() - 1) +
                           " holds a status where the data of an event belongs");
            }
            mMessages.push_back(message);
        }
    }

    void ReadTempo(std::int64_t tick, const std::uint8_t* data, std::uint32_t length,
                   std::size_t at) {
        if (length != 3)
            Refuse(kDamaged + "the tempo event at byte " + std::to_string(at) + " holds " +
                   std::to_string(length) + " bytes; a tempo holds 3");
        const std::uint32_t tempo = BigEndian(data, 3);
        if (tempo == 0)
            Refuse("a tempo of zero microseconds per beat is absurd; the file's timing cannot be "
                   "read");
        mTempoMarks.push_back({tick, tempo});
    }

    double SecondsPerTick(std::uint32_t tempo) const {
        return double(tempo) / (double(mTicksPerBeat) * 1000000.0);
    }

    // The tempo map as segments, each beginning at a tick where a tempo or a time signature
    // lies (several at one tick: the last tempo in track order holds). A segment's start is
    // the previous one's start plus the ticks between at the previous tempo, and an event's
    // time is its segment's start plus its ticks since at the segment's tempo; an event on a
    // segment's first tick belongs to the segment before. Times so summed are, to the last bit,
    // those the program has always given (the library it read MIDI files with did this), so
    // renders with --midi stay the same.
    std::vector<TempoSegment> TempoMap() {
        std::vector<TempoSegment> segments{{0, 0.0, kDefaultTempo, SecondsPerTick(kDefaultTempo)}};
        if (mSecondsPerSmpteTick > 0.0) {
            segments.front().secondsPerTick = mSecondsPerSmpteTick;
            return segments;
        }
        std::stable_sort(mTempoMarks.begin(), mTempoMarks.end(),
                         [](const TempoMark& a, const TempoMark& b) { return a.tick < b.tick; });
        for (const TempoMark& mark : mTempoMarks) {
            const TempoSegment previous = segments.back();
            if (mark.tick != previous.tick) {
                const double ticksSince = double(mark.tick - previous.tick);
                segments.push_back({mark.tick,
                                    previous.seconds + ticksSince * previous.secondsPerTick,
                                    previous.tempo, previous.secondsPerTick});
            }
            if (mark.tempo) {
                segments.back().tempo = mark.tempo;
                segments.back().secondsPerTick = SecondsPerTick(mark.tempo);
            }
        }
        return segments;
    }

    static double SecondsAt(const std::vector<TempoSegment>& segments, std::int64_t tick) {
        const auto after = std::partition_point(
            segments.begin() + 1, segments.end(),
            [tick](const TempoSegment& segment) { return segment.tick < tick; });
        const TempoSegment& segment = *(after - 1);
        return segment.seconds + double(tick - segment.tick) * segment.secondsPerTick;
    }

    std::vector<TimedMidiMessage> Timed() {
        const std::vector<TempoSegment> segments = TempoMap();
        // Times grow with ticks, so the latest event's time is the latest time.
        const double latest = SecondsAt(segments, mLatestTick);
        if (!(latest <= kLongestMidiSeconds))
            Refuse("its tempo map puts an event " + std::to_string(latest / 3600.0) +
                   " hours in; give a file that plays for less than a day");
        std::stable_sort(
            mMessages.begin(), mMessages.end(),
            [](const TickedMessage& a, const TickedMessage& b) { return a.tick < b.tick; });
        std::vector<TimedMidiMessage> timed;
        timed.reserve(mMessages.size());
        for (const TickedMessage& message : mMessages)
            timed.push_back({SecondsAt(segments, message.tick), message.bytes, message.size});
        return timed;
    }

    std::span<const std::uint8_t> mFile;
    std::size_t mTracksBegin = 0;
    std::uint32_t mDeclaredTracks = 0;
    std::uint32_t mTicksPerBeat = 0;
    double mSecondsPerSmpteTick = 0.0; // more than 0: SMPTE timing
    std::size_t mEvents = 0;
    std::int64_t mLatestTick = 0;
    std::vector<TempoMark> mTempoMarks;   // in track order, then as written
    std::vector<TickedMessage> mMessages; // likewise
};

} // namespace

std::vector<TimedMidiMessage> ReadMidiMessages(std::span<const std::uint8_t> file) {
    return FileReader(file).Read();
}
