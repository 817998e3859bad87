/*
 * Wraps one opened instance of the effect and turns failing statuses into exceptions whose text a
 * user can read. A module is loaded first, an EffectUnit is then opened from its factory, and the
 * parameter list read at that moment serves later lookups by spelling and bulk reads. Prepare may
 * be repeated, since it uninitializes the unit before setting a new format. State leaves as a
 * dictionary through SaveState and comes back through RestoreState, which compares its codes with
 * the running unit before handing it over.
 */
#include "EffectUnit.h"

#include "CorvaneComponent.h"
#include "ExitCodes.h"
#include "StatusNames.h"

#include <filesystem>

using corvane::host::AudioUnitInstance;
using corvane::host::HostError;
using corvane::host::PlugInModule;

namespace {

// Where the build put the module (set by host/CMakeLists.txt).
#ifndef CORVANE_MODULE_PATH
#define CORVANE_MODULE_PATH ""
#endif

// Tries the build path first, then a file of the same name in the running program's folder: with
// /build/fx.so built and the program at /opt/bin/host, the second try is /opt/bin/fx.so. An empty
// build path skips both tries and ends in the error.
std::string FindModule() {
    const std::filesystem::path built(CORVANE_MODULE_PATH);
    std::error_code error;
    // The overload with an error code makes a failed lookup read as false, so the search moves on
    // to the next place and no filesystem exception escapes.
    if (!built.empty() && std::filesystem::exists(built, error)) return built.string();
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !built.empty()) {
        const auto beside = program.parent_path() / built.filename();
        if (std::filesystem::exists(beside, error)) return beside.string();
    }
    throw CommandError(ExitCode::kEffect,
                       "cannot find the effect module (looked for '" + built.string() +
                           "' and beside the program); build it with the project, or give its "
                           "path with --module");
}

std::string TextOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text ? text : "";
}

// A four-character code as text, e.g. 'Cvne'.
std::string CodeText(std::int64_t code) {
    std::string text = "'";
    // Takes the most significant byte first, so 0x43766E65 gives 'Cvne'. Only the low 32 bits are
    // read, so a code that was sign-extended to 64 bits prints the same text.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text + "'";
}

// The integer under key, or false when it is absent or not a number.
bool IntegerUnder(CFDictionaryRef dictionary, CFStringRef key, std::int64_t& value) {
    const void* found = CFDictionaryGetValue(dictionary, key);
    if (CFGetTypeID(found) != CFNumberGetTypeID()) return false;
    CFNumberGetValue(static_cast<CFNumberRef>(found), kCFNumberSInt64Type, &value);
    return true;
}

} // namespace

void CheckStatus(OSStatus status, const std::string& what) {
    if (status != noErr)
        throw EffectStatusError(status, what + ": the effect answered " + StatusName(status));
}

// mPath is settled before the module is loaded, so the error below can name the file that was
// tried, even when the search chose it.
EffectModule::EffectModule(const std::string& path) : mPath(path.empty() ? FindModule() : path) {
    try {
        mModule = std::make_unique<PlugInModule>(mPath, kCorvaneFactoryName);
    } catch (const HostError& error) {
        throw CommandError(ExitCode::kEffect,
                           "cannot load the effect module '" + mPath + "': " + error.what());
    }
}

// The try covers the member initializers as well, so a HostError from opening mInstance is
// translated too. The members are already destroyed when the handler runs, so it may use the
// caught error but no member.
EffectUnit::EffectUnit(const EffectModule& module) try
    : mInstance(module.Factory(), kCorvaneComponentDescription) {
    mParameters = WithSpellings(mInstance.ReadParameters(kAudioUnitScope_Global));
} catch (const HostError& error) {
    throw EffectStatusError(error.Status(), std::string("cannot open the effect: ") + error.what() +
                                                ", " + StatusName(error.Status()));
}

// The result refers into mParameters, so it must not be used after this unit is gone.
const ParameterOption& EffectUnit::ParameterSpelled(const std::string& spelling) const {
    for (const auto& parameter : mParameters)
        if (parameter.spelling == spelling) return parameter;
    throw CommandError(ExitCode::kEffect, "the effect has no parameter for --" + spelling);
}

void EffectUnit::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    CheckStatus(mInstance.SetParameter(id, kAudioUnitScope_Global, 0, value),
                "setting parameter " + std::to_string(id));
}

AudioUnitParameterValue EffectUnit::GetParameter(AudioUnitParameterID id) {
    AudioUnitParameterValue value = 0.0f;
    CheckStatus(mInstance.GetParameter(id, kAudioUnitScope_Global, 0, &value),
                "reading parameter " + std::to_string(id));
    return value;
}

// Values come in the order of mParameters, the same order in which MeasureSlotFrequencies pairs
// values with parameters by index. One failed read throws and drops the whole list.
std::vector<AudioUnitParameterValue> EffectUnit::CurrentValues() {
    std::vector<AudioUnitParameterValue> values;
    for (const auto& parameter : mParameters)
        values.push_back(GetParameter(parameter.summary.id));
    return values;
}

