// Property identifiers and the records that some properties carry.
#pragma once

#include "interface/AudioComponent.h"
#include "interface/AudioUnitParameters.h"
#include "interface/CoreAudioTypes.h"

using AudioUnitPropertyID = UInt32;

// The properties, with the type of their value.
enum : AudioUnitPropertyID {
    kAudioUnitProperty_ClassInfo = 0,              // CFPropertyListRef: the saved state
    kAudioUnitProperty_MakeConnection = 1,         // AudioUnitConnection
    kAudioUnitProperty_ParameterList = 3,          // AudioUnitParameterID[]
    kAudioUnitProperty_ParameterInfo = 4,          // AudioUnitParameterInfo; element = the ID
    kAudioUnitProperty_CPULoad = 6,                // Float32
    kAudioUnitProperty_StreamFormat = 8,           // AudioStreamBasicDescription
    kAudioUnitProperty_ElementCount = 11,          // UInt32
    kAudioUnitProperty_Latency = 12,               // Float64, seconds
    kAudioUnitProperty_MaximumFramesPerSlice = 14, // UInt32
    kAudioUnitProperty_ParameterValueStrings = 16, // CFArrayRef, released by the caller
    kAudioUnitProperty_TailTime = 20,              // Float64, seconds
    kAudioUnitProperty_BypassEffect = 21,          // UInt32, non-zero = bypassed
    kAudioUnitProperty_SetRenderCallback = 23,     // AURenderCallbackStruct
    kAudioUnitProperty_FactoryPresets = 24,        // CFArrayRef of AUPreset
    kAudioUnitProperty_RenderQuality = 26,         // UInt32
    kAudioUnitProperty_InPlaceProcessing = 29,     // UInt32, non-zero = in place
    kAudioUnitProperty_ElementName = 30,           // CFStringRef, released by the caller
    kAudioUnitProperty_PresentPreset = 36,         // AUPreset, name released by the caller
    // AudioComponentDescription of the running instance, read-only: what the host opened it
    // under.
    kAudioUnitProperty_ComponentDescription = 4096,
};

// A unit's instance handle, as hosts and listeners see it.
using AudioUnit = AudioComponentInstance;

// Feeds input bus destInputNumber of a unit from output bus sourceOutputNumber of another.
struct AudioUnitConnection {
    AudioUnit sourceAudioUnit; // null disconnects
    UInt32 sourceOutputNumber;
    UInt32 destInputNumber;
};

// A preset: a number (negative for a user preset) and a name.
struct AUPreset {
    SInt32 presetNumber;
    CFStringRef presetName;
};
