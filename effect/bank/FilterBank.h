// The channel kernel's vectorised filter bank: the active slots' recursions computed a few
// slots at a time for a run of frames, their outputs stored, then added to the wet sum slot by
// slot in increasing order for many frames at once. Every product, sum and float rounding is the
// one the library's per-sample functions and the kernel's straightforward loop perform, in the same
// order, so the output is bit for bit theirs. The same source is compiled once per instruction set;
// the caller picks one at run time.
//
// Plain data and free functions: the kernel owns every array named here and fills a job per
// slice. Nothing here allocates, locks or calls the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace corvane::bank {

// Doubles in the widest vector the bank runs (AVX-512).
inline constexpr std::size_t kWidestVector = 8;

// Lanes of the structure-of-arrays slot data: the 120 slots rounded up to a multiple of the
// widest vector.
inline constexpr std::size_t kPaddedSlots = 128;

// Frames per pass through the bank; a multiple of every pass's block of frames (at most 64).
// Longer slices run in several passes.
inline constexpr std::size_t kChunkFrames = 64;

enum class InstructionSet : std::uint8_t { Sse2, Avx2, Avx512 };

// What the active slots run, named after the library's per-sample functions they reproduce:
// CombFilter, DEVidReson, ConstantGainFilter and GoertzelFilter; DirectForm1 is the recursion
// that DEVidButterworthFilter (the Butterworth band-pass) and BiQuad (the biquad) share.
// DirectForm1BandPass is DirectForm1 for blocks that all have [1] = +0 and [2] = -[0] with [0]
// finite, the band-pass shape both designs set up; it forms fewer products to the same bits.
enum class BankDesign : std::uint8_t {
    Comb,
    DEVidReson,
    DirectForm1,
    DirectForm1BandPass,
    ConstantGain,
    Goertzel
};

// Second-order slots as structure of arrays: lane k is the k-th active slot in increasing slot
// order; lanes from the active count up to kPaddedSlots hold zero coefficients, and whatever the
// bank leaves in their history (the inputs, for the designs that keep them) is never read.
// coefficients[c][k] is slot 0..4 of lane k's coefficient block. history[h][k]:
//   DEVidReson:                   [0] y[n-1], [1] y[n-2]
//   DirectForm1 (either), ConstantGain: [0] y[n-1], [1] y[n-2], [2] x[n-1], [3] x[n-2]
//   Goertzel:                     [0] s[n-1], [1] s[n-2]
struct RecursionSlots {
    alignas(64) double coefficients[5][kPaddedSlots];
    alignas(64) double history[4][kPaddedSlots];
};

// One active comb slot: y[n] = x[n] + feedback * y[n - loopDelay] over its circular line.
struct CombSlot {
    double* line;           // lineLength doubles
    std::int32_t position;  // the line slot the next frame reads, in [0, lineLength)
    std::int32_t loopDelay; // frames between writing a line slot and reading it, in [1, lineLength]
    // A lower bound on how many of the slot's latest writes into its line were +0, at most
    // lineLength: lineLength means every value of the line is +0.
    std::int32_t zeroRun;
};

// The most second-order slots one recursion pass runs side by side (4 vectors of 8 with
// AVX-512); their outputs are summed before the next ones run, so they stay in the first-level
// cache.
inline constexpr std::size_t kTileSlots = 32;
// Slot outputs are stored twice over: as the recursions make them, one row per frame
// (kTileRowStride doubles apart, one column per slot), and for the wet sum, as the combs make
// them, one row per slot (kSlotRowStride doubles apart, one column per frame). Both strides are
// a cache line more than a multiple of 64 bytes, so that the rows of a column fall into
// different cache sets.
inline constexpr std::size_t kTileRowStride = kTileSlots + 8;
inline constexpr std::size_t kSlotRowStride = kChunkFrames + 8;
inline constexpr std::size_t kFrameRowValues = kChunkFrames * kTileRowStride;
inline constexpr std::size_t kOutputValues = kFrameRowValues + kTileSlots * kSlotRowStride;

// Scratch for one pass, owned by the kernel (allocated at construction).
struct BankScratch {
    alignas(64) double input[kChunkFrames];    // the source widened to double
    alignas(64) float dry[kChunkFrames];       // the source as given
    alignas(64) float wet[kChunkFrames];       // the float-rounded sum of the slots
    alignas(64) double outputs[kOutputValues]; // slot outputs: frame rows, then slot rows
};

// One slice for the bank. slotCount 0 runs no filter: the wet signal is 0.
struct BankJob {
    BankDesign design;
    std::size_t slotCount;      // active slots, at most 120
    RecursionSlots* recursions; // second-order designs: coefficients and history, updated
    CombSlot* combs;            // comb: slotCount entries, positions and zero runs updated
    std::int32_t lineLength;    // comb: length of every line
    double combFeedback;        // comb: the slice's feedback
    float gainFactor;           // 10^(dB/10)
    float mixFraction;          // wet share: 0 dry only, 1 wet only
    const float* source;        // may be destination itself, but no other overlap
    float* destination;
    std::size_t frames; // any count; runs in passes of kChunkFrames
    BankScratch* scratch;
    // Ring through: a glide's step inside the job (second-order designs only). From frame
    // stepFrame on (0 < stepFrame < frames) the slots run with stepCoefficients, after the ring
    // energy hold of RingHoldJob at that frame; the bank leaves those rows in the recursions'
    // coefficients. Null: no step.
    const double (*stepCoefficients)[kPaddedSlots] = nullptr;
    std::size_t stepFrame = 0;
};

// Renders the job; returns false when the wet sum of some frame was not finite (an infinity or a
// NaN), which the kernel answers by clearing the bank.
using RenderFunction = bool (*)(const BankJob& inJob);

// Ring through: a refresh gave the active second-order slots new coefficients (already in the
// lanes) and keeps their state. Each lane's ring energy y1^2 - a y1 y2 + b y2^2, of its
// recursion y[n] = a y[n-1] - b y[n-2] + (inputs) on its last two recursion values, is taken with
// the coefficients before and after; where the new ones hold more (and the old energy is not
// negative), both values are scaled by 2 before / (before + after), which never exceeds
// sqrt(before / after), so no refresh adds energy. The
// arithmetic is the kernel's per-slot hold, lane by lane, so both give the same bits.
struct RingHoldJob {
    BankDesign design;          // a second-order design: which rows hold a and b, and their signs
    std::size_t slotCount;      // active slots, at most 120
    RecursionSlots* recursions; // new coefficients; history[0] and [1] scaled
    const double (*coefficientsBefore)[kPaddedSlots]; // the 5 coefficient rows before the refresh
};

using RingHoldFunction = void (*)(const RingHoldJob& inJob);

// Any thread. Whether this processor (and its operating system) runs the instruction set.
bool Supports(InstructionSet inSet) noexcept;

// Any thread. The widest instruction set this processor runs; Sse2 is part of every x86-64
// processor. None in a build without the vectorised bank (WebAssembly): the kernel then runs its
// per-sample loop.
std::optional<InstructionSet> WidestSupported() noexcept;

// Any thread. The bank compiled for inSet; call only with a set that Supports() accepts. The
// function it returns runs on the render thread.
RenderFunction RenderFunctionFor(InstructionSet inSet) noexcept;
// Any thread. The ring energy hold compiled for inSet, as RenderFunctionFor.
RingHoldFunction RingHoldFunctionFor(InstructionSet inSet) noexcept;

} // namespace corvane::bank
