// Two kernels of one unit, so they read the same parameters: one renders with the
// straightforward per-sample loop, the other with the vectorised bank built for one
// instruction set. Every slice goes through both; outputs and filter state must agree bit for
// bit.
#pragma once

#include "Corvane.h"
#include "CorvaneKernel.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using RenderPath = CorvaneKernel::RenderPath;

// The instruction set a path is built for; the per-sample loop is the reference.
inline const char* InstructionSetName(RenderPath inPath) {
    switch (inPath) {
    case RenderPath::Sse2:
        return "SSE2";
    case RenderPath::Avx2:
        return "AVX2";
    case RenderPath::Avx512:
        return "AVX512";
    case RenderPath::PerSample:
        break;
    }
    return "Reference";
}

// GoogleTest prints a path by its instruction set, not as the enum's byte.
inline void PrintTo(RenderPath inPath, std::ostream* outStream) {
    *outStream << InstructionSetName(inPath);
}

inline std::string PathName(const testing::TestParamInfo<RenderPath>& inInfo) {
    return InstructionSetName(inInfo.param);
}

// Whether the processor's flags in /proc/cpuinfo name inFlag: a second opinion beside the bank's
// own check, which asks the processor directly.
inline bool CpuInfoListsFlag(const std::string& inFlag) {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == inFlag) return true;
        return false;
    }
    return false;
}

// Whether this processor runs inPath's bank. A processor whose flags list the instruction set
// while the bank declines it fails the test: its cases would otherwise be skipped unnoticed.
inline bool ThisProcessorRuns(RenderPath inPath) {
    const bool runs = CorvaneKernel::Supports(inPath);
    const char* flag = inPath == RenderPath::Avx512 ? "avx512f"
                       : inPath == RenderPath::Avx2 ? "avx2"
                                                    : "sse2";
    if (!runs && CpuInfoListsFlag(flag))
        ADD_FAILURE() << "/proc/cpuinfo lists " << flag << ", but the bank declines it";
    return runs;
}

// Every vectorised path; a test skips those this processor does not run.
inline const auto kVectorPaths =
    testing::Values(RenderPath::Sse2, RenderPath::Avx2, RenderPath::Avx512);

// Where a slice's output goes: a buffer of its own, or over the input.
enum class Buffers { Separate, InPlace };

// Renders inInput with the output three frames after the input in one array, which only the
// per-sample loop handles (each output overwrites the input three frames on, before it is read);
// returns the output part.
inline std::vector<float> RenderShifted(CorvaneKernel& inKernel,
                                        const std::vector<float>& inInput) {
    std::vector<float> memory(inInput.size() + 3);
    std::copy(inInput.begin(), inInput.end(), memory.begin());
    bool silence = false;
    inKernel.Process(memory.data(), memory.data() + 3, UInt32(inInput.size()), 1, silence);
    return std::vector<float>(memory.begin() + 3, memory.end());
}

// The first frame at which two renders differ in any bit, or -1.
inline long FirstDifference(const std::vector<float>& inA, const std::vector<float>& inB) {
    for (std::size_t i = 0; i < inA.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(inA[i]) != std::bit_cast<std::uint32_t>(inB[i]))
            return long(i);
    }
    return inA.size() == inB.size() ? -1 : long(inA.size());
}

struct TwinKernels {
    explicit TwinKernels(RenderPath inPath, double inSampleRate = 44100.0) : unit(nullptr) {
        const AudioStreamBasicDescription format = MakeFloat32StreamFormat(inSampleRate, 1);
        unit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &format, sizeof(format));
        reference = std::make_unique<CorvaneKernel>(&unit);
        vector = std::make_unique<CorvaneKernel>(&unit);
        reference->SetRenderPath(RenderPath::PerSample);
        vector->SetRenderPath(inPath);
    }

    void Set(AudioUnitParameterID inID, float inValue) { unit.SetParameter(inID, inValue); }

    static std::vector<float> Render(CorvaneKernel& inKernel, const std::vector<float>& inInput,
                                     Buffers inBuffers) {
        std::vector<float> output(inInput);
        bool silence = true;
        const float* source = inBuffers == Buffers::InPlace ? output.data() : inInput.data();
        inKernel.Process(source, output.data(), UInt32(inInput.size()), 1, silence);
        return output;
    }

    // Runs one slice through both kernels; the vectorised one in the buffers given, the
    // reference in the other kind, so that both kinds meet the reference. Returns the
    // reference output; a difference fails the test, named with inWhat.
    std::vector<float> Run(const std::vector<float>& inInput, Buffers inBuffers,
                           const std::string& inWhat) {
        const auto expected =
            Render(*reference, inInput,
                   inBuffers == Buffers::InPlace ? Buffers::Separate : Buffers::InPlace);
        const auto actual = Render(*vector, inInput, inBuffers);
        const long frame = FirstDifference(expected, actual);
        if (frame >= 0) {
            ADD_FAILURE() << inWhat << ": frame " << frame << " of " << inInput.size() << " is "
                          << actual[std::size_t(frame)] << ", the reference gives "
                          << expected[std::size_t(frame)];
        }
        return expected;
    }

    // Whether both kernels hold the same filter state: every value of both stores and every
    // comb position, compared bit for bit. Asserted at the call site, so a failure points there.
    testing::AssertionResult SameState() const {
        const std::size_t values = std::size_t(kMaxFilters) * std::size_t(reference->DelayLength());
        const auto sameBits = [values](const double* inA, const double* inB) {
            return std::memcmp(inA, inB, values * sizeof(double)) == 0;
        };
        if (!sameBits(reference->PrimaryState(), vector->PrimaryState()))
            return testing::AssertionFailure() << "the primary state stores differ";
        if (!sameBits(reference->SecondaryState(), vector->SecondaryState()))
            return testing::AssertionFailure() << "the secondary state stores differ";
        if (std::memcmp(reference->CombPositions(), vector->CombPositions(),
                        kMaxFilters * sizeof(SInt32)) != 0)
            return testing::AssertionFailure() << "the comb positions differ";
        return testing::AssertionSuccess();
    }

    Corvane unit;
    std::unique_ptr<CorvaneKernel> reference;
    std::unique_ptr<CorvaneKernel> vector;
};
