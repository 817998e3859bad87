#!/usr/bin/env python3
"""Writes melody.mid, the short melody of the README's example: a Standard MIDI File of
format 1 with a tempo track (120 beats per minute, slowing to 90 for the last bar) and a track
of notes on channel 1 that overlap (legato), return to a held note and bend at the end.

    python3 examples/make-melody.py [OUTPUT]   (default: melody.mid beside this script)
"""
import os
import struct
import sys

PPQN = 96  # ticks per quarter note


def variable_length(value):
    """A delta time as the file stores it: 7 bits a byte, most significant first."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, 0x80 | (value & 0x7F))
        value >>= 7
    return bytes(out)


def track(events):
    """A track chunk from (tick, bytes) pairs, in time order, with its end."""
    data = b""
    now = 0
    for tick, message in sorted(events, key=lambda event: event[0]):
        data += variable_length(tick - now) + message
        now = tick
    data += variable_length(0) + b"\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(data)) + data


def tempo(microseconds_per_quarter):
    return b"\xff\x51\x03" + microseconds_per_quarter.to_bytes(3, "big")


def note_on(note):
    return bytes([0x90, note, 96])


def note_off(note):
    return bytes([0x80, note, 64])


def bend(value):
    return bytes([0xE0, value & 0x7F, value >> 7])


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "melody.mid")
    quarter = PPQN
    tempo_track = [(0, tempo(500000)), (12 * quarter, tempo(666667))]
    # A minor: A2 C3 E3 D3, a legato run up, back to the held A2, then a bend up to B2.
    melody = [
        (0, note_on(45)), (2 * quarter, note_off(45)),
        (2 * quarter, note_on(48)), (3 * quarter, note_off(48)),
        (3 * quarter, note_on(52)), (4 * quarter, note_off(52)),
        (4 * quarter, note_on(50)), (6 * quarter, note_off(50)),
        (6 * quarter, note_on(45)),                       # held under the run
        (7 * quarter, note_on(57)), (8 * quarter, note_on(60)),
        (9 * quarter, note_off(57)), (9 * quarter, note_off(60)),  # back to A2
        (10 * quarter, note_on(52)), (11 * quarter, note_off(52)),
        (12 * quarter, note_off(45)), (12 * quarter, note_on(45)),
        (13 * quarter, bend(12288)), (14 * quarter, bend(16383)),  # up to B2
        (15 * quarter, bend(8192)), (16 * quarter, note_off(45)),
    ]
    header = b"MThd" + struct.pack(">IHHH", 6, 1, 2, PPQN)
    with open(output, "wb") as file:
        file.write(header + track(tempo_track) + track(melody))


if __name__ == "__main__":
    main()
