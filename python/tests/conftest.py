"""What the corvane tests share: the built command-line host, test signals, and audio files
written and read with soundfile."""

import os
import subprocess
from pathlib import Path

import numpy
import soundfile

import corvane

# Set by CTest (python/CMakeLists.txt).
PROGRAM = os.environ.get("CORVANE_PROGRAM", "")


def make_signal(channels: int, frames: int, seed: int = 1) -> numpy.ndarray:
    """Clicks and deterministic noise, different in every channel: (channels, frames) float32."""
    noise = numpy.random.default_rng(seed).uniform(-0.25, 0.25, (channels, frames))
    noise[:, ::997] = 0.9
    return noise.astype(numpy.float32)


def write_wav(path: Path, audio: numpy.ndarray, sample_rate: int) -> None:
    """A 32-bit float WAV file of (channels, frames) samples."""
    soundfile.write(str(path), audio.T, sample_rate, subtype="FLOAT", format="WAV")


def read_wav(path: Path) -> tuple[numpy.ndarray, int]:
    """(channels, frames) float32 and the sample rate."""
    audio, sample_rate = soundfile.read(str(path), dtype="float32", always_2d=True)
    return numpy.ascontiguousarray(audio.T), sample_rate


def option_arguments(values: dict) -> list[str]:
    """Parameter values by symbol as the command line's options."""
    arguments = []
    for symbol, value in values.items():
        arguments += [corvane.Effect.parameters[symbol].option, str(value)]
    return arguments


def run_corvane(*arguments: str, cwd: Path | None = None) -> subprocess.CompletedProcess:
    """Runs the built corvane; fails the test when it fails."""
    assert PROGRAM, "CORVANE_PROGRAM names the built corvane; run the tests through CTest"
    run = subprocess.run([PROGRAM, *arguments], cwd=cwd, capture_output=True, text=True)
    assert run.returncode == 0, f"corvane {' '.join(arguments)} failed: {run.stderr}"
    return run


def corvane_render(
    folder: Path, audio: numpy.ndarray, sample_rate: int, *options: str
) -> numpy.ndarray:
    """What `corvane render` writes for audio with options, as (channels, frames) float32."""
    source, target = folder / "cli-in.wav", folder / "cli-out.wav"
    write_wav(source, audio, sample_rate)
    run_corvane("render", str(source), str(target), "--quiet", *options)
    rendered, rate = read_wav(target)
    assert rate == sample_rate
    return rendered


def assert_bit_identical(actual: numpy.ndarray, expected: numpy.ndarray) -> None:
    assert actual.dtype == numpy.float32 and expected.dtype == numpy.float32
    assert actual.shape == expected.shape
    differing = numpy.flatnonzero(actual.view(numpy.uint32) != expected.view(numpy.uint32))
    assert differing.size == 0, (
        f"{differing.size} samples differ, the first at flat index {differing[0]}: "
        f"{actual.flat[differing[0]]!r} != {expected.flat[differing[0]]!r}"
    )
