// The bank's render pass, compiled once per instruction set (see BankLanes.h). A slice runs in
// passes of at most kChunkFrames frames:
//  1. the source is widened to double (a NaN or an infinity to 0, FilterInput.h);
//  2. the active slots run a few at a time, and each few are added to the wet sum while their
//     outputs are still in the first-level cache: the second-order designs in tiles of up to
//     four vectors of slots side by side (one row of outputs per frame, then transposed to one
//     row per slot), the combs 16 at a time, slot by slot in place on their delay lines (one
//     row of frames per slot);
//  3. the wet sum is formed for many frames at once, adding the slots in increasing order and
//     rounding to float after every slot, exactly as the straightforward loop does per frame;
//  4. wet and dry are mixed and scaled by the gain;
//  5. the wet sum is checked for infinities and NaNs, which the kernel answers with a clear.
// All arithmetic mirrors the library's per-sample functions and the kernel's mix expression
// term by term, so every rounding, and so every output bit, is theirs.
#include "BankLanes.h"
#include "FilterBank.h"
#include "FilterInput.h"

#include <bit>
#include <cstdint>

namespace corvane::bank::CORVANE_BANK_ISA {
namespace {

using Doubles = Lanes::Doubles;
using Floats = Lanes::Floats;
constexpr std::size_t kWidth = Lanes::kWidth;

// Vectors of slots run side by side in one recursion pass, so that their independent chains
// of dependent multiplies and adds overlap.
constexpr std::size_t kMaxGroupsPerTile = 4;

// Frame blocks of kWidth summed side by side, so that their chains of dependent
// add-and-round steps overlap.
constexpr std::size_t kSumBlocks = 8;
static_assert(kChunkFrames % (kSumBlocks * kWidth) == 0);
static_assert(kMaxGroupsPerTile * kWidth <= kTileSlots);
static_assert(kPaddedSlots % kWidth == 0);

std::size_t Smaller(std::size_t inA, std::size_t inB) {
    return inA < inB ? inA : inB;
}

std::size_t RoundUpToWidth(std::size_t inCount) {
    return (inCount + kWidth - 1) / kWidth * kWidth;
}

// ---------------------------------------------------------------------------------------------
// Ring through's energy hold (see RingHoldJob). The ring energy of the recursion
// y[n] = a y[n-1] - b y[n-2]: (y1 y1 - (a y1) y2) + (b y2) y2.
Doubles RingEnergy(Doubles inA, Doubles inB, Doubles inY1, Doubles inY2) {
    return Lanes::Add(Lanes::Sub(Lanes::Mul(inY1, inY1), Lanes::Mul(Lanes::Mul(inA, inY1), inY2)),
                      Lanes::Mul(Lanes::Mul(inB, inY2), inY2));
}

// Where a design's coefficient block keeps a and b: the rows, whether a is stored negated
// (subtracted feedback), and whether b is 1 (the lossless Goertzel recursion).
struct FeedbackRows {
    std::size_t a;
    std::size_t b;
    bool negated;
    bool lossless;
};

constexpr FeedbackRows FeedbackRowsOf(BankDesign inDesign) {
    switch (inDesign) {
    case BankDesign::DEVidReson:
        return {1, 2, true, false};
    case BankDesign::ConstantGain:
        return {1, 2, false, false};
    case BankDesign::Goertzel:
        return {1, 2, false, true};
    default: // the direct forms (the comb has no rows)
        return {3, 4, true, false};
    }
}

Doubles FeedbackA(FeedbackRows inRows, Doubles inStored) {
    return inRows.negated ? Lanes::Negate(inStored) : inStored;
}

Doubles FeedbackB(FeedbackRows inRows, Doubles inStored) {
    return inRows.lossless ? Lanes::Broadcast(1.0) : inStored;
}

// Scales y1 and y2 by 2 before / (before + after) where the new feedback holds more ring energy
// than the old (and the old energy is not negative); leaves them elsewhere.
void HoldPair(Doubles& ioY1, Doubles& ioY2, Doubles inABefore, Doubles inBBefore, Doubles inAAfter,
              Doubles inBAfter) {
    const Doubles before = RingEnergy(inABefore, inBBefore, ioY1, ioY2);
    const Doubles after = RingEnergy(inAAfter, inBAfter, ioY1, ioY2);
    const Doubles scale = Lanes::Div(Lanes::Add(before, before), Lanes::Add(before, after));
    ioY1 = Lanes::WhereGrown(before, after, Lanes::Mul(ioY1, scale), ioY1);
    ioY2 = Lanes::WhereGrown(before, after, Lanes::Mul(ioY2, scale), ioY2);
}

// The hold on the whole vectors of lanes from inFirstLane to inEndLane, from the rows inBefore
// to the rows inAfter; with inCopy, inAfter then becomes those lanes' coefficients.
void RetuneLanes(RecursionSlots& ioSlots, BankDesign inDesign, std::size_t inFirstLane,
                 std::size_t inEndLane, const double (*inBefore)[kPaddedSlots],
                 const double (*inAfter)[kPaddedSlots], bool inCopy) {
    const FeedbackRows rows = FeedbackRowsOf(inDesign);
    for (std::size_t lane = inFirstLane; lane < inEndLane; lane += kWidth) {
        Doubles y1 = Lanes::Load(&ioSlots.history[0][lane]);
        Doubles y2 = Lanes::Load(&ioSlots.history[1][lane]);
        HoldPair(y1, y2, FeedbackA(rows, Lanes::Load(&inBefore[rows.a][lane])),
                 FeedbackB(rows, Lanes::Load(&inBefore[rows.b][lane])),
                 FeedbackA(rows, Lanes::Load(&inAfter[rows.a][lane])),
                 FeedbackB(rows, Lanes::Load(&inAfter[rows.b][lane])));
        Lanes::Store(&ioSlots.history[0][lane], y1);
        Lanes::Store(&ioSlots.history[1][lane], y2);
        for (std::size_t c = 0; c < 5 && inCopy; ++c)
            Lanes::Store(&ioSlots.coefficients[c][lane], Lanes::Load(&inAfter[c][lane]));
    }
}

// A glide's step inside a pass: the frame it falls on, and the coefficient rows from there on.
struct PassStep {
    std::size_t frame; // the pass's frame count when there is none
    const double (*coefficients)[kPaddedSlots];
};

// ---------------------------------------------------------------------------------------------
// Second-order recursions, one vector of slots per call; each line is the library's per-sample
// expression with the same operand order.
template <BankDesign kDesign>
Doubles Step(Doubles inX, const Doubles (&inC)[5], Doubles (&ioH)[4]) {
    if constexpr (kDesign == BankDesign::DEVidReson) {
        // y = (c0 x - c1 y1) - c2 y2
        const Doubles y =
            Lanes::Sub(Lanes::Sub(Lanes::Mul(inC[0], inX), Lanes::Mul(inC[1], ioH[0])),
                       Lanes::Mul(inC[2], ioH[1]));
        ioH[1] = ioH[0];
        ioH[0] = y;
        return y;
    } else if constexpr (kDesign == BankDesign::DirectForm1) {
        // y = (((c0 x + c1 x1) + c2 x2) - c3 y1) - c4 y2
        const Doubles feedForward =
            Lanes::Add(Lanes::Add(Lanes::Mul(inC[0], inX), Lanes::Mul(inC[1], ioH[2])),
                       Lanes::Mul(inC[2], ioH[3]));
        const Doubles y = Lanes::Sub(Lanes::Sub(feedForward, Lanes::Mul(inC[3], ioH[0])),
                                     Lanes::Mul(inC[4], ioH[1]));
        ioH[3] = ioH[2];
        ioH[2] = inX;
        ioH[1] = ioH[0];
        ioH[0] = y;
        return y;
    } else if constexpr (kDesign == BankDesign::ConstantGain) {
        // y = ((x - c0 x2) + c1 y1) - c2 y2
        const Doubles y = Lanes::Sub(
            Lanes::Add(Lanes::Sub(inX, Lanes::Mul(inC[0], ioH[3])), Lanes::Mul(inC[1], ioH[0])),
            Lanes::Mul(inC[2], ioH[1]));
        ioH[3] = ioH[2];
        ioH[2] = inX;
        ioH[1] = ioH[0];
        ioH[0] = y;
        return y;
    } else {
        static_assert(kDesign == BankDesign::Goertzel);
        // s = ((x g) + s1 c1) - s2; y = s - c2 s1
        const Doubles s =
            Lanes::Sub(Lanes::Add(Lanes::Mul(inX, inC[0]), Lanes::Mul(ioH[0], inC[1])), ioH[1]);
        const Doubles y = Lanes::Sub(s, Lanes::Mul(inC[2], ioH[0]));
        ioH[1] = ioH[0];
        ioH[0] = s;
        return y;
    }
}

// Runs kGroups vectors of slots, starting at lane inFirstLane, over inFrames frames. Frame i's
// outputs go to row i of outRows (kTileRowStride apart, one column per slot of the tile).
template <BankDesign kDesign, std::size_t kGroups>
void RunTile(RecursionSlots& ioSlots, std::size_t inFirstLane, const double* inX,
             std::size_t inFrames, double* outRows) {
    Doubles c[kGroups][5];
    Doubles h[kGroups][4];
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        const std::size_t lane = inFirstLane + g * kWidth;
#pragma GCC unroll 16
        for (std::size_t k = 0; k < 5; ++k)
            c[g][k] = Lanes::Load(&ioSlots.coefficients[k][lane]);
#pragma GCC unroll 16
        for (std::size_t k = 0; k < 4; ++k)
            h[g][k] = Lanes::Load(&ioSlots.history[k][lane]);
    }
    for (std::size_t i = 0; i < inFrames; ++i) {
        const Doubles x = Lanes::Broadcast(inX[i]);
        double* row = outRows + i * kTileRowStride;
#pragma GCC unroll 16
        for (std::size_t g = 0; g < kGroups; ++g)
            Lanes::Store(row + g * kWidth, Step<kDesign>(x, c[g], h[g]));
    }
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        const std::size_t lane = inFirstLane + g * kWidth;
#pragma GCC unroll 16
        for (std::size_t k = 0; k < 4; ++k)
            Lanes::Store(&ioSlots.history[k][lane], h[g][k]);
    }
}

