// The saved state as a host meets it: the loaded module's unit, reached only through its plug-in
// record, with dictionaries and blobs built here independently of the unit's own code.
#pragma once

#include "CorvaneComponent.h"
#include "LoadedModule.h"
#include "cf/CFOwned.h"
#include "cf/PropertyList.h"
#include "host/AudioUnitHost.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace corvane_state_test {

using corvane::host::AudioUnitInstance;
using corvane::host::PlugInModule;

inline CFOwned<CFStringRef> String(const char* inText) {
    return CFOwned<CFStringRef>(
        CFStringCreateWithCString(kCFAllocatorDefault, inText, kCFStringEncodingUTF8));
}
inline CFOwned<CFNumberRef> Int32Number(SInt32 inValue) {
    return CFOwned<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &inValue));
}
inline CFOwned<CFNumberRef> FloatNumber(Float32 inValue) {
    return CFOwned<CFNumberRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberFloatType, &inValue));
}
inline CFOwned<CFDataRef> Data(const std::vector<std::uint8_t>& inBytes) {
    return CFOwned<CFDataRef>(
        CFDataCreate(kCFAllocatorDefault, inBytes.data(), CFIndex(inBytes.size())));
}
inline CFOwned<CFMutableDictionaryRef> MutableDictionary() {
    return CFOwned<CFMutableDictionaryRef>(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}
inline void Set(CFMutableDictionaryRef ioDictionary, const char* inKey, CFTypeRef inValue) {
    CFDictionarySetValue(ioDictionary, String(inKey).get(), inValue);
}
inline CFTypeRef Get(CFDictionaryRef inDictionary, const char* inKey) {
    return CFDictionaryGetValue(inDictionary, String(inKey).get());
}
inline std::string Text(CFTypeRef inString) {
    const char* text =
        CFStringGetCStringPtr(static_cast<CFStringRef>(inString), kCFStringEncodingUTF8);
    return text ? text : "<not a string>";
}

// The eight global parameters, IDs 0 to 7.
using ParameterValues = std::array<Float32, 8>;
// Their bit patterns: values compare exactly, NaN and -0 included.
using ParameterBits = std::array<std::uint32_t, 8>;

inline ParameterBits BitsOf(const ParameterValues& inValues) {
    ParameterBits bits{};
    for (std::size_t i = 0; i < inValues.size(); ++i)
        bits[i] = std::bit_cast<std::uint32_t>(inValues[i]);
    return bits;
}

// The values of a new instance.
inline constexpr ParameterValues kDefaultValues{200, 5, 5, 36, 10, 1, 100, 0};
// Values a test puts into the unit before a restore, so that "unchanged" shows.
inline constexpr ParameterValues kBeforeValues{440, 2, 3, 12, 20, 4, 50, -6};
// Values a restored blob carries.
inline constexpr ParameterValues kRestoredValues{1000, 0.5f, 7, 60, 1.5f, 2, 25, 3};

// Blob records written word by word, big-endian, as the saved state lays them out.
struct BlobEntry {
    std::uint32_t id;
    Float32 value;
};

inline void AppendWord(std::vector<std::uint8_t>& ioBlob, std::uint32_t inWord) {
    ioBlob.push_back(std::uint8_t(inWord >> 24));
    ioBlob.push_back(std::uint8_t(inWord >> 16));
    ioBlob.push_back(std::uint8_t(inWord >> 8));
    ioBlob.push_back(std::uint8_t(inWord));
}

inline void AppendRecord(std::vector<std::uint8_t>& ioBlob, std::uint32_t inScope,
                         std::uint32_t inElement, const std::vector<BlobEntry>& inEntries) {
    AppendWord(ioBlob, inScope);
    AppendWord(ioBlob, inElement);
    AppendWord(ioBlob, std::uint32_t(inEntries.size()));
    for (const BlobEntry& entry : inEntries) {
        AppendWord(ioBlob, entry.id);
        AppendWord(ioBlob, std::bit_cast<std::uint32_t>(entry.value));
    }
}

// The record of the global element with IDs 0 to 7.
inline std::vector<std::uint8_t> GlobalBlob(const ParameterValues& inValues) {
    std::vector<BlobEntry> entries;
    for (std::uint32_t id = 0; id < inValues.size(); ++id)
        entries.push_back({id, inValues[id]});
    std::vector<std::uint8_t> blob;
    AppendRecord(blob, kAudioUnitScope_Global, 0, entries);
    return blob;
}

// A dictionary as a host keeps it for this unit: the identity keys, then "data" and "name".
inline CFOwned<CFMutableDictionaryRef> StateDictionary(const std::vector<std::uint8_t>& inBlob,
                                                       const char* inName) {
    CFOwned<CFMutableDictionaryRef> state = MutableDictionary();
    Set(state.get(), "version", Int32Number(0).get());
    Set(state.get(), "type",
        Int32Number(std::bit_cast<SInt32>(kCorvaneComponentDescription.componentType)).get());
    Set(state.get(), "subtype",
        Int32Number(std::bit_cast<SInt32>(kCorvaneComponentDescription.componentSubType)).get());
    Set(state.get(), "manufacturer",
        Int32Number(std::bit_cast<SInt32>(kCorvaneComponentDescription.componentManufacturer))
            .get());
    Set(state.get(), "data", Data(inBlob).get());
    Set(state.get(), "name", String(inName).get());
    return state;
}

// An "element-name" dictionary with one name: inName under inElementKey inside inScopeKey.
inline CFOwned<CFMutableDictionaryRef> OneElementName(const char* inScopeKey,
                                                      const char* inElementKey, CFTypeRef inName) {
    const CFOwned<CFMutableDictionaryRef> names = MutableDictionary();
    Set(names.get(), inElementKey, inName);
    CFOwned<CFMutableDictionaryRef> scopes = MutableDictionary();
    Set(scopes.get(), inScopeKey, names.get());
    return scopes;
}

// A property-change notice as a listener received it.
struct Notice {
    AudioUnitPropertyID property;
    AudioUnitScope scope;
    AudioUnitElement element;
    bool operator==(const Notice&) const = default;
};

// An instance of the loaded unit that records the notices of the properties a restore
// announces.
class StateUnit : public AudioUnitInstance {
public:
    explicit StateUnit(
        const AudioComponentDescription& inDescription = kCorvaneComponentDescription)
        : AudioUnitInstance(LoadedModule().Factory(), inDescription) {
        for (AudioUnitPropertyID property :
             {kAudioUnitProperty_PresentPreset, kAudioUnitProperty_ElementCount,
              kAudioUnitProperty_ElementName, kAudioUnitProperty_ClassInfo}) {
            EXPECT_EQ(AddPropertyListener(property, &Record, this), noErr);
        }
    }

    std::vector<Notice> notices;

    OSStatus Restore(CFPropertyListRef inState) {
        return SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, inState);
    }
    // The state as the unit saves it now; null when the save fails.
    CFOwned<CFDictionaryRef> Save() {
        CFPropertyListRef state = nullptr;
        const OSStatus status =
            GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, state);
        EXPECT_EQ(status, noErr);
        EXPECT_EQ(CFGetTypeID(state), CFDictionaryGetTypeID());
        return CFOwned<CFDictionaryRef>(
            static_cast<CFDictionaryRef>(status == noErr ? state : nullptr));
    }

    void SetValues(const ParameterValues& inValues) {
        for (std::uint32_t id = 0; id < inValues.size(); ++id)
            ASSERT_EQ(SetParameter(id, kAudioUnitScope_Global, 0, inValues[id]), noErr);
    }
    ParameterBits Bits() {
        ParameterValues values{};
        for (std::uint32_t id = 0; id < values.size(); ++id)
            EXPECT_EQ(GetParameter(id, kAudioUnitScope_Global, 0, &values[id]), noErr);
        return BitsOf(values);
    }

    // Makes a user preset present (and forgets the notice it sends).
    void SetPreset(SInt32 inNumber, const char* inName) {
        const CFOwned<CFStringRef> name = String(inName);
        ASSERT_EQ(SetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
                                   AUPreset{inNumber, name.get()}),
                  noErr);
        notices.clear();
    }
    SInt32 PresetNumber() {
        const AUPreset preset = ReadPreset();
        CFRelease(preset.presetName);
        return preset.presetNumber;
    }
    std::string PresetName() {
        const AUPreset preset = ReadPreset();
        const std::string name = Text(preset.presetName);
        CFRelease(preset.presetName);
        return name;
    }

    UInt32 ElementCount(AudioUnitScope inScope) {
        UInt32 count = 0;
        EXPECT_EQ(GetPropertyValue(kAudioUnitProperty_ElementCount, inScope, 0, count), noErr);
        return count;
    }
    // The element's name, or "" when it has none.
    std::string ElementName(AudioUnitScope inScope, AudioUnitElement inElement) {
        CFStringRef name = nullptr;
        if (GetPropertyValue(kAudioUnitProperty_ElementName, inScope, inElement, name) != noErr)
            return "";
        const std::string text = Text(name);
        CFRelease(name);
        return text;
    }

