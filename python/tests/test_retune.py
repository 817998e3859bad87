"""The retune mode from Python: Effect(retune=...), Effect.retune, render(retune=...) and the
batch's --retune take "clear" or "ring" and nothing else, and "ring" renders bit for bit what
`corvane render --retune ring` writes.

The tests whose names say "ring through" need a unit that answers the retune mode property."""

import subprocess
import sys

import numpy
import pytest
from conftest import assert_bit_identical, corvane_render, make_signal

import corvane

RATE = 22050
FRAMES = 6000
# A glide of 50 ms and changes that reshape the bank inside render calls of 100 frames.
VALUES = {"interpolation_time": 0.05, "filter_type": "butterworth", "number_of_filters": 12}
CHANGES = [(1010, {"fundamental_frequency": 300}), (2555, {"scale": "fifths"}),
           (4001, {"bandwidth": 40})]  # fmt: skip
AT_OPTIONS = ["--at", "1010:fundamental=300", "--at", "2555:scale=fifths", "--at", "4001:bandwidth=40",
              "--interpolation-time", "0.05", "--filter-type", "butterworth", "--filters", "12"]  # fmt: skip


@pytest.mark.parametrize(
    "make",
    [
        lambda word: corvane.Effect(RATE, 1, retune=word),
        lambda word: corvane.render(numpy.zeros(10, numpy.float32), RATE, retune=word),
        lambda word: setattr(corvane.Effect(RATE, 1), "retune", word),
    ],
    ids=["Effect()", "render()", "Effect.retune"],
)
@pytest.mark.parametrize("word", ["", "ringing", "ring through", "1"])
def test_a_bad_word_raises_value_error_naming_both_words(make, word):
    with pytest.raises(ValueError, match=f'^retune: "{word}" is not a retune mode; give "clear" .* or "ring"'):
        make(word)


def test_clear_is_the_default_and_reads_back():
    assert corvane.Effect(RATE, 1).retune == "clear"
    assert corvane.Effect(RATE, 1, retune="CLEAR").retune == "clear"


def test_the_batch_refuses_a_bad_word_before_anything_renders(tmp_path):
    run = subprocess.run(
        [sys.executable, "-m", "corvane.batch", "missing.wav", "--out-dir", str(tmp_path),
         "--retune", "loud"],
        capture_output=True, text=True,
    )  # fmt: skip
    assert run.returncode == 2, run.stderr
    assert 'retune: "loud" is not a retune mode' in run.stderr
    assert list(tmp_path.iterdir()) == []


def test_ring_through_is_kept_by_reset_and_set_back_to_clear():
    effect = corvane.Effect(RATE, 2, retune="ring")
    assert effect.retune == "ring"
    effect.reset()
    assert effect.retune == "ring"
    effect.retune = "clear"
    assert effect.retune == "clear"


def process_in_pieces(pieces, retune):
    """The signal through an Effect in calls of the given lengths, with CHANGES scheduled."""
    signal = make_signal(2, FRAMES)
    effect = corvane.Effect(RATE, 2, block=100, retune=retune, **VALUES)
    outputs, start = [], 0
    for length in pieces:
        for frame, change in CHANGES:
            if start <= frame < start + length:
                effect.schedule(frame - start, **change)
        outputs.append(effect.process(signal[:, start : start + length]))
        start += length
    assert start == FRAMES
    return numpy.concatenate(outputs, axis=1)


def test_ring_through_equals_the_command_line_whatever_the_pieces(tmp_path):
    whole = process_in_pieces([FRAMES], "ring")
    reference = corvane_render(
        tmp_path, make_signal(2, FRAMES), RATE, "--block", "100", "--retune", "ring", *AT_OPTIONS
    )
    assert_bit_identical(whole, reference)
    assert_bit_identical(process_in_pieces([1, 63, 1156, 777, 3003, 1000], "ring"), whole)
    assert not numpy.array_equal(process_in_pieces([FRAMES], "clear"), whole)


def test_ring_through_render_equals_the_command_line(tmp_path):
    signal = make_signal(2, FRAMES)
    rendered = corvane.render(signal, RATE, tail=0.05, block=64, retune="ring", **VALUES)
    reference = corvane_render(
        tmp_path, signal, RATE, "--block", "64", "--tail", "0.05", "--retune", "ring",
        "--interpolation-time", "0.05", "--filter-type", "butterworth", "--filters", "12",
    )  # fmt: skip
    assert_bit_identical(rendered, reference)
