#!/usr/bin/env bash
# Builds the command-line host and runs its built-in demo. Usage: scripts/demo.sh [output.wav]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target corvane
./build/cli/corvane demo "$@"