// The input history of lanes inLane.. of one vector after a pass of inFrames frames:
// x[n-1] into history[2], x[n-2] into history[3], as every slot saw the same inputs.
void StoreInputHistory(RecursionSlots& ioSlots, std::size_t inLane, const double* inX,
                       std::size_t inFrames) {
    if (inFrames >= 2) {
        Lanes::Store(&ioSlots.history[3][inLane], Lanes::Broadcast(inX[inFrames - 2]));
        Lanes::Store(&ioSlots.history[2][inLane], Lanes::Broadcast(inX[inFrames - 1]));
    } else if (inFrames == 1) {
        Lanes::Store(&ioSlots.history[3][inLane], Lanes::Load(&ioSlots.history[2][inLane]));
        Lanes::Store(&ioSlots.history[2][inLane], Lanes::Broadcast(inX[0]));
    }
}

// DirectForm1 on blocks with b1 = +0 and b2 = -b0 ([1] and [2]), the band-pass shape. Term
// by term it is the expression above: b2 x2 = (-b0) x2 is exactly -(b0 x2), the product b0 x
// formed two frames before, and adding its negation is subtracting it; b1 x1 = (+0) x1 is a zero
// with x1's sign, the same for every slot once x1 is a frame of this pass. So each slot and frame
// takes three multiplications instead of five.
template <std::size_t kGroups>
void RunBandPassTile(RecursionSlots& ioSlots, std::size_t inFirstLane, const double* inX,
                     std::size_t inFrames, double* outRows) {
    Doubles b0[kGroups], a1[kGroups], a2[kGroups];
    Doubles y1[kGroups], y2[kGroups];
    // b0 x[n-1] and b0 x[n-2], and b1 x[n-1] for the first frame (x[n-1] from the history).
    Doubles p1[kGroups], p2[kGroups], firstZero[kGroups];
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        const std::size_t lane = inFirstLane + g * kWidth;
        b0[g] = Lanes::Load(&ioSlots.coefficients[0][lane]);
        a1[g] = Lanes::Load(&ioSlots.coefficients[3][lane]);
        a2[g] = Lanes::Load(&ioSlots.coefficients[4][lane]);
        y1[g] = Lanes::Load(&ioSlots.history[0][lane]);
        y2[g] = Lanes::Load(&ioSlots.history[1][lane]);
        const Doubles x1 = Lanes::Load(&ioSlots.history[2][lane]);
        p1[g] = Lanes::Mul(b0[g], x1);
        p2[g] = Lanes::Mul(b0[g], Lanes::Load(&ioSlots.history[3][lane]));
        firstZero[g] = Lanes::Mul(Lanes::Load(&ioSlots.coefficients[1][lane]), x1);
    }
    const auto step = [&](std::size_t inFrame, std::size_t g, Doubles inInput, Doubles inZero) {
        const Doubles p = Lanes::Mul(b0[g], inInput);
        const Doubles feedForward = Lanes::Sub(Lanes::Add(p, inZero), p2[g]);
        const Doubles y =
            Lanes::Sub(Lanes::Sub(feedForward, Lanes::Mul(a1[g], y1[g])), Lanes::Mul(a2[g], y2[g]));
        p2[g] = p1[g];
        p1[g] = p;
        y2[g] = y1[g];
        y1[g] = y;
        Lanes::Store(outRows + inFrame * kTileRowStride + g * kWidth, y);
    };
    if (inFrames > 0) {
        const Doubles x = Lanes::Broadcast(inX[0]);
#pragma GCC unroll 16
        for (std::size_t g = 0; g < kGroups; ++g)
            step(0, g, x, firstZero[g]);
    }
    for (std::size_t i = 1; i < inFrames; ++i) {
        const Doubles x = Lanes::Broadcast(inX[i]);
        const Doubles zero = Lanes::Broadcast(0.0 * inX[i - 1]);
#pragma GCC unroll 16
        for (std::size_t g = 0; g < kGroups; ++g)
            step(i, g, x, zero);
    }
