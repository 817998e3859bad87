"""corvane.render and Effect.process give bit for bit what `corvane render` writes, for a table
of parameter sets, with 1, 2 and 6 channels."""

import dataclasses

import numpy
import pytest
from conftest import assert_bit_identical, corvane_render, make_signal, option_arguments

import corvane

RATE = 22050
FRAMES = 3000  # several blocks and a partial one, for every block size below


@dataclasses.dataclass
class Setting:
    name: str
    values: dict
    block: int = 512
    tail: float = 0.0


SETTINGS = [
    Setting("defaults", {}),
    Setting(
        "comb without decay, with a tail",
        {"filter_type": "comb", "bandwidth": 0.01, "fundamental_frequency": 330},
        tail=0.05,
    ),
    Setting(
        "butterworth, mix 60 %, gain -6 dB",
        {"filter_type": "butterworth", "wet_dry_mix": 60, "gain": -6, "scale": "major triad"},
    ),
    Setting(
        "biquad, octatonic, 48 filters, block 100",
        {"filter_type": 3, "scale": "Octatonic scale", "number_of_filters": 48},
        block=100,
    ),
    Setting(
        "constant gain, block 1", {"filter_type": "constant gain", "number_of_filters": 5}, block=1
    ),
    Setting(
        "goertzel, wide bands, gain +6 dB, largest block",
        {"filter_type": "goertzel", "bandwidth": 100, "gain": 6, "fundamental_frequency": 55.5},
        block=1156,
    ),
]


@pytest.mark.parametrize("channels", [1, 2, 6], ids=lambda c: f"{c}ch")
@pytest.mark.parametrize("setting", SETTINGS, ids=lambda s: s.name)
def test_render_and_process_equal_the_command_line(tmp_path, setting, channels):
    audio = make_signal(channels, FRAMES)
    expected = corvane_render(
        tmp_path,
        audio,
        RATE,
        "--block",
        str(setting.block),
        "--tail",
        str(setting.tail),
        *option_arguments(setting.values),
    )

    rendered = corvane.render(audio, RATE, tail=setting.tail, block=setting.block, **setting.values)
    assert_bit_identical(rendered, expected)

    effect = corvane.Effect(RATE, channels, block=setting.block, **setting.values)
    padded = numpy.zeros_like(expected)
    padded[:, :FRAMES] = audio
    assert_bit_identical(effect.process(padded), expected)


def test_one_channel_may_be_one_dimensional(tmp_path):
    audio = make_signal(1, FRAMES)
    expected = corvane_render(tmp_path, audio, RATE, "--scale", "fifths")
    rendered = corvane.render(audio[0], RATE, scale="fifths")
    assert rendered.shape == (FRAMES,)
    assert_bit_identical(rendered, expected[0])
