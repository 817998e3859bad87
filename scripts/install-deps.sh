#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
# Run as root (it calls apt-get). Prints nothing when everything is present.
# Usage: scripts/install-deps.sh [--ci]
#   --ci  also installs another LV2 plug-in package, as on a music machine, so that CI shows the
#         tests pass whatever else is installed beside our bundle.
set -euo pipefail

packages=(
    build-essential cmake pkg-config   # compiler and build
    libgtest-dev                       # unit tests
    libbenchmark-dev                   # benchmarks
    libsndfile1-dev                    # audio files in the command-line host
    libplist-dev                       # preset files (XML property lists)
    libcli11-dev                       # command-line parsing
    libfftw3-dev                       # the response plot's FFT
    lv2-dev liblilv-dev lilv-utils sordi  # the LV2 plug-in and its validation
    clang libclang-rt-14-dev           # the fuzz targets (libFuzzer)
    help2man                           # the manual page corvane.1, from corvane --help
    dpkg-dev file                      # the Debian package (cpack: dpkg-shlibdeps)
    pybind11-dev python3-dev           # the Python module
    python3-numpy python3-soundfile    # the Python module's arrays and the batch's audio files
    python3-dask python3-distributed   # batch rendering on a cluster
    python3-pytest                     # the Python tests
    emscripten                         # the web playground's WebAssembly build
    chromium nodejs                    # the web playground's tests and web-render.sh
)
if [[ ${1:-} == --ci ]]; then
    packages+=(x42-plugins)            # someone else's LV2 plug-ins, beside ours
    packages+=(clang-format)           # the check that the sources follow .clang-format
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# npm comes with Debian's npm package or with a nodejs from elsewhere (such as NodeSource).
if ! command -v npm >/dev/null; then missing+=(npm); fi

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
