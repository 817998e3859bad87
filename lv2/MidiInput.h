// Reads the MIDI events of one run from the host's atom sequence, one by one, for the run
// slicer. Everything that is not a MIDI event with a frame time stamp is passed over, and an
// event whose size runs past the sequence ends the reading. No allocation, no lock.
#pragma once

#include "RunSlicer.h"

#include <cstddef>
#include <cstdint>

#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

namespace corvane_lv2 {

// The URIDs the reading needs; all 0 when the host offers no URID map, and then nothing is read.
struct MidiURIDs {
    LV2_URID sequence = 0;
    LV2_URID midiEvent = 0;
    LV2_URID frameTime = 0;
    LV2_URID frame = 0;

    void Map(const LV2_URID_Map* inMap) {
        if (!inMap) return;
        sequence = inMap->map(inMap->handle, LV2_ATOM__Sequence);
        midiEvent = inMap->map(inMap->handle, LV2_MIDI__MidiEvent);
        frameTime = inMap->map(inMap->handle, LV2_ATOM__frameTime);
        frame = inMap->map(inMap->handle, LV2_UNITS__frame);
    }
};

class MidiReader {
public:
    // Reads inSequence (null reads nothing). Audio thread.
    MidiReader(const LV2_Atom_Sequence* inSequence, const MidiURIDs& inURIDs) noexcept
        : mMidiEvent(inURIDs.midiEvent) {
        if (!inSequence || inURIDs.midiEvent == 0 || inSequence->atom.type != inURIDs.sequence ||
            inSequence->atom.size < sizeof(LV2_Atom_Sequence_Body))
            return;
        const std::uint32_t unit = inSequence->body.unit;
        // Beat time stamps, or any unit not known, give no frame to put the events at.
        if (unit != 0 && unit != inURIDs.frameTime && unit != inURIDs.frame) return;
        mNext = reinterpret_cast<const std::uint8_t*>(lv2_atom_sequence_begin(&inSequence->body));
        mEnd = reinterpret_cast<const std::uint8_t*>(&inSequence->body) + inSequence->atom.size;
    }

    // The next MIDI event, or false after the last.
    bool operator()(corvane::midi::TimedMessage& outMessage) noexcept {
        while (mNext && mEnd - mNext >= std::ptrdiff_t(sizeof(LV2_Atom_Event))) {
            const auto* event = reinterpret_cast<const LV2_Atom_Event*>(mNext);
            const auto* body = reinterpret_cast<const std::uint8_t*>(event + 1);
            if (std::size_t(mEnd - body) < event->body.size) break;
            mNext = body + lv2_atom_pad_size(event->body.size);
            if (event->body.type != mMidiEvent) continue;
            outMessage = {event->time.frames, body, event->body.size};
            return true;
        }
        mNext = nullptr;
        return false;
    }

private:
    LV2_URID mMidiEvent;
    const std::uint8_t* mNext = nullptr;
    const std::uint8_t* mEnd = nullptr;
};

} // namespace corvane_lv2
