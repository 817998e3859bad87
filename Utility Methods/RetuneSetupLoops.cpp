// The loops of the setups for many filters at once (RetuneSetups.h), compiled once per
// instruction set, each build in a namespace of its own; RetuneSetups.cpp picks one when the
// program starts. A build without CORVANE_SETUP_ISA (WebAssembly) is the portable one.
#include "RetuneSetupLoops.h"
#include "DigitalFilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace corvane::retune::CORVANE_SETUP_ISA {
namespace {

// 2*pi as the designs store it (see DigitalFilters.cpp), and pi.
constexpr double kTwoPi = 6.28318530717959;
constexpr double kPi = 3.141592653589793;
// pi/2 and pi in two parts: the double nearest, and what it falls short by.
constexpr double kHalfPiHigh = 1.5707963267948966;
constexpr double kHalfPiLow = 6.123233995736766e-17;
constexpr double kPiHigh = 3.141592653589793;
constexpr double kPiLow = 1.2246467991473532e-16;

inline double Smaller(double inA, double inB) {
    return inB < inA ? inB : inA;
}

constexpr double InverseFactorial(int inN) {
    double value = 1.0;
    for (int k = 2; k <= inN; ++k)
        value /= double(k);
    return value;
}

// A polynomial by Horner's rule, its coefficients from the highest power down.
template <std::size_t kCount>
inline double Polynomial(const std::array<double, kCount>& inCoefficients, double inX) {
    double p = inCoefficients[0];
#pragma GCC unroll 16
    for (std::size_t n = 1; n < kCount; ++n)
        p = p * inX + inCoefficients[n];
    return p;
}

// The polynomials below are fitted to their functions in the Chebyshev sense over the ranges
// they serve (in 60-digit arithmetic, then rounded to doubles), which takes fewer terms than the
// Taylor series of the same accuracy.

// sin x for |x| <= pi/2 (and a little beyond): x + x^3 p(x^2), p of degree 7 fitted to
// (sin x - x) / x^3 over x^2 up to 1.0001 (pi/2)^2. Off from sin x by less than 3.4e-19 there,
// below a thousandth of a double's step at 1.
constexpr std::array<double, 8> kSinFit = {
    0x1.89a43bea5b135p-49, -0x1.ae51366b753a9p-41, 0x1.612401540ed0fp-33, -0x1.ae6455a1c0795p-26,
    0x1.71de3a54564dfp-19, -0x1.a01a01a018aaap-13, 0x1.1111111111107p-7,  -0x1.5555555555555p-3,
};

inline double SinPolynomial(double inX) {
    const double z = inX * inX;
    return inX + (inX * z) * Polynomial(kSinFit, z);
}

// The same for values rounded to float next, p of degree 5: off by less than 3.2e-13, below a
// hundred-thousandth of a float's step. The rounded value is the one of the longer polynomial
// except where that lies within 3.2e-13 of a rounding boundary, and then one float step from it.
constexpr std::array<double, 6> kSinFitForFloat = {
    0x1.54e70f31da4d6p-33,  -0x1.ae20c173a995ep-26, 0x1.71dd8dd5d749ap-19,
    -0x1.a01a001194bc1p-13, 0x1.1111110fc01e7p-7,   -0x1.55555555549c9p-3,
};

inline double SinPolynomialForFloat(double inX) {
    const double z = inX * inX;
    return inX + (inX * z) * Polynomial(kSinFitForFloat, z);
}

// A band's angles: a band of up to 100 cents (the bandwidth parameter's range) is B Hz wide with
// B at most 0.119 f, so pi B / rate and 2 pi B / rate are below 0.187 and 0.374 for any frequency
// f below half the rate, where short polynomials serve: below kSmallHalfAngle the sine's
// Taylor series to x^11 and the cosine's to x^12 leave out less than 1.3e-19, and below
// kSmallExponent the exponential takes a fitted polynomial without any range reduction.
constexpr double kSmallHalfAngle = 0.2;
constexpr double kSmallExponent = 0.4;

// Taylor coefficients in x^2 from the highest power down: (-1)^k / (kLowest + 2k)! for the
// powers kLowest + 2k of x up to kHighest.
template <int kLowest, int kHighest> constexpr auto TaylorInSquare(double inFirstSign) {
    std::array<double, std::size_t((kHighest - kLowest) / 2 + 1)> coefficients{};
    for (int n = kLowest; n <= kHighest; n += 2) {
        const double sign = ((n - kLowest) / 2) % 2 == 0 ? inFirstSign : -inFirstSign;
        coefficients[std::size_t((kHighest - n) / 2)] = sign * InverseFactorial(n);
    }
    return coefficients;
}

// sin y = y + y^3 p(y^2) with the Taylor series to y^11, and cos y to y^12, for
// 0 < y < kSmallHalfAngle.
constexpr auto kSmallSinTaylor = TaylorInSquare<3, 11>(-1.0);
constexpr auto kSmallCosTaylor = TaylorInSquare<0, 12>(1.0);

inline double SmallSin(double inY) {
    const double z = inY * inY;
    return inY + (inY * z) * Polynomial(kSmallSinTaylor, z);
}

inline double SmallCos(double inY) {
    return Polynomial(kSmallCosTaylor, inY * inY);
}

// exp(-x) for 0 <= x <= kSmallExponent: a polynomial of degree 10 fitted to it there, off by
// less than 4.2e-19 (6.3e-19 of the value).
constexpr std::array<double, 11> kExpOfNegativeFit = {
    0x1.e4eb721de03bep-23, -0x1.6bbd83c2b4a0ap-19, 0x1.9fb28a3e0bfafp-16, -0x1.a015bd181b47fp-13,
    0x1.6c16a45ec8d12p-10, -0x1.11111091cc188p-7,  0x1.555555529d468p-5,  -0x1.555555554ca68p-3,
    0x1.ffffffffffe39p-2,  -0x1.ffffffffffffep-1,  0x1.0000000000000p+0,
};

inline double ExpOfSmallNegative(double inX) {
    return Polynomial(kExpOfNegativeFit, inX);
}

// cos t for 0 <= t <= pi, as sin(pi/2 - t).
inline double CosOfAngle(double inT) {
    return SinPolynomial((kHalfPiHigh - inT) + kHalfPiLow);
}

// The same, and sin t as sin of the nearer of t and pi - t, to be rounded to float.
inline double CosOfAngleForFloat(double inT) {
    return SinPolynomialForFloat((kHalfPiHigh - inT) + kHalfPiLow);
}

inline double SinOfAngleForFloat(double inT) {
    return SinPolynomialForFloat(Smaller(inT, (kPiHigh - inT) + kPiLow));
}

// The first loop of each setup computes every filter with no branch, so that it runs several
// filters per instruction, and counts the filters whose arguments lie outside the polynomials'
// ranges: those get nonsense there, which a second loop, run only when the count is not 0,
// replaces with the single setup.
// Without short-circuits, so that the loops test without branching.
bool IsAngle(double inT) {
    return (inT >= 0.0) & (inT <= kPi);
}

bool IsResonArgument(double inExponent, double inAngle) {
    return (inExponent >= 0.0) & (inExponent <= kSmallExponent) & IsAngle(inAngle);
}

bool IsButterworthArgument(double inHalfAngle, double inAngle) {
    return (inHalfAngle > 0.0) & (inHalfAngle < kSmallHalfAngle) & IsAngle(inAngle);
}

bool IsBiQuadArgument(double inAngle, double inQ) {
    return IsAngle(inAngle) & (inQ > 0.0) & (inQ < 1e300);
}

// A filter outside the polynomials' ranges gets the single setup, written into the rows.
template <typename Setup>
void SetUpSingly(std::size_t inK, std::size_t inSlots, double* const* outRows, Setup inSetup) {
    double block[5] = {};
    inSetup(block);
    for (std::size_t c = 0; c < inSlots; ++c)
        outRows[c][inK] = block[c];
}

// The vector loops: restrict parameters, so that the stores into the rows need no test for
// overlap with the arguments or with each other. Each returns how many filters lay outside the
// ranges. Quotients are shared where the design divides twice: b^2 / (4r) is 4r (cos / (1+r))^2,
// 1/(1 + cos/sin) is sin / (sin + cos), 1/(1 + s/(2q)) is 2q / (2q + s).
using In = const double* __restrict;
using Out = double* __restrict;

std::size_t ResonLoop(std::size_t inCount, In inF, In inBandwidth, double inRate, Out out0,
                      Out out1, Out out2) {
    std::uint64_t outside = 0;
    const double perHertz = kTwoPi / inRate; // a product instead of a quotient per filter
    for (std::size_t k = 0; k < inCount; ++k) {
        const double x = inBandwidth[k] * perHertz;
        const double t = inF[k] * perHertz;
        const double r = ExpOfSmallNegative(x);
        const double cosOver = CosOfAngle(t) / (1.0 + r);
        out2[k] = r;
        out1[k] = (-4.0 * r) * cosOver;
        out0[k] = (1.0 - r) * std::sqrt(1.0 - (4.0 * r) * (cosOver * cosOver));
        outside |= IsResonArgument(x, t) ? 0 : 1;
    }
    return outside;
}

// 1 / tan y as cos y / sin y, for 0 < y < kSmallHalfAngle.
std::size_t ButterworthLoop(std::size_t inCount, In inF, In inBandwidth, double inRate, Out out0,
                            Out out1, Out out2, Out out3, Out out4) {
    std::uint64_t outside = 0;
    const double halfPerHertz = kPi / inRate;
    const double perHertz = kTwoPi / inRate;
    for (std::size_t k = 0; k < inCount; ++k) {
        const double y = inBandwidth[k] * halfPerHertz;
        const double t = inF[k] * perHertz;
        const double sinY = SmallSin(y);
        const double cosY = SmallCos(y);
        const double inverse = 1.0 / (sinY + cosY);
        const double d = 2.0 * CosOfAngle(t);
        const double a0 = sinY * inverse;
        out0[k] = a0;
        out1[k] = 0.0;
        out2[k] = -a0;
        out3[k] = -((cosY * inverse) * d);
        out4[k] = (cosY - sinY) * inverse;
        outside |= IsButterworthArgument(y, t) ? 0 : 1;
    }
    return outside;
}

// The single-precision designs' angle, 2 pi f / rate rounded to float, with the rate's share
// formed once (its rounding may move the float by one step from the single setup's).
double FloatAngle(double inF, double inPerHertz) {
    return static_cast<double>(static_cast<float>(inF * inPerHertz));
}

std::size_t BiQuadLoop(std::size_t inCount, In inF, In inQ, double inRate, Out out0, Out out1,
                       Out out2, Out out3, Out out4) {
    std::uint64_t outside = 0;
    const double perHertz = kTwoPi / inRate;
    for (std::size_t k = 0; k < inCount; ++k) {
        const double t = FloatAngle(inF[k], perHertz);
        const double s = static_cast<double>(static_cast<float>(SinOfAngleForFloat(t)));
        const double c = static_cast<double>(static_cast<float>(CosOfAngleForFloat(t)));
        const double twoQ = inQ[k] + inQ[k];
        const double inverse = 1.0 / (twoQ + s);
        out0[k] = s * inverse;
        out1[k] = 0.0;
        out2[k] = -(s * inverse);
        out3[k] = ((-2.0 * c) * twoQ) * inverse;
        out4[k] = (twoQ - s) * inverse;
        outside |= IsBiQuadArgument(t, inQ[k]) ? 0 : 1;
    }
    return outside;
}

std::size_t ConstantGainLoop(std::size_t inCount, In inF, double inR, double inRate, Out out0,
                             Out out1, Out out2) {
    std::uint64_t outside = 0;
    const double perHertz = kTwoPi / inRate;
    for (std::size_t k = 0; k < inCount; ++k) {
        const double t = FloatAngle(inF[k], perHertz);
        out0[k] = inR;
        out1[k] = (2.0 * inR) * static_cast<double>(static_cast<float>(CosOfAngleForFloat(t)));
        out2[k] = inR * inR;
        outside |= IsAngle(t) ? 0 : 1;
    }
    return outside;
}

double GoertzelAngle(double inF, double inInverseRate) {
    const float ratio = static_cast<float>(inF * inInverseRate);
    return static_cast<double>(static_cast<float>(kTwoPi * static_cast<double>(ratio)));
}

std::size_t GoertzelLoop(std::size_t inCount, In inF, double inGain, double inRate, Out out0,
                         Out out1, Out out2) {
    std::uint64_t outside = 0;
    const double inverseRate = 1.0 / inRate;
    for (std::size_t k = 0; k < inCount; ++k) {
        const double t = GoertzelAngle(inF[k], inverseRate);
        const float c = static_cast<float>(CosOfAngleForFloat(t));
        out0[k] = inGain;
        out1[k] = static_cast<double>(2.0f * c);
        out2[k] = static_cast<double>(c);
        outside |= IsAngle(t) ? 0 : 1;
    }
    return outside;
}

} // namespace

