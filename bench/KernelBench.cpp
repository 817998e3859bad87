// How fast the channel kernel runs, driven directly as the platform drives it: stereo, 44.1 kHz,
// one Process call per channel and slice, under the platform's flush-to-zero setting. Times are
// the thread's processor time (time spent waiting for a core on a busy machine is not counted),
// taken over rounds of 4096 frames per bank.
//
// FilterBank/type/filters: steady sound through a bank of one filter type, 512-frame slices.
//   36 filters: the default parameters (200 Hz, "Dorian scale", 36 slots, all active).
//   120 filters: the largest bank the parameters allow: 10 Hz, "Octatonic scale", of which
//   about 89 slots lie below half the sample rate.
//   Each iteration renders a round with the vectorised bank and one with the per-sample
//   reference loop (on kernels of their own), timing each; counters:
//   active         slots that run (the rest lie at or above half the sample rate)
//   vec_ns, ref_ns nanoseconds per active filter-sample, vectorised and reference
//   speedup        ref_ns / vec_ns
//   vec_rtf, ref_rtf  real-time factor: audio time over processing time for both channels
//   lines_ns       combs only: the delay lines' reads and writes alone (CombLineTraffic), per
//                  active filter-sample; vec_over_lines how far the bank is from that bound
// Glide/frames: the default bank (36 band-pass filters) in a continuous glide against steady
//   sound with the same parameters, at the given slice length; every glide slice refreshes.
//   glide_us, steady_us  microseconds per stereo slice (vectorised); glide_over_steady their ratio
//   extra_us             glide_us - steady_us: what a glide adds to each slice
//   setups_us            the coefficient setups alone (one setup call per active slot and channel)
//   extra_over_setups    extra_us / setups_us
//   ref_glide_us, ref_steady_us, ref_glide_over_steady  the same with the reference loop
//   refreshes            refreshes per glide slice and channel (1 in a continuous glide)
//
// Silence/type/filters: +0 input through a bank at rest against noise through the same bank;
//   silent_us, active_us, their ratio, and the share of silent slices that skipped the bank.
// RingThrough/type/filters: steady sound in Clear and in Ring through, and a continuous glide in
//   Ring through (see RingThrough).
// RingThroughSlicing/type: steady sound in slices of one and two glide steps (see there).
// RingOut/type: the default bank rings out after noise until it skips the bank (see RingOut).
//
// Extra option: --path=sse2|avx2|avx512 runs the vectorised bank built for that instruction set
// instead of the widest one this processor runs.
#include "BenchSupport.h"
#include "Corvane.h"
#include "CorvaneKernel.h"
#include "CorvaneScales.h"
#include "DigitalFilters.h"
#include "FilterBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using corvane::bench::FlushToZero;
using corvane::bench::ThreadSeconds;
using Kernel = CorvaneKernel;
using RenderPath = Kernel::RenderPath;
constexpr double kSampleRate = 44100.0;
constexpr std::size_t kChannels = 2;
constexpr std::size_t kMaxSlice = 512;
constexpr std::size_t kRoundFrames = 4096; // frames per bank and timed round

RenderPath gVectorPath = RenderPath::PerSample; // set in main

const char* PathName(RenderPath inPath) {
    switch (inPath) {
    case RenderPath::Sse2:
        return "SSE2";
    case RenderPath::Avx2:
        return "AVX2";
    case RenderPath::Avx512:
        return "AVX-512";
    case RenderPath::PerSample:
        break;
    }
    return "reference";
}

const char* TypeName(int inType) {
    static constexpr std::array<const char*, 6> kNames{"comb",   "band-pass",     "Butterworth",
                                                       "biquad", "constant gain", "Goertzel"};
    return kNames[std::size_t(inType)];
}

