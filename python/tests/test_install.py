"""cmake --install lays the package out where Debian's Python finds it, and the installed copy
renders the same samples as the build tree's, from any working folder."""

import os
import subprocess
import sys

import numpy
from conftest import make_signal

import corvane


def test_the_installed_package_imports_and_renders(tmp_path):
    build, cmake = os.environ["CORVANE_BUILD_DIR"], os.environ["CMAKE_COMMAND"]
    prefix = tmp_path / "prefix"
    subprocess.run(
        [cmake, "--install", build, "--component", "python", "--prefix", str(prefix)],
        check=True,
        capture_output=True,
    )
    minor = sys.version_info.minor
    site = prefix / "lib" / f"python3.{minor}" / "dist-packages"
    installed = sorted(p.name for p in (site / "corvane").iterdir())
    for expected in ["Corvane.so", "__init__.py", "_corvane.pyi", "batch.py", "libcorvane_cf.so",
                     "py.typed"]:  # fmt: skip
        assert expected in installed

    audio = make_signal(2, 2000)
    numpy.save(tmp_path / "in.npy", audio)
    script = (
        "import numpy, corvane, sys\n"
        "assert corvane.__file__.startswith(sys.argv[1]), corvane.__file__\n"
        "assert corvane.module_path.startswith(sys.argv[1]), corvane.module_path\n"
        "out = corvane.render(numpy.load('in.npy'), 44100, scale='fifths')\n"
        "numpy.save('out.npy', out)\n"
    )
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(site)
    subprocess.run(
        [sys.executable, "-c", script, str(site)], cwd=tmp_path, env=environment, check=True
    )
    assert numpy.array_equal(
        numpy.load(tmp_path / "out.npy"), corvane.render(audio, 44100, scale="fifths")
    )
