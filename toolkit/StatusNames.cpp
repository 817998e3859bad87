/*
 * Turns numeric status codes into text for messages by searching one constant table from the
 * front. Both lookups share the table and the "status N" fallback, so they differ only in whether
 * a known name is followed by its number.
 */
#include "StatusNames.h"

#include <array>
#include <utility>

namespace {

// The size is written out: more than 21 entries do not compile, while fewer leave {0, nullptr}
// pairs at the end. noErr, which is 0, comes first and so would be matched before such a pair.
constexpr std::array<std::pair<OSStatus, const char*>, 21> kNames{{
    {noErr, "noErr"},
    {kAudio_UnimplementedError, "kAudio_UnimplementedError"},
    {kAudio_ParamError, "kAudio_ParamError"},
    {kAudio_MemFullError, "kAudio_MemFullError"},
    {kAudioUnitErr_InvalidProperty, "kAudioUnitErr_InvalidProperty"},
    {kAudioUnitErr_InvalidParameter, "kAudioUnitErr_InvalidParameter"},
    {kAudioUnitErr_InvalidElement, "kAudioUnitErr_InvalidElement"},
    {kAudioUnitErr_NoConnection, "kAudioUnitErr_NoConnection"},
    {kAudioUnitErr_FailedInitialization, "kAudioUnitErr_FailedInitialization"},
    {kAudioUnitErr_TooManyFramesToProcess, "kAudioUnitErr_TooManyFramesToProcess"},
    {kAudioUnitErr_InvalidFile, "kAudioUnitErr_InvalidFile"},
    {kAudioUnitErr_FormatNotSupported, "kAudioUnitErr_FormatNotSupported"},
    {kAudioUnitErr_Uninitialized, "kAudioUnitErr_Uninitialized"},
    {kAudioUnitErr_InvalidScope, "kAudioUnitErr_InvalidScope"},
    {kAudioUnitErr_PropertyNotWritable, "kAudioUnitErr_PropertyNotWritable"},
    {kAudioUnitErr_CannotDoInCurrentContext, "kAudioUnitErr_CannotDoInCurrentContext"},
    {kAudioUnitErr_InvalidPropertyValue, "kAudioUnitErr_InvalidPropertyValue"},
    {kAudioUnitErr_PropertyNotInUse, "kAudioUnitErr_PropertyNotInUse"},
    {kAudioUnitErr_Initialized, "kAudioUnitErr_Initialized"},
    {kAudioUnitErr_InvalidOfflineRender, "kAudioUnitErr_InvalidOfflineRender"},
    {kAudioUnitErr_Unauthorized, "kAudioUnitErr_Unauthorized"},
}};

} // namespace

std::string StatusName(OSStatus status) {
    // A match returns at once, so with duplicate codes the earlier entry would give the name.
    for (const auto& [code, name] : kNames)
        if (code == status) return std::string(name) + " (" + std::to_string(status) + ")";
    return "status " + std::to_string(status);
}

std::string StatusCodeName(OSStatus status) {
    for (const auto& [code, name] : kNames)
        if (code == status) return name;
    return "status " + std::to_string(status);
}
