#!/usr/bin/env bash
# How many fast-path cases ran, were skipped or failed per instruction set, from the JUnit report
# that scripts/test.sh writes (BUILD/test-results.xml). Fails when the processor lists AVX-512
# (or AVX2) in /proc/cpuinfo and any case of that set was skipped.
# Usage: scripts/fastpath-census.sh [build-folder]
set -euo pipefail
cd "$(dirname "$0")/.."
report=${1:-build}/test-results.xml
python3 - "$report" <<'PYTHON'
import collections, re, sys, xml.etree.ElementTree as tree

counts = collections.defaultdict(collections.Counter)
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    name = case.get("name", "")
    if not name.startswith("fastpath."):
        continue
    found = re.search(r"(SSE2|AVX2|AVX512)(?=$|_)", name.split("  #")[0].split("/")[-1])
    if not found:
        continue
    status = case.get("status", "")
    if case.find("skipped") is not None or status in ("notrun", "disabled", "skipped"):
        outcome = "skipped"
    elif case.find("failure") is not None or status in ("fail", "failed"):
        outcome = "failed"
    else:
        outcome = "ran"
    counts[found.group(1)][outcome] += 1

flags = set()
with open("/proc/cpuinfo") as cpuinfo:
    for line in cpuinfo:
        if line.startswith("flags"):
            flags = set(line.split(":", 1)[1].split())
            break

print("fast-path cases per instruction set:")
missing = []
for isa, flag in (("SSE2", "sse2"), ("AVX2", "avx2"), ("AVX512", "avx512f")):
    c = counts[isa]
    print(f"  {isa:7} ran {c['ran']:4}  skipped {c['skipped']:4}  failed {c['failed']:4}"
          f"  (processor {'has' if flag in flags else 'lacks'} {flag})")
    if flag in flags and (c["skipped"] or c["ran"] == 0):
        missing.append(isa)
if not counts:
    sys.exit(f"{sys.argv[1]} holds no fast-path cases")
if missing:
    sys.exit("this processor has " + ", ".join(missing) + " but its fast-path cases did not all run")
PYTHON
