/*
 * Finds and loads the effect module, then drives one instance of it through its parameters, stream
 * format, properties and saved state. An EffectModule must exist first, since EffectUnit opens its
 * instance through the module's factory. Most calls hand the unit's status to CheckStatus, which
 * turns a refusal into an exception; a few look at the status themselves, where a refusal has an
 * ordinary meaning or needs another kind of error. Prepare and SetSampleRate both uninitialize the
 * instance before they change its format.
 */
#include "EffectUnit.h"

#include "CorvaneComponent.h"
#include "RetuneWords.h"
#include "StatusNames.h"
#include "ToolkitError.h"

#include <filesystem>

using corvane::host::AudioUnitInstance;
using corvane::host::HostError;
using corvane::host::PlugInModule;

namespace {

// Where the module lies relative to the program's folder, installed and in the build tree (set by
// toolkit/CMakeLists.txt): relative, so that an installation under any prefix finds its own module.
#ifndef CORVANE_MODULE_FROM_INSTALLED_PROGRAM
#error "CORVANE_MODULE_FROM_INSTALLED_PROGRAM must give the installed module's relative path"
#endif
#ifndef CORVANE_MODULE_FROM_BUILT_PROGRAM
#error "CORVANE_MODULE_FROM_BUILT_PROGRAM must give the built module's relative path"
#endif

// Tries three places in order and takes the first that exists: the installed path, the same file
// name beside the program, then the build tree's path. The program's folder comes from the
// /proc/self/exe link, so the working directory and the way the program was called do not matter.
std::string FindModule() {
    const std::filesystem::path installed(CORVANE_MODULE_FROM_INSTALLED_PROGRAM);
    const std::filesystem::path built(CORVANE_MODULE_FROM_BUILT_PROGRAM);
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw ToolkitError(ErrorKind::kModule,
                           "cannot find the program's own folder (" + error.message() +
                               "); give the effect module's path with --module");
    }
    const auto folder = program.parent_path();
    const std::filesystem::path candidates[] = {folder / installed, folder / installed.filename(),
                                                folder / built};
    for (const auto& candidate : candidates) {
        // The overload with an error code does not throw, so a candidate that cannot be examined
        // counts as absent and the search goes on.
        if (std::filesystem::exists(candidate, error)) return candidate.lexically_normal().string();
    }
    throw ToolkitError(ErrorKind::kModule,
                       "cannot find the effect module (looked for '" +
                           candidates[0].lexically_normal().string() + "', '" +
                           candidates[1].string() + "' and '" +
                           candidates[2].lexically_normal().string() +
                           "'); install it with the program, or give its path with --module");
}

std::string TextOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text ? text : "";
}

// A four-character code as text, e.g. 'Cvne'.
std::string CodeText(std::int64_t code) {
    // Takes the highest byte first, so 0x43766E65 gives 'Cvne'. A byte outside printable ASCII
    // becomes '?', which keeps control characters from a preset's codes out of the message.
    std::string text = "'";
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

// A path that was given is used as it stands, with no search behind it. mPath is set before the
// load, so the error can name the file that was tried, including one that FindModule chose.
EffectModule::EffectModule(const std::string& path) : mPath(path.empty() ? FindModule() : path) {
    try {
        mModule = std::make_unique<PlugInModule>(mPath, kCorvaneFactoryName);
    } catch (const HostError& error) {
        throw ToolkitError(ErrorKind::kModule,
                           "cannot load the effect module '" + mPath + "': " + error.what());
    }
}

// The try belongs to the whole constructor, so it also catches a HostError thrown while mInstance
// is being opened. Members are already destroyed when the handler runs, which is why it uses
// nothing but the error.
EffectUnit::EffectUnit(const EffectModule& module) try
    : mInstance(module.Factory(), kCorvaneComponentDescription) {
    mParameters = WithSpellings(mInstance.ReadParameters(kAudioUnitScope_Global));
} catch (const HostError& error) {
    throw EffectStatusError(error.Status(), std::string("cannot open the effect: ") + error.what() +
                                                ", " + StatusName(error.Status()));
}

void EffectUnit::SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value) {
    CheckStatus(mInstance.SetParameter(id, kAudioUnitScope_Global, 0, value),
                "setting parameter " + std::to_string(id));
}