// One unit with a kernel per channel on one render path, fed the same stereo noise every slice.
class StereoBank {
public:
    StereoBank(RenderPath inPath, int inFilterType, int inFilters)
        : mUnit(nullptr), mFilters(UInt32(inFilters)) {
        if (inFilters >
            36) { // the largest bank: as many slots below half the sample rate as can be
            mUnit.SetParameter(kFundamentalParam, 10.0f);
            mUnit.SetParameter(kScaleParam, 10.0f);
        }
        const AudioStreamBasicDescription format = MakeFloat32StreamFormat(kSampleRate, kChannels);
        mUnit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                  &format, sizeof(format));
        mUnit.SetParameter(kFilterTypeParam, float(inFilterType));
        mUnit.SetParameter(kNumFiltersParam, float(inFilters));
        std::mt19937 generator(17);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (std::size_t c = 0; c < kChannels; ++c) {
            mKernels[c] = std::make_unique<Kernel>(&mUnit);
            mKernels[c]->SetRenderPath(inPath);
            mInput[c].resize(kMaxSlice);
            mOutput[c].resize(kMaxSlice);
            for (float& sample : mInput[c])
                sample = noise(generator);
        }
    }

    virtual ~StereoBank() = default;
    StereoBank(const StereoBank&) = delete;
    StereoBank& operator=(const StereoBank&) = delete;

    void Set(AudioUnitParameterID inID, float inValue) { mUnit.SetParameter(inID, inValue); }
    void SetRetuneMode(CorvaneRetuneMode inMode) { mUnit.SetRetuneMode(inMode); }
    // Feeds +0 samples instead of the noise from now on, or the noise again.
    void SetSilent(bool inSilent) { mSilent = inSilent; }
    Kernel& Channel(std::size_t inChannel) { return *mKernels[inChannel]; }

    // Renders one slice on every channel.
    virtual void RenderSlice(std::size_t inFrames) {
        bool silence = false;
        for (std::size_t c = 0; c < kChannels; ++c) {
            const float* input = mSilent ? mZeros.data() : mInput[c].data();
            mKernels[c]->Process(input, mOutput[c].data(), UInt32(inFrames), 1, silence);
        }
        benchmark::DoNotOptimize(mOutput[0].data());
    }

    // Renders kRoundFrames frames in slices of inFrames; returns the processor seconds taken.
    double RenderRound(std::size_t inFrames) {
        const double start = ThreadSeconds();
        for (std::size_t done = 0; done < kRoundFrames; done += inFrames)
            RenderSlice(inFrames);
        return ThreadSeconds() - start;
    }

    UInt32 ActiveSlots() const {
        UInt32 active = 0;
        for (UInt32 j = 0; j < mFilters && j < kMaxFilters; ++j)
            active += mKernels[0]->FilterFrequencies()[j] > 0.0;
        return active;
    }

private:
    Corvane mUnit;
    UInt32 mFilters;
    std::array<std::unique_ptr<Kernel>, kChannels> mKernels;
    std::array<std::vector<float>, kChannels> mInput;
    std::vector<float> mZeros = std::vector<float>(kMaxSlice);
    bool mSilent = false;
    std::array<std::vector<float>, kChannels> mOutput;
};

// What bounds a comb bank: the reads and writes of its delay lines alone. Lines laid out as
// the kernel lays them out (one line of DelayLength() values per slot and channel), each active
// slot reading a pass of kChunkFrames values at its position and writing them one loop delay
// further on, as the bank does, with no arithmetic and no sum.
class CombLineTraffic {
public:
    explicit CombLineTraffic(const Kernel& inKernel, UInt32 inActive)
        : mLength(std::size_t(inKernel.DelayLength())),
          mLines(kChannels * kMaxFilters * mLength, 0.0) {
        for (UInt32 j = 0; j < inActive; ++j) {
            const std::size_t delay =
                std::size_t(kSampleRate / inKernel.FilterFrequencies()[j]) % mLength;
            mDelays.push_back(delay == 0 ? mLength : delay);
        }
        mPositions.assign(kChannels * mDelays.size(), 0);
    }