#pragma GCC unroll 16
    for (std::size_t g = 0; g < kGroups; ++g) {
        const std::size_t lane = inFirstLane + g * kWidth;
        Lanes::Store(&ioSlots.history[0][lane], y1[g]);
        Lanes::Store(&ioSlots.history[1][lane], y2[g]);
        StoreInputHistory(ioSlots, lane, inX, inFrames);
    }
}

template <BankDesign kDesign, std::size_t kGroups>
void RunTileFrames(RecursionSlots& ioSlots, std::size_t inFirstLane, const double* inX,
                   std::size_t inFrames, double* outRows) {
    if constexpr (kDesign == BankDesign::DirectForm1BandPass)
        RunBandPassTile<kGroups>(ioSlots, inFirstLane, inX, inFrames, outRows);
    else
        RunTile<kDesign, kGroups>(ioSlots, inFirstLane, inX, inFrames, outRows);
}

// A tile over a pass; with a step inside it, the frames before the step, the hold and the
// step's coefficients on the tile's lanes, then the frames from the step on: term by term what
// two runs with the step between them compute.
template <BankDesign kDesign, std::size_t kGroups>
void RunAnyTile(RecursionSlots& ioSlots, std::size_t inFirstLane, const double* inX,
                std::size_t inFrames, double* outRows, PassStep inStep) {
    if (inStep.frame >= inFrames) {
        RunTileFrames<kDesign, kGroups>(ioSlots, inFirstLane, inX, inFrames, outRows);
        return;
    }
    const std::size_t m = inStep.frame;
    RunTileFrames<kDesign, kGroups>(ioSlots, inFirstLane, inX, m, outRows);
    RetuneLanes(ioSlots, kDesign, inFirstLane, inFirstLane + kGroups * kWidth, ioSlots.coefficients,
                inStep.coefficients, true);
    RunTileFrames<kDesign, kGroups>(ioSlots, inFirstLane, inX + m, inFrames - m,
                                    outRows + m * kTileRowStride);
}