private:
    static void Record(void* inRefCon, AudioUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                       AudioUnitElement inElement) {
        static_cast<StateUnit*>(inRefCon)->notices.push_back({inID, inScope, inElement});
    }
    AUPreset ReadPreset() {
        AUPreset preset{0, nullptr};
        EXPECT_EQ(
            GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, preset),
            noErr);
        return preset;
    }
};

// Everything of a unit that a refused restore must leave as it was.
struct UnitSnapshot {
    ParameterBits bits;
    SInt32 presetNumber;
    std::string presetName;
    std::array<UInt32, 4> elementCounts;
    std::string inputName;
    bool operator==(const UnitSnapshot&) const = default;
};

inline UnitSnapshot Snapshot(StateUnit& inUnit) {
    return {inUnit.Bits(),
            inUnit.PresetNumber(),
            inUnit.PresetName(),
            {inUnit.ElementCount(0), inUnit.ElementCount(1), inUnit.ElementCount(2),
             inUnit.ElementCount(3)},
            inUnit.ElementName(kAudioUnitScope_Input, 0)};
}

inline const Notice kPresentPresetNotice{kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global,
                                         0};

// A unit prepared with kBeforeValues and the user preset -7 "Before", ready to restore into.
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        unit.SetValues(kBeforeValues);
        unit.SetPreset(-7, "Before");
        before = Snapshot(unit);
    }

    StateUnit unit;
    UnitSnapshot before{};
};

} // namespace corvane_state_test
