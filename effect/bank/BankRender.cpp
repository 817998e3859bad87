// The bank's render pass, compiled once per instruction set (see BankLanes.h). A slice runs in
// passes of at most kChunkFrames frames:
//  1. the source is widened to double (a NaN or an infinity to 0, FilterInput.h);
//  2. every active slot's output for every frame of the pass is computed and stored: the
//     second-order recursions run several vectors of slots side by side (one row of slot
//     outputs per frame), the combs run slot by slot along their delay lines (one row of frames
//     per slot);
//  3. the wet sum is formed for many frames at once, adding the slots in increasing order and
//     rounding to float after every slot, exactly as the straightforward loop does per frame;
//  4. wet and dry are mixed and scaled by the gain.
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
static_assert(kPaddedSlots % kWidth == 0);

std::size_t Smaller(std::size_t inA, std::size_t inB) {
    return inA < inB ? inA : inB;
}

std::size_t RoundUpToWidth(std::size_t inCount) {
    return (inCount + kWidth - 1) / kWidth * kWidth;
}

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
// outputs go to row i of ioOutputs (one column per lane).
template <BankDesign kDesign, std::size_t kGroups>
void RunTile(RecursionSlots& ioSlots, std::size_t inFirstLane, const double* inX,
             std::size_t inFrames, double* ioOutputs) {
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
        double* row = ioOutputs + i * kFrameRowStride + inFirstLane;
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

// All active second-order slots over one pass; the vectors of slots are shared out into tiles
// of at most kMaxGroupsPerTile, as evenly as possible.
template <BankDesign kDesign>
void RunRecursions(RecursionSlots& ioSlots, std::size_t inSlotCount, const double* inX,
                   std::size_t inFrames, double* ioOutputs) {
    const std::size_t groups = RoundUpToWidth(inSlotCount) / kWidth;
    const std::size_t tiles = (groups + kMaxGroupsPerTile - 1) / kMaxGroupsPerTile;
    std::size_t firstGroup = 0;
    for (std::size_t t = 0; t < tiles; ++t) {
        const std::size_t size = groups / tiles + (t < groups % tiles ? 1 : 0);
        const std::size_t lane = firstGroup * kWidth;
        switch (size) {
        case 1:
            RunTile<kDesign, 1>(ioSlots, lane, inX, inFrames, ioOutputs);
            break;
        case 2:
            RunTile<kDesign, 2>(ioSlots, lane, inX, inFrames, ioOutputs);
            break;
        case 3:
            RunTile<kDesign, 3>(ioSlots, lane, inX, inFrames, ioOutputs);
            break;
        default:
            RunTile<kDesign, 4>(ioSlots, lane, inX, inFrames, ioOutputs);
            break;
        }
        firstGroup += size;
    }
}

// ---------------------------------------------------------------------------------------------
// Combs, slot by slot: y[i] = x[i] + v[i] * feedback, where v is what the line held
// loopDelay frames earlier.
void FeedBack(double* outY, const double* inX, const double* inDelayed, std::size_t inCount,
              double inFeedback) {
    const Doubles feedback = Lanes::Broadcast(inFeedback);
    std::size_t i = 0;
    for (; i + kWidth <= inCount; i += kWidth) {
        Lanes::Store(outY + i, Lanes::Add(Lanes::Load(inX + i),
                                          Lanes::Mul(Lanes::Load(inDelayed + i), feedback)));
    }
    for (; i < inCount; ++i)
        outY[i] = inX[i] + inDelayed[i] * inFeedback;
}

// y[i] = x[i] + y[i - kDelay] * feedback for i from kDelay to inFrames, the last kDelay outputs
// kept in registers: kDelay independent chains, one per residue of i.
template <std::size_t kDelay>
void FeedBackShortFor(double* ioY, const double* inX, std::size_t inFrames, double inFeedback) {
    double recent[kDelay];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < kDelay; ++j)
        recent[j] = ioY[j];
    std::size_t i = kDelay;
    for (; i + kDelay <= inFrames; i += kDelay) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < kDelay; ++j) {
            recent[j] = inX[i + j] + recent[j] * inFeedback;
            ioY[i + j] = recent[j];
        }
    }
    for (std::size_t j = 0; i < inFrames; ++i, ++j)
        ioY[i] = inX[i] + recent[j] * inFeedback;
}

