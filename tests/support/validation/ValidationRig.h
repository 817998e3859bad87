// What every validation test shares: the module under test, loaded once and opened only through
// its plug-in record, the fixed random seed, test signals and the checks on rendered samples.
#pragma once

#include "GuardedBuffer.h"
#include "host/AudioUnitHost.h"

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::validation {

// The seed every random stream of the suite starts from. Fixed, so that a failure repeats; the
// test program prints it at start. CORVANE_VALIDATION_SEED in the environment replaces it.
std::uint64_t Seed();
// A random stream for one test: the seed mixed with the test's own name, so that a test run on
// its own draws the same numbers as in a full run.
std::mt19937_64 RandomStream(std::string_view inSalt);
// A float uniform in [inLow, inHigh).
float Uniform(std::mt19937_64& ioRandom, float inLow, float inHigh);
// Uniform noise in [-inAmplitude, inAmplitude).
void FillNoise(std::mt19937_64& ioRandom, std::span<float> outSamples, float inAmplitude = 1.0f);

// A new instance of the effect, opened through the module's factory under its registered
// description. Throws host::HostError when it does not open.
std::unique_ptr<host::AudioUnitInstance> OpenUnit();
// A new instance set to inChannels channels at inSampleRate (not initialized yet).
std::unique_ptr<host::AudioUnitInstance> OpenUnit(double inSampleRate, std::uint32_t inChannels);

// The parameters as the unit describes them, with lookups by name and by menu entry, the way a
// host that knows nothing of the unit finds them.
class ParameterCatalogue {
public:
    explicit ParameterCatalogue(host::AudioUnitInstance& inUnit);
    const std::vector<host::ParameterSummary>& All() const noexcept { return mParameters; }
    // The parameter called inName; throws std::out_of_range when there is none.
    const host::ParameterSummary& Named(std::string_view inName) const;
    // The value that selects menu entry inEntry of parameter inName (min + index).
    float MenuValue(std::string_view inName, std::string_view inEntry) const;

private:
    std::vector<host::ParameterSummary> mParameters;
};

// What is wrong with a run of rendered samples.
struct SampleFaults {
    std::size_t notFinite = 0; // NaN or infinity
    std::size_t subnormal = 0;
    float largest = 0.0f; // largest magnitude among the finite samples
    void Add(std::span<const float> inSamples);
};

// How the host hands the input to the unit in its input callback.
enum class InputMode {
    Copy, // into the buffers the unit offers
    Lend, // by pointing the unit's list at the host's own buffers
};

// Where the host wants the output.
enum class OutputMode {
    Separate,    // in buffers of its own, apart from the input
    OverInput,   // over its own input buffers (host-side in place)
    UnitsBuffers // in the unit's buffers: the host passes null pointers
};

// Renders blocks through one initialized instance the way a host does, with every buffer the
// host owns inside guard zones. It installs itself as the unit's input callback.
class GuardedRenderer {
public:
    // inCapacity: the most frames one render asks for; every host buffer holds exactly that
    // many, so an output of that length reaches right up to the guard zone. Throws
    // host::HostError when the callback cannot be installed. Host thread.
    GuardedRenderer(host::AudioUnitInstance& inUnit, std::uint32_t inChannels,
                    std::uint32_t inCapacity, InputMode inInputMode, OutputMode inOutputMode);
    ~GuardedRenderer();
    GuardedRenderer(const GuardedRenderer&) = delete;
    GuardedRenderer& operator=(const GuardedRenderer&) = delete;

    // The host's input samples of a channel: fill the first frames before Render.
    std::span<float> Input(std::uint32_t inChannel) noexcept;
    // Renders inFrames frames at the next sample time; returns the unit's status. Render thread;
    // no allocation.
    OSStatus Render(std::uint32_t inFrames) noexcept;
    // The rendered samples of a channel, wherever the unit put them (last render's length).
    std::span<const float> Output(std::uint32_t inChannel) const noexcept;

    // Whether every host buffer's guard zones are untouched.
    bool GuardsIntact() const noexcept;
    // Renders after which a buffer of the list did not say inFrames frames of bytes, or a
    // buffer pointer was left null.
    std::uint32_t MisreportedLengths() const noexcept { return mMisreportedLengths; }
    // Input callbacks that were asked for a frame count or buffer count other than the render's.
    std::uint32_t StrangeInputRequests() const noexcept { return mStrangeInputRequests; }
    std::uint32_t Channels() const noexcept { return mChannels; }

private:
    static OSStatus SupplyInput(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                UInt32 inNumberFrames, AudioBufferList* ioData);

    host::AudioUnitInstance& mUnit;
    std::uint32_t mChannels;
    std::uint32_t mCapacity;
    InputMode mInputMode;
    OutputMode mOutputMode;
    std::vector<GuardedBuffer> mInputs;
    std::vector<GuardedBuffer> mOutputs;
    host::HostBufferList mList;
    std::uint32_t mFrames = 0;
    double mSampleTime = 0.0;
    std::uint32_t mMisreportedLengths = 0;
    std::uint32_t mStrangeInputRequests = 0;
};

} // namespace corvane::validation