// ---------------------------------------------------------------------------------------------
// Combs, slot by slot, each in place on its circular line: frame i reads line slot r + i and
// writes y[i] = x[i] + v * feedback to line slot r + loopDelay + i (both mod the line length),
// exactly the per-sample function's reads and writes in the same order. A slot read in this
// pass is written only after it was read, or, when the loop delay is shorter than the pass,
// read only after this pass wrote it. The outputs also go to the slot's row for the wet sum.

// Combs whose rows are filled before they are summed: 16 rows (9 KB) stay in the first-level
// cache between the two.
constexpr std::size_t kCombGroup = 16;
static_assert(kCombGroup * kSlotRowStride <= kOutputValues);

// Frames inFirst to inFrames one at a time, after the whole vectors of a run. Returns whether
// every output was +0.
bool CombRunFrames(double* ioLine, std::size_t inRead, std::size_t inWrite, double inFeedback,
                   const double* inX, std::size_t inFirst, std::size_t inFrames, double* outY) {
    std::uint64_t bits = 0;
    for (std::size_t i = inFirst; i < inFrames; ++i) {
        const double y = inX[i] + ioLine[inRead + i] * inFeedback;
        ioLine[inWrite + i] = y;
        outY[i] = y;
        bits |= std::bit_cast<std::uint64_t>(y);
    }
    return bits == 0;
}

// The common case: neither stretch of the line reaches its end and the loop delay is at least
// a vector, so a vector reads only values the line held before this pass or that earlier
// vectors of this pass wrote. Returns whether every output was +0.
bool CombRun(double* ioLine, std::size_t inRead, std::size_t inWrite, double inFeedback,
             const double* inX, std::size_t inFrames, double* outY) {
    const Doubles feedback = Lanes::Broadcast(inFeedback);
    Doubles bits = Lanes::Broadcast(0.0);
    std::size_t i = 0;
    for (; i + kWidth <= inFrames; i += kWidth) {
        const Doubles y = Lanes::Add(Lanes::Load(inX + i),
                                     Lanes::Mul(Lanes::Load(ioLine + inRead + i), feedback));
        Lanes::Store(ioLine + inWrite + i, y);
        Lanes::Store(outY + i, y);
        bits = Lanes::Or(bits, y);
    }
    return CombRunFrames(ioLine, inRead, inWrite, inFeedback, inX, i, inFrames, outY) &&
           Lanes::AllBitsClear(bits);
}

// Loop delays shorter than a vector, neither stretch reaching the line's end: the last kDelay
// outputs are kept in registers, kDelay independent chains, one per residue of i.
template <std::size_t kDelay>
bool CombRunShortFor(double* ioLine, std::size_t inRead, std::size_t inWrite, double inFeedback,
                     const double* inX, std::size_t inFrames, double* outY) {
    double recent[kDelay] = {};
    std::uint64_t bits = 0;
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kDelay; ++j) {
        if (j < inFrames) recent[j] = ioLine[inRead + j];
    }
    double* written = ioLine + inWrite;
    std::size_t i = 0;
    for (; i + kDelay <= inFrames; i += kDelay) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kDelay; ++j) {
            recent[j] = inX[i + j] + recent[j] * inFeedback;
            written[i + j] = recent[j];
            outY[i + j] = recent[j];
            bits |= std::bit_cast<std::uint64_t>(recent[j]);
        }
    }
    for (std::size_t j = 0; i < inFrames; ++i, ++j) {
        const double y = inX[i] + recent[j] * inFeedback;
        written[i] = y;
        outY[i] = y;
        bits |= std::bit_cast<std::uint64_t>(y);
    }
    return bits == 0;
}

bool CombRunShort(double* ioLine, std::size_t inRead, std::size_t inWrite, std::size_t inDelay,
                  double inFeedback, const double* inX, std::size_t inFrames, double* outY) {
    switch (inDelay) {
    case 1:
        return CombRunShortFor<1>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    case 2:
        return CombRunShortFor<2>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    case 3:
        return CombRunShortFor<3>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    case 4:
        return CombRunShortFor<4>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    case 5:
        return CombRunShortFor<5>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    case 6:
        return CombRunShortFor<6>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    default:
        return CombRunShortFor<7>(ioLine, inRead, inWrite, inFeedback, inX, inFrames, outY);
    }
}

// Whether the combs write their lines in whole cache lines (CopyToLine), which the processor need
// not read in before it writes them.
#if defined(__AVX512F__)
constexpr bool kWholeLineWrites = true;
#else
constexpr bool kWholeLineWrites = false;
#endif

