"""Corvane from Python: the audio effect's bank of tuned filters on NumPy arrays.

    import numpy, corvane
    effect = corvane.Effect(44100, 2, fundamental_frequency=110, scale="major triad")
    out = effect.process(block)          # float32, (channels, frames)
    out = corvane.render(audio, 44100, tail=2.0, filter_type="butterworth")
    corvane.render_file("in.wav", "out.wav", tail=2.0, scale="fifths")  # as corvane render

The samples are bit for bit those of ``corvane render`` for the same input, parameters and
block size. ``python3 -m corvane.batch`` renders many files on a Dask cluster.
"""

from ._corvane import (
    DEFAULT_BLOCK,
    LONGEST_TAIL,
    EffectError,
    Effect,
    Parameter,
    PresetError,
    TunedSlot,
    _install_interrupt_cleanup,
    _refuse_same_file,
    module_path,
    render,
    render_file,
)

# The classes are the package's; say so in help() and in tracebacks.
for _name in ("Effect", "Parameter", "TunedSlot", "EffectError", "PresetError"):
    globals()[_name].__module__ = __name__
del _name

__all__ = [
    "DEFAULT_BLOCK",
    "LONGEST_TAIL",
    "Effect",
    "EffectError",
    "Parameter",
    "PresetError",
    "TunedSlot",
    "module_path",
    "render",
    "render_file",
]