void DEVidResonSetups(std::size_t count, const double* f, const double* bandwidth,
                      double sampleRate, double* const* rows) {
    if (ResonLoop(count, f, bandwidth, sampleRate, rows[0], rows[1], rows[2]) == 0) return;
    const double perHertz = kTwoPi / sampleRate;
    for (std::size_t k = 0; k < count; ++k) {
        if (IsResonArgument(bandwidth[k] * perHertz, f[k] * perHertz)) continue;
        SetUpSingly(k, 3, rows, [&](double* outBlock) {
            DEVidResonSetup(f[k], bandwidth[k], sampleRate, outBlock);
        });
    }
}

void DEVidButterworthSetups(std::size_t count, const double* f, const double* bandwidth,
                            double sampleRate, double* const* rows) {
    if (ButterworthLoop(count, f, bandwidth, sampleRate, rows[0], rows[1], rows[2], rows[3],
                        rows[4]) == 0)
        return;
    const double halfPerHertz = kPi / sampleRate;
    const double perHertz = kTwoPi / sampleRate;
    for (std::size_t k = 0; k < count; ++k) {
        if (IsButterworthArgument(bandwidth[k] * halfPerHertz, f[k] * perHertz)) continue;
        SetUpSingly(k, 5, rows, [&](double* outBlock) {
            DEVidButterworthSetup(f[k], bandwidth[k], sampleRate, outBlock);
        });
    }
}

