// Status codes that cross the plug-in boundary. 0 is success; every failure is one of these.
#pragma once

#include <cstdint>

using OSStatus = std::int32_t;

// The numbers are compiled into hosts and units separately, so renumbering one would make already
// built modules misreport their status.
enum : OSStatus {
    noErr = 0,
    // Also what the host's wrapper returns when Lookup has no operation for a selector.
    kAudio_UnimplementedError = -4,
    // The host side uses it too, for a module or factory that cannot be loaded and for input
    // pulled outside a render.
    kAudio_ParamError = -50,
    kAudio_MemFullError = -108,
    kAudioUnitErr_InvalidProperty = -10879,
    kAudioUnitErr_InvalidParameter = -10878,
    kAudioUnitErr_InvalidElement = -10877,
    kAudioUnitErr_NoConnection = -10876,
    kAudioUnitErr_FailedInitialization = -10875,
    kAudioUnitErr_TooManyFramesToProcess = -10874,
    kAudioUnitErr_InvalidFile = -10871,
    kAudioUnitErr_FormatNotSupported = -10868,
    kAudioUnitErr_Uninitialized = -10867,
    kAudioUnitErr_InvalidScope = -10866,
    kAudioUnitErr_PropertyNotWritable = -10865,
    kAudioUnitErr_CannotDoInCurrentContext = -10863,
    kAudioUnitErr_InvalidPropertyValue = -10851,
    kAudioUnitErr_PropertyNotInUse = -10850,
    kAudioUnitErr_Initialized = -10849,
    kAudioUnitErr_InvalidOfflineRender = -10848,
    kAudioUnitErr_Unauthorized = -10847,
};
