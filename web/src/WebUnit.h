// One instance of the effect as the page drives it: opened through the factory linked into this
// module, called only through its plug-in record by the host-side library, with planar float
// buffers that JavaScript fills and reads in the module's memory.
#pragma once

#include "CorvaneProperties.h"
#include "cf/PropertyList.h"
#include "host/AudioUnitHost.h"

#include <memory>
#include <string>
#include <vector>

namespace corvane::web {

class WebUnit {
public:
    // Opens, sets the stream format (inChannels channels of 32-bit floats at inSampleRate Hz) and
    // initializes. Throws corvane::host::HostError.
    WebUnit(double inSampleRate, UInt32 inChannels);
    WebUnit(const WebUnit&) = delete;
    WebUnit& operator=(const WebUnit&) = delete;

    // The most frames one Render takes (the unit's maximum frames per slice).
    UInt32 MaximumFrames() const noexcept { return mMaximumFrames; }
    // Each channel's samples, MaximumFrames() long: the input before Render, the output after.
    Float32* Samples(UInt32 inChannel) noexcept { return mSamples[inChannel].data(); }
    // Renders inFrames frames of the buffers in place. No allocation. Returns the unit's status.
    OSStatus Render(UInt32 inFrames) noexcept;

    OSStatus SetParameter(AudioUnitParameterID inID, AudioUnitParameterValue inValue) noexcept;
    // Sets the unit's retune mode (a CorvaneRetuneMode); returns the unit's status. No allocation.
    OSStatus SetRetuneMode(UInt32 inMode) noexcept;
    // The value, or NaN when the unit refuses to give it.
    AudioUnitParameterValue GetParameter(AudioUnitParameterID inID) noexcept;

    // The global parameters with their info and menus as a JSON array of objects with "id",
    // "symbol", "name", "unit", "min", "max", "default", "flags" and "menu", as the unit
    // describes them. Throws HostError.
    std::string ParametersJson();
    // The unit's published slot tuning for the present values and sample rate. Throws HostError.
    CorvaneSlotTuning SlotTuning();
    // The unit's state as the text of an XML property list. Throws HostError.
    std::string SaveState();
    // Restores a state dictionary; returns the unit's status.
    OSStatus RestoreState(CFDictionaryRef inState) noexcept;
    // The present preset's name, or "" when the unit gives none.
    std::string PresetName();
    OSStatus SetPresetName(const std::string& inName) noexcept;

private:
    host::PlugInModule mModule;
    host::AudioUnitInstance mInstance;
    UInt32 mMaximumFrames = 0;
    std::vector<std::vector<Float32>> mSamples;
    std::vector<const Float32*> mInputs;
    std::vector<Float32*> mOutputs;
    std::unique_ptr<host::BlockProcessor> mProcessor;
    Float64 mSampleTime = 0.0;
};

} // namespace corvane::web
