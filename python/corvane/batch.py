"""Render many audio files through Corvane, one Dask task per file.

    python3 -m corvane.batch INPUTS... --out-dir DIR [parameter options] [--preset FILE]
        [--tail SECONDS] [--block FRAMES] [--retune clear|ring]
        [--scheduler tcp://HOST:8786 | --workers N]

The parameter options are the command line's (``--fundamental 110 --scale "major triad"``).
Without --scheduler the files render on a local cluster of N worker processes. Each worker
reads its file with soundfile, renders it as ``corvane render`` does (the same samples, bit for
bit) and writes DIR/NAME.wav in 32-bit float, under a temporary name first. A file that fails
is reported and the others go on; the exit status is 1 when any failed, 2 for bad options.
"""

from __future__ import annotations

import argparse
import dataclasses
import importlib
import math
import os
import sys
import time
import uuid
from collections.abc import Sequence
from typing import TextIO

import numpy

import corvane


@dataclasses.dataclass
class FileResult:
    """What became of one input file."""

    file: str
    output: str
    frames: int = 0
    peak: float = 0.0  # the largest absolute sample of the output
    seconds: float = 0.0  # time spent on the worker
    status: str = "ok"  # "ok", or "failed: " and the reason

    @property
    def ok(self) -> bool:
        return self.status == "ok"


def tail_frames(tail: float, sample_rate: float) -> int:
    """Frames of silence after the input, rounded as the command line rounds them (halves away
    from zero)."""
    exact = tail * sample_rate
    whole = math.trunc(exact)
    return whole + (1 if exact - whole >= 0.5 else 0)


def render_file(
    input_path: str,
    output_path: str,
    values: dict[str, float],
    tail: float,
    block: int,
    retune: str = "clear",
) -> FileResult:
    """Render one file on a worker; never raises, a failure is the result's status."""
    import soundfile

    started = time.perf_counter()
    result = FileResult(file=input_path, output=output_path)
    temporary = None
    try:
        audio, sample_rate = soundfile.read(input_path, dtype="float32", always_2d=True)
        frames, channels = audio.shape
        effect = corvane.Effect(sample_rate, channels, block=block, retune=retune, **values)
        # One call over the input and its tail: the same render calls as the command line's.
        samples = numpy.zeros((channels, frames + tail_frames(tail, sample_rate)), numpy.float32)
        samples[:, :frames] = audio.T
        rendered = effect.process(samples)

        # A hidden name in the same folder, so the rename never crosses file systems; the file
        # gets the usual permissions.
        folder, name = os.path.split(output_path)
        temporary = os.path.join(folder, f".{name}.{uuid.uuid4().hex}.partial")
        soundfile.write(temporary, rendered.T, sample_rate, subtype="FLOAT", format="WAV")
        os.replace(temporary, output_path)
        temporary = None
        result.frames = rendered.shape[1]
        result.peak = float(numpy.abs(rendered).max()) if rendered.size else 0.0
    except Exception as error:  # the batch goes on; the summary names the failure
        result.status = f"failed: {error}"
    finally:
        if temporary is not None and os.path.exists(temporary):
            os.remove(temporary)
    result.seconds = time.perf_counter() - started
    return result


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m corvane.batch",
        description="Render audio files through Corvane on a Dask cluster, one task per file.",
        epilog="Exit status: 0 all files rendered, 1 some file failed, 2 bad options.",
    )
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="audio files to render")
    parser.add_argument(
        "--out-dir", required=True, metavar="DIR", help="folder for the outputs, NAME.wav each"
    )
    effect_options = parser.add_argument_group("parameters (as corvane render takes them)")
    for parameter in corvane.Effect.parameters.values():
        effect_options.add_argument(
            parameter.option,
            dest=parameter.symbol,
            metavar="NAME|INDEX" if parameter.menu else "VALUE",
            help=f"{parameter.name}: {parameter.range}",
        )
    parser.add_argument(
        "--preset", metavar="FILE", help="restore this preset file before the parameter options"
    )
    parser.add_argument(
        "--tail", type=float, default=0.0, metavar="SECONDS", help="silence rendered after each input"
    )
    parser.add_argument(
        "--block", type=int, default=512, metavar="FRAMES", help="frames per render call (512)"
    )
    parser.add_argument(
        "--retune",
        default="clear",
        metavar="clear|ring",
        help="how the bank takes a change, as corvane render --retune: clear (the default) or "
        "ring (the filters ring on through changes; a glide sounds the same at every block)",
    )
    where = parser.add_mutually_exclusive_group()
    where.add_argument(
        "--scheduler", metavar="ADDRESS", help="a running Dask scheduler, e.g. tcp://host:8786"
    )
    where.add_argument(
        "--workers",
        type=int,
        default=os.cpu_count() or 1,
        metavar="N",
        help="worker processes of a local cluster (default: one per processor)",
    )
    return parser


