#!/usr/bin/env bash
# Builds the command-line host and runs its built-in demo. Usage: scripts/demo.sh [output.wav]
# Installs only what building corvane needs: no test, benchmark, Python or web package.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --demo
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCORVANE_BUILD_PYTHON=OFF -DCORVANE_BUILD_BENCH=OFF
cmake --build build -j"$(nproc)" --target corvane
./build/cli/corvane demo "$@"
