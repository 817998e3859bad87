/*
 * Opens the module's unit and renders it through host buffers whose guard zones show a stray
 * write. Random streams derive from one seed and a salt, so a run can be repeated. A test fills
 * GuardedRenderer's inputs and calls Render, during which the unit pulls them through SupplyInput;
 * Output then reads the same buffer list. These three share mFrames, so Output describes the
 * latest render only.
 */
#include "ValidationRig.h"

#include "CorvaneComponent.h"
#include "GuardedBuffer.h"
#include "LoadedModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace corvane::validation {

namespace {

// The suite's own fixed seed: the date the suite was written.
constexpr std::uint64_t kDefaultSeed = 20261213;

// FNV-1a, to turn a test's name into a salt for its stream.
std::uint64_t Hash(std::string_view inText) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : inText) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed, which
        // would give another hash there.
        hash ^= std::uint8_t(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

std::uint64_t Seed() {
    static const std::uint64_t seed = [] {
        const char* text = std::getenv("CORVANE_VALIDATION_SEED");
        // Base 0 takes decimal, hex and octal, so "0x10" is 16 and "010" is 8. An unset or empty
        // variable means the default, while text without a number gives 0.
        return text && *text ? std::strtoull(text, nullptr, 0) : kDefaultSeed;
    }();
    return seed;
}

std::mt19937_64 RandomStream(std::string_view inSalt) {
    return std::mt19937_64(Seed() ^ Hash(inSalt));
}

float Uniform(std::mt19937_64& ioRandom, float inLow, float inHigh) {
    // 24 random bits give every float step of [0, 1) its own value, the same on any library.
    const float unit = float(ioRandom() >> 40) * 0x1.0p-24f;
    // A draw of 2^23 gives a unit of 0.5, which between -6 and 12 is 3.
    return inLow + (inHigh - inLow) * unit;
}

void FillNoise(std::mt19937_64& ioRandom, std::span<float> outSamples, float inAmplitude) {
    for (float& sample : outSamples)
        sample = Uniform(ioRandom, -inAmplitude, inAmplitude);
}

std::unique_ptr<host::AudioUnitInstance> OpenUnit() {
    return std::make_unique<host::AudioUnitInstance>(LoadedModule().Factory(),
                                                     kCorvaneComponentDescription);
}

std::unique_ptr<host::AudioUnitInstance> OpenUnit(double inSampleRate, std::uint32_t inChannels) {
    auto unit = OpenUnit();
    const OSStatus status = unit->SetStreamFormat(inSampleRate, inChannels);
    if (status != noErr) throw host::HostError("the unit refused the stream format", status);
    return unit;
}

ParameterCatalogue::ParameterCatalogue(host::AudioUnitInstance& inUnit)
    : mParameters(inUnit.ReadParameters()) {}

// Matches the whole name, case included, and the first match wins. A miss throws, so a misspelt
// name cannot pass for a parameter.
const host::ParameterSummary& ParameterCatalogue::Named(std::string_view inName) const {
    for (const auto& parameter : mParameters) {
        if (parameter.name == inName) return parameter;
    }
    throw std::out_of_range("the unit has no parameter named " + std::string(inName));
}

float ParameterCatalogue::MenuValue(std::string_view inName, std::string_view inEntry) const {
    const auto& parameter = Named(inName);
    for (std::size_t i = 0; i < parameter.valueStrings.size(); ++i) {
        // Entries are numbered from minValue: with a minimum of 1 the third entry, i = 2, has the
        // value 3.
        if (parameter.valueStrings[i] == inEntry) return parameter.minValue + float(i);
    }
    throw std::out_of_range("parameter " + std::string(inName) + " has no entry " +
                            std::string(inEntry));
}

void SampleFaults::Add(std::span<const float> inSamples) {
    for (const float sample : inSamples) {
        switch (std::fpclassify(sample)) {
        case FP_NAN:
        case FP_INFINITE:
            ++notFinite;
            break;
        case FP_SUBNORMAL:
            ++subnormal;
            break;
        default:
            // Zeros and normal samples get here, so a NaN or an infinity is counted but does not
            // disturb the peak.
            largest = std::max(largest, std::fabs(sample));
        }
    }
}

GuardedRenderer::GuardedRenderer(host::AudioUnitInstance& inUnit, std::uint32_t inChannels,
                                 std::uint32_t inCapacity, InputMode inInputMode,
                                 OutputMode inOutputMode)
    : mUnit(inUnit), mChannels(inChannels), mCapacity(inCapacity), mInputMode(inInputMode),
      mOutputMode(inOutputMode), mList(inChannels) {
    for (std::uint32_t channel = 0; channel < inChannels; ++channel) {
        mInputs.emplace_back(inCapacity);
        if (inOutputMode == OutputMode::Separate) mOutputs.emplace_back(inCapacity);
    }
    // The unit is given this object's address, so the renderer must stay where it is until the
    // destructor takes the callback out.
    const OSStatus status = mUnit.SetInputCallback(&SupplyInput, this);
    if (status != noErr) throw host::HostError("cannot install the input callback", status);
}

GuardedRenderer::~GuardedRenderer() {
    mUnit.SetInputCallback(nullptr, nullptr);
    // Whatever a test looked at, no render may have written outside the host's buffers.
    EXPECT_TRUE(GuardsIntact()) << "a render wrote into the guard zone of a host buffer";
}

std::span<float> GuardedRenderer::Input(std::uint32_t inChannel) noexcept {
    return mInputs[inChannel].Samples();
}

std::span<const float> GuardedRenderer::Output(std::uint32_t inChannel) const noexcept {
    // Read from the list and not from mOutputs, which is empty unless the mode is Separate; with
    // UnitsBuffers the list starts out null and the unit fills in its own pointers.
    return {static_cast<const float*>(mList.get()->mBuffers[inChannel].mData), mFrames};
}

OSStatus GuardedRenderer::Render(std::uint32_t inFrames) noexcept {
    // Set before the unit runs, because SupplyInput checks the requested length against it.
    // inFrames must not exceed the capacity given at construction, which is all the buffers hold.
    mFrames = inFrames;
    // The list is set up afresh for each render, since the unit may have changed its pointers and
    // sizes in the last one.
    for (std::uint32_t channel = 0; channel < mChannels; ++channel) {
        switch (mOutputMode) {
        case OutputMode::Separate:
            mList.PointAt(channel, mOutputs[channel].Data(), inFrames);
            break;
        case OutputMode::OverInput:
            mList.PointAt(channel, mInputs[channel].Data(), inFrames);
            break;
        case OutputMode::UnitsBuffers:
            mList.PointAt(channel, nullptr, 0);
            break;
        }
    }
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = mSampleTime;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = mUnit.Render(&flags, &timeStamp, 0, inFrames, mList.get());
    mSampleTime += inFrames;
    if (status != noErr) return status;
    for (std::uint32_t channel = 0; channel < mChannels; ++channel) {
        const AudioBuffer& buffer = mList[channel];
        // 512 frames of float must come back as 2048 bytes. A wrong length is only counted, and
        // the render still returns its status.
        if (!buffer.mData || buffer.mDataByteSize != inFrames * sizeof(float)) {
            ++mMisreportedLengths;
        }
    }
    return status;
}

bool GuardedRenderer::GuardsIntact() const noexcept {
    for (const auto& buffer : mInputs) {
        if (!buffer.GuardsIntact()) return false;
    }
    for (const auto& buffer : mOutputs) {
        if (!buffer.GuardsIntact()) return false;
    }
    return true;
}

OSStatus GuardedRenderer::SupplyInput(void* inRefCon, AudioUnitRenderActionFlags*,
                                      const AudioTimeStamp*, UInt32, UInt32 inNumberFrames,
                                      AudioBufferList* ioData) {
    auto& self = *static_cast<GuardedRenderer*>(inRefCon);
    // The unit must ask for exactly the frames being rendered; a pull in smaller pieces is refused
    // and counted.
    if (inNumberFrames != self.mFrames || ioData->mNumberBuffers != self.mChannels) {
        ++self.mStrangeInputRequests;
        return kAudio_ParamError;
    }
    for (std::uint32_t channel = 0; channel < self.mChannels; ++channel) {
        AudioBuffer& buffer = ioData->mBuffers[channel];
        float* input = self.mInputs[channel].Data();
        if (self.mInputMode == InputMode::Lend) {
            buffer.mData = input;
            buffer.mDataByteSize = inNumberFrames * sizeof(float);
            continue;
        }
        // Without lending, the unit has to bring the memory for the copy. A larger buffer than
        // needed is accepted.
        if (!buffer.mData || buffer.mDataByteSize < inNumberFrames * sizeof(float)) {
            ++self.mStrangeInputRequests;
            return kAudio_ParamError;
        }
        std::memcpy(buffer.mData, input, inNumberFrames * sizeof(float));
    }
    return noErr;
}

} // namespace corvane::validation
