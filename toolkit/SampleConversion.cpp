#include "SampleConversion.h"

#include "ToolkitError.h"

#include <algorithm>
#include <cmath>

Dither ParseDither(const std::string& text) {
    if (text == "none") return Dither::kNone;
    if (text == "tpdf") return Dither::kTpdf;
    throw ToolkitError(ErrorKind::kBadOption,
                       "--dither: '" + text + "' is not a kind of dither; use none or tpdf");
}

IntegerConverter::IntegerConverter(int bits, Dither dither)
    : mScale(std::ldexp(1.0, bits - 1)), mLargest(mScale - 1.0), mShift(32 - bits),
      mDither(dither) {}

double IntegerConverter::NextUniform() noexcept {
    // A 64-bit linear congruential step (Knuth's MMIX constants); its top 53 bits are uniform
    // enough for noise that only has to decorrelate the rounding error from the signal.
    mState = mState * 6364136223846793005ull + 1442695040888963407ull;
    return double(mState >> 11) * 0x1.0p-53;
}

void IntegerConverter::Convert(const float* samples, std::size_t count, std::int32_t* integers) {
    for (std::size_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        if (!(std::fabs(sample) <= 1.0f)) ++mClipped;
        // Exact: a float times a power of two, in a double.
        double scaled = std::isnan(sample) ? 0.0 : double(sample) * mScale;
        // The difference of two uniform values is triangular on (-1, 1) steps.
        if (mDither == Dither::kTpdf) scaled += NextUniform() - NextUniform();
        const double rounded = std::clamp(std::nearbyint(scaled), -mScale, mLargest);
        integers[i] = std::int32_t(static_cast<std::uint32_t>(std::int32_t(rounded)) << mShift);
    }
}
