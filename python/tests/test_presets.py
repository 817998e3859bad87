"""Preset files round-trip between Python and the command line: the same file format, the same
values, the same samples."""

import re
import subprocess
from pathlib import Path

import pytest
from conftest import (
    PROGRAM,
    assert_bit_identical,
    corvane_render,
    make_signal,
    option_arguments,
    run_corvane,
    write_wav,
)

import corvane

RATE = 22050
PROJECT_PRESETS = sorted((Path(__file__).parents[2] / "lv2" / "presets").glob("*.preset"))
SETTINGS = {
    "fundamental_frequency": 150,
    "scale": "fifths",
    "gain": -3,
    "filter_type": "biquad",
    "interpolation_time": 0.25,
}


def test_a_preset_saved_by_the_command_line_loads_with_its_values_and_sound(tmp_path):
    audio = make_signal(2, 4000)
    write_wav(tmp_path / "in.wav", audio, RATE)
    preset = tmp_path / "cli.preset"
    run_corvane(
        "render", str(tmp_path / "in.wav"), str(tmp_path / "out.wav"), "--quiet",
        "--preset-name", "From the command line", "--save-preset", str(preset),
        *option_arguments(SETTINGS),
    )  # fmt: skip

    effect = corvane.Effect(RATE, 2)
    effect.load_preset(preset)
    assert effect.preset_name == "From the command line"
    assert effect.values() == corvane.Effect(RATE, 2, **SETTINGS).values()
    assert_bit_identical(
        effect.process(audio), corvane_render(tmp_path, audio, RATE, "--preset", str(preset))
    )


def test_a_preset_saved_by_python_is_the_command_lines_file(tmp_path):
    audio = make_signal(1, 2000)
    write_wav(tmp_path / "in.wav", audio, RATE)
    cli_preset, python_preset = tmp_path / "cli.preset", tmp_path / "python.preset"
    run_corvane(
        "render", str(tmp_path / "in.wav"), str(tmp_path / "out.wav"), "--quiet",
        "--preset-name", "Shared", "--save-preset", str(cli_preset), *option_arguments(SETTINGS),
    )  # fmt: skip

    effect = corvane.Effect(RATE, 1, **SETTINGS)
    effect.save_preset(str(python_preset), name="Shared")
    assert python_preset.read_bytes() == cli_preset.read_bytes()
    assert_bit_identical(
        corvane_render(tmp_path, audio, RATE, "--preset", str(python_preset)),
        corvane.render(audio, RATE, **SETTINGS),
    )


def test_save_preset_keeps_the_current_name_when_given_none(tmp_path):
    effect = corvane.Effect(RATE, 1)
    assert effect.preset_name == "Untitled"
    effect.preset_name = "Kept"
    effect.save_preset(tmp_path / "kept.preset")
    other = corvane.Effect(RATE, 1)
    other.load_preset(tmp_path / "kept.preset")
    assert other.preset_name == "Kept"


@pytest.mark.parametrize("preset", PROJECT_PRESETS, ids=lambda p: p.stem)
def test_the_projects_preset_files_load_and_save_unchanged(tmp_path, preset):
    effect = corvane.Effect(44100, 2)
    effect.load_preset(preset)
    effect.save_preset(tmp_path / "again.preset")
    assert (tmp_path / "again.preset").read_bytes() == preset.read_bytes()


def test_a_missing_preset_is_file_not_found(tmp_path):
    with pytest.raises(FileNotFoundError):
        corvane.Effect(RATE, 1).load_preset(tmp_path / "none.preset")


@pytest.mark.parametrize(
    "text, message",
    [
        ("not a property list", "not a property list|cannot|malformed"),
        (
            '<?xml version="1.0"?><plist version="1.0"><dict><key>version</key><integer>0'
            "</integer><key>subtype</key><integer>1</integer><key>manufacturer</key><integer>2"
            "</integer></dict></plist>",
            "saved by another effect",
        ),
    ],
    ids=["not a property list", "another effect's"],
)
def test_a_preset_that_is_not_this_effects_is_refused(tmp_path, text, message):
    (tmp_path / "bad.preset").write_text(text)
    effect = corvane.Effect(RATE, 1, gain=3)
    with pytest.raises(corvane.PresetError, match=message):
        effect.load_preset(tmp_path / "bad.preset")
    assert effect.gain == 3


def test_saving_into_a_missing_folder_is_an_os_error(tmp_path):
    with pytest.raises(OSError, match="cannot create"):
        corvane.Effect(RATE, 1).save_preset(tmp_path / "no" / "such.preset")
    assert not (tmp_path / "no").exists()


CONTROL_NAMES = ["bell\x1b[2Jchoir", "a\x07b", "two\nlines", "tab\tstop", "rub\x7fout"]


@pytest.mark.parametrize("name", CONTROL_NAMES, ids=repr)
def test_save_preset_refuses_a_name_with_control_characters_as_the_command_line_does(
    tmp_path, name
):
    effect = corvane.Effect(RATE, 1)
    with pytest.raises(ValueError, match="holds control characters") as refusal:
        effect.save_preset(tmp_path / "p.preset", name=name)
    # Shown escaped, never raw, and nothing written; the name in use is kept.
    assert not any(c in str(refusal.value) for c in "\x1b\x07\n\t\x7f")
    assert list(tmp_path.iterdir()) == []
    assert effect.preset_name == "Untitled"
    cli = subprocess.run(
        [PROGRAM, "render", "--quiet", "in.wav", "out.wav", "--preset-name", name],
        cwd=tmp_path, capture_output=True, text=True,
    )  # fmt: skip
    assert cli.returncode == 2
    shown = re.compile(r'"(.*)" holds control characters')
    assert shown.search(str(refusal.value))[1] == shown.search(cli.stderr)[1]


def test_a_name_with_control_characters_is_refused_as_the_preset_name_too():
    effect = corvane.Effect(RATE, 1)
    with pytest.raises(ValueError, match="preset_name: .*holds control characters"):
        effect.preset_name = "a\x07b"
    assert effect.preset_name == "Untitled"


def test_a_loaded_name_with_control_characters_is_refused_when_saved_again(tmp_path):
    """The writer itself refuses them, whatever way the name came in: here a preset file whose
    name holds a character reference to BEL, which the reader takes."""
    corvane.Effect(RATE, 1).save_preset(tmp_path / "plain.preset", name="PLACEHOLDER")
    text = (tmp_path / "plain.preset").read_text()
    assert "<string>PLACEHOLDER</string>" in text
    (tmp_path / "bell.preset").write_text(text.replace("PLACEHOLDER", "a&#7;b"))
    effect = corvane.Effect(RATE, 1)
    effect.load_preset(tmp_path / "bell.preset")
    assert effect.preset_name == "a\x07b"
    with pytest.raises(ValueError, match=r"the preset's name: \"a\\x07b\" holds control"):
        effect.save_preset(tmp_path / "again.preset")
    assert not (tmp_path / "again.preset").exists()
