// Where MIDI notes put the fundamental. One NoteFollower reads a stream of MIDI messages in
// time order and says, message by message, whether the fundamental moves and to what:
//   - a note-on sets it to that note's frequency (equal temperament, A4 = 440 Hz), bent by the
//     present pitch bend and held to the fundamental's range; the most recent held note wins;
//   - releasing the sounding note returns to the most recent note still held; releasing the
//     last one keeps the fundamental where it is;
//   - pitch bend moves the sounding (or last sounded) note by up to the bend range; before the
//     first note it is remembered and moves nothing;
//   - "all notes off" and "all sound off" forget the held notes and keep the fundamental.
// Malformed messages (running status, wrong sizes, data bytes with the top bit set) and system
// messages are skipped. Fixed storage, no allocation, no lock: safe on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane::midi {

// MIDI note numbers 0 to 127.
inline constexpr std::uint32_t kNoteCount = 128;
// The widest pitch bend range, in semitones either way.
inline constexpr float kMaxBendRange = 24.0f;
inline constexpr float kDefaultBendRange = 2.0f;

// The frequency in Hz of a MIDI note moved by inBendSemitones, in equal temperament with
// A4 (note 69) at 440 Hz, rounded to float.
float NoteFrequency(std::uint32_t inNote, double inBendSemitones) noexcept;

class NoteFollower {
public:
    // inLowest and inHighest (Hz): the fundamental's range, which every result is held to.
    NoteFollower(float inLowest, float inHighest) noexcept;

    // Only messages on this channel (0 to 15) count; std::nullopt (the default) takes all.
    void SetChannel(std::optional<std::uint8_t> inChannel) noexcept { mChannel = inChannel; }
    // The pitch bend range in semitones, held to 0 to 24 (NaN gives the default, 2). It applies
    // from the next message on.
    void SetBendRange(float inSemitones) noexcept;

    // Forgets every note and the bend: the state of a new follower.
    void Reset() noexcept;

    // Reads one complete MIDI message of inSize bytes. Returns the new fundamental in Hz when
    // the message moves it, std::nullopt otherwise.
    std::optional<float> Read(const std::uint8_t* inMessage, std::size_t inSize) noexcept;

    // Whether a note has set the fundamental since the last reset, and the value it set.
    bool HasSounded() const noexcept { return mSounding >= 0; }
    float Fundamental() const noexcept { return mFundamental; }

private:
    std::optional<float> NoteOn(std::uint8_t inNote) noexcept;
    std::optional<float> NoteOff(std::uint8_t inNote) noexcept;
    std::optional<float> Bend(std::uint32_t inValue) noexcept;
    float Sound(std::uint8_t inNote) noexcept;

    float mLowest;
    float mHighest;
    float mBendRange = kDefaultBendRange;
    std::optional<std::uint8_t> mChannel;
    // Held notes, oldest first; each note at most once.
    std::array<std::uint8_t, kNoteCount> mHeld{};
    std::uint32_t mHeldCount = 0;
    int mSounding = -1;         // the note the fundamental follows, -1 before the first
    std::uint32_t mBend = 8192; // 14-bit pitch bend, 8192 centred
    float mFundamental = 0.0f;  // Hz, the last value returned
};

} // namespace corvane::midi
