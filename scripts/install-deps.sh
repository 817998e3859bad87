#!/usr/bin/env bash
# Installs the Debian packages one purpose needs, only those that are missing. Run as root (it
# calls apt-get). Prints nothing when everything is present.
# Usage: scripts/install-deps.sh [--demo | --test | --ci] [--print]
#   --demo   what building the program corvane needs, and nothing else (scripts/demo.sh)
#   --test   the default: everything the tests use besides (scripts/test.sh): GoogleTest, lilv,
#            Python with NumPy and Dask, help2man, lintian, emscripten, Chromium, Node.js
#   --ci     the tests' packages and what only CI runs: the benchmarks, the fuzz targets (clang),
#            the format check, and another LV2 plug-in package beside ours
#   --print  print the purpose's packages, one a line, and install nothing
set -euo pipefail

demo_packages=(
    build-essential cmake pkg-config   # compiler and build
    libsndfile1-dev                    # audio files
    libplist-dev                       # preset files (XML and binary property lists)
    libcli11-dev                       # command-line parsing
    libfftw3-dev                       # the response plot's FFT
    lv2-dev                            # the LV2 plug-in's headers (the build lays out its bundle)
)
test_packages=(
    libgtest-dev                       # the test programs
    liblilv-dev lilv-utils sordi       # the LV2 tests: a host on lilv, lv2info, sord_validate
    pybind11-dev python3-dev           # the Python module
    python3-numpy python3-soundfile    # the Python module's arrays and the batch's audio files
    python3-dask python3-distributed   # batch rendering on a cluster
    python3-pytest                     # the Python tests
    help2man                           # the manual page corvane.1, from corvane --help
    dpkg-dev file lintian              # the Debian package: cpack (dpkg-shlibdeps) and its check
    emscripten                         # the web playground's WebAssembly build
    chromium nodejs                    # the web playground's tests and web-render.sh
)
ci_packages=(
    libbenchmark-dev                   # the benchmarks
    clang libclang-rt-14-dev           # the fuzz targets (libFuzzer)
    clang-format                       # the check that the sources follow .clang-format
    x42-plugins                        # someone else's LV2 plug-ins, beside ours
    ccache                             # a compiler cache, so CI rebuilds only what changed
)

purpose=test
print=false
for argument in "$@"; do
    case $argument in
    --demo | --test | --ci) purpose=${argument#--} ;;
    --print) print=true ;;
    *)
        echo "install-deps.sh: unknown argument $argument; give --demo, --test or --ci" >&2
        exit 2
        ;;
    esac
done

packages=("${demo_packages[@]}")
if [[ $purpose != demo ]]; then packages+=("${test_packages[@]}"); fi
if [[ $purpose == ci ]]; then packages+=("${ci_packages[@]}"); fi

if $print; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

# npm comes with Debian's npm package or with a nodejs from elsewhere (such as NodeSource).
if [[ $purpose != demo ]] && ! command -v npm >/dev/null; then missing+=(npm); fi

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
