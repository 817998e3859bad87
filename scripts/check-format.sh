#!/usr/bin/env bash
# Fails, listing the places, when a C++ source of the project does not follow .clang-format.
# Usage: scripts/check-format.sh        (scripts/check-format.sh --fix formats them in place)
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.hpp' '*.cc')
if [[ ${1:-} == --fix ]]; then
    clang-format -i "${sources[@]}"
    exit 0
fi
if ! clang-format --dry-run --Werror "${sources[@]}"; then
    echo "These sources do not follow .clang-format; scripts/check-format.sh --fix formats them." >&2
    exit 1
fi
