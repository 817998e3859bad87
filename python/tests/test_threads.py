"""Rendering releases the GIL: threads render at once and get what they get one after the
other."""

import sys
import threading
import time

import numpy
import pytest
from conftest import assert_bit_identical, make_signal

import corvane

RATE = 44100
JOBS = [
    ({"filter_type": "butterworth", "number_of_filters": 60}, 1),
    ({"filter_type": "comb", "fundamental_frequency": 90, "scale": "octaves"}, 2),
]


def render_job(job):
    values, seed = job
    effect = corvane.Effect(RATE, 2, **values)
    audio = make_signal(2, 20000, seed)
    # Pieces, so that the two threads take turns inside the unit many times.
    return numpy.concatenate([effect.process(audio[:, i : i + 1000]) for i in range(0, 20000, 1000)], 1)


def test_two_threads_at_once_equal_one_after_the_other():
    sequential = [render_job(job) for job in JOBS]
    results = [None, None]

    def run(index):
        results[index] = render_job(JOBS[index])

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(JOBS))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for parallel, alone in zip(results, sequential):
        assert_bit_identical(parallel, alone)


def test_threads_sharing_one_effect_take_turns():
    audio = make_signal(1, 4000)
    shared = corvane.Effect(RATE, 1)
    threads = [threading.Thread(target=shared.process, args=(audio,)) for _ in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert shared.position == 4 * 4000  # every call rendered whole, none lost or torn


@pytest.fixture
def long_switch_interval():
    # The interpreter then hands the GIL to another thread only when the holder lets it go.
    previous = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(previous)


def test_other_threads_run_while_one_renders(long_switch_interval):
    effect = corvane.Effect(RATE, 2, number_of_filters=120, filter_type="butterworth")
    # 30 s of audio: a render of about a tenth of a second, so that the main thread is scheduled
    # during it even when other work loads the machine (1 s rendered in a few milliseconds and
    # the main thread could miss it).
    audio = make_signal(2, 30 * RATE)
    started, finished = threading.Event(), threading.Event()

    def render():
        started.set()
        effect.process(audio)  # were the GIL held, the main thread would wait until the end
        finished.set()

    thread = threading.Thread(target=render)
    thread.start()
    started.wait()
    turns = 0
    while not finished.is_set():
        turns += 1
        time.sleep(0.001)
    thread.join()
    assert turns > 0