// Loop delays shorter than the widest vector (1 to 7 frames).
void FeedBackShort(double* ioY, const double* inX, std::size_t inDelay, std::size_t inFrames,
                   double inFeedback) {
    switch (inDelay) {
    case 1:
        FeedBackShortFor<1>(ioY, inX, inFrames, inFeedback);
        break;
    case 2:
        FeedBackShortFor<2>(ioY, inX, inFrames, inFeedback);
        break;
    case 3:
        FeedBackShortFor<3>(ioY, inX, inFrames, inFeedback);
        break;
    case 4:
        FeedBackShortFor<4>(ioY, inX, inFrames, inFeedback);
        break;
    case 5:
        FeedBackShortFor<5>(ioY, inX, inFrames, inFeedback);
        break;
    case 6:
        FeedBackShortFor<6>(ioY, inX, inFrames, inFeedback);
        break;
    default:
        FeedBackShortFor<7>(ioY, inX, inFrames, inFeedback);
        break;
    }
}

// Asks for the stretches of a line that the next pass reads and writes, so that they come from
// the second-level cache rather than from further away: the lines of a large bank do not stay
// close between passes.
void PrefetchNextPass(const double* inLine, std::size_t inLineLength, std::size_t inRead,
                      std::size_t inDelay) {
    constexpr std::size_t kValuesPerCacheLine = 8;
    std::size_t write = inRead + inDelay;
    if (write >= inLineLength) write -= inLineLength;
    for (std::size_t v = 0; v <= kChunkFrames; v += kValuesPerCacheLine) {
        _mm_prefetch(reinterpret_cast<const char*>(inLine + inRead), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(inLine + write), _MM_HINT_T1);
        inRead += kValuesPerCacheLine;
        if (inRead >= inLineLength) inRead -= inLineLength;
        write += kValuesPerCacheLine;
        if (write >= inLineLength) write -= inLineLength;
    }
}

// Copies inCount values; returns whether every one of them was +0.
bool CopyNotingZeros(double* outTo, const double* inFrom, std::size_t inCount) {
    Doubles bits = Lanes::Broadcast(0.0);
    std::size_t i = 0;
    for (; i + kWidth <= inCount; i += kWidth) {
        const Doubles values = Lanes::Load(inFrom + i);
        Lanes::Store(outTo + i, values);
        bits = Lanes::Or(bits, values);
    }
    bool allZero = Lanes::AllBitsClear(bits);
    for (; i < inCount; ++i) {
        outTo[i] = inFrom[i];
        allZero = allZero && std::bit_cast<std::uint64_t>(inFrom[i]) == 0;
    }
    return allZero;
}

// Slot k's output for frame i goes to ioOutputs[k * kSlotRowStride + i].
void RunCombs(CombSlot* ioCombs, std::size_t inSlotCount, std::size_t inLineLength,
              double inFeedback, const double* inX, std::size_t inFrames, double* ioOutputs) {
    for (std::size_t k = 0; k < inSlotCount; ++k) {
        CombSlot& comb = ioCombs[k];
        double* y = ioOutputs + k * kSlotRowStride;
        const std::size_t delay = std::size_t(comb.loopDelay);
        const std::size_t start = std::size_t(comb.position);

        // Frames before the first loop delay read the line as it stood before this pass
        // (in runs that stop at the end of the line).
        const std::size_t fromLine = Smaller(delay, inFrames);
        std::size_t read = start;
        for (std::size_t i = 0; i < fromLine;) {
            const std::size_t run = Smaller(fromLine - i, inLineLength - read);
            FeedBack(y + i, inX + i, comb.line + read, run, inFeedback);
            i += run;
            read += run;
            if (read == inLineLength) read = 0;
        }
        // Later frames read what this pass wrote one loop delay before. A vector may only
        // read outputs that are complete, so delays shorter than a vector run frame by frame.
        if (delay < inFrames) {
            if (delay >= kWidth) {
                FeedBack(y + delay, inX + delay, y, inFrames - delay, inFeedback);
            } else {
                FeedBackShort(y, inX, delay, inFrames, inFeedback);
            }
        }
        // Frame i wrote line slot (start + delay + i) mod length; the last write to each slot
        // is what stays, so the last `length` outputs at most are copied. The zero run starts
        // again after any value other than +0, whichever frame wrote it.
        const std::size_t first = inFrames > inLineLength ? inFrames - inLineLength : 0;
        std::size_t write = (start + delay + first) % inLineLength;
        bool wroteOnlyZeros = true;
        for (std::size_t i = first; i < inFrames;) {
            const std::size_t run = Smaller(inFrames - i, inLineLength - write);
            wroteOnlyZeros = CopyNotingZeros(comb.line + write, y + i, run) && wroteOnlyZeros;
            i += run;
            write += run;
            if (write == inLineLength) write = 0;
        }
        comb.zeroRun =
            wroteOnlyZeros
                ? std::int32_t(Smaller(std::size_t(comb.zeroRun) + inFrames, inLineLength))
                : 0;
        comb.position = std::int32_t((start + inFrames) % inLineLength);
        PrefetchNextPass(comb.line, inLineLength, std::size_t(comb.position), delay);
    }
}

