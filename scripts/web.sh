#!/usr/bin/env bash
# Builds the web playground (the effect compiled to WebAssembly with Debian's emscripten, and the
# page beside it) and serves it on localhost with Python's http.server.
# Usage: scripts/web.sh [--build-only] [--port PORT] [build-folder]   (defaults: 8000, build-web)
set -euo pipefail
cd "$(dirname "$0")/.."

serve=1 port=8000 build=build-web
while (($#)); do
    case $1 in
    --build-only) serve=0 ;;
    --port) port=$2 && shift ;;
    -h | --help) sed -n '2,5p' "$0" && exit 0 ;;
    *) build=$1 ;;
    esac
    shift
done

if [[ $(id -u) -eq 0 ]]; then bash scripts/install-deps.sh; fi
emcmake cmake -S web -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)"
((serve)) || exit 0

echo "Corvane playground: http://localhost:$port/  (Ctrl-C stops the server)"
cd "$build/site"
exec python3 -m http.server "$port" --bind 127.0.0.1