// Asks for the stretch of a line that the next pass reads, so that it comes from the
// second-level cache rather than from further away: the lines of a large bank do not stay close
// between passes. The stretch it writes is asked for too where writing it reads it in first.
void PrefetchNextPass(const double* inLine, std::size_t inLineLength, std::size_t inRead,
                      std::size_t inDelay) {
    constexpr std::size_t kValuesPerCacheLine = 8;
    std::size_t write = inRead + inDelay;
    if (write >= inLineLength) write -= inLineLength;
    for (std::size_t v = 0; v <= kChunkFrames; v += kValuesPerCacheLine) {
        _mm_prefetch(reinterpret_cast<const char*>(inLine + inRead), _MM_HINT_T1);
        if constexpr (!kWholeLineWrites)
            _mm_prefetch(reinterpret_cast<const char*>(inLine + write), _MM_HINT_T1);
        inRead += kValuesPerCacheLine;
        if (inRead >= inLineLength) inRead -= inLineLength;
        write += kValuesPerCacheLine;
        if (write >= inLineLength) write -= inLineLength;
    }
}

#if defined(__AVX512F__)
// Values inOffset to inOffset + 7 of the sixteen in inFirst then inSecond (inOffset at most 8):
// the vector that straddles the two.
Doubles Straddling(Doubles inFirst, Doubles inSecond, std::size_t inOffset) {
    const __m512i lanes = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    return _mm512_permutex2var_pd(
        inFirst, _mm512_add_epi64(lanes, _mm512_set1_epi64(std::int64_t(inOffset))), inSecond);
}

// Copies inCount outputs from inY (64-byte aligned) to the line from inWrite on, in stores aligned
// to cache lines, so that none straddles two lines and each whole one is written at once: the
// stretch written was last touched a whole line's length ago, far out of the caches, and a store
// that covers a whole cache line lets the processor skip reading it in first. The partial lines
// at either end are masked stores that leave their other values as they are. inY is read up to
// one whole vector past inCount.
void CopyToLine(double* ioLine, std::size_t inWrite, const double* inY, std::size_t inCount) {
    if (inCount == 0) return;
    double* const destination = ioLine + inWrite;
    // How far destination lies past the cache line it starts in, in values.
    const std::size_t skew = reinterpret_cast<std::uintptr_t>(destination) % 64 / sizeof(double);
    double* const aligned = destination - skew;
    const std::size_t vectors = (skew + inCount + kWidth - 1) / kWidth;
    // Vector j of the line holds outputs 8j - skew to 8j - skew + 7: the end of inY's vector
    // j - 1 and the start of its vector j.
    const auto lineVector = [&](std::size_t j) {
        const Doubles current = _mm512_load_pd(inY + j * kWidth);
        if (skew == 0) return current;
        const Doubles previous = j == 0 ? current : _mm512_load_pd(inY + (j - 1) * kWidth);
        return Straddling(previous, current, kWidth - skew);
    };
    const auto valid = [&](std::size_t j) {
        const std::size_t first = j * kWidth; // in line values from aligned
        unsigned mask = 0xFF;
        if (first < skew) mask &= 0xFFu << skew;
        if (first + kWidth > skew + inCount) mask &= 0xFFu >> (first + kWidth - skew - inCount);
        return __mmask8(mask);
    };
    _mm512_mask_store_pd(aligned, valid(0), lineVector(0));
    for (std::size_t j = 1; j + 1 < vectors; ++j)
        _mm512_store_pd(aligned + j * kWidth, lineVector(j));
    if (vectors > 1) {
        const std::size_t last = vectors - 1;
        _mm512_mask_store_pd(aligned + last * kWidth, valid(last), lineVector(last));
    }
}

// Loop delays of at least a vector, neither stretch reaching the line's end. A frame at least
// one loop delay into the pass reads an output of this pass; rather than reload that stretch of
// the line across the stores just made (the processor cannot forward stores to a load that
// straddles them and waits until they reach the cache), each vector is assembled from the two
// whole output vectors it straddles. The whole vectors' outputs go to the line after every read
// of the line: the reads ahead of them come from stretches this pass does not write. outY must
// be 64-byte aligned.
bool CombRunWindowed(double* ioLine, std::size_t inRead, std::size_t inWrite, std::size_t inDelay,
                     double inFeedback, const double* inX, std::size_t inFrames, double* outY) {
    const Doubles feedback = Lanes::Broadcast(inFeedback);
    // The line's last values before this pass's first write, the outputs of frames -8 to -1,
    // needed only when the loop delay is shorter than the pass.
    const Doubles before =
        inDelay < inFrames ? Lanes::Load(ioLine + inWrite - kWidth) : Lanes::Broadcast(0.0);
    Doubles bits = Lanes::Broadcast(0.0);
    std::size_t i = 0;
    for (; i + kWidth <= inFrames; i += kWidth) {
        Doubles delayed;
        if (i + kWidth <= inDelay) {
            delayed = Lanes::Load(ioLine + inRead + i);
        } else if (i < inDelay) {
            const std::size_t offset = i + kWidth - inDelay; // into before, then output vector 0
            delayed = Straddling(before, _mm512_load_pd(outY), offset);
        } else {
            const std::size_t source = i - inDelay;
            const std::size_t first = source - source % kWidth;
            const std::size_t offset = source % kWidth;
            delayed = _mm512_load_pd(outY + first);
            if (offset != 0) {
                delayed = Straddling(delayed, _mm512_load_pd(outY + first + kWidth), offset);
            }
        }
        const Doubles y = Lanes::Add(Lanes::Load(inX + i), Lanes::Mul(delayed, feedback));
        _mm512_store_pd(outY + i, y);
        bits = Lanes::Or(bits, y);
    }
    CopyToLine(ioLine, inWrite, outY, i);
    return CombRunFrames(ioLine, inRead, inWrite, inFeedback, inX, i, inFrames, outY) &&
           Lanes::AllBitsClear(bits);
}
#endif

