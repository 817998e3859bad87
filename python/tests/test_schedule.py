"""Effect.schedule() delivers changes inside the next process() call as `corvane render --at`
does."""

import numpy
import pytest
from conftest import assert_bit_identical, corvane_render, make_signal

import corvane

RATE = 22050


def test_scheduled_changes_equal_the_command_lines_at(tmp_path):
    audio = make_signal(2, 9000)
    expected = corvane_render(
        tmp_path,
        audio,
        RATE,
        "--interpolation-time",
        "0.05",
        "--at",
        "1000:fundamental=300",
        "--at",
        "1000:gain=-3",
        "--at",
        "4700:scale=octaves",
        "--at",
        "7001:filter-type=goertzel",
    )
    effect = corvane.Effect(RATE, 2, interpolation_time=0.05)
    effect.schedule(1000, fundamental_frequency=300, gain=-3)
    effect.schedule(7001, filter_type="goertzel")
    effect.schedule(4700, scale="octaves")  # out of order: delivered by frame
    assert_bit_identical(effect.process(audio), expected)
    assert effect.values()["filter_type"] == 5 and effect.fundamental_frequency == 300


def test_changes_are_spent_by_the_call_that_holds_them():
    audio = make_signal(1, 2000)
    effect = corvane.Effect(RATE, 1)
    effect.schedule(10, gain=6)
    effect.process(audio)
    assert effect.gain == 6
    effect.gain = 0
    effect.process(audio)  # were the change delivered again, the gain would be 6
    assert effect.gain == 0


def test_a_change_beyond_the_call_is_refused_before_rendering():
    effect = corvane.Effect(RATE, 1)
    effect.schedule(2000, gain=6)
    with pytest.raises(ValueError, match="frame 2000 lies beyond this call's 2000 frames"):
        effect.process(numpy.zeros(2000, numpy.float32))
    assert effect.position == 0
    # The change waits for the next call.
    effect.process(numpy.zeros(2001, numpy.float32))
    assert effect.gain == 6


@pytest.mark.parametrize(
    "frame, changes, error",
    [
        (-1, {"gain": 1}, ValueError),
        (0, {"gain": 31}, ValueError),
        (0, {"volume": 1}, TypeError),
    ],
    ids=["negative frame", "value out of range", "unknown parameter"],
)
def test_bad_schedules_are_refused(frame, changes, error):
    with pytest.raises(error):
        corvane.Effect(RATE, 1).schedule(frame, **changes)
