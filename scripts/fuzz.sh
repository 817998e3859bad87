#!/usr/bin/env bash
# Fuzzes one of the project's readers with libFuzzer.
# Usage: scripts/fuzz.sh state|preset|midi [seconds] [folder]
#   state   the saved-state restore (class-info dictionaries)
#   preset  the preset-file reader (XML and binary property lists); each input may take at most
#           3 seconds (the sanitizers slow it several times) and no allocation may ask for more
#           than 64 MB
#   midi    the MIDI file reader, with the same limits per input
#
# Builds the target's fuzzer with clang in its own build folder (default build-fuzz), with
# coverage and the address and undefined-behaviour sanitizers on all the code it links, then
# fuzzes for the given time (default 600 s) from the committed corpus. New inputs gather in
# <folder>/<target>-corpus, so a later run goes on from there; a finding stops the run and is
# written to <folder>/crash-* (or timeout-*, oom-*); replay it by passing that file to the fuzzer
# or to corvane_<target>_fuzz_replay of any build.
set -euo pipefail
cd "$(dirname "$0")/.."
target=${1:?"name what to fuzz: state, preset or midi"}
seconds=${2:-600}
build=${3:-build-fuzz}

case $target in
state)
    binary=tests/state/fuzz/corvane_state_fuzz
    corpus=tests/state/fuzz/corpus
    limits=(-max_len=4096)
    ;;
preset)
    binary=tests/presetfile/corvane_preset_fuzz
    corpus=tests/presetfile/corpus
    limits=(-max_len=8192 -timeout=3 -malloc_limit_mb=64)
    ;;
midi)
    binary=tests/midifile/corvane_midi_fuzz
    corpus=tests/midifile/corpus
    limits=(-max_len=8192 -timeout=3 -malloc_limit_mb=64)
    ;;
*)
    echo "scripts/fuzz.sh: '$target' is not state, preset or midi" >&2
    exit 2
    ;;
esac

# clang and its fuzzer runtime are among the packages only CI installs.
bash scripts/install-deps.sh --ci
# Warnings are not errors here: the g++ build holds the code to its warnings, and clang names
# some of g++'s warning options unknown.
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
    -DCORVANE_WERROR=OFF -DCORVANE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target "$(basename "$binary")"
mkdir -p "$build/$target-corpus"
"$build/$binary" -max_total_time="$seconds" "${limits[@]}" -artifact_prefix="$build/" \
    -print_final_stats=1 "$build/$target-corpus" "$corpus"
