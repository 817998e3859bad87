#!/usr/bin/env bash
# Checks the test names of two build trees, so that `ctest -R NAME`, `ctest --rerun-failed` and
# CTest's timing history find every test again in the next build.
# Usage: scripts/check-test-names.sh BUILD_A BUILD_B
#
# Fails (exit 1), listing the offenders, if a test name in either tree holds
#  - a dump of a parameter's bytes ("-byte object <"), a hex address (0x...) or a printed
#    parameter value ("# GetParam() ="): these change from build to build;
#  - a parameterised case named by its position only (".../3"), which moves when a case is added;
#  - white space, which `ctest -R` patterns and shell scripts split;
# or if the two trees name the GoogleTest cases of a test program they both built differently.
# Programs that only one tree builds (sanitizer builds leave some out) are listed, not compared;
# so are the tests that CMake names itself (add_test), whose names no printer touches.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_A BUILD_B" >&2
    exit 2
fi

listings=$(mktemp -d)
trap 'rm -rf "$listings"' EXIT
ctest --test-dir "$1" --show-only=json-v1 >"$listings/a.json"
ctest --test-dir "$2" --show-only=json-v1 >"$listings/b.json"

python3 - "$1" "$2" "$listings/a.json" "$listings/b.json" <<'EOF'
import json
import os
import re
import sys

build_a, build_b, listing_a, listing_b = sys.argv[1:5]

UNSTABLE = [
    (re.compile(r"-byte object <"), "a dump of a parameter's bytes"),
    (re.compile(r"0x[0-9A-Fa-f]+"), "a hex address"),
    (re.compile(r"GetParam\(\) =|TypeParam ="), "a printed parameter value"),
    (re.compile(r"/[0-9]+$"), "a case named by its position only"),
    (re.compile(r"\s"), "white space"),
]


def read_listing(path):
    """All test names, and the GoogleTest cases' names grouped by the program that runs them."""
    with open(path) as listing:
        tests = json.load(listing)["tests"]
    names = [test["name"] for test in tests]
    programs = {}
    for test in tests:
        command = test.get("command") or []
        if any(argument.startswith("--gtest_filter=") for argument in command):
            programs.setdefault(os.path.basename(command[0]), set()).add(test["name"])
    return names, programs


names_a, programs_a = read_listing(listing_a)
names_b, programs_b = read_listing(listing_b)
failed = False

for build, names in ((build_a, names_a), (build_b, names_b)):
    if not names:
        print(f"{build}: no tests listed", file=sys.stderr)
        failed = True
    for name in sorted(names):
        reasons = [why for pattern, why in UNSTABLE if pattern.search(name)]
        if reasons:
            print(f"{build}: {name}: {', '.join(reasons)}", file=sys.stderr)
            failed = True

shared = sorted(programs_a.keys() & programs_b.keys())
for program in shared:
    for name in sorted(programs_a[program] - programs_b[program]):
        print(f"{program}: only {build_a} has {name}", file=sys.stderr)
        failed = True
    for name in sorted(programs_b[program] - programs_a[program]):
        print(f"{program}: only {build_b} has {name}", file=sys.stderr)
        failed = True

for build, mine, other in ((build_a, programs_a, programs_b), (build_b, programs_b, programs_a)):
    for program in sorted(mine.keys() - other.keys()):
        print(f"not compared: {program} ({len(mine[program])} tests), built only in {build}")

compared = sum(len(programs_a[program]) for program in shared)
print(f"{build_a}: {len(names_a)} tests; {build_b}: {len(names_b)} tests; "
      f"{compared} GoogleTest cases of the {len(shared)} programs both built compared")
if failed:
    print("test names: FAILED", file=sys.stderr)
    sys.exit(1)
print("test names: stable and readable")
EOF