AudioUnitParameterValue EffectUnit::GetParameter(AudioUnitParameterID id) const {
    AudioUnitParameterValue value = 0.0f;
    CheckStatus(mInstance.GetParameter(id, kAudioUnitScope_Global, 0, &value),
                "reading parameter " + std::to_string(id));
    return value;
}

std::vector<AudioUnitParameterValue> EffectUnit::CurrentValues() const {
    std::vector<AudioUnitParameterValue> values;
    for (const auto& parameter : mParameters)
        values.push_back(GetParameter(parameter.summary.id));
    return values;
}

void EffectUnit::Prepare(double sampleRate, UInt32 channels) {
    // An initialized audio unit does not take a new stream format, so this comes first. It also
    // runs on a fresh instance, and so relies on Uninitialize answering noErr when there is
    // nothing to undo.
    Unprepare();
    CheckStatus(mInstance.SetStreamFormat(sampleRate, channels),
                "setting the stream format (" + std::to_string(channels) +
                    (channels == 1 ? " channel at " : " channels at ") +
                    std::to_string(static_cast<long long>(sampleRate)) + " Hz)");
    // Kept apart from the format step so that the message tells which of the two the unit refused.
    CheckStatus(mInstance.Initialize(), "initializing the effect with " + std::to_string(channels) +
                                            (channels == 1 ? " channel" : " channels"));
}

void EffectUnit::SetSampleRate(double sampleRate) {
    Unprepare();
    // The instance stays uninitialized afterwards, so Prepare must follow before anything is
    // rendered.
    CheckStatus(mInstance.SetStreamFormat(sampleRate, 1),
                "setting the sample rate to " + std::to_string(static_cast<long long>(sampleRate)) +
                    " Hz");
}

void EffectUnit::Unprepare() {
    CheckStatus(mInstance.Uninitialize(), "uninitializing the effect");
}

UInt32 EffectUnit::MaximumFramesPerSlice() const {
    UInt32 frames = 0;
    CheckStatus(mInstance.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                           kAudioUnitScope_Global, 0, frames),
                "reading the maximum frames per render call");
    return frames;
}

std::vector<double> EffectUnit::SlotFrequencies() const {
    CorvaneSlotTuning tuning{};
    CheckStatus(
        mInstance.GetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 0, tuning),
        "reading the tuning of the filter slots");
    // slotCount comes from the module and sets the end of the copy below, so it is checked first;
    // a larger count would read past the published frequencies.
    if (tuning.slotCount > kMaxFilters)
        throw ToolkitError(ErrorKind::kModule, "the effect published a tuning of " +
                                                   std::to_string(tuning.slotCount) +
                                                   " slots; it has " + std::to_string(kMaxFilters));
    return std::vector<double>(tuning.frequencies, tuning.frequencies + tuning.slotCount);
}

void EffectUnit::SetRetuneMode(CorvaneRetuneMode mode) {
    const OSStatus status = mInstance.SetPropertyValue(kCorvaneProperty_RetuneMode,
                                                       kAudioUnitScope_Global, 0, UInt32{mode});
    // Only clearing is excused, because a unit without the property does that anyway. Asking such
    // a unit for another mode falls through to CheckStatus and throws.
    if (status == kAudioUnitErr_InvalidProperty && mode == kCorvaneRetune_Clear) return;
    CheckStatus(status, "setting the retune mode to \"" + RetuneModeWord(mode) + "\"");
}

CorvaneRetuneMode EffectUnit::RetuneMode() const {
    UInt32 mode = kCorvaneRetune_Clear;
    const OSStatus status =
        mInstance.GetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, mode);
    if (status == kAudioUnitErr_InvalidProperty) return kCorvaneRetune_Clear;
    CheckStatus(status, "reading the retune mode");
    return CorvaneRetuneMode(mode);
}