// Whether every value of inValues is +0.
bool AllPositiveZero(const double* inValues, std::size_t inCount) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < inCount; ++i)
        bits |= std::bit_cast<std::uint64_t>(inValues[i]);
    return bits == 0;
}

// One comb over a pass; its outputs go to outY (64-byte aligned). A pass whose stretches reach
// the end of the line runs in pieces that stop there.
void RunComb(CombSlot& ioComb, std::size_t inLineLength, double inFeedback, const double* inX,
             std::size_t inFrames, double* outY) {
    const std::size_t delay = std::size_t(ioComb.loopDelay);
    std::size_t read = std::size_t(ioComb.position);
    std::size_t write = read + delay;
    if (write >= inLineLength) write -= inLineLength;
    bool wroteOnlyZeros = true;
#if defined(__AVX512F__)
    if (delay >= kWidth && write + inFrames <= inLineLength && read + inFrames <= inLineLength) {
        wroteOnlyZeros =
            CombRunWindowed(ioComb.line, read, write, delay, inFeedback, inX, inFrames, outY);
        read += inFrames;
    } else
#endif
        for (std::size_t i = 0; i < inFrames;) {
            const std::size_t run =
                Smaller(inFrames - i, Smaller(inLineLength - read, inLineLength - write));
            const bool zeros = delay < kWidth ? CombRunShort(ioComb.line, read, write, delay,
                                                             inFeedback, inX + i, run, outY + i)
                                              : CombRun(ioComb.line, read, write, inFeedback,
                                                        inX + i, run, outY + i);
            wroteOnlyZeros = wroteOnlyZeros && zeros;
            i += run;
            read += run;
            if (read == inLineLength) read = 0;
            write += run;
            if (write == inLineLength) write = 0;
        }
    // The zero run starts again after any value other than +0, whichever frame wrote it; of a
    // pass longer than the line, only the last line's length of outputs stays in it.
    if (inFrames > inLineLength)
        wroteOnlyZeros = AllPositiveZero(outY + inFrames - inLineLength, inLineLength);
    ioComb.zeroRun =
        wroteOnlyZeros ? std::int32_t(Smaller(std::size_t(ioComb.zeroRun) + inFrames, inLineLength))
                       : 0;
    if (read >= inLineLength) read %= inLineLength;
    ioComb.position = std::int32_t(read);
    PrefetchNextPass(ioComb.line, inLineLength, read, delay);
}

// ---------------------------------------------------------------------------------------------
// The wet sum: wet = float(double(wet) + y) for every slot in increasing order, for kBlocks
// blocks of kWidth frames starting at inFirstFrame.

// Outputs in rows per slot, kSlotRowStride apart.
template <std::size_t kBlocks>
void SumColumnBlocks(const double* inOutputs, std::size_t inSlotCount, std::size_t inFirstFrame,
                     bool inContinue, float* outWet) {
    Floats wet[kBlocks];
#pragma GCC unroll 16
    for (std::size_t b = 0; b < kBlocks; ++b) {
        wet[b] = inContinue ? Lanes::LoadFloats(outWet + inFirstFrame + (b * kWidth))
                            : Lanes::ZeroFloats();
    }
    for (std::size_t k = 0; k < inSlotCount; ++k) {
        const double* row = inOutputs + k * kSlotRowStride + inFirstFrame;
#pragma GCC unroll 16
        for (std::size_t b = 0; b < kBlocks; ++b) {
            wet[b] = Lanes::Narrow(Lanes::Add(Lanes::Widen(wet[b]), Lanes::Load(row + b * kWidth)));
        }
    }
#pragma GCC unroll 16
    for (std::size_t b = 0; b < kBlocks; ++b)
        Lanes::StoreFloats(outWet + inFirstFrame + (b * kWidth), wet[b]);
}

// Sums inFrames frames, rounded up to whole vectors (the scratch rows and the wet buffer hold
// kChunkFrames, a multiple of every block): as many blocks side by side as there are frames.
// inContinue adds the slots to the sums in outWet (the slots before them); otherwise the sums
// start from 0.
void SumSlots(const double* inOutputs, std::size_t inSlotCount, std::size_t inFrames, float* outWet,
              bool inContinue) {
    std::size_t frame = 0;
    while (frame < inFrames) {
        const std::size_t blocks = Smaller(kSumBlocks, (inFrames - frame + kWidth - 1) / kWidth);
        auto sum = [&]<std::size_t kBlocks>() {
            SumColumnBlocks<kBlocks>(inOutputs, inSlotCount, frame, inContinue, outWet);
        };
        switch (blocks) {
        case 1:
            sum.template operator()<1>();
            break;
        case 2:
            sum.template operator()<2>();
            break;
        case 3:
            sum.template operator()<3>();
            break;
        case 4:
            sum.template operator()<4>();
            break;
        case 5:
            sum.template operator()<5>();
            break;
        case 6:
            sum.template operator()<6>();
            break;
        case 7:
            sum.template operator()<7>();
            break;
        default:
            sum.template operator()<kSumBlocks>();
            break;
        }
        frame += blocks * kWidth;
    }
}

