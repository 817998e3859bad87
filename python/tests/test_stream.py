"""Effect keeps its state between process() calls: a stream in pieces equals the whole, and
reset() starts a new stream."""

import numpy
import pytest
from conftest import assert_bit_identical, make_signal

import corvane

RATE = 44100


def in_pieces(effect: corvane.Effect, audio: numpy.ndarray, sizes: list[int]) -> numpy.ndarray:
    pieces, start = [], 0
    for size in sizes + [audio.shape[-1]]:
        pieces.append(effect.process(audio[..., start : start + size]))
        start += size
        if start >= audio.shape[-1]:
            break
    return numpy.concatenate(pieces, axis=-1)


@pytest.mark.parametrize(
    "sizes",
    [[1, 511, 700, 3, 0, 1156, 2049], [4095], [17] * 40],
    ids=["uneven", "one-then-rest", "small-equal"],
)
@pytest.mark.parametrize("channels", [1, 2])
def test_a_stream_in_pieces_equals_one_call(sizes, channels):
    audio = make_signal(channels, 6000)
    whole = corvane.Effect(RATE, channels, filter_type="butterworth").process(audio)
    pieces = in_pieces(corvane.Effect(RATE, channels, filter_type="butterworth"), audio, sizes)
    assert_bit_identical(pieces, whole)


def test_pieces_of_whole_blocks_equal_one_call_during_a_glide():
    audio = make_signal(2, 512 * 20)
    settings = {"interpolation_time": 0.1, "block": 256}

    def glide(effect, render):
        first = render(effect, audio[:, : 256 * 4])
        effect.fundamental_frequency = 400
        return numpy.concatenate([first, render(effect, audio[:, 256 * 4 :])], axis=1)

    whole = glide(corvane.Effect(RATE, 2, **settings), lambda e, a: e.process(a))
    blocks = glide(
        corvane.Effect(RATE, 2, **settings), lambda e, a: in_pieces(e, a, [256, 512, 768, 256])
    )
    assert_bit_identical(blocks, whole)


def test_a_piece_ending_inside_a_block_during_a_glide_adds_a_render_call():
    # The documented limit: each render call of a glide retunes the bank.
    audio = make_signal(1, 4096)
    whole = corvane.Effect(RATE, 1, interpolation_time=0.1)
    cut = corvane.Effect(RATE, 1, interpolation_time=0.1)
    for effect in (whole, cut):
        effect.process(audio[:, :512])
        effect.fundamental_frequency = 300
    assert not numpy.array_equal(
        in_pieces(cut, audio[:, 512:], [100]), whole.process(audio[:, 512:])
    )


def test_reset_starts_a_new_stream_with_the_same_values():
    audio = make_signal(2, 3000)
    effect = corvane.Effect(RATE, 2, interpolation_time=1)
    effect.process(audio)
    effect.fundamental = 300  # a glide is under way after the next call
    effect.process(audio[:, :1000])
    assert effect.position == 4000

    effect.reset()
    assert effect.position == 0
    fresh = corvane.Effect(RATE, 2, interpolation_time=1, fundamental=300)
    assert_bit_identical(effect.process(audio), fresh.process(audio))


def test_an_empty_block_renders_nothing():
    effect = corvane.Effect(RATE, 2)
    empty = effect.process(numpy.zeros((2, 0), numpy.float32))
    assert empty.shape == (2, 0) and effect.position == 0
