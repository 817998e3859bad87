#!/usr/bin/env bash
# Renders an audio file through the web playground in headless Chromium, offline, on the page's
# own AudioWorklet path, to a 32-bit float WAV file: for checking the page against the command
# line. The options are the command line's parameter options and --preset; `corvane render`
# reads them (on a moment of silence) into a preset, which the page loads before it renders.
# Usage: scripts/web-render.sh IN.wav OUT.wav [--fundamental HZ] [--scale NAME|INDEX] ...
# Uses build-web/site and build/cli/corvane (set CORVANE_WEB_SITE and CORVANE_CLI to use
# others), building whichever is missing.
set -euo pipefail
if (($# < 2)); then
    sed -n '2,9p' "$0" >&2
    exit 2
fi
input=$(realpath "$1") output=$(realpath -m "$2")
shift 2
cd "$(dirname "$0")/.."

site=${CORVANE_WEB_SITE:-build-web/site}
corvane=${CORVANE_CLI:-build/cli/corvane}
if [[ ! -f $site/corvane.wasm ]]; then
    bash scripts/web.sh --build-only "$(dirname "$site")"
fi
if [[ ! -x $corvane ]]; then
    cmake -S . -B build >/dev/null
    cmake --build build -j"$(nproc)" --target corvane corvane_module
fi
if [[ ! -d web/node_modules/playwright-core ]]; then
    (cd web && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 -c 'import sys, wave
with wave.open(sys.argv[1], "wb") as silence:
    silence.setnchannels(1); silence.setsampwidth(2); silence.setframerate(44100)
    silence.writeframes(bytes(2))' "$scratch/silence.wav"
"$corvane" render "$scratch/silence.wav" "$scratch/silence-out.wav" --quiet "$@" \
    --save-preset "$scratch/state.preset"
node web/tools/render.mjs "$site" "$input" "$output" "$scratch/state.preset"