void BiQuadBandPassSetups(std::size_t count, const double* f, const double* q, double sampleRate,
                          double* const* rows) {
    if (BiQuadLoop(count, f, q, sampleRate, rows[0], rows[1], rows[2], rows[3], rows[4]) == 0)
        return;
    const double perHertz = kTwoPi / sampleRate;
    for (std::size_t k = 0; k < count; ++k) {
        if (IsBiQuadArgument(FloatAngle(f[k], perHertz), q[k])) continue;
        SetUpSingly(k, 5, rows, [&](double* outBlock) {
            BiQuadSetup(kBiQuadBandPass, 0.0, f[k], q[k], sampleRate, nullptr, outBlock);
        });
    }
}

void ConstantGainSetups(std::size_t count, const double* f, double r, double sampleRate,
                        double* const* rows) {
    if (ConstantGainLoop(count, f, r, sampleRate, rows[0], rows[1], rows[2]) == 0) return;
    const double perHertz = kTwoPi / sampleRate;
    for (std::size_t k = 0; k < count; ++k) {
        if (IsAngle(FloatAngle(f[k], perHertz))) continue;
        SetUpSingly(k, 3, rows,
                    [&](double* outBlock) { ConstantGainSetup(f[k], r, sampleRate, outBlock); });
    }
}

void GoertzelSetups(std::size_t count, const double* f, double gain, double sampleRate,
                    double* const* rows) {
    if (GoertzelLoop(count, f, gain, sampleRate, rows[0], rows[1], rows[2]) == 0) return;
    const double inverseRate = 1.0 / sampleRate;
    for (std::size_t k = 0; k < count; ++k) {
        if (IsAngle(GoertzelAngle(f[k], inverseRate))) continue;
        SetUpSingly(k, 3, rows,
                    [&](double* outBlock) { GoertzelSetup(f[k], gain, sampleRate, outBlock); });
    }
}

} // namespace corvane::retune::CORVANE_SETUP_ISA