// outColumns[l][t] = inRows[t * kTileRowStride + l]: kWidth slots of kWidth frame rows.
void LoadColumns(const double* inRows, Doubles (&outColumns)[kWidth]) {
#if defined(__AVX512F__)
    Lanes::LoadTransposed(inRows, kTileRowStride, outColumns);
#else
#pragma GCC unroll 16
    for (std::size_t t = 0; t < kWidth; ++t)
        outColumns[t] = Lanes::Load(inRows + t * kTileRowStride);
    Lanes::Transpose(outColumns);
#endif
}

// A tile's outputs from rows per frame to rows per slot, kWidth frames by kWidth slots at a
// time; frames rounded up to whole vectors, as the sum reads them.
void TransposeTile(const double* inFrameRows, std::size_t inSlots, std::size_t inFrames,
                   double* outSlotRows) {
    for (std::size_t frame = 0; frame < inFrames; frame += kWidth) {
        for (std::size_t slot = 0; slot < inSlots; slot += kWidth) {
            Doubles square[kWidth];
            LoadColumns(inFrameRows + frame * kTileRowStride + slot, square);
#pragma GCC unroll 16
            for (std::size_t l = 0; l < kWidth; ++l)
                Lanes::Store(outSlotRows + (slot + l) * kSlotRowStride + frame, square[l]);
        }
    }
}

// All active second-order slots over one pass, and their wet sum, in three steps per tile of
// at most kMaxGroupsPerTile vectors of slots (shared out as evenly as possible): the
// recursions with one slot per lane, a transposition to rows per slot, and the ordered sum
// over those rows. A tile's outputs stay in the first-level cache through all three.
template <BankDesign kDesign>
void RunRecursions(RecursionSlots& ioSlots, std::size_t inSlotCount, const double* inX,
                   std::size_t inFrames, double* ioOutputs, float* outWet, PassStep inStep) {
    double* frameRows = ioOutputs;
    double* slotRows = ioOutputs + kFrameRowValues;
    const std::size_t groups = RoundUpToWidth(inSlotCount) / kWidth;
    const std::size_t tiles = (groups + kMaxGroupsPerTile - 1) / kMaxGroupsPerTile;
    std::size_t firstGroup = 0;
    for (std::size_t t = 0; t < tiles; ++t) {
        const std::size_t size = groups / tiles + (t < groups % tiles ? 1 : 0);
        const std::size_t lane = firstGroup * kWidth;
        switch (size) {
        case 1:
            RunAnyTile<kDesign, 1>(ioSlots, lane, inX, inFrames, frameRows, inStep);
            break;
        case 2:
            RunAnyTile<kDesign, 2>(ioSlots, lane, inX, inFrames, frameRows, inStep);
            break;
        case 3:
            RunAnyTile<kDesign, 3>(ioSlots, lane, inX, inFrames, frameRows, inStep);
            break;
        default:
            RunAnyTile<kDesign, 4>(ioSlots, lane, inX, inFrames, frameRows, inStep);
            break;
        }
        TransposeTile(frameRows, size * kWidth, inFrames, slotRows);
        SumSlots(slotRows, Smaller(size * kWidth, inSlotCount - lane), inFrames, outWet, t > 0);
        firstGroup += size;
    }
}

// ---------------------------------------------------------------------------------------------
// The mix, decided on the float mix fraction w, as the straightforward loop writes it:
// w = 0: dry * g; w = 1: wet * g; otherwise g * (dry * (1 - w) + wet * w) in double, with
// wet * w a float product.
void Mix(const float* inDry, const float* inWet, std::size_t inFrames, float inGain, float inMix,
         float* outDestination) {
    std::size_t i = 0;
    const Floats gain = Lanes::BroadcastFloat(inGain);
    if (inMix == 0.0f || inMix == 1.0f) {
        const float* scaled = inMix == 0.0f ? inDry : inWet;
        for (; i + kWidth <= inFrames; i += kWidth) {
            Lanes::StoreFloats(outDestination + i,
                               Lanes::MulFloats(Lanes::LoadFloats(scaled + i), gain));
        }
        for (; i < inFrames; ++i)
            outDestination[i] = scaled[i] * inGain;
        return;
    }
    const double dryShare = 1.0 - double(inMix);
    const Doubles gainWide = Lanes::Broadcast(double(inGain));
    const Doubles dryShareWide = Lanes::Broadcast(dryShare);
    const Floats mix = Lanes::BroadcastFloat(inMix);
    for (; i + kWidth <= inFrames; i += kWidth) {
        const Doubles dry = Lanes::Mul(Lanes::Widen(Lanes::LoadFloats(inDry + i)), dryShareWide);
        const Doubles wet = Lanes::Widen(Lanes::MulFloats(Lanes::LoadFloats(inWet + i), mix));
        Lanes::StoreFloats(outDestination + i,
                           Lanes::Narrow(Lanes::Mul(gainWide, Lanes::Add(dry, wet))));
    }
    for (; i < inFrames; ++i) {
        outDestination[i] = static_cast<float>(
            double(inGain) * (double(inDry[i]) * dryShare + double(inWet[i] * inMix)));
    }
}

