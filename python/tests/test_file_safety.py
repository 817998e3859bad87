"""One table of ways a render could harm the files a user already has, run against every front
end that writes files: `corvane render`, a `corvane render --out-dir` batch and
`python3 -m corvane.batch` (on a local Dask cluster the test starts and closes). Each run checks
its exit status and that every file of the user's folder is byte for byte, mode and link as it
was, apart from the files the case writes by design; nothing else may appear (a temporary file
left behind would)."""

from __future__ import annotations

import dataclasses
import os
import shutil
import signal
import stat
import subprocess
import sys
import time
from collections.abc import Callable
from pathlib import Path

import pytest
from conftest import PROGRAM, assert_bit_identical, make_signal, read_wav, write_wav

import corvane

RENDER = "corvane render"
OUT_DIR = "corvane render --out-dir"
BATCH = "python3 -m corvane.batch"
FRONT_ENDS = (RENDER, OUT_DIR, BATCH)

MELODY = Path(__file__).parents[2] / "examples" / "melody.mid"
PAST_THE_LONGEST_TAIL = f"{corvane.LONGEST_TAIL + 1:g}"


@dataclasses.dataclass
class Run:
    arguments: list[str]  # after `corvane render` or `python3 -m corvane.batch`
    status: int
    made: tuple[str, ...] = ()  # files the run adds to the user's folder


@dataclasses.dataclass
class Case:
    name: str
    runs: dict[str, Run | str]  # by front end: the run, or why the front end has no such case
    prepare: Callable[[Path], None] = lambda folder: None
    rewritten: tuple[str, ...] = ()  # user files the case replaces by design


def link_an_input_to_an_earlier_output(folder: Path) -> None:
    # takes/b-take.wav is the user's recording out/a.wav, under another name.
    (folder / "takes").mkdir()
    os.symlink("../out/a.wav", folder / "takes" / "b-take.wav")


def put_the_preset_under_an_output_name(folder: Path) -> None:
    (folder / "presets").mkdir()
    shutil.copyfile(folder / "p.preset", folder / "presets" / "a.wav")


def put_the_midi_file_under_an_output_name(folder: Path) -> None:
    (folder / "midi").mkdir()
    shutil.copyfile(MELODY, folder / "midi" / "a.wav")


def protect_the_earlier_outputs(folder: Path) -> None:
    os.chmod(folder / "old.wav", 0o444)
    os.chmod(folder / "out" / "a.wav", 0o444)


def make_outputs_links_to_a_take(folder: Path) -> None:
    (folder / "takes").mkdir()
    write_wav(folder / "takes" / "take.wav", make_signal(1, 100, seed=9), 44100)
    os.chmod(folder / "takes" / "take.wav", 0o600)
    os.symlink("takes/take.wav", folder / "link.wav")
    (folder / "out" / "a.wav").unlink()
    os.symlink("../takes/take.wav", folder / "out" / "a.wav")


LINK_CASE = Case(
    "output is a symbolic link",
    {
        RENDER: Run(["a.wav", "link.wav"], 0),
        OUT_DIR: Run(["a.wav", "--out-dir", "out"], 0),
        BATCH: Run(["a.wav", "--out-dir", "out"], 0),
    },
    prepare=make_outputs_links_to_a_take,
    rewritten=("takes/take.wav",),
)
NO_SAVE_PRESET = f"{BATCH} takes no --save-preset"
NO_MIDI = f"{BATCH} takes no --midi"

