// The MIDI file reader under arbitrary bytes: every input is read into channel messages in time
// order, each inside the day a file may last, or refused with a MIDI file error. Anything else
// (another exception, a crash, a hang, a memory blow-up, and under the sanitizers every read past
// a buffer) is a finding.

// The checks are the target's findings, so they stay on in every build type.
#undef NDEBUG
#include <cassert>

#include "MidiReader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize) {
    try {
        const auto messages = ReadMidiMessages(std::span<const std::uint8_t>(inData, inSize));
        double previous = 0.0;
        for (const TimedMidiMessage& message : messages) {
            assert(std::isfinite(message.seconds) && message.seconds >= previous &&
                   message.seconds <= kLongestMidiSeconds && "a time out of order or range");
            previous = message.seconds;
            assert((message.size == 2 || message.size == 3) && message.bytes[0] >= 0x80 &&
                   message.bytes[0] < 0xF0 && "not a channel message");
            for (std::size_t i = 1; i < message.size; ++i)
                assert(message.bytes[i] < 0x80 && "a status among the data");
        }
    } catch (const MidiFileError&) {
        // refused with its reason: the expected outcome for most inputs
    }
    return 0;
}
