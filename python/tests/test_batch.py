"""python3 -m corvane.batch on a local Dask cluster of two worker processes that the test starts
and closes: outputs equal the command line's, a file that cannot be read is reported while the
others render, and the exit status says so."""

import os
import subprocess
import sys

import pytest
from conftest import assert_bit_identical, make_signal, option_arguments, read_wav, run_corvane, write_wav

import corvane

OPTIONS = {"fundamental_frequency": 150, "scale": "minor triad", "filter_type": "butterworth"}
TAIL = "0.05"


@pytest.fixture(scope="module")
def scheduler():
    from distributed import LocalCluster

    cluster = LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    )
    yield cluster.scheduler_address
    cluster.close()


def run_batch(*arguments):
    return subprocess.run(
        [sys.executable, "-m", "corvane.batch", *arguments], capture_output=True, text=True
    )


@pytest.fixture
def inputs(tmp_path):
    folder = tmp_path / "in"
    folder.mkdir()
    files = []
    for name, channels, rate in [("mono", 1, 22050), ("stereo", 2, 44100), ("six", 6, 16000)]:
        write_wav(folder / f"{name}.wav", make_signal(channels, 3000, seed=channels), rate)
        files.append(folder / f"{name}.wav")
    (folder / "broken.wav").write_bytes(b"RIFF but nothing an audio reader can use")
    return files, folder / "broken.wav"


def test_batch_output_equals_the_command_lines_and_a_broken_file_is_reported(
    tmp_path, scheduler, inputs
):
    good, broken = inputs
    out = tmp_path / "out"
    out.mkdir()
    run = run_batch(
        *map(str, good[:2] + [broken] + good[2:]),
        "--out-dir", str(out), "--scheduler", scheduler, "--tail", TAIL,
        *option_arguments(OPTIONS),
    )  # fmt: skip
    assert run.returncode == 1, run.stderr

    for source in good:
        expected = tmp_path / f"cli-{source.name}"
        run_corvane(
            "render", str(source), str(expected), "--quiet", "--tail", TAIL,
            *option_arguments(OPTIONS),
        )  # fmt: skip
        rendered, rate = read_wav(out / source.name)
        reference, reference_rate = read_wav(expected)
        assert rate == reference_rate
        assert_bit_identical(rendered, reference)
    # Only the outputs: no output for the broken file, no temporary file left behind.
    assert sorted(os.listdir(out)) == sorted(f.name for f in good)

    lines = run.stdout.splitlines()
    assert lines[0].split() == ["file", "frames", "peak", "seconds", "status"]
    rows = {line.split()[0]: line for line in lines[1:-1]}
    assert set(rows) == {"mono.wav", "stereo.wav", "six.wav", "broken.wav"}
    assert rows["stereo.wav"].split()[1] == str(3000 + round(0.05 * 44100))
    assert rows["mono.wav"].split()[-1] == "ok"
    assert "failed:" in rows["broken.wav"]
    assert lines[-1] == "3 of 4 files rendered; 1 failed"
    # Progress: one line per finished file.
    assert sum(line.startswith("[") for line in run.stderr.splitlines()) == 4


def test_a_preset_and_the_options_apply_together(tmp_path, scheduler, inputs):
    good, _ = inputs
    out = tmp_path / "out"
    out.mkdir()
    preset = tmp_path / "p.preset"
    run_corvane(
        "render", str(good[0]), str(tmp_path / "ignored.wav"), "--quiet",
        "--save-preset", str(preset), "--scale", "octaves", "--gain", "-6",
    )  # fmt: skip
    run = run_batch(
        str(good[1]), "--out-dir", str(out), "--scheduler", scheduler,
        "--preset", str(preset), "--mix", "50",
    )  # fmt: skip
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1] == "1 of 1 files rendered"
    expected = tmp_path / "cli.wav"
    run_corvane(
        "render", str(good[1]), str(expected), "--quiet", "--preset", str(preset), "--mix", "50"
    )
    assert_bit_identical(read_wav(out / good[1].name)[0], read_wav(expected)[0])


@pytest.mark.parametrize(
    "arguments, message",
    [
        (["--fundamental", "5"], "outside the range of Fundamental frequency"),
        (["--scale", "dorian mode"], "not an entry of Scale"),
        (["--preset", "/nonexistent.preset"], "No such file"),
        (["--tail", "-1"], "--tail"),
        (["--tail", "3600.5"], "more than the longest tail, 3600 s"),
        (["--block", "0"], "block: 0 frames is outside 1"),
    ],
    ids=[
        "value out of range",
        "unknown menu entry",
        "missing preset",
        "negative tail",
        "tail past the longest",
        "no block",
    ],
)
def test_bad_options_stop_the_batch_before_any_file_renders(tmp_path, inputs, arguments, message):
    good, _ = inputs
    run = run_batch(str(good[0]), "--out-dir", str(tmp_path), "--workers", "1", *arguments)
    assert run.returncode == 2
    assert message in run.stderr
    assert not list(tmp_path.glob("*.wav"))


def test_help_lists_every_option_with_its_range():
    run = run_batch("--help")
    assert run.returncode == 0, run.stderr
    for option in ["--out-dir", "--preset", "--tail", "--block", "--scheduler", "--workers"]:
        assert option in run.stdout
    for parameter in corvane.Effect.parameters.values():
        assert parameter.option in run.stdout
    # The ranges in percent, which a bare % in a help text once made argparse fail on.
    assert "%" in run.stdout
    assert "Exit status" in run.stdout