CASES = [
    Case(
        "input as output",
        {
            RENDER: Run(["a.wav", "a.wav"], 2),
            # In a batch, an output that is another input, reached through a link. The command
            # line refuses that file and renders the other; the Python batch refuses them all.
            OUT_DIR: Run(
                ["a.wav", "takes/b-take.wav", "--out-dir", "out"], 2, made=("out/b-take.wav",)
            ),
            BATCH: Run(["a.wav", "takes/b-take.wav", "--out-dir", "out"], 2),
        },
        prepare=link_an_input_to_an_earlier_output,
    ),
    Case(
        "--save-preset and the output the same new path",
        {
            RENDER: Run(["a.wav", "new.wav", "--save-preset", "new.wav"], 2),
            OUT_DIR: Run(["a.wav", "--out-dir", "out", "--save-preset", "out/a.wav"], 2),
            BATCH: NO_SAVE_PRESET,
        },
    ),
    Case(
        "output is the preset file",
        {
            RENDER: Run(["a.wav", "presets/a.wav", "--preset", "presets/a.wav"], 2),
            OUT_DIR: Run(["a.wav", "--out-dir", "presets", "--preset", "presets/a.wav"], 2),
            BATCH: Run(["a.wav", "--out-dir", "presets", "--preset", "presets/a.wav"], 2),
        },
        prepare=put_the_preset_under_an_output_name,
    ),
    Case(
        "output is the MIDI file",
        {
            RENDER: Run(["a.wav", "midi/a.wav", "--midi", "midi/a.wav"], 2),
            OUT_DIR: Run(["a.wav", "--out-dir", "midi", "--midi", "midi/a.wav"], 2),
            BATCH: NO_MIDI,
        },
        prepare=put_the_midi_file_under_an_output_name,
    ),
    Case(
        "write-protected output",
        {
            RENDER: Run(["a.wav", "old.wav"], 5),
            # The other file of the batch renders.
            OUT_DIR: Run(["a.wav", "b.wav", "--out-dir", "out"], 5, made=("out/b.wav",)),
            BATCH: Run(["a.wav", "b.wav", "--out-dir", "out"], 1, made=("out/b.wav",)),
        },
        prepare=protect_the_earlier_outputs,
    ),
    LINK_CASE,
    Case(
        "input folder as --out-dir",
        {
            RENDER: f"{RENDER} names its one output; the input as output is its case",
            OUT_DIR: Run(["a.wav", "b.wav", "--out-dir", "."], 2),
            BATCH: Run(["a.wav", "b.wav", "--out-dir", "."], 2),
        },
    ),
    Case(
        "tail past the longest",
        {
            RENDER: Run(["a.wav", "new.wav", "--tail", PAST_THE_LONGEST_TAIL], 2),
            OUT_DIR: Run(["a.wav", "--out-dir", "out", "--tail", PAST_THE_LONGEST_TAIL], 2),
            BATCH: Run(["a.wav", "--out-dir", "out", "--tail", PAST_THE_LONGEST_TAIL], 2),
        },
    ),
]


@pytest.fixture(scope="module")
def scheduler():
    from distributed import LocalCluster

    cluster = LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None
    )
    yield cluster.scheduler_address
    cluster.close()


def users_folder(folder: Path) -> None:
    """Two recordings, a preset, an earlier output beside them and one in out/."""
    write_wav(folder / "a.wav", make_signal(2, 2000, seed=1), 44100)
    write_wav(folder / "b.wav", make_signal(1, 1500, seed=2), 44100)
    write_wav(folder / "old.wav", make_signal(1, 300, seed=3), 22050)
    (folder / "out").mkdir()
    write_wav(folder / "out" / "a.wav", make_signal(1, 400, seed=4), 22050)
    corvane.Effect(44100, 2, scale="fifths").save_preset(folder / "p.preset", name="Kept")


def snapshot(folder: Path) -> dict[str, tuple]:
    """Every entry under folder, links not followed: a file's bytes and mode, a link's target."""
    entries = {}
    for path in folder.rglob("*"):
        name = path.relative_to(folder).as_posix()
        if path.is_symlink():
            entries[name] = ("link", os.readlink(path))
        elif path.is_dir():
            entries[name] = ("folder",)
        else:
            entries[name] = ("file", path.read_bytes(), stat.S_IMODE(path.lstat().st_mode))
    return entries


