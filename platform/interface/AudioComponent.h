// Component identity: the opaque instance handle a host holds and the description by which it
// finds a component.
#pragma once

#include <cstdint>

using AudioComponentInstance = struct OpaqueAudioComponentInstance*;
using OSType = std::uint32_t;

struct AudioComponentDescription {
    OSType componentType;
    OSType componentSubType;
    OSType componentManufacturer;
    std::uint32_t componentFlags;
    std::uint32_t componentFlagsMask;
};
