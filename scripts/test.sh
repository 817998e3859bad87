#!/usr/bin/env bash
# Builds everything and runs every test. Usage: scripts/test.sh [build-folder]
# The parts the demo leaves out (tests, Python package, benchmarks) are turned on again here, so
# a build folder the demo configured builds them too.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/install-deps.sh --test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_WERROR=ON -DBUILD_TESTING=ON \
    -DCORVANE_BUILD_PYTHON=ON -DCORVANE_BUILD_BENCH=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --output-junit "$(realpath -m "$build")/test-results.xml"