def run_front_end(front_end: str, arguments: list[str], folder: Path, scheduler_address: str):
    if front_end == BATCH:
        command = [sys.executable, "-m", "corvane.batch", *arguments]
        command += ["--scheduler", scheduler_address]
    else:
        assert PROGRAM, "CORVANE_PROGRAM names the built corvane; run the tests through CTest"
        command = [PROGRAM, "render", "--quiet", *arguments]
    return subprocess.run(command, cwd=folder, capture_output=True, text=True)


@pytest.mark.parametrize(
    "case, front_end",
    [(case, front_end) for case in CASES for front_end in FRONT_ENDS],
    ids=[f"{case.name}, {front_end}" for case in CASES for front_end in FRONT_ENDS],
)
def test_the_users_files_are_kept_and_the_status_says_what_happened(
    tmp_path, request, case, front_end
):
    run = case.runs[front_end]
    if isinstance(run, str):
        pytest.skip(run)
    folder = tmp_path / "user"
    folder.mkdir()
    users_folder(folder)
    case.prepare(folder)
    before = snapshot(folder)
    address = request.getfixturevalue("scheduler") if front_end == BATCH else ""

    result = run_front_end(front_end, run.arguments, folder, address)

    assert result.returncode == run.status, result.stdout + result.stderr
    after = snapshot(folder)
    assert sorted(after) == sorted([*before, *run.made])
    for name, entry in before.items():
        if name not in case.rewritten:
            assert after[name] == entry, f"{name} changed"


def test_an_output_through_a_link_holds_the_render_with_the_targets_mode(tmp_path, scheduler):
    """What the link case above writes: the render, into the link's target, which keeps its
    mode, from every front end alike."""
    written = {}
    for front_end in FRONT_ENDS:
        folder = tmp_path / front_end.replace(" ", "_")
        folder.mkdir()
        users_folder(folder)
        make_outputs_links_to_a_take(folder)
        run = LINK_CASE.runs[front_end]
        assert run_front_end(front_end, run.arguments, folder, scheduler).returncode == 0
        assert (folder / "link.wav").is_symlink() and (folder / "out" / "a.wav").is_symlink()
        target = folder / "takes" / "take.wav"
        assert stat.S_IMODE(target.stat().st_mode) == 0o600
        written[front_end] = read_wav(target)
    expected = corvane.render(read_wav(tmp_path / RENDER.replace(" ", "_") / "a.wav")[0], 44100)
    for front_end, (samples, rate) in written.items():
        assert rate == 44100, front_end
        assert_bit_identical(samples, expected)


@pytest.mark.parametrize("signal_number", [signal.SIGTERM, signal.SIGINT])
def test_a_signal_mid_render_leaves_no_temporary_file_where_a_batch_worker_renders(
    tmp_path, signal_number
):
    """What each batch task does, in a process of its own: with the clean-up installed, a signal
    during render_file removes the temporary output and ends the process with 128 + its number.
    An hour of tail in render calls of one frame takes seconds, long enough to be interrupted."""
    write_wav(tmp_path / "in.wav", make_signal(1, 8000), 8000)
    worker = subprocess.Popen(
        [
            sys.executable, "-c",
            "import corvane; corvane._install_interrupt_cleanup(); "
            "corvane.render_file('in.wav', 'out.wav', tail=corvane.LONGEST_TAIL, block=1)",
        ],
        cwd=tmp_path,
    )  # fmt: skip
    try:
        deadline = time.monotonic() + 60
        while not list(tmp_path.glob(".out.wav.*")):
            assert worker.poll() is None, "the render ended before it could be interrupted"
            assert time.monotonic() < deadline, "no temporary output appeared"
            time.sleep(0.01)
        worker.send_signal(signal_number)
        assert worker.wait(timeout=60) == 128 + signal_number
    finally:
        if worker.poll() is None:
            worker.kill()
            worker.wait()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.wav"]
