#!/usr/bin/env bash
# Fuzzes the saved-state restore with libFuzzer. Usage: scripts/fuzz-state.sh [seconds] [folder]
#
# Builds corvane_state_fuzz with clang in its own build folder (default build-fuzz), with
# coverage and the address and undefined-behaviour sanitizers on all the code it links, then
# fuzzes for the given time (default 600 s) from the committed corpus. New inputs gather in
# <folder>/state-corpus, so a later run goes on from there; a finding stops the run and is written
# to <folder>/crash-* (replay it by passing that file to the fuzzer or to
# corvane_state_fuzz_replay of any build).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${2:-build-fuzz}

bash scripts/install-deps.sh
# Warnings are not errors here: the g++ build holds the code to its warnings, and clang names
# some of g++'s warning options unknown.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DCORVANE_WERROR=OFF -DCORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target corvane_state_fuzz
mkdir -p "$build/state-corpus"
"$build/tests/state/fuzz/corvane_state_fuzz" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$build/" -print_final_stats=1 "$build/state-corpus" tests/state/fuzz/corpus