// Whether every value is finite: an infinity or a NaN has every exponent bit set. Four floats
// at a time with SSE2, which every build has.
bool AllFinite(const float* inValues, std::size_t inCount) {
    constexpr std::uint32_t kExponent = 0x7F800000u;
    const __m128i exponent = _mm_set1_epi32(int(kExponent));
    __m128i notFinite = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= inCount; i += 4) {
        const __m128i bits = _mm_and_si128(_mm_castps_si128(_mm_loadu_ps(inValues + i)), exponent);
        notFinite = _mm_or_si128(notFinite, _mm_cmpeq_epi32(bits, exponent));
    }
    std::uint32_t tail = 0;
    for (; i < inCount; ++i)
        tail |= std::uint32_t((std::bit_cast<std::uint32_t>(inValues[i]) & kExponent) == kExponent);
    return _mm_movemask_epi8(notFinite) == 0 && tail == 0;
}

// Returns whether every frame's wet sum was finite.
bool RenderPass(const BankJob& inJob, std::size_t inFirstFrame, std::size_t inFrames,
                PassStep inStep) {
    BankScratch& scratch = *inJob.scratch;
    const float* source = inJob.source + inFirstFrame;
    for (std::size_t i = 0; i < inFrames; ++i) {
        scratch.dry[i] = source[i];
        scratch.input[i] = FilterInput(source[i]);
    }
    const std::size_t slots = inJob.slotCount;
    if (slots == 0) { // no filter runs: the wet sum stays 0
        for (std::size_t i = 0; i < inFrames; ++i)
            scratch.wet[i] = 0.0f;
    } else
        switch (inJob.design) {
        case BankDesign::Comb:
            for (std::size_t first = 0; first < slots; first += kCombGroup) {
                const std::size_t count = Smaller(kCombGroup, slots - first);
                for (std::size_t k = 0; k < count; ++k) {
                    RunComb(inJob.combs[first + k], std::size_t(inJob.lineLength),
                            inJob.combFeedback, scratch.input, inFrames,
                            scratch.outputs + k * kSlotRowStride);
                }
                SumSlots(scratch.outputs, count, inFrames, scratch.wet, first > 0);
            }
            break;
        case BankDesign::DEVidReson:
            RunRecursions<BankDesign::DEVidReson>(*inJob.recursions, slots, scratch.input, inFrames,
                                                  scratch.outputs, scratch.wet, inStep);
            break;
        case BankDesign::DirectForm1:
            RunRecursions<BankDesign::DirectForm1>(*inJob.recursions, slots, scratch.input,
                                                   inFrames, scratch.outputs, scratch.wet, inStep);
            break;
        case BankDesign::DirectForm1BandPass:
            RunRecursions<BankDesign::DirectForm1BandPass>(*inJob.recursions, slots, scratch.input,
                                                           inFrames, scratch.outputs, scratch.wet,
                                                           inStep);
            break;
        case BankDesign::ConstantGain:
            RunRecursions<BankDesign::ConstantGain>(*inJob.recursions, slots, scratch.input,
                                                    inFrames, scratch.outputs, scratch.wet, inStep);
            break;
        case BankDesign::Goertzel:
            RunRecursions<BankDesign::Goertzel>(*inJob.recursions, slots, scratch.input, inFrames,
                                                scratch.outputs, scratch.wet, inStep);
            break;
        }
    Mix(scratch.dry, scratch.wet, inFrames, inJob.gainFactor, inJob.mixFraction,
        inJob.destination + inFirstFrame);
    return AllFinite(scratch.wet, inFrames);
}

} // namespace

// Render thread.
void HoldRingEnergy(const RingHoldJob& inJob) {
    if (inJob.design == BankDesign::Comb) return;
    RetuneLanes(*inJob.recursions, inJob.design, 0, RoundUpToWidth(inJob.slotCount),
                inJob.coefficientsBefore, inJob.recursions->coefficients, false);
}

// Render thread.
bool Render(const BankJob& inJob) {
    bool finite = true;
    for (std::size_t first = 0; first < inJob.frames; first += kChunkFrames) {
        const std::size_t frames = Smaller(kChunkFrames, inJob.frames - first);
        // A glide's step inside this pass goes to the tiles; one on the pass's first frame is
        // taken on whole vectors of lanes before it.
        PassStep step{frames, nullptr};
        if (inJob.stepCoefficients != nullptr && inJob.stepFrame == first && first > 0) {
            RetuneLanes(*inJob.recursions, inJob.design, 0, RoundUpToWidth(inJob.slotCount),
                        inJob.recursions->coefficients, inJob.stepCoefficients, true);
        } else if (inJob.stepCoefficients != nullptr && inJob.stepFrame > first &&
                   inJob.stepFrame < first + frames) {
            step = {inJob.stepFrame - first, inJob.stepCoefficients};
        }
        finite = RenderPass(inJob, first, frames, step) && finite;
    }
    return finite;
}

} // namespace corvane::bank::CORVANE_BANK_ISA
