"""Render many audio files through Corvane, one Dask task per file.

    python3 -m corvane.batch INPUTS... --out-dir DIR [parameter options] [--preset FILE]
        [--tail SECONDS] [--block FRAMES] [--retune clear|ring]
        [--scheduler tcp://HOST:8786 | --workers N]

The parameter options are the command line's (``--fundamental 110 --scale "major triad"``).
Without --scheduler the files render on a local cluster of N worker processes. Each task
renders its file with corvane.render_file, the toolkit's render that ``corvane render`` runs:
the same samples, bit for bit, into DIR/NAME.wav, with the same guarantees (a temporary name
renamed when complete, write-protected outputs refused, links written through, modes kept).
Everything that can be checked before a file renders is: bad options, a tail past the longest,
and an output that is an input or the preset (by device and inode) stop the batch with status 2
and nothing written. A file that fails later is reported and the others go on; the status is
then 1.
"""

from __future__ import annotations

import argparse
import dataclasses
import importlib
import math
import os
import sys
import time
from collections.abc import Sequence
from typing import TextIO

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


def render_file(
    input_path: str,
    output_path: str,
    preset: str | None,
    values: dict[str, str],
    tail: float,
    block: int,
    retune: str = "clear",
) -> FileResult:
    """Render one file on a worker; never raises, a failure is the result's status."""
    # A signal that ends the worker removes the temporary file of a render under way.
    corvane._install_interrupt_cleanup()
    started = time.perf_counter()
    result = FileResult(file=input_path, output=output_path)
    try:
        rendered = corvane.render_file(
            input_path, output_path, preset=preset, tail=tail, block=block, retune=retune, **values
        )
        result.frames = rendered["frames"]
        result.peak = rendered["peak"]
    except Exception as error:  # the batch goes on; the summary names the failure
        result.status = f"failed: {error}"
    result.seconds = time.perf_counter() - started
    return result


def escaped(text: str) -> str:
    """text as argparse shows it in a help line, which it formats with %."""
    return text.replace("%", "%%")


def build_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="python3 -m corvane.batch",
        description="Render audio files through Corvane on a Dask cluster, one task per file, "
        "each as corvane render writes it.",
        epilog="An output that is an input or the preset file (the input folder as --out-dir, "
        "say) stops the batch before anything renders. Exit status: 0 all files rendered, "
        "1 some file failed (the others were rendered), 2 bad options (nothing was written).",
    )
    parser.add_argument("inputs", nargs="+", metavar="INPUT", help="audio files to render")
    parser.add_argument(
        "--out-dir",
        required=True,
        metavar="DIR",
        help="an existing folder for the outputs, NAME.wav for each INPUT; an existing output "
        "is replaced unless it is write-protected",
    )
    effect_options = parser.add_argument_group("parameters (as corvane render takes them)")
    for parameter in corvane.Effect.parameters.values():
        effect_options.add_argument(
            parameter.option,
            dest=parameter.symbol,
            metavar="NAME|INDEX" if parameter.menu else "VALUE",
            help=escaped(f"{parameter.name}: {parameter.range}"),
        )
    parser.add_argument(
        "--preset", metavar="FILE", help="restore this preset file before the parameter options"
    )
    parser.add_argument(
        "--tail",
        type=float,
        default=0.0,
        metavar="SECONDS",
        help=f"silence rendered after each input, 0 to {corvane.LONGEST_TAIL:g} (default 0)",
    )
    parser.add_argument(
        "--block",
        type=int,
        default=corvane.DEFAULT_BLOCK,
        metavar="FRAMES",
        help=f"frames per render call (default {corvane.DEFAULT_BLOCK})",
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


def given_values(arguments: argparse.Namespace) -> dict[str, str]:
    """The parameter options given, by symbol, as typed."""
    return {
        symbol: getattr(arguments, symbol)
        for symbol in corvane.Effect.parameters
        if getattr(arguments, symbol) is not None
    }


def check_settings(arguments: argparse.Namespace) -> None:
    """Applies the preset and the options once here, so that a bad one stops the batch before
    any file renders."""
    effect = corvane.Effect(44100, 1, block=arguments.block, retune=arguments.retune)
    if arguments.preset:
        effect.load_preset(arguments.preset)
    effect.set(**given_values(arguments))


def check_tail(tail: float) -> None:
    if not (math.isfinite(tail) and tail >= 0):
        raise ValueError(f"--tail: {tail} is not a time in seconds, 0 or more")
    if tail > corvane.LONGEST_TAIL:
        raise ValueError(
            f"--tail: {tail:g} s is more than the longest tail, {corvane.LONGEST_TAIL:g} s"
        )


def output_paths(inputs: Sequence[str], out_dir: str) -> list[str]:
    outputs = [os.path.join(out_dir, os.path.splitext(os.path.basename(i))[0] + ".wav") for i in inputs]
    seen: dict[str, str] = {}
    for source, output in zip(inputs, outputs):
        if output in seen:
            raise ValueError(f"{seen[output]} and {source} would both be written to {output}")
        seen[output] = source
    return outputs


def refuse_outputs_among_inputs(
    inputs: Sequence[str], outputs: Sequence[str], preset: str | None
) -> None:
    """Every output against every input and the preset of the whole batch, by device and inode:
    a task must not replace a file another task (or its own) is still to read."""
    read = [("the input", path) for path in inputs]
    if preset:
        read.append(("--preset", preset))
    corvane._refuse_same_file([("the output", path) for path in outputs], read)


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
    preset = os.path.abspath(arguments.preset) if arguments.preset else None
    if not os.path.isdir(out_dir):
        raise ValueError(f"--out-dir: {arguments.out_dir} is not a folder")
    check_tail(arguments.tail)
    outputs = output_paths(inputs, out_dir)
    refuse_outputs_among_inputs(inputs, outputs, preset)
    check_settings(arguments)
    values = given_values(arguments)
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
                preset,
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
