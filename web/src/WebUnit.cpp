/*
 * Drives one audio unit instance for the page. The constructor opens and initializes it and builds
 * the sample buffers; after that, Render processes those buffers in place and advances a running
 * sample time, while the other methods read or set parameters and properties in the global scope.
 * Calls that return an OSStatus are noexcept and pass a refusal back as a status, whereas the
 * JSON, slot tuning and state readers throw HostError.
 */
#include "WebUnit.h"

#include "CorvaneComponent.h"
#include "CorvaneEntry.h"
#include "CorvaneProperties.h"
#include "PropertyListXml.h"
#include "cf/CFOwned.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace corvane::web {

namespace {

using host::HostError;

void Check(OSStatus inStatus, const char* inWhat) {
    if (inStatus != noErr) throw HostError(inWhat, inStatus);
}

std::string JsonString(const std::string& inText) {
    std::string text = "\"";
    for (const char c : inText) {
        if (c == '"' || c == '\\') {
            // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
            // negative there and count as below 0x20. With it they are copied unchanged.
            text += '\\';
            text += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
            text += escape;
        } else {
            text += c;
        }
    }
    return text + "\"";
}

// A float that JavaScript reads back as the same float: nine significant digits.
std::string JsonNumber(float inValue) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.9g", double(inValue));
    return digits;
}

std::string TextOf(CFStringRef inString) {
    const char* text = CFStringGetCStringPtr(inString, kCFStringEncodingUTF8);
    return text ? text : "";
}

} // namespace

// The steps depend on each other: the format is set before Initialize, and the buffers can be
// sized only once the maximum frame count has been read. A step that fails throws, and the members
// already built are destroyed.
WebUnit::WebUnit(double inSampleRate, UInt32 inChannels)
    : mModule(&CorvaneFactory), mInstance(mModule.Factory(), kCorvaneComponentDescription) {
    Check(mInstance.SetStreamFormat(inSampleRate, inChannels), "setting the stream format");
    Check(mInstance.Initialize(), "initializing");
    Check(mInstance.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                     kAudioUnitScope_Global, 0, mMaximumFrames),
          "reading the maximum frames per slice");
    // The pointers collected below stay valid only while these vectors keep their size, so
    // mSamples must not be resized afterwards. Input and output point at the same memory, which is
    // what makes rendering in place.
    mSamples.assign(inChannels, std::vector<Float32>(mMaximumFrames, 0.0f));
    for (auto& channel : mSamples) {
        mInputs.push_back(channel.data());
        mOutputs.push_back(channel.data());
    }
    mProcessor = std::make_unique<host::BlockProcessor>(mInstance, inChannels);
}

OSStatus WebUnit::Render(UInt32 inFrames) noexcept {
    // An oversized request is refused before the unit is called, since the buffers hold only
    // mMaximumFrames samples per channel. The sample time then stays as it was.
    if (inFrames > mMaximumFrames) return kAudio_ParamError;
    const OSStatus status =
        mProcessor->Process(mInputs.data(), mOutputs.data(), inFrames, mSampleTime);
    // Advances by the frames asked for whatever the status: two calls of 128 frames start at 0 and
    // 128, and the next starts at 256.
    mSampleTime += inFrames;
    return status;
}

OSStatus WebUnit::SetParameter(AudioUnitParameterID inID,
                               AudioUnitParameterValue inValue) noexcept {
    return mInstance.SetParameter(inID, kAudioUnitScope_Global, 0, inValue);
}

OSStatus WebUnit::SetRetuneMode(UInt32 inMode) noexcept {
    return mInstance.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0,
                                      inMode);
}

AudioUnitParameterValue WebUnit::GetParameter(AudioUnitParameterID inID) noexcept {
    AudioUnitParameterValue value = 0.0f;
    // NaN can't be confused with a real value, but callers must test for it with isnan, because it
    // compares unequal even to itself.
    if (mInstance.GetParameter(inID, kAudioUnitScope_Global, 0, &value) != noErr)
        return std::numeric_limits<AudioUnitParameterValue>::quiet_NaN();
    return value;
}

