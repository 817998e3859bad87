"""Blocks of the wrong dtype, shape or order, and bad values, are converted or refused with a
clear exception, never a crash."""

import numpy
import pytest
from conftest import assert_bit_identical, make_signal

import corvane

RATE = 44100


@pytest.mark.parametrize(
    "block, message",
    [
        (numpy.zeros((2, 100), numpy.float64), "float64.*astype\\(numpy.float32\\)"),
        (numpy.zeros((2, 100), numpy.int16), "int16.*scale integer samples"),
        ([[0.0] * 100] * 2, "takes a NumPy array of float32 samples.*not list"),
        (numpy.zeros((2, 100), numpy.complex64), "complex64"),
    ],
    ids=["float64", "int16", "list", "complex64"],
)
def test_other_dtypes_are_refused(block, message):
    with pytest.raises(TypeError, match=message):
        corvane.Effect(RATE, 2).process(block)
    with pytest.raises(TypeError, match=message):
        corvane.render(block, RATE)


@pytest.mark.parametrize(
    "shape, message",
    [
        ((100, 2), r"shape \(100, 2\).*give \(2, frames\), e.g. block.T"),
        ((3, 100), r"3 channels; this effect renders 2"),
        ((100,), r"1 channel; this effect renders 2"),
        ((2, 100, 1), r"shape \(2, 100, 1\); give \(channels, frames\)"),
        ((), r"shape \(\); give \(channels, frames\)"),
    ],
    ids=["frames-by-channels", "too many channels", "one-dimensional", "three axes", "scalar"],
)
def test_shapes_that_do_not_fit_are_refused(shape, message):
    with pytest.raises(ValueError, match=message):
        corvane.Effect(RATE, 2).process(numpy.zeros(shape, numpy.float32))


def test_render_refuses_a_frames_by_channels_array():
    with pytest.raises(ValueError, match=r"reads as 1000 channels of 2 frames.*block.T"):
        corvane.render(numpy.zeros((1000, 2), numpy.float32), RATE)


@pytest.mark.parametrize(
    "convert",
    [
        lambda a: numpy.asfortranarray(a),
        lambda a: numpy.repeat(a, 2, axis=1)[:, ::2],
        lambda a: a.astype(">f4"),
        lambda a: numpy.flip(numpy.flip(a, 1).copy(), 1),
    ],
    ids=["fortran order", "strided", "big-endian", "reversed view"],
)
def test_other_orders_are_converted(convert):
    audio = make_signal(2, 2000)
    expected = corvane.Effect(RATE, 2).process(audio)
    given = convert(audio)
    assert not given.flags.c_contiguous or given.dtype.byteorder == ">"
    result = corvane.Effect(RATE, 2).process(given)
    assert result.flags.c_contiguous and result.dtype == numpy.float32
    assert_bit_identical(result, expected)


def test_process_returns_a_new_array_and_leaves_the_input_alone():
    audio = make_signal(1, 500)
    kept = audio.copy()
    result = corvane.Effect(RATE, 1).process(audio)
    assert result is not audio and not numpy.shares_memory(result, audio)
    assert numpy.array_equal(audio, kept)


@pytest.mark.parametrize(
    "values, error, message",
    [
        ({"fundamental_frequency": 5}, ValueError, "5 is outside the range.*10 to 20000 Hz"),
        ({"gain": float("nan")}, ValueError, "not a number.*-30 to 30 dB"),
        ({"number_of_filters": 2.5}, ValueError, "not a whole number.*1 to 120"),
        ({"number_of_filters": 121}, ValueError, "outside the range.*1 to 120"),
        ({"scale": "dorian mode"}, ValueError, 'not an entry of Scale.*"Dorian scale" \\(5\\)'),
        ({"scale": 13}, ValueError, "outside the range of Scale"),
        ({"filter_type": True}, TypeError, "True is not a value of Filter type"),
        ({"bandwidth": [1]}, TypeError, "a list is not a value of Bandwidth"),
        ({"fundamnetal": 100}, TypeError, "unexpected keyword argument 'fundamnetal'"),
    ],
    ids=[
        "below range",
        "nan",
        "fraction for whole numbers",
        "above range",
        "unknown menu entry",
        "menu index past the end",
        "bool",
        "list",
        "misspelt name",
    ],
)
def test_bad_values_are_refused_with_the_range(values, error, message):
    with pytest.raises(error, match=message):
        corvane.Effect(RATE, 1, **values)
    effect = corvane.Effect(RATE, 1)
    before = effect.values()
    with pytest.raises(error, match=message):
        effect.set(**values)
    assert effect.values() == before
    with pytest.raises(error, match=message):
        corvane.render(numpy.zeros(10, numpy.float32), RATE, **values)


def test_an_unknown_attribute_is_an_attribute_error():
    with pytest.raises(AttributeError):
        corvane.Effect(RATE, 1).fundamental_frequenzy = 100


@pytest.mark.parametrize(
    "arguments, error, message",
    [
        ({"sample_rate": 0, "channels": 1}, ValueError, "sample_rate: 0.0 Hz is outside"),
        ({"sample_rate": float("inf"), "channels": 1}, ValueError, "sample_rate: inf Hz"),
        ({"sample_rate": RATE, "channels": -1}, ValueError, "channels: -1"),
        ({"sample_rate": RATE, "channels": 1, "block": 0}, ValueError, "outside 1 to 1156"),
        ({"sample_rate": RATE, "channels": 1, "block": 1157}, ValueError, "outside 1 to 1156"),
    ],
    ids=["zero rate", "infinite rate", "negative channels", "block 0", "block too long"],
)
def test_bad_formats_are_refused(arguments, error, message):
    with pytest.raises(error, match=message):
        corvane.Effect(**arguments)


def test_the_units_refusal_is_an_effect_error_with_its_status_name():
    with pytest.raises(corvane.EffectError) as raised:
        corvane.Effect(RATE, 0)
    assert raised.value.status_name == "kAudioUnitErr_FormatNotSupported"
    assert raised.value.status == -10868
    assert "kAudioUnitErr_FormatNotSupported" in str(raised.value)


def test_a_negative_tail_is_refused():
    with pytest.raises(ValueError, match="tail: -1.0 is not a time"):
        corvane.render(numpy.zeros(10, numpy.float32), RATE, tail=-1)


def test_a_tail_past_the_longest_is_refused_by_render_and_render_file(tmp_path):
    past = corvane.LONGEST_TAIL + 0.5
    with pytest.raises(ValueError, match="more than the longest tail, 3600.0 s"):
        corvane.render(numpy.zeros(10, numpy.float32), RATE, tail=past)
    with pytest.raises(ValueError, match="more than the longest tail"):
        corvane.render_file(tmp_path / "in.wav", tmp_path / "out.wav", tail=past)
    assert list(tmp_path.iterdir()) == []
