#!/usr/bin/env bash
# Fuzzes the preset-file reader (XML and binary property lists) with libFuzzer.
# Usage: scripts/fuzz-preset.sh [seconds] [folder]
#
# Builds corvane_preset_fuzz with clang in its own build folder (default build-fuzz), with
# coverage and the address and undefined-behaviour sanitizers on all the code it links, then
# fuzzes for the given time (default 600 s) from the committed corpus. Each input may take at
# most 3 seconds (the sanitizers slow it several times) and no allocation may ask for more than
# 64 MB. New inputs gather in <folder>/preset-corpus, so a later run goes on from there; a finding
# stops the run and is written to <folder>/crash-* (or timeout-*, oom-*); replay it by passing
# that file to the fuzzer or to corvane_preset_fuzz_replay of any build.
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
cmake --build "$build" -j"$(nproc)" --target corvane_preset_fuzz
mkdir -p "$build/preset-corpus"
"$build/tests/presetfile/corvane_preset_fuzz" -max_total_time="$seconds" -max_len=8192 \
    -timeout=3 -malloc_limit_mb=64 -artifact_prefix="$build/" -print_final_stats=1 \
    "$build/preset-corpus" tests/presetfile/corpus
