"""Parameters by symbol: their descriptions, attribute and set() access, menus by name or
index, and the bank's tuning."""

import math

import numpy
import pytest

import corvane

SYMBOLS = [
    "fundamental_frequency",
    "interpolation_time",
    "scale",
    "number_of_filters",
    "bandwidth",
    "filter_type",
    "wet_dry_mix",
    "gain",
]


def test_parameters_are_named_by_their_lv2_port_symbols():
    assert list(corvane.Effect.parameters) == SYMBOLS


def test_a_parameter_describes_itself():
    scale = corvane.Effect.parameters["scale"]
    assert (scale.name, scale.option, scale.unit, scale.integer) == (
        "Scale",
        "--scale",
        "indexed",
        True,
    )
    assert (scale.minimum, scale.maximum, scale.default) == (0, 12, 5)
    assert scale.menu[5] == "Dorian scale" and len(scale.menu) == 13
    fundamental = corvane.Effect.parameters["fundamental_frequency"]
    assert (fundamental.alias, fundamental.range, fundamental.menu) == (
        "fundamental",
        "10 to 20000 Hz",
        (),
    )
    bandwidth = corvane.Effect.parameters["bandwidth"]
    assert bandwidth.minimum == pytest.approx(0.01) and not bandwidth.integer


def test_a_new_effect_has_the_published_defaults():
    values = corvane.Effect(44100, 1).values()
    assert values == {s: p.default for s, p in corvane.Effect.parameters.items()}
    assert isinstance(values["scale"], int) and isinstance(values["gain"], float)


@pytest.mark.parametrize(
    "name, given, read",
    [
        ("fundamental_frequency", 110, 110.0),
        ("fundamental", "123.5", 123.5),
        ("mix", 25, 25.0),
        ("filters", 12, 12),
        ("scale", "MAJOR triad", 2),
        ("scale", 9, 9),
        ("scale", "12", 12),
        ("filter_type", "goertzel", 5),
        ("gain", -30, -30.0),
    ],
    ids=lambda v: str(v),
)
def test_attributes_and_set_take_numbers_and_menu_entries(name, given, read):
    effect = corvane.Effect(44100, 1)
    setattr(effect, name, given)
    assert getattr(effect, name) == read
    other = corvane.Effect(44100, 1)
    other.set(**{name: given})
    assert other.values() == effect.values()


def test_values_are_kept_as_32_bit_floats():
    effect = corvane.Effect(44100, 1, bandwidth=0.01)
    assert effect.bandwidth == float(numpy.float32(0.01)) != 0.01


def test_tuning_lists_the_active_slots_with_their_notes():
    # 200 Hz, major triad, 7 filters at 44100 Hz: slots on 200 Hz and its triads.
    slots = corvane.Effect(44100, 1, number_of_filters=7, scale="major triad").tuning()
    expected = [200.0, 251.984, 299.661, 400.0, 503.968, 599.323, 800.0]
    assert [s.slot for s in slots] == list(range(7))
    assert [s.frequency for s in slots] == pytest.approx(expected, abs=0.001)  # given to 3 places
    assert [s.note for s in slots] == ["G3", "B3", "D4", "G4", "B4", "D5", "G5"]
    # G3 lies 14 semitones below A4 = 440 Hz; the measurement finds a centre to far below a
    # thousandth of a cent.
    assert slots[0].cents == pytest.approx(1200 * math.log2(200 / (440 * 2 ** (-14 / 12))), abs=1e-3)


def test_tuning_leaves_out_the_slots_above_half_the_sample_rate():
    # Octaves above 200 Hz: 7 slots below 22050 Hz, however many filters.
    slots = corvane.Effect(44100, 1, scale="octaves", number_of_filters=20).tuning()
    assert [round(s.frequency) for s in slots] == [200, 400, 800, 1600, 3200, 6400, 12800]
