// What a source sample feeds into the filter bank. Shared by the kernel's per-sample loop and
// every build of the vectorised bank, so both paths see the same input.
#pragma once

#include <cmath>

namespace corvane::bank {

// The sample widened to double; a NaN or an infinity enters as 0. A non-finite value would stay
// in the recursions' state (and the comb lines) until the next retune and make every later
// output non-finite; the dry signal keeps the sample as it is.
inline double FilterInput(float inSample) noexcept {
    return std::isfinite(inSample) ? double(inSample) : 0.0;
}

} // namespace corvane::bank