    // Returns the processor seconds one round of kRoundFrames frames takes.
    double RenderRound() {
        constexpr std::size_t kPass = corvane::bank::kChunkFrames;
        const double start = ThreadSeconds();
        for (std::size_t done = 0; done < kRoundFrames; done += kPass) {
            for (std::size_t c = 0; c < kChannels; ++c) {
                for (std::size_t k = 0; k < mDelays.size(); ++k) {
                    double* line = &mLines[(c * kMaxFilters + k) * mLength];
                    std::size_t& read = mPositions[c * mDelays.size() + k];
                    std::size_t write = (read + mDelays[k]) % mLength;
                    for (std::size_t i = 0; i < kPass;) {
                        const std::size_t run =
                            std::min({kPass - i, mLength - read, mLength - write});
                        std::memmove(line + write, line + read, run * sizeof(double));
                        i += run;
                        read = (read + run) % mLength;
                        write = (write + run) % mLength;
                    }
                }
            }
            benchmark::DoNotOptimize(mLines.data());
        }
        return ThreadSeconds() - start;
    }

private:
    std::size_t mLength;
    std::vector<double> mLines;
    std::vector<std::size_t> mDelays;
    std::vector<std::size_t> mPositions;
};

void FilterBank(benchmark::State& ioState) {
    const int type = int(ioState.range(0));
    const int filters = int(ioState.range(1));
    const FlushToZero flushing;
    StereoBank vector(gVectorPath, type, filters);
    StereoBank reference(RenderPath::PerSample, type, filters);
    vector.RenderRound(kMaxSlice);
    reference.RenderRound(kMaxSlice);
    std::unique_ptr<CombLineTraffic> traffic;
    if (type == kFilterTypeComb) {
        traffic = std::make_unique<CombLineTraffic>(vector.Channel(0), vector.ActiveSlots());
        traffic->RenderRound();
    }
    double vectorSeconds = 0.0, referenceSeconds = 0.0, trafficSeconds = 0.0;
    for (auto _ : ioState) {
        vectorSeconds += vector.RenderRound(kMaxSlice);
        referenceSeconds += reference.RenderRound(kMaxSlice);
        if (traffic) trafficSeconds += traffic->RenderRound();
    }
    const double frames = double(ioState.iterations()) * double(kRoundFrames);
    const double active = vector.ActiveSlots();
    const double filterSamples = frames * double(kChannels) * active;
    const double audioSeconds = frames / kSampleRate;
    ioState.counters["active"] = active;
    ioState.counters["vec_ns"] = vectorSeconds * 1e9 / filterSamples;
    ioState.counters["ref_ns"] = referenceSeconds * 1e9 / filterSamples;
    ioState.counters["speedup"] = referenceSeconds / vectorSeconds;
    ioState.counters["vec_rtf"] = audioSeconds / vectorSeconds;
    ioState.counters["ref_rtf"] = audioSeconds / referenceSeconds;
    if (traffic) {
        ioState.counters["lines_ns"] = trafficSeconds * 1e9 / filterSamples;
        ioState.counters["vec_over_lines"] = vectorSeconds / trafficSeconds;
    }
    ioState.SetLabel(std::string(TypeName(type)) + ", " +
                     PathName(vector.Channel(0).GetRenderPath()));
}

// A bank that glides for ever: when a glide ends, the next slice starts one back.
class GlidingBank : public StereoBank {
public:
    explicit GlidingBank(RenderPath inPath) : StereoBank(inPath, kFilterTypeReson, 36) {
        StereoBank::RenderSlice(kMaxSlice); // tuned straight to 200 Hz
    }
    void RenderSlice(std::size_t inFrames) override {
        if (Channel(0).GlideProgress() == 0.0) {
            mUp = !mUp;
            Set(kFundamentalParam, mUp ? 220.0f : 200.0f); // a glide of 5 s, the default time
        }
        StereoBank::RenderSlice(inFrames);
    }

private:
    bool mUp = false;
};

// The setup calls of the refreshes of one round of slices of the default bank, for every
// channel: what a glide slice cannot avoid. Each slot's bandwidth in Hz is part of its setup.
double TimeCoefficientSetups(const Kernel& inKernel, std::size_t inFrames,
                             std::vector<double>& ioBlocks) {
    const double* frequencies = inKernel.FilterFrequencies();
    const double start = ThreadSeconds();
    for (std::size_t done = 0; done < kRoundFrames; done += inFrames) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            const double widthRatio = std::pow(corvane::kSemitoneRatio, 10.0 / 100.0);
            for (std::size_t j = 0; j < 36; ++j) {
                const double f = frequencies[j];
                DEVidResonSetup(f, 2.0 * (f * widthRatio - f), kSampleRate, &ioBlocks[j * 10]);
            }
        }
        benchmark::DoNotOptimize(ioBlocks.data());
    }
    return ThreadSeconds() - start;
}

