// Float samples to the integers an integer file holds: rounded to the nearest step, clipped to
// the format's range, optionally with triangular dither first. Done here rather than by
// libsndfile, whose conversion with clipping truncates towards minus infinity (a mean error of
// half a step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class Dither {
    kNone, // rounding to nearest only
    kTpdf, // triangular noise of +-1 step added before rounding
};

// "none" or "tpdf"; throws ToolkitError (usage) for anything else.
Dither ParseDither(const std::string& text);

class IntegerConverter {
public:
    // bits: the integer format's width, 8 to 24 (a float has 24 bits of mantissa, so every step
    // of the scaled sample is exact).
    IntegerConverter(int bits, Dither dither);

    // Converts count samples into left-justified 32-bit integers (the format's value shifted
    // to the top bits, as libsndfile takes them). A sample at or beyond full scale becomes the
    // largest value of its sign; not a number is taken as silence.
    void Convert(const float* samples, std::size_t count, std::int32_t* integers);

    // Samples outside -1 ... 1 (or not a number) converted so far.
    std::int64_t ClippedSamples() const noexcept { return mClipped; }

    // The value of one step of the format, as a float sample: 2^-(bits - 1).
    double Step() const noexcept { return 1.0 / mScale; }

private:
    // Uniform in [0, 1), from a fixed seed so that the same render gives the same file.
    double NextUniform() noexcept;

    double mScale;   // steps per unit of full scale: 2^(bits - 1)
    double mLargest; // mScale - 1
    int mShift;      // 32 - bits
    Dither mDither;
    std::uint64_t mState = 0x853C49E6748FEA9Bull;
    std::int64_t mClipped = 0;
};
