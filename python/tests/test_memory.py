"""corvane.render() renders in blocks into the array it returns: its peak memory beyond the
caller's input stays near the size of the output, whatever the length."""

import json
import subprocess
import sys

import pytest

# Measured in a fresh interpreter: the resident set before the call, and its high-water mark
# (reset to the present size just before the call where the kernel allows it, else the peak
# of the whole process, which can only make the figure larger). A short render first brings the
# module's code in, so the figure is what the call itself allocates.
MEASURE = """
import json, sys
import numpy, corvane

def status(field):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

channels, frames, tail = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
transposed = sys.argv[4] == "transposed"
corvane.render(numpy.zeros((channels, 64), numpy.float32), 48000, tail=0.01)
shape = (frames, channels) if transposed else (channels, frames)
audio = numpy.random.default_rng(1).random(shape, dtype=numpy.float32)
audio = audio.T if transposed else audio
before = status("VmRSS")
try:
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
except OSError:
    pass
out = corvane.render(audio, 48000, tail=tail, fundamental_frequency=110)
print(json.dumps({"extra": status("VmHWM") - before, "output": out.nbytes}))
"""


def peak_beyond_the_input(
    channels: int, frames: int, tail: float, layout: str
) -> tuple[int, int]:
    run = subprocess.run(
        [sys.executable, "-c", MEASURE, str(channels), str(frames), str(tail), layout],
        capture_output=True, text=True, check=True,
    )  # fmt: skip
    figures = json.loads(run.stdout)
    return figures["extra"], figures["output"]


# Outputs of about 64 MiB, against which the effect instance and the render loop's buffers (under
# 2 MiB measured, the same at any length) stay well inside the 0.2 margin; a second copy of the
# input or of the output (the way render once worked: 3.1 to 4.1x) would be 2x or more.
@pytest.mark.parametrize(
    "channels, frames, tail, layout",
    [
        (2, 1 << 23, 1.0, "channels first"),
        (1, 1 << 24, 0.0, "channels first"),
        (6, 1 << 21, 10.0, "channels first"),
        (2, 1 << 23, 0.0, "transposed"),
    ],
    ids=[
        "stereo with a tail",
        "mono without a tail",
        "six channels, mostly tail",
        "a (frames, channels) array given as .T",
    ],
)
def test_render_needs_at_most_about_one_and_a_fifth_of_the_output(channels, frames, tail, layout):
    extra, output = peak_beyond_the_input(channels, frames, tail, layout)
    assert extra <= 1.2 * output, f"{extra / output:.2f} x the output's {output} bytes"