void Glide(benchmark::State& ioState) {
    const std::size_t frames = std::size_t(ioState.range(0));
    const FlushToZero flushing;
    GlidingBank glide(gVectorPath), referenceGlide(RenderPath::PerSample);
    StereoBank steady(gVectorPath, kFilterTypeReson, 36),
        referenceSteady(RenderPath::PerSample, kFilterTypeReson, 36);
    std::vector<double> blocks(36 * 10);
    for (StereoBank* bank :
         {static_cast<StereoBank*>(&glide), static_cast<StereoBank*>(&referenceGlide), &steady,
          &referenceSteady}) {
        bank->RenderRound(frames);
    }
    const auto refreshesBefore = glide.Channel(0).RefreshCount();
    double glideSeconds = 0.0, steadySeconds = 0.0, setupSeconds = 0.0;
    double referenceGlideSeconds = 0.0, referenceSteadySeconds = 0.0;
    for (auto _ : ioState) {
        glideSeconds += glide.RenderRound(frames);
        steadySeconds += steady.RenderRound(frames);
        setupSeconds += TimeCoefficientSetups(glide.Channel(0), frames, blocks);
        referenceGlideSeconds += referenceGlide.RenderRound(frames);
        referenceSteadySeconds += referenceSteady.RenderRound(frames);
    }
    const double slices = double(ioState.iterations()) * double(kRoundFrames / frames);
    ioState.counters["glide_us"] = glideSeconds * 1e6 / slices;
    ioState.counters["steady_us"] = steadySeconds * 1e6 / slices;
    ioState.counters["glide_over_steady"] = glideSeconds / steadySeconds;
    ioState.counters["extra_us"] = (glideSeconds - steadySeconds) * 1e6 / slices;
    ioState.counters["setups_us"] = setupSeconds * 1e6 / slices;
    ioState.counters["extra_over_setups"] = (glideSeconds - steadySeconds) / setupSeconds;
    ioState.counters["ref_glide_us"] = referenceGlideSeconds * 1e6 / slices;
    ioState.counters["ref_steady_us"] = referenceSteadySeconds * 1e6 / slices;
    ioState.counters["ref_glide_over_steady"] = referenceGlideSeconds / referenceSteadySeconds;
    ioState.counters["refreshes"] =
        double(glide.Channel(0).RefreshCount() - refreshesBefore) / slices;
    ioState.SetLabel(std::string("band-pass, 36 filters, ") +
                     PathName(glide.Channel(0).GetRenderPath()));
}

// A bank of inType that glides for ever in Ring through, between two fundamentals a little
// apart (when a glide ends, the next slice starts one back, over the default 5 s).
class RingGlidingBank : public StereoBank {
public:
    RingGlidingBank(int inType, int inFilters, float inLow, float inHigh)
        : StereoBank(gVectorPath, inType, inFilters), mLow(inLow), mHigh(inHigh) {
        SetRetuneMode(kCorvaneRetune_RingThrough);
        Set(kFundamentalParam, inLow);
        StereoBank::RenderSlice(kMaxSlice); // tuned straight to inLow
    }
    void RenderSlice(std::size_t inFrames) override {
        if (Channel(0).GlideProgress() == 0.0) {
            mUp = !mUp;
            Set(kFundamentalParam, mUp ? mHigh : mLow);
        }
        StereoBank::RenderSlice(inFrames);
    }

private:
    float mLow;
    float mHigh;
    bool mUp = false;
};

