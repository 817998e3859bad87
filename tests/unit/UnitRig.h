// Opening the loaded module's unit through the host-side library, and driving its render call
// with an input callback the tests control.
#pragma once

#include "CorvaneComponent.h"
#include "LoadedModule.h"
#include "TestSignals.h"
#include "cf/PropertyList.h"
#include "host/AudioUnitHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

// An instance of the loaded unit.
struct OpenUnit : corvane::host::AudioUnitInstance {
    OpenUnit() : AudioUnitInstance(LoadedModule().Factory(), kCorvaneComponentDescription) {}
};

// The input a unit pulls: one vector per channel, with a record of every pull.
struct TestInput {
    std::vector<std::vector<float>> channels;
    OSStatus result = noErr;          // what the callback returns
    bool markSilent = false;          // sets OutputIsSilence for the unit
    int calls = 0;                    // pulls so far
    std::vector<void*> pulledBuffers; // where the unit asked for the last pull's samples

    static OSStatus Callback(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                             const AudioTimeStamp*, UInt32, UInt32 inNumberFrames,
                             AudioBufferList* ioData) {
        auto& self = *static_cast<TestInput*>(inRefCon);
        ++self.calls;
        if (self.result != noErr) return self.result;
        self.pulledBuffers.clear();
        for (UInt32 i = 0; i < ioData->mNumberBuffers; ++i) {
            self.pulledBuffers.push_back(ioData->mBuffers[i].mData);
            std::memcpy(ioData->mBuffers[i].mData, self.channels[i].data(),
                        sizeof(float) * inNumberFrames);
        }
        if (self.markSilent) *ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        return noErr;
    }

    void Attach(corvane::host::AudioUnitInstance& ioUnit) {
        ASSERT_EQ(ioUnit.SetInputCallback(&Callback, this), noErr);
    }
};

inline AudioTimeStamp TimeAt(Float64 inSampleTime) {
    AudioTimeStamp timeStamp{};
    timeStamp.mSampleTime = inSampleTime;
    timeStamp.mFlags = kAudioTimeStampSampleTimeValid;
    return timeStamp;
}

// Renders inFrames frames at inSampleTime into ioOutput (the unit lends buffers where it has
// none) and returns the status.
inline OSStatus RenderAt(corvane::host::AudioUnitInstance& ioUnit, UInt32 inFrames,
                         Float64 inSampleTime, corvane::host::HostBufferList& ioOutput,
                         AudioUnitRenderActionFlags* outFlags = nullptr) {
    const AudioTimeStamp timeStamp = TimeAt(inSampleTime);
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = ioUnit.Render(&flags, &timeStamp, 0, inFrames, ioOutput.get());
    if (outFlags) *outFlags = flags;
    return status;
}

// One channel of a rendered buffer list as a vector.
inline std::vector<float> Channel(corvane::host::HostBufferList& inOutput, UInt32 inChannel,
                                  UInt32 inFrames) {
    const float* data = inOutput.Data(inChannel);
    return std::vector<float>(data, data + inFrames);
}

// A unit with inChannels channels at 44100 Hz, fed by ioInput, initialized.
inline void Prepare(corvane::host::AudioUnitInstance& ioUnit, TestInput& ioInput,
                    UInt32 inChannels) {
    ASSERT_EQ(ioUnit.SetStreamFormat(44100.0, inChannels), noErr);
    ioInput.Attach(ioUnit);
    ASSERT_EQ(ioUnit.Initialize(), noErr);
}
