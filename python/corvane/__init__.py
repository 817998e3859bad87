"""Corvane from Python: the audio effect's bank of tuned filters on NumPy arrays.

    import numpy, corvane
    effect = corvane.Effect(44100, 2, fundamental_frequency=110, scale="major triad")
    out = effect.process(block)          # float32, (channels, frames)
    out = corvane.render(audio, 44100, tail=2.0, filter_type="butterworth")

The samples are bit for bit those of ``corvane render`` for the same input, parameters and
block size. ``python3 -m corvane.batch`` renders many files on a Dask cluster.
"""

from ._corvane import (
    EffectError,
    Effect,
    Parameter,
    PresetError,
    TunedSlot,
    module_path,
    render,
)

# The classes are the package's; say so in help() and in tracebacks.
for _name in ("Effect", "Parameter", "TunedSlot", "EffectError", "PresetError"):
    globals()[_name].__module__ = __name__
del _name

__all__ = [
    "Effect",
    "EffectError",
    "Parameter",
    "PresetError",
    "TunedSlot",
    "module_path",
    "render",
]