void EffectUnit::Prepare(double sampleRate, UInt32 channels) {
    // An Audio Unit's stream format is set while it is uninitialized, so this has to come first.
    // It also runs on a unit that has not been initialized yet, where anything but noErr would
    // make Prepare throw.
    Unprepare();
    CheckStatus(mInstance.SetStreamFormat(sampleRate, channels),
                "setting the stream format (" + std::to_string(channels) + " channels at " +
                    std::to_string(static_cast<long long>(sampleRate)) + " Hz)");
    CheckStatus(mInstance.Initialize(),
                "initializing the effect with " + std::to_string(channels) + " channels");
}

void EffectUnit::Unprepare() {
    CheckStatus(mInstance.Uninitialize(), "uninitializing the effect");
}

UInt32 EffectUnit::MaximumFramesPerSlice() {
    UInt32 frames = 0;
    CheckStatus(mInstance.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                           kAudioUnitScope_Global, 0, frames),
                "reading the maximum frames per render call");
    return frames;
}

CFHandle<CFDictionaryRef> EffectUnit::SaveState() {
    CFPropertyListRef state = nullptr;
    CheckStatus(
        mInstance.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
        "saving the effect's state");
    // Takes ownership before the type is checked, so the throw below still releases the state.
    CFHandle<CFTypeRef> owned(state);
    if (CFGetTypeID(state) != CFDictionaryGetTypeID())
        throw CommandError(ExitCode::kEffect, "the effect saved a state that is not a dictionary");
    return CFHandle<CFDictionaryRef>(static_cast<CFDictionaryRef>(owned.release()));
}

void EffectUnit::RestoreState(CFDictionaryRef state, const std::string& source) {
    // The unit decides; these checks only make the common refusals speak plainly.
    for (const CFStringRef key : {CFSTR("version"), CFSTR("subtype"), CFSTR("manufacturer")}) {
        std::int64_t value = 0;
        // Only the presence and type of the three entries are checked here; the value of "version"
        // is left for the unit to judge.
        if (!IntegerUnder(state, key, value))
            throw CommandError(ExitCode::kPresetFile, "preset '" + source + "' has no number \"" +
                                                          TextOf(key) +
                                                          "\"; it is not an effect preset");
    }
    AudioComponentDescription own{};
    CheckStatus(mInstance.GetPropertyValue(kAudioUnitProperty_ComponentDescription,
                                           kAudioUnitScope_Global, 0, own),
                "reading the effect's component description");
    // A state stores each code as a signed 32-bit number with the code's bit pattern.
    const auto ownSubtype = std::int64_t(std::int32_t(own.componentSubType));
    // A code with its top bit set turns negative here, as it does in a state: 0xC3000000 becomes
    // -1023410176. Without the step through 32 bits it would stay 3271557120 and the comparison
    // would fail.
    const auto ownManufacturer = std::int64_t(std::int32_t(own.componentManufacturer));
    std::int64_t subtype = 0, manufacturer = 0;
    // The results can be ignored because the loop above has already thrown if either entry is
    // missing or not a number.
    IntegerUnder(state, CFSTR("subtype"), subtype);
    IntegerUnder(state, CFSTR("manufacturer"), manufacturer);
    if (subtype != ownSubtype || manufacturer != ownManufacturer)
        throw CommandError(ExitCode::kPresetFile,
                           "preset '" + source + "' was saved by another effect (subtype " +
                               CodeText(subtype) + ", manufacturer " + CodeText(manufacturer) +
                               "; this one is " + CodeText(ownSubtype) + " by " +
                               CodeText(ownManufacturer) + ")");

    const CFPropertyListRef value = state;
    const OSStatus status =
        mInstance.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value);
    // CheckStatus is not used because a refusal here is blamed on the preset file, which has its
    // own exit code.
    if (status != noErr)
        throw CommandError(ExitCode::kPresetFile,
                           "the effect refused preset '" + source + "' with " + StatusName(status) +
                               ": it is damaged, or was saved by another version of the effect");
}

std::string EffectUnit::PresetName() {
    AUPreset preset{};
    CheckStatus(mInstance.GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                           0, preset),
                "reading the preset name");
    // The caller owns the name that this property returns, so the handle releases it once the text
    // is copied.
    const CFHandle<CFStringRef> name(preset.presetName);
    return TextOf(name.get());
}

void EffectUnit::SetPresetName(const std::string& name) {
    const CFHandle<CFStringRef> text(
        CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8));
    if (!text)
        throw CommandError(ExitCode::kUsage, "--preset-name: the name is not valid UTF-8 text");
    // A negative number marks a user preset in Audio Unit terms, as opposed to a factory preset's
    // index. The string belongs to the local handle, so the unit needs its own reference or copy
    // after this call.
    const AUPreset preset{-1, text.get()};
    CheckStatus(mInstance.SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                           0, preset),
                "setting the preset name");
}
