// Components and the plug-in interface: the description by which a host finds a component, the
// factory a module exports, the plug-in record the factory returns and the instance handle a
// host gives each open instance.
#pragma once

#include "interface/AudioUnitErrors.h"

#include <cstdint>

using OSType = std::uint32_t;

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};

// The four-character code of a type, subtype or manufacturer: first character in the most
// significant byte.
constexpr OSType FourCharCode(const char (&inCode)[5]) noexcept {
    return (OSType(std::uint8_t(inCode[0])) << 24) | (OSType(std::uint8_t(inCode[1])) << 16) |
           (OSType(std::uint8_t(inCode[2])) << 8) | OSType(std::uint8_t(inCode[3]));
}

// Component types a host knows.
enum : OSType {
    kAudioUnitType_Effect = FourCharCode("aufx"),
};

struct AudioComponentPlugInInterface;

// The host's record of one open instance: the plug-in record it was opened through and the
// description under which the host found the component. The host makes one per instance, keeps
// it alive until the instance is closed and passes its address to Open; the unit keeps that
// address as its instance handle, reads its own description from it and hands it back to
// property listeners. A unit opened with a null handle reports a description of zeros.
struct OpaqueAudioComponentInstance {
    AudioComponentPlugInInterface* plugIn;
    AudioComponentDescription description;
};
using AudioComponentInstance = OpaqueAudioComponentInstance*;

// An operation handed out by Lookup. It is cast to the operation's own function type (see
// interface/AudioUnit.h) before it is called; its first argument is always the plug-in record.
using AudioComponentMethod = void (*)();

// What a module's factory returns: the interface through which a host opens, uses and closes
// one instance. The record stays valid from the factory's return until Close returns (or until a
// failed Open returns: a failed Open frees it).
struct AudioComponentPlugInInterface {
    // Builds the instance inside the record. self is the record itself. Host thread.
    OSStatus (*Open)(void* self, AudioComponentInstance inInstance);
    // Destroys the instance and frees the record. Host thread, never during another call.
    OSStatus (*Close)(void* self);
    // The operation behind a selector (interface/AudioUnit.h), or null when it is not answered.
    AudioComponentMethod (*Lookup)(std::int16_t inSelector);
    void* reserved;
};

// The one function a module exports. Returns a new plug-in record, or null when memory runs
// out; the description is not examined.
using AudioComponentFactoryFunction =
    AudioComponentPlugInInterface* (*)(const AudioComponentDescription* inDescription);