// Ring through against Clear, vectorised, 512-frame slices of noise:
//   clear_steady_us, ring_steady_us  steady sound in each mode (nothing changes, nothing is
//                                    refreshed); ring_steady_over_clear their ratio
//   ring_glide_us     a continuous glide in Ring through: the bank retunes every 32 frames,
//                     keeping its state; ring_glide_over_steady against ring_steady_us
//   refreshes         refreshes per glide slice and channel (16 at 512 frames)
// 120 filters: 10 to 11 Hz, "Octatonic scale" (StereoBank's largest bank); 36: 200 to 220 Hz.
void RingThrough(benchmark::State& ioState) {
    const int type = int(ioState.range(0));
    const int filters = int(ioState.range(1));
    const FlushToZero flushing;
    const float low = filters > 36 ? 10.0f : 200.0f;
    StereoBank clearSteady(gVectorPath, type, filters), ringSteady(gVectorPath, type, filters);
    ringSteady.SetRetuneMode(kCorvaneRetune_RingThrough);
    RingGlidingBank glide(type, filters, low, low * 1.1f);
    for (StereoBank* bank : {&clearSteady, &ringSteady, static_cast<StereoBank*>(&glide)})
        bank->RenderRound(kMaxSlice);
    const auto refreshesBefore = glide.Channel(0).RefreshCount();
    const auto steadyRefreshesBefore = ringSteady.Channel(0).RefreshCount();
    double clearSeconds = 0.0, steadySeconds = 0.0, glideSeconds = 0.0;
    for (auto _ : ioState) {
        clearSeconds += clearSteady.RenderRound(kMaxSlice);
        steadySeconds += ringSteady.RenderRound(kMaxSlice);
        glideSeconds += glide.RenderRound(kMaxSlice);
    }
    const double slices = double(ioState.iterations()) * double(kRoundFrames / kMaxSlice);
    ioState.counters["active"] = glide.ActiveSlots();
    ioState.counters["clear_steady_us"] = clearSeconds * 1e6 / slices;
    ioState.counters["ring_steady_us"] = steadySeconds * 1e6 / slices;
    ioState.counters["ring_steady_over_clear"] = steadySeconds / clearSeconds;
    ioState.counters["ring_glide_us"] = glideSeconds * 1e6 / slices;
    ioState.counters["ring_glide_over_steady"] = glideSeconds / steadySeconds;
    ioState.counters["refreshes"] =
        double(glide.Channel(0).RefreshCount() - refreshesBefore) / slices;
    ioState.counters["steady_refreshes"] =
        double(ringSteady.Channel(0).RefreshCount() - steadyRefreshesBefore) / slices;
    ioState.SetLabel(std::string(TypeName(type)) + ", " +
                     PathName(glide.Channel(0).GetRenderPath()));
}

// What slicing alone costs a glide: steady sound in Ring through in slices of one glide step
// (32 frames at 44.1 kHz) and of two (the bank takes every other step inside its pass), against
// 512-frame slices: steps_over_steady, pairs_over_steady. Largest bank, as RingThrough.
void RingThroughSlicing(benchmark::State& ioState) {
    const int type = int(ioState.range(0));
    const FlushToZero flushing;
    StereoBank bank(gVectorPath, type, 120);
    bank.SetRetuneMode(kCorvaneRetune_RingThrough);
    bank.RenderRound(kMaxSlice);
    double steadySeconds = 0.0, stepSeconds = 0.0, pairSeconds = 0.0;
    for (auto _ : ioState) {
        steadySeconds += bank.RenderRound(kMaxSlice);
        stepSeconds += bank.RenderRound(32);
        pairSeconds += bank.RenderRound(64);
    }
    ioState.counters["steps_over_steady"] = stepSeconds / steadySeconds;
    ioState.counters["pairs_over_steady"] = pairSeconds / steadySeconds;
    ioState.SetLabel(std::string(TypeName(type)) + ", " +
                     PathName(bank.Channel(0).GetRenderPath()));
}