// Joins two sources: the host library's parameter list gives the ranges, flags and menus, and the
// unit's own description array gives the symbol, looked up with the parameter id as the index.
std::string WebUnit::ParametersJson() {
    CFArrayRef descriptions = nullptr;
    Check(mInstance.GetPropertyValue(kCorvaneProperty_ParameterDescriptions, kAudioUnitScope_Global,
                                     0, descriptions),
          "reading the parameter descriptions");
    const CFOwned<CFArrayRef> owner(descriptions);
    const CFOwned<CFStringRef> symbolKey(CFStringCreateWithCString(
        kCFAllocatorDefault, kCorvaneDescriptionSymbolKey, kCFStringEncodingUTF8));
    std::string json = "[";
    for (const auto& parameter : mInstance.ReadParameters(kAudioUnitScope_Global)) {
        // The id must be a valid index into the array: with 10 descriptions, id 9 passes and id 10
        // throws.
        if (CFIndex(parameter.id) >= CFArrayGetCount(descriptions))
            throw HostError("the unit describes no parameter " + std::to_string(parameter.id), -1);
        const auto entry =
            static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(descriptions, parameter.id));
        const auto symbol = static_cast<CFStringRef>(CFDictionaryGetValue(entry, symbolKey.get()));
        const char* symbolText =
            symbol ? CFStringGetCStringPtr(symbol, kCFStringEncodingUTF8) : nullptr;
        // Covers both a description without a symbol and a symbol whose UTF-8 text can't be had as
        // a direct pointer.
        if (!symbolText)
            throw HostError(
                "the unit gives no symbol for parameter " + std::to_string(parameter.id), -1);
        // Only the opening bracket is there before the first object, so a longer text means a
        // comma is due.
        if (json.size() > 1) json += ",";
        json += "{\"id\":" + std::to_string(parameter.id) +
                ",\"symbol\":" + JsonString(symbolText) +
                ",\"name\":" + JsonString(parameter.name) +
                ",\"unit\":" + std::to_string(parameter.unit) +
                ",\"min\":" + JsonNumber(parameter.minValue) +
                ",\"max\":" + JsonNumber(parameter.maxValue) +
                ",\"default\":" + JsonNumber(parameter.defaultValue) +
                ",\"flags\":" + std::to_string(parameter.flags) + ",\"menu\":[";
        for (std::size_t i = 0; i < parameter.valueStrings.size(); ++i)
            json += (i ? "," : "") + JsonString(parameter.valueStrings[i]);
        json += "]}";
    }
    return json + "]";
}

CorvaneSlotTuning WebUnit::SlotTuning() {
    CorvaneSlotTuning tuning{};
    Check(
        mInstance.GetPropertyValue(kCorvaneProperty_SlotTuning, kAudioUnitScope_Global, 0, tuning),
        "reading the slot tuning");
    return tuning;
}

std::string WebUnit::SaveState() {
    CFPropertyListRef state = nullptr;
    Check(
        mInstance.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state),
        "saving the state");
    std::string text = PropertyListXml(state);
    CFRelease(state);
    // A successful document has at least its header, so an empty text can only mean that a value
    // was refused. The state is released before this throw.
    if (text.empty()) throw HostError("the state holds a value no property list holds", -1);
    return text;
}

// Takes no ownership: the dictionary isn't released here and remains the caller's.
OSStatus WebUnit::RestoreState(CFDictionaryRef inState) noexcept {
    const CFPropertyListRef state = inState;
    return mInstance.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0,
                                      state);
}

std::string WebUnit::PresetName() {
    AUPreset preset{};
    if (mInstance.GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   preset) != noErr ||
        !preset.presetName)
        return "";
    // The text is copied into a std::string before the release, because the pointer TextOf reads
    // from belongs to the CFString.
    std::string name = TextOf(preset.presetName);
    CFRelease(preset.presetName);
    return name;
}

OSStatus WebUnit::SetPresetName(const std::string& inName) noexcept {
    const CFStringRef name =
        CFStringCreateWithCString(kCFAllocatorDefault, inName.c_str(), kCFStringEncodingUTF8);
    if (!name) return kAudio_ParamError;
    // A negative preset number marks a user preset as opposed to one of the unit's factory
    // presets.
    const AUPreset preset{-1, name};
    const OSStatus status = mInstance.SetPropertyValue(kAudioUnitProperty_PresentPreset,
                                                       kAudioUnitScope_Global, 0, preset);
    // Gives up the reference created above whether or not the unit accepted the name.
    CFRelease(name);
    return status;
}

} // namespace corvane::web
