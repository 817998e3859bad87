// What one render call costs through the whole road a host takes: the host-side library's block
// processor, the plug-in record, the unit and one kernel per channel (stereo, 44.1 kHz, the
// default parameters, the widest vectorised bank). Times are the thread's processor time.
//
// RecordRender/frames: steady noise in render calls of the given length, and in 512-frame calls
// in the same run; counters:
//   us_per_call          microseconds per render call
//   ns_per_frame         nanoseconds per stereo frame
//   over_512             ns_per_frame against that of 512-frame calls: the share of the fixed cost
//   fixed_us             the fixed cost of a call, from the two lengths: the line through
//                        (frames, us_per_call) and (512, its us_per_call) at 0 frames
#include "BenchSupport.h"
#include "CorvaneComponent.h"
#include "CorvaneEntry.h"
#include "host/AudioUnitInstance.h"
#include "host/BlockProcessor.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>
#include <vector>

namespace {

using corvane::bench::ThreadSeconds;

constexpr UInt32 kChannels = 2;
constexpr double kSampleRate = 44100.0;
constexpr std::size_t kRoundFrames = 4096; // frames per timed round

// One instance opened through the factory's record, fed the same stereo noise on every call.
class RecordChain {
public:
    RecordChain() : mUnit(&CorvaneFactory, kCorvaneComponentDescription) {
        Check(mUnit.SetStreamFormat(kSampleRate, kChannels), "setting the stream format");
        Check(mUnit.Initialize(), "initializing");
        mProcessor = std::make_unique<corvane::host::BlockProcessor>(mUnit, kChannels);
        std::mt19937 generator(23);
        std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
        for (UInt32 c = 0; c < kChannels; ++c) {
            mInput[c].resize(kRoundFrames);
            mOutput[c].resize(kRoundFrames);
            for (float& sample : mInput[c])
                sample = noise(generator);
        }
    }

    // Renders kRoundFrames frames in calls of inFrames; returns the processor seconds taken.
    double RenderRound(UInt32 inFrames) {
        const double start = ThreadSeconds();
        for (std::size_t done = 0; done + inFrames <= kRoundFrames; done += inFrames) {
            const std::array<const Float32*, kChannels> inputs{&mInput[0][done], &mInput[1][done]};
            const std::array<Float32*, kChannels> outputs{&mOutput[0][done], &mOutput[1][done]};
            Check(mProcessor->Process(inputs.data(), outputs.data(), inFrames, mSampleTime),
                  "rendering");
            mSampleTime += inFrames;
        }
        benchmark::DoNotOptimize(mOutput[0].data());
        return ThreadSeconds() - start;
    }

private:
    static void Check(OSStatus inStatus, const char* inWhat) {
        if (inStatus != noErr) throw corvane::host::HostError(inWhat, inStatus);
    }

    corvane::host::AudioUnitInstance mUnit;
    std::unique_ptr<corvane::host::BlockProcessor> mProcessor;
    std::array<std::vector<Float32>, kChannels> mInput;
    std::array<std::vector<Float32>, kChannels> mOutput;
    double mSampleTime = 0.0;
};

void RecordRender(benchmark::State& ioState) {
    const auto frames = UInt32(ioState.range(0));
    constexpr UInt32 kLong = 512;
    RecordChain chain;
    chain.RenderRound(frames);
    chain.RenderRound(kLong);
    double seconds = 0.0, longSeconds = 0.0;
    for (auto _ : ioState) {
        seconds += chain.RenderRound(frames);
        longSeconds += chain.RenderRound(kLong);
    }
    const double rounds = double(ioState.iterations());
    const double calls = rounds * double(kRoundFrames / frames);
    const double longCalls = rounds * double(kRoundFrames / kLong);
    const double usPerCall = seconds * 1e6 / calls;
    const double longUsPerCall = longSeconds * 1e6 / longCalls;
    const double nsPerFrame = usPerCall * 1e3 / frames;
    ioState.counters["us_per_call"] = usPerCall;
    ioState.counters["ns_per_frame"] = nsPerFrame;
    ioState.counters["over_512"] = nsPerFrame / (longUsPerCall * 1e3 / kLong);
    if (frames != kLong) {
        const double slope = (longUsPerCall - usPerCall) / double(kLong - frames);
        ioState.counters["fixed_us"] = usPerCall - slope * frames;
    }
    ioState.SetLabel("stereo, defaults, through the record");
}

BENCHMARK(RecordRender)
    ->ArgName("frames")
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Arg(512)
    ->Unit(benchmark::kMicrosecond);

} // namespace