// A silent stream: +0 input through a bank at rest (its state cleared and never excited since,
// as a comb is once it has rung out), against noise through the same bank, both in 512-frame
// slices.
void Silence(benchmark::State& ioState) {
    const int type = int(ioState.range(0));
    const int filters = int(ioState.range(1));
    const FlushToZero flushing;
    StereoBank silent(gVectorPath, type, filters);
    StereoBank active(gVectorPath, type, filters);
    silent.SetSilent(true);
    silent.RenderRound(kMaxSlice);
    active.RenderRound(kMaxSlice);
    const auto skippedBefore = silent.Channel(0).SkippedSliceCount();
    double silentSeconds = 0.0, activeSeconds = 0.0;
    for (auto _ : ioState) {
        silentSeconds += silent.RenderRound(kMaxSlice);
        activeSeconds += active.RenderRound(kMaxSlice);
    }
    const double slices = double(ioState.iterations()) * double(kRoundFrames / kMaxSlice);
    ioState.counters["silent_us"] = silentSeconds * 1e6 / slices;
    ioState.counters["active_us"] = activeSeconds * 1e6 / slices;
    ioState.counters["silent_over_active"] = silentSeconds / activeSeconds;
    ioState.counters["skipped"] =
        double(silent.Channel(0).SkippedSliceCount() - skippedBefore) / slices;
    ioState.SetLabel(std::string(TypeName(type)) + ", " +
                     PathName(silent.Channel(0).GetRenderPath()));
}

// A ring-out at the default parameters: a round of noise, then +0 input in 512-frame slices until
// the bank skips (it has rung out to exact zeros) or kRingOutLimit seconds of audio have passed.
//   rung_out          1 when the bank rang out within the limit, else 0
//   ring_out_s        seconds of silent audio until the first skipped slice (the limit if none)
//   ring_out_us       microseconds per stereo slice while ringing out
//   ring_over_active  that against a slice of noise
void RingOut(benchmark::State& ioState) {
    constexpr double kRingOutLimit = 30.0;
    const int type = int(ioState.range(0));
    const FlushToZero flushing;
    double ringFrames = 0.0, ringSeconds = 0.0, ringSlices = 0.0, activeSeconds = 0.0;
    double rungOut = 0.0;
    for (auto _ : ioState) {
        StereoBank bank(gVectorPath, type, 36);
        activeSeconds += bank.RenderRound(kMaxSlice);
        bank.SetSilent(true);
        const auto skippedBefore = bank.Channel(0).SkippedSliceCount();
        std::size_t frames = 0;
        const double start = ThreadSeconds();
        while (bank.Channel(0).SkippedSliceCount() == skippedBefore &&
               double(frames) < kRingOutLimit * kSampleRate) {
            bank.RenderSlice(kMaxSlice);
            frames += kMaxSlice;
        }
        ringSeconds += ThreadSeconds() - start;
        ringSlices += double(frames / kMaxSlice);
        ringFrames += double(frames);
        rungOut += bank.Channel(0).SkippedSliceCount() != skippedBefore;
    }
    const double iterations = double(ioState.iterations());
    const double activeUs = activeSeconds * 1e6 / (iterations * double(kRoundFrames / kMaxSlice));
    ioState.counters["rung_out"] = rungOut / iterations;
    ioState.counters["ring_out_s"] = ringFrames / iterations / kSampleRate;
    ioState.counters["ring_out_us"] = ringSeconds * 1e6 / ringSlices;
    ioState.counters["ring_over_active"] = ringSeconds * 1e6 / ringSlices / activeUs;
    ioState.SetLabel(std::string(TypeName(type)) + ", 36 filters");
}

BENCHMARK(FilterBank)
    ->ArgNames({"type", "filters"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {36, 120}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Glide)->ArgName("frames")->Arg(32)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(RingThrough)
    ->ArgNames({"type", "filters"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {36, 120}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RingThroughSlicing)->ArgName("type")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(Silence)
    ->ArgNames({"type", "filters"})
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {120}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RingOut)->ArgName("type")->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    Corvane unit(nullptr);
    gVectorPath = Kernel(&unit).GetRenderPath(); // the widest this processor runs
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--path=", 7) != 0) {
            argv[kept++] = argv[i];
            continue;
        }
        const std::string name = argv[i] + 7;
        const RenderPath path = name == "sse2"     ? RenderPath::Sse2
                                : name == "avx2"   ? RenderPath::Avx2
                                : name == "avx512" ? RenderPath::Avx512
                                                   : RenderPath::PerSample;
        if (path == RenderPath::PerSample || !Kernel::Supports(path)) {
            std::fprintf(stderr, "--path: sse2, avx2 or avx512, one that this processor runs\n");
            return 2;
        }
        gVectorPath = path;
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
