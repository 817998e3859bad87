/*
 * Follows MIDI channel messages and turns them into a fundamental frequency. Read accepts one
 * complete message, filters it by size, data bytes and channel, and passes notes and bends on; it
 * returns a value only when a message sets the frequency anew. Held notes form a stack without
 * duplicates, and releasing the top falls back to the note below. After the last release the
 * frequency stays, and bends still move it.
 */
#include "NoteFollower.h"

#include <algorithm>
#include <cmath>

namespace corvane::midi {

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;
constexpr std::uint8_t kChannelPressure = 0xD0;
constexpr std::uint8_t kPitchBend = 0xE0;
constexpr std::uint8_t kSystem = 0xF0;

constexpr std::uint8_t kAllSoundOff = 120;
constexpr std::uint8_t kAllNotesOff = 123;

constexpr std::uint32_t kBendCentre = 8192;

// The bytes a channel message of this kind has, status included.
std::size_t MessageSize(std::uint8_t inKind) noexcept {
    return inKind == kProgramChange || inKind == kChannelPressure ? 2 : 3;
}

} // namespace

float NoteFrequency(std::uint32_t inNote, double inBendSemitones) noexcept {
    // Note 69 is 440 Hz and twelve semitones double it: note 57 gives 220 Hz.
    return static_cast<float>(440.0 *
                              std::pow(2.0, (double(inNote) - 69.0 + inBendSemitones) / 12.0));
}

NoteFollower::NoteFollower(float inLowest, float inHighest) noexcept
    : mLowest(inLowest), mHighest(inHighest) {}

void NoteFollower::SetBendRange(float inSemitones) noexcept {
    // NaN needs its own case because clamp would return it unchanged. A new range takes effect
    // with the next note or bend.
    mBendRange =
        std::isnan(inSemitones) ? kDefaultBendRange : std::clamp(inSemitones, 0.0f, kMaxBendRange);
}

void NoteFollower::Reset() noexcept {
    // The bend range and the channel filter survive a reset; a sounding note of -1 keeps bends
    // silent until the first note.
    mHeldCount = 0;
    mSounding = -1;
    mBend = kBendCentre;
    mFundamental = 0.0f;
}

std::optional<float> NoteFollower::Read(const std::uint8_t* inMessage,
                                        std::size_t inSize) noexcept {
    if (!inMessage || inSize == 0) return std::nullopt;
    const std::uint8_t status = inMessage[0];
    // A data byte first is running status, which a complete message never uses.
    if (status < 0x80 || status >= kSystem) return std::nullopt;
    const std::uint8_t kind = status & 0xF0;
    if (inSize != MessageSize(kind)) return std::nullopt;
    // With data bytes below 128 and no duplicates, the stack never holds more than 128 notes.
    for (std::size_t i = 1; i < inSize; ++i)
        if (inMessage[i] >= 0x80) return std::nullopt;
    if (mChannel && (status & 0x0F) != *mChannel) return std::nullopt;

    switch (kind) {
    case kNoteOn:
        // Velocity 0 is a release.
        return inMessage[2] == 0 ? NoteOff(inMessage[1]) : NoteOn(inMessage[1]);
    case kNoteOff:
        return NoteOff(inMessage[1]);
    case kPitchBend:
        // The low seven bits come first: data bytes 0 and 64 give 64 * 128 = 8192, the centre.
        return Bend(std::uint32_t(inMessage[1]) | std::uint32_t(inMessage[2]) << 7);
    case kControlChange:
        // Only the stack is emptied; the frequency stays, as after a normal last release.
        if (inMessage[1] == kAllNotesOff || inMessage[1] == kAllSoundOff) mHeldCount = 0;
        return std::nullopt;
    default: // pressure and program changes leave the tuning alone
        return std::nullopt;
    }
}

std::optional<float> NoteFollower::NoteOn(std::uint8_t inNote) noexcept {
    // A note struck again while held moves to the top of the stack.
    std::uint8_t* end = mHeld.data() + mHeldCount;
    std::uint8_t* found = std::find(mHeld.data(), end, inNote);
    if (found != end) {
        std::rotate(found, found + 1, end);
        --mHeldCount;
    }
    mHeld[mHeldCount++] = inNote;
    return Sound(inNote);
}

std::optional<float> NoteFollower::NoteOff(std::uint8_t inNote) noexcept {
    std::uint8_t* end = mHeld.data() + mHeldCount;
    std::uint8_t* found = std::find(mHeld.data(), end, inNote);
    if (found == end) return std::nullopt;
    const bool wasTop = found + 1 == end;
    std::rotate(found, found + 1, end);
    --mHeldCount;
    // With 60, 64 and 67 held in that order, releasing 67 returns to 64, while releasing 60
    // changes nothing heard.
    if (!wasTop || mHeldCount == 0) return std::nullopt;
    return Sound(mHeld[mHeldCount - 1]);
}

std::optional<float> NoteFollower::Bend(std::uint32_t inValue) noexcept {
    mBend = inValue;
    if (mSounding < 0) return std::nullopt;
    return Sound(std::uint8_t(mSounding));
}

float NoteFollower::Sound(std::uint8_t inNote) noexcept {
    // Full bend reaches the range exactly either way: 0 is -range, 16383 is +range.
    const double offset = double(mBend) - double(kBendCentre);
    // There are 8192 steps down but 8191 up. With a range of 2, a bend of 4096 gives 2 * -4096 /
    // 8192 = -1 semitone.
    const double semitones = double(mBendRange) * offset / (mBend < kBendCentre ? 8192.0 : 8191.0);
    mSounding = inNote;
    mFundamental = std::clamp(NoteFrequency(inNote, semitones), mLowest, mHighest);
    return mFundamental;
}

} // namespace corvane::midi