def settled_values(arguments: argparse.Namespace) -> dict[str, float]:
    """Every parameter's value after the preset and the options, checked here once so that a
    bad option stops the batch before any file renders."""
    effect = corvane.Effect(44100, 1, block=arguments.block, retune=arguments.retune)
    if arguments.preset:
        effect.load_preset(arguments.preset)
    given = {
        symbol: getattr(arguments, symbol)
        for symbol in corvane.Effect.parameters
        if getattr(arguments, symbol) is not None
    }
    effect.set(**given)
    return effect.values()


def output_paths(inputs: Sequence[str], out_dir: str) -> list[str]:
    outputs = [os.path.join(out_dir, os.path.splitext(os.path.basename(i))[0] + ".wav") for i in inputs]
    seen: dict[str, str] = {}
    for source, output in zip(inputs, outputs):
        if output in seen:
            raise ValueError(f"{seen[output]} and {source} would both be written to {output}")
        seen[output] = source
    return outputs


def print_summary(results: Sequence[FileResult], out: TextIO) -> None:
    names = [os.path.basename(r.file) for r in results]
    width = max([len("file")] + [len(n) for n in names])
    out.write(f"{'file':<{width}}  {'frames':>10}  {'peak':>8}  {'seconds':>8}  status\n")
    for name, result in zip(names, results):
        out.write(
            f"{name:<{width}}  {result.frames:>10}  {result.peak:>8.4f}  "
            f"{result.seconds:>8.2f}  {result.status}\n"
        )
    failed = sum(not r.ok for r in results)
    out.write(f"{len(results) - failed} of {len(results)} files rendered")
    out.write(f"; {failed} failed\n" if failed else "\n")


def run(arguments: argparse.Namespace, out: TextIO, progress: TextIO) -> int:
    inputs = [os.path.abspath(path) for path in arguments.inputs]
    out_dir = os.path.abspath(arguments.out_dir)
    if not os.path.isdir(out_dir):
        raise ValueError(f"--out-dir: {arguments.out_dir} is not a folder")
    if arguments.tail < 0 or not math.isfinite(arguments.tail):
        raise ValueError(f"--tail: {arguments.tail} is not a time in seconds, 0 or more")
    outputs = output_paths(inputs, out_dir)
    values = settled_values(arguments)
    if not arguments.scheduler and arguments.workers < 1:
        raise ValueError(f"--workers: {arguments.workers} is not a number of workers")

    # Imported only now: it takes a while, and a bad option should not wait for it.
    from distributed import Client, LocalCluster, as_completed

    # The task must be found by workers as corvane.batch.render_file, also when this file runs
    # as __main__.
    task = importlib.import_module("corvane.batch").render_file
    cluster = None
    if arguments.scheduler:
        client = Client(arguments.scheduler)
    else:
        cluster = LocalCluster(
            n_workers=arguments.workers,
            threads_per_worker=1,
            processes=True,
            dashboard_address=None,
        )
        client = Client(cluster)
    try:
        futures = {
            client.submit(
                task,
                source,
                target,
                values,
                arguments.tail,
                arguments.block,
                arguments.retune,
                pure=False,
            ): source
            for source, target in zip(inputs, outputs)
        }
        finished: dict[str, FileResult] = {}
        for done, future in enumerate(as_completed(futures), start=1):
            source = futures[future]
            try:
                result = future.result()
            except Exception as error:  # the worker itself was lost
                result = FileResult(file=source, output="", status=f"failed: {error}")
            finished[source] = result
            progress.write(f"[{done}/{len(futures)}] {os.path.basename(source)}: {result.status}\n")
            progress.flush()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    results = [finished[source] for source in inputs]
    print_summary(results, out)
    return 0 if all(r.ok for r in results) else 1


def main(argv: Sequence[str] | None = None) -> int:
    parser = build_parser()
    arguments = parser.parse_args(argv)
    try:
        return run(arguments, sys.stdout, sys.stderr)
    except (ValueError, OSError, corvane.EffectError) as error:
        parser.exit(2, f"{parser.prog}: error: {error}\n")


if __name__ == "__main__":
    sys.exit(main())
