// The fuzz targets' assertion. libFuzzer reports an abort as a finding and keeps the input that
// caused it; the corpus replay under CTest fails on it the same way.
#pragma once

#include <cstdio>
#include <cstdlib>

inline void FuzzAssert(bool inHolds, const char* inWhat) {
    if (inHolds) return;
    std::fprintf(stderr, "fuzz assertion failed: %s\n", inWhat);
    std::abort();
}