// ---------------------------------------------------------------------------------------------
// The wet sum: wet = float(double(wet) + y) for every slot in increasing order, for kBlocks
// blocks of kWidth frames starting at inFirstFrame.

// Second-order outputs: one row per frame. A square of kWidth frames by kWidth slots is loaded
// and transposed so that each vector holds one slot's outputs for the block's frames.
template <std::size_t kBlocks>
void SumRowBlocks(const double* inOutputs, std::size_t inSlotCount, std::size_t inFirstFrame,
                  float* outWet) {
    Floats wet[kBlocks];
#pragma GCC unroll 16
    for (std::size_t b = 0; b < kBlocks; ++b)
        wet[b] = Lanes::ZeroFloats();
    for (std::size_t firstSlot = 0; firstSlot < inSlotCount; firstSlot += kWidth) {
        const std::size_t lanes = Smaller(kWidth, inSlotCount - firstSlot);
#pragma GCC unroll 16
        for (std::size_t b = 0; b < kBlocks; ++b) {
            const double* square =
                inOutputs + (inFirstFrame + b * kWidth) * kFrameRowStride + firstSlot;
            Doubles slots[kWidth];
#pragma GCC unroll 16
            for (std::size_t t = 0; t < kWidth; ++t)
                slots[t] = Lanes::Load(square + t * kFrameRowStride);
            Lanes::Transpose(slots);
#pragma GCC unroll 16
            for (std::size_t l = 0; l < kWidth; ++l) {
                if (l < lanes) wet[b] = Lanes::Narrow(Lanes::Add(Lanes::Widen(wet[b]), slots[l]));
            }
        }
    }
#pragma GCC unroll 16
    for (std::size_t b = 0; b < kBlocks; ++b)
        Lanes::StoreFloats(outWet + inFirstFrame + (b * kWidth), wet[b]);
}

// Comb outputs: one row per slot.
template <std::size_t kBlocks>
void SumColumnBlocks(const double* inOutputs, std::size_t inSlotCount, std::size_t inFirstFrame,
                     float* outWet) {
    Floats wet[kBlocks];
#pragma GCC unroll 16
    for (std::size_t b = 0; b < kBlocks; ++b)
        wet[b] = Lanes::ZeroFloats();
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
template <bool kRows>
void SumSlots(const double* inOutputs, std::size_t inSlotCount, std::size_t inFrames,
              float* outWet) {
    std::size_t frame = 0;
    while (frame < inFrames) {
        const std::size_t blocks = Smaller(kSumBlocks, (inFrames - frame + kWidth - 1) / kWidth);
        auto sum = [&]<std::size_t kBlocks>() {
            if constexpr (kRows) {
                SumRowBlocks<kBlocks>(inOutputs, inSlotCount, frame, outWet);
            } else {
                SumColumnBlocks<kBlocks>(inOutputs, inSlotCount, frame, outWet);
            }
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

void RenderPass(const BankJob& inJob, std::size_t inFirstFrame, std::size_t inFrames) {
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
            RunCombs(inJob.combs, slots, std::size_t(inJob.lineLength), inJob.combFeedback,
                     scratch.input, inFrames, scratch.outputs);
            SumSlots<false>(scratch.outputs, slots, inFrames, scratch.wet);
            break;
        case BankDesign::DEVidReson:
            RunRecursions<BankDesign::DEVidReson>(*inJob.recursions, slots, scratch.input, inFrames,
                                                  scratch.outputs);
            SumSlots<true>(scratch.outputs, slots, inFrames, scratch.wet);
            break;
        case BankDesign::DirectForm1:
            RunRecursions<BankDesign::DirectForm1>(*inJob.recursions, slots, scratch.input,
                                                   inFrames, scratch.outputs);
            SumSlots<true>(scratch.outputs, slots, inFrames, scratch.wet);
            break;
        case BankDesign::ConstantGain:
            RunRecursions<BankDesign::ConstantGain>(*inJob.recursions, slots, scratch.input,
                                                    inFrames, scratch.outputs);
            SumSlots<true>(scratch.outputs, slots, inFrames, scratch.wet);
            break;
        case BankDesign::Goertzel:
            RunRecursions<BankDesign::Goertzel>(*inJob.recursions, slots, scratch.input, inFrames,
                                                scratch.outputs);
            SumSlots<true>(scratch.outputs, slots, inFrames, scratch.wet);
            break;
        }
    Mix(scratch.dry, scratch.wet, inFrames, inJob.gainFactor, inJob.mixFraction,
        inJob.destination + inFirstFrame);
}

} // namespace

// Render thread.
void Render(const BankJob& inJob) {
    for (std::size_t first = 0; first < inJob.frames; first += kChunkFrames) {
        RenderPass(inJob, first, Smaller(kChunkFrames, inJob.frames - first));
    }
}

} // namespace corvane::bank::CORVANE_BANK_ISA