CFOwned<CFDictionaryRef> EffectUnit::SaveState() const {
    CFPropertyListRef state = nullptr;
    CheckStatus(
        mInstance.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
        "saving the effect's state");
    // Takes the reference before the type is checked, so that the throw below still releases it.
    CFOwned<CFTypeRef> owned(state);
    if (CFGetTypeID(state) != CFDictionaryGetTypeID())
        throw ToolkitError(ErrorKind::kModule, "the effect saved a state that is not a dictionary");
    // Moves the same reference into the typed owner: release gives it up without dropping it, so
    // it is neither leaked nor released twice.
    return CFOwned<CFDictionaryRef>(static_cast<CFDictionaryRef>(owned.release()));
}

// Checks that the three keys hold numbers, then that the codes match this unit, and only then
// hands the state over. A preset refused by the first two checks therefore leaves the unit as it
// was.
void EffectUnit::RestoreState(CFDictionaryRef state, const std::string& source) {
    // The unit decides; these checks only make the common refusals speak plainly.
    for (const CFStringRef key : {CFSTR("version"), CFSTR("subtype"), CFSTR("manufacturer")}) {
        std::int64_t value = 0;
        if (!IntegerUnder(state, key, value))
            throw ToolkitError(ErrorKind::kPreset, "preset '" + source + "' has no number \"" +
                                                       TextOf(key) +
                                                       "\"; it is not an effect preset");
    }
    AudioComponentDescription own{};
    CheckStatus(mInstance.GetPropertyValue(kAudioUnitProperty_ComponentDescription,
                                           kAudioUnitScope_Global, 0, own),
                "reading the effect's component description");
    // A state stores each code as a signed 32-bit number with the code's bit pattern.
    const auto ownSubtype = std::int64_t(std::int32_t(own.componentSubType));
    const auto ownManufacturer = std::int64_t(std::int32_t(own.componentManufacturer));
    std::int64_t subtype = 0, manufacturer = 0;
    // The results can be ignored because the loop above has already thrown if either key held no
    // number. The version's value is not compared here; that is left to the unit.
    IntegerUnder(state, CFSTR("subtype"), subtype);
    IntegerUnder(state, CFSTR("manufacturer"), manufacturer);
    if (subtype != ownSubtype || manufacturer != ownManufacturer)
        throw ToolkitError(ErrorKind::kPreset,
                           "preset '" + source + "' was saved by another effect (subtype " +
                               CodeText(subtype) + ", manufacturer " + CodeText(manufacturer) +
                               "; this one is " + CodeText(ownSubtype) + " by " +
                               CodeText(ownManufacturer) + ")");

    const CFPropertyListRef value = state;
    const OSStatus status =
        mInstance.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, value);
    // CheckStatus would report this as a fault of the effect; here the preset file is to blame, so
    // the error is of the preset kind and names it.
    if (status != noErr)
        throw ToolkitError(ErrorKind::kPreset,
                           "the effect refused preset '" + source + "' with " + StatusName(status) +
                               ": it is damaged, or was saved by another version of the effect");
}

std::string EffectUnit::PresetName() const {
    AUPreset preset{};
    CheckStatus(mInstance.GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                           0, preset),
                "reading the preset name");
    // The unit hands over a reference with the name, which is released on return; TextOf has
    // copied the characters by then.
    const CFOwned<CFStringRef> name(preset.presetName);
    return TextOf(name.get());
}

void EffectUnit::SetPresetName(const std::string& name) {
    const CFOwned<CFStringRef> text(
        CFStringCreateWithCString(kCFAllocatorDefault, name.c_str(), kCFStringEncodingUTF8));
    // Core Foundation gives null when the bytes are not valid in the stated encoding.
    if (!text)
        throw ToolkitError(ErrorKind::kBadOption,
                           "--preset-name: the name is not valid UTF-8 text");
    // A negative number marks a user preset, as against a factory preset, which is numbered from
    // 0. The string stays owned here and lives until the call is over.
    const AUPreset preset{-1, text.get()};
    CheckStatus(mInstance.SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                           0, preset),
                "setting the preset name");
}
