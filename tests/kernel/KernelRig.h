// A unit with its default parameters and one channel kernel, driven directly.
#pragma once

#include "CaseNames.h"
#include "Corvane.h"
#include "CorvaneKernel.h"
#include "CorvaneParameters.h"
#include "TestSignals.h"

#include <memory>
#include <string>
#include <vector>

struct KernelRig {
    explicit KernelRig(double inSampleRate = 44100.0) : unit(nullptr) {
        const AudioStreamBasicDescription format = MakeFloat32StreamFormat(inSampleRate, 1);
        unit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0,
                                 &format, sizeof(format));
        kernel = std::make_unique<CorvaneKernel>(&unit);
    }

    void Set(AudioUnitParameterID inID, float inValue) { unit.SetParameter(inID, inValue); }

    // Runs one slice out of place and returns its output.
    std::vector<float> Run(const std::vector<float>& inInput) {
        std::vector<float> output(inInput.size());
        bool silence = false;
        kernel->Process(inInput.data(), output.data(), static_cast<UInt32>(inInput.size()), 1,
                        silence);
        return output;
    }

    std::vector<float> RunSilence(std::size_t inFrames) {
        return Run(std::vector<float>(inFrames));
    }

    double Frequency(UInt32 inSlot) const { return kernel->FilterFrequencies()[inSlot]; }

    Corvane unit;
    std::unique_ptr<CorvaneKernel> kernel;
};

// Entry inIndex of parameter inID's menu as a test-case name: "Second-order bandpass" gives
// "Second_order_bandpass".
inline std::string MenuEntryCaseName(AudioUnitParameterID inID, unsigned inIndex) {
    const CFStringRef entry = *ParameterTable()[inID].menu[inIndex];
    return case_names::FromText(CFStringGetCStringPtr(entry, kCFStringEncodingUTF8));
}
