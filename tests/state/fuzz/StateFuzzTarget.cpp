// The restore under arbitrary input: the bytes are decoded into a class-info dictionary (which
// keys exist, of which kind, what "element-name" holds, and the parameter blob), restored into a
// fresh instance, and the outcome compared with a model of the rules written here on its own.
// Any difference aborts, which the fuzzer reports as a finding; so do crashes and, under the
// sanitizers, every read past a buffer.
//
// Input layout:
//   byte 0       which keys exist, one bit each (kHas... below)
//   byte 1       the kinds and values of the keys (two bits each, see Decode)
//   byte 2       bit 7: "element-name" is a number; bits 0-6: bytes of name groups that follow
//   name groups  three bytes each: scope key, element key, kind of the name
//   the rest     the parameter blob

// The checks are the target's findings, so they stay on in every build type.
#undef NDEBUG
#include <cassert>

#include "CorvaneEntry.h"
#include "cf/CFOwned.h"
#include "cf/PropertyList.h"
#include "host/AudioUnitHost.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using corvane::host::AudioUnitInstance;

enum : std::uint8_t {
    kHasVersion = 1u << 0,
    kHasSubtype = 1u << 1,
    kHasManufacturer = 1u << 2,
    kHasData = 1u << 3,
    kHasName = 1u << 4,
    kHasElementNames = 1u << 5,
    kHasSettings = 1u << 6, // "render-quality" and "cpu-load"
    kHasPart = 1u << 7,
};

// The description the fuzzed instance is opened under.
constexpr AudioComponentDescription kDescription{FourCharCode("aufx"), FourCharCode("Fzst"),
                                                 FourCharCode("Fuzz"), 0, 0};
// The values and preset the instance holds before the restore.
constexpr std::array<float, 8> kBeforeValues{440, 2, 3, 12, 20, 4, 50, -6};
constexpr SInt32 kBeforePresetNumber = -7;
constexpr const char* kBeforePresetName = "Before";
constexpr const char* kRestoredName = "Fuzzed";
// Element counts of a new instance: global, input, output, group.
constexpr std::array<UInt32, 4> kInitialElementCounts{1, 1, 1, 0};
// How far "element-name" may grow a scope.
constexpr std::uint64_t kMaxRestoredElements = 1024;

// Element keys worth trying; a key byte past the table is written in decimal.
const char* const kElementKeys[] = {
    "0",          "1",  "2", "3",   "1023", "1024", "4294967295",
    "4294967296", "-1", "",  "007", " 1",   "abc",  "99999999999999999999",
    "1022",       "0x1"};
constexpr std::size_t kElementKeyCount = sizeof(kElementKeys) / sizeof(kElementKeys[0]);
const char* const kScopeKeys[] = {"0", "1", "2", "3", "4", "x"};

using Owned = CFOwned<CFTypeRef>;
using OwnedDictionary = CFOwned<CFMutableDictionaryRef>;

Owned String(const std::string& inText) {
    return Owned(
        CFStringCreateWithCString(kCFAllocatorDefault, inText.c_str(), kCFStringEncodingUTF8));
}
Owned Int32Number(SInt32 inValue) {
    return Owned(CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &inValue));
}
Owned FloatNumber(float inValue) {
    return Owned(CFNumberCreate(kCFAllocatorDefault, kCFNumberFloatType, &inValue));
}
OwnedDictionary Dictionary() {
    return OwnedDictionary(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}
template <typename Value>
void Set(const OwnedDictionary& ioDictionary, const std::string& inKey, const Value& inValue) {
    CFDictionarySetValue(ioDictionary.get(), String(inKey).get(), inValue.get());
}

// What the decoded input asks for.
struct ScopeNamesSpec {
    bool valueIsString = false;               // the scope's value is a string, not a dictionary
    std::map<std::string, bool> nameIsNumber; // element key -> whether its name is a number
};

struct FuzzCase {
    std::uint8_t keys = 0;
    unsigned versionKind = 0;  // 0 SInt32 0, 1 SInt32 1, 2 float 0, 3 string "0"
    unsigned codesKind = 0;    // 0 match, 1 subtype off by one, 2 manufacturer a string,
                               // 3 another type with matching subtype and manufacturer
    unsigned contentKind = 0;  // 0 as they should be, 1 "data" a string, 2 "name" a number,
                               // 3 "data" empty
    unsigned settingsKind = 0; // 0 numbers, 1 strings, 2 render quality only, 3 CPU load only
    bool elementNamesIsNumber = false;
    std::map<std::string, ScopeNamesSpec> elementNames; // scope key -> its names
    std::vector<std::uint8_t> blob;
};

FuzzCase Decode(const std::uint8_t* inData, std::size_t inSize) {
    FuzzCase decoded;
    std::size_t position = 0;
    const auto next = [&]() -> std::uint8_t { return position < inSize ? inData[position++] : 0; };
    decoded.keys = next();
    const std::uint8_t kinds = next();
    decoded.versionKind = kinds & 3u;
    decoded.codesKind = (kinds >> 2) & 3u;
    decoded.contentKind = (kinds >> 4) & 3u;
    decoded.settingsKind = (kinds >> 6) & 3u;
    const std::uint8_t names = next();
    decoded.elementNamesIsNumber = (names & 0x80u) != 0;
    const std::size_t groupEnd = std::min(inSize, position + (names & 0x7Fu));
    while (position + 3 <= groupEnd) {
        const std::uint8_t scopeByte = next();
        const std::uint8_t elementByte = next();
        const std::uint8_t kindByte = next();
        ScopeNamesSpec& scope = decoded.elementNames[kScopeKeys[scopeByte % 6]];
        scope.valueIsString = scope.valueIsString || (kindByte & 2u) != 0;
        const std::string key = elementByte < kElementKeyCount ? kElementKeys[elementByte]
                                                               : std::to_string(elementByte);
        scope.nameIsNumber[key] = (kindByte & 1u) != 0;
    }
    position = std::max(position, groupEnd);
    if (position < inSize) decoded.blob.assign(inData + position, inData + inSize);
    return decoded;
}

OwnedDictionary BuildState(const FuzzCase& inCase) {
    OwnedDictionary state = Dictionary();
    const auto code = [](OSType inCode) { return std::bit_cast<SInt32>(inCode); };
    if (inCase.keys & kHasVersion) {
        const Owned versions[] = {Int32Number(0), Int32Number(1), FloatNumber(0.0f), String("0")};
        Set(state, "version", versions[inCase.versionKind]);
    }
    Set(state, "type",
        Int32Number(
            code(inCase.codesKind == 3 ? FourCharCode("aumu") : kDescription.componentType)));
    if (inCase.keys & kHasSubtype) {
        Set(state, "subtype",
            Int32Number(code(kDescription.componentSubType) + (inCase.codesKind == 1 ? 1 : 0)));
    }
    if (inCase.keys & kHasManufacturer) {
        Set(state, "manufacturer",
            inCase.codesKind == 2 ? String("Fuzz")
                                  : Int32Number(code(kDescription.componentManufacturer)));
    }
    if (inCase.keys & kHasData) {
        if (inCase.contentKind == 1) {
            Set(state, "data", String("data"));
        } else {
            const bool empty = inCase.contentKind == 3;
            Set(state, "data",
                Owned(CFDataCreate(kCFAllocatorDefault, inCase.blob.data(),
                                   empty ? 0 : CFIndex(inCase.blob.size()))));
        }
    }
    if (inCase.keys & kHasName)
        Set(state, "name", inCase.contentKind == 2 ? Int32Number(5) : String(kRestoredName));
    if (inCase.keys & kHasSettings) {
        const bool strings = inCase.settingsKind == 1;
        if (inCase.settingsKind != 3)
            Set(state, "render-quality", strings ? String("max") : Int32Number(64));
        if (inCase.settingsKind != 2)
            Set(state, "cpu-load", strings ? String("half") : FloatNumber(0.5f));
    }
    if (inCase.keys & kHasElementNames) {
        if (inCase.elementNamesIsNumber) {
            Set(state, "element-name", Int32Number(1));
        } else {
            OwnedDictionary scopes = Dictionary();
            for (const auto& [scopeKey, scope] : inCase.elementNames) {
                if (scope.valueIsString) {
                    Set(scopes, scopeKey, String("names"));
                    continue;
                }
                OwnedDictionary names = Dictionary();
                for (const auto& [elementKey, isNumber] : scope.nameIsNumber)
                    Set(names, elementKey, isNumber ? Int32Number(3) : String("n" + elementKey));
                Set(scopes, scopeKey, names);
            }
            Set(state, "element-name", scopes);
        }
    }
    if (inCase.keys & kHasPart) Set(state, "part", Int32Number(0));
    return state;
}

// ---- The model ----

enum class WalkEnd { Complete, MissingElement, InvalidScope, InvalidParameter, Truncated };

std::uint32_t WordAt(const std::vector<std::uint8_t>& inBlob, std::size_t inOffset) {
    return std::uint32_t(inBlob[inOffset]) << 24 | std::uint32_t(inBlob[inOffset + 1]) << 16 |
           std::uint32_t(inBlob[inOffset + 2]) << 8 | std::uint32_t(inBlob[inOffset + 3]);
}

// The published ranges and defaults of the eight global parameters, written here on their own.
constexpr std::array<float, 8> kMinimumValues{10, 0, 0, 1, 0.01f, 0, 0, -30};
constexpr std::array<float, 8> kMaximumValues{20000, 60, 12, 120, 100, 5, 100, 30};
constexpr std::array<float, 8> kDefaultValues{200, 5, 5, 36, 10, 1, 100, 0};

// What the unit stores for a restored global value: held to the range, a NaN as the default.
std::uint32_t HeldBits(std::uint32_t inID, std::uint32_t inBits) {
    const float value = std::bit_cast<float>(inBits);
    if (value != value) return std::bit_cast<std::uint32_t>(kDefaultValues[inID]);
    if (value < kMinimumValues[inID]) return std::bit_cast<std::uint32_t>(kMinimumValues[inID]);
    if (value > kMaximumValues[inID]) return std::bit_cast<std::uint32_t>(kMaximumValues[inID]);
    return inBits;
}

// Walks the blob over the instance's initial elements; stores the global values the unit holds
// into ioBits.
WalkEnd ModelWalk(const std::vector<std::uint8_t>& inBlob, std::array<std::uint32_t, 8>& ioBits) {
    std::size_t position = 0;
    while (position < inBlob.size()) {
        if (inBlob.size() - position < 8) return WalkEnd::Truncated;
        const std::uint32_t scope = WordAt(inBlob, position);
        const std::uint32_t element = WordAt(inBlob, position + 4);
        position += 8;
        if (scope >= 4) return WalkEnd::InvalidScope;
        if (element >= kInitialElementCounts[scope]) return WalkEnd::MissingElement;
        if (inBlob.size() - position < 4) return WalkEnd::Truncated;
        const std::uint32_t count = WordAt(inBlob, position);
        position += 4;
        if ((inBlob.size() - position) / 8 < count) return WalkEnd::Truncated;
        for (std::uint32_t k = 0; k < count; ++k, position += 8) {
            const std::uint32_t id = WordAt(inBlob, position);
            if (scope != 0) continue; // the input and output elements keep keyed lists
            if (id >= 8) return WalkEnd::InvalidParameter;
            ioBits[id] = HeldBits(id, WordAt(inBlob, position + 4));
        }
    }
    return WalkEnd::Complete;
}

// A plain decimal number of at most 32 bits.
bool ParseElementNumber(const std::string& inKey, std::uint64_t& outNumber) {
    if (inKey.empty()) return false;
    outNumber = 0;
    for (char digit : inKey) {
        if (digit < '0' || digit > '9') return false;
        outNumber = outNumber * 10 + std::uint64_t(digit - '0');
        if (outNumber > 0xFFFFFFFFull) return false;
    }
    return true;
}

struct Expectation {
    OSStatus status = noErr;
    std::array<std::uint32_t, 8> bits{};
    bool restoredName = false;
    std::array<UInt32, 4> elementCounts = kInitialElementCounts;
    std::vector<AudioUnitScope> grownScopes;
};

Expectation Expect(const FuzzCase& inCase) {
    Expectation expected;
    for (std::size_t id = 0; id < 8; ++id)
        expected.bits[id] = std::bit_cast<std::uint32_t>(kBeforeValues[id]);
    const auto refuse = [&expected] {
        expected.status = kAudioUnitErr_InvalidPropertyValue;
        return expected;
    };
    const std::uint8_t keys = inCase.keys;
    if (keys & kHasPart) return refuse();
    if (!(keys & kHasVersion) || inCase.versionKind == 1 || inCase.versionKind == 3)
        return refuse();
    if (!(keys & kHasSubtype) || !(keys & kHasManufacturer)) return refuse();
    if (inCase.codesKind == 1 || inCase.codesKind == 2) return refuse();
    if ((keys & kHasData) && inCase.contentKind == 1) return refuse();
    if ((keys & kHasName) && inCase.contentKind == 2) return refuse();

    std::array<std::uint64_t, 4> highest{};
    std::array<bool, 4> named{};
    if (keys & kHasElementNames) {
        if (inCase.elementNamesIsNumber) return refuse();
        for (AudioUnitScope scope = 0; scope < 4; ++scope) {
            const auto found = inCase.elementNames.find(std::to_string(scope));
            if (found == inCase.elementNames.end()) continue;
            if (found->second.valueIsString) return refuse();
            for (const auto& [elementKey, isNumber] : found->second.nameIsNumber) {
                std::uint64_t number = 0;
                if (isNumber || !ParseElementNumber(elementKey, number)) return refuse();
                highest[scope] = std::max(highest[scope], number);
                named[scope] = true;
            }
            if (named[scope] && highest[scope] >= kInitialElementCounts[scope] &&
                highest[scope] >= kMaxRestoredElements) {
                return refuse();
            }
        }
    }

    const bool walks = (keys & kHasData) && inCase.contentKind != 3;
    std::array<std::uint32_t, 8> dryRun = expected.bits;
    if (walks && ModelWalk(inCase.blob, dryRun) == WalkEnd::Truncated) return refuse();
    if (walks) {
        switch (ModelWalk(inCase.blob, expected.bits)) {
        case WalkEnd::InvalidScope:
            expected.status = kAudioUnitErr_InvalidScope;
            return expected;
        case WalkEnd::InvalidParameter:
            expected.status = kAudioUnitErr_InvalidParameter;
            return expected;
        case WalkEnd::Complete:
        case WalkEnd::MissingElement:
        case WalkEnd::Truncated:
            break;
        }
    }
    expected.restoredName = true;
    for (AudioUnitScope scope = 0; scope < 4; ++scope) {
        if (named[scope] && highest[scope] >= kInitialElementCounts[scope]) {
            expected.elementCounts[scope] = UInt32(highest[scope] + 1);
            expected.grownScopes.push_back(scope);
        }
    }
    return expected;
}

// ---- The instance ----

struct Notices {
    int presentPreset = 0;
    std::vector<AudioUnitScope> elementCount;

    static void Record(void* inRefCon, AudioUnit, AudioUnitPropertyID inID, AudioUnitScope inScope,
                       AudioUnitElement) {
        auto& self = *static_cast<Notices*>(inRefCon);
        if (inID == kAudioUnitProperty_PresentPreset) ++self.presentPreset;
        if (inID == kAudioUnitProperty_ElementCount) self.elementCount.push_back(inScope);
    }
};

std::string PresentPresetName(AudioUnitInstance& inUnit, SInt32& outNumber) {
    AUPreset preset{0, nullptr};
    const OSStatus readStatus = inUnit.GetPropertyValue(kAudioUnitProperty_PresentPreset,
                                                        kAudioUnitScope_Global, 0, preset);
    assert(readStatus == noErr && "the present preset cannot be read");
    outNumber = preset.presetNumber;
    const char* text = CFStringGetCStringPtr(preset.presetName, kCFStringEncodingUTF8);
    const std::string name = text ? text : "";
    CFRelease(preset.presetName);
    return name;
}

} // namespace

// Called by libFuzzer, or by the replay driver, once per input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize) {
    const FuzzCase fuzzCase = Decode(inData, inSize);
    const Expectation expected = Expect(fuzzCase);

    AudioUnitInstance unit(&CorvaneFactory, kDescription);
    for (AudioUnitParameterID id = 0; id < 8; ++id) {
        const OSStatus set = unit.SetParameter(id, kAudioUnitScope_Global, 0, kBeforeValues[id]);
        assert(set == noErr && "a parameter cannot be set");
    }
    const Owned beforeName = String(kBeforePresetName);
    const OSStatus presetSet = unit.SetPropertyValue(
        kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0,
        AUPreset{kBeforePresetNumber, static_cast<CFStringRef>(beforeName.get())});
    assert(presetSet == noErr && "the preset cannot be set");
    Notices notices;
    unit.AddPropertyListener(kAudioUnitProperty_PresentPreset, &Notices::Record, &notices);
    unit.AddPropertyListener(kAudioUnitProperty_ElementCount, &Notices::Record, &notices);

    const OwnedDictionary state = BuildState(fuzzCase);
    const CFPropertyListRef reference = state.get();
    const OSStatus status =
        unit.SetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, reference);
    assert(status == expected.status && "the restore's status differs from the model's");

    for (AudioUnitParameterID id = 0; id < 8; ++id) {
        float value = 0.0f;
        const OSStatus readStatus = unit.GetParameter(id, kAudioUnitScope_Global, 0, &value);
        assert(readStatus == noErr && "a parameter cannot be read");
        assert(std::bit_cast<std::uint32_t>(value) == expected.bits[id] &&
               "a parameter differs from the model's");
    }
    SInt32 number = 0;
    const std::string name = PresentPresetName(unit, number);
    const bool nameAbsent = !(fuzzCase.keys & kHasName);
    const char* expectedName = !expected.restoredName ? kBeforePresetName
                               : nameAbsent           ? "Untitled"
                                                      : kRestoredName;
    assert(name == expectedName && "the preset name differs from the model's");
    assert((number == (expected.restoredName ? -1 : kBeforePresetNumber)) &&
           "the preset number differs from the model's");
    assert((notices.presentPreset == (expected.restoredName ? 1 : 0)) &&
           "not exactly one present-preset notice for a restore that got that far");
    assert(notices.elementCount == expected.grownScopes && "element-count notices differ");
    for (AudioUnitScope scope = 0; scope < 4; ++scope) {
        UInt32 count = 0;
        const OSStatus readStatus =
            unit.GetPropertyValue(kAudioUnitProperty_ElementCount, scope, 0, count);
        assert(readStatus == noErr && "an element count cannot be read");
        assert(count == expected.elementCounts[scope] &&
               "an element count differs from the model's");
    }

    // Whatever the restore left, the unit saves it, starting with the global record.
    CFPropertyListRef saved = nullptr;
    const OSStatus savedStatus =
        unit.GetPropertyValue(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, saved);
    assert(savedStatus == noErr && "the state cannot be saved after a restore");
    const Owned savedState(saved);
    const auto data = static_cast<CFDataRef>(
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(saved), String("data").get()));
    assert(CFDataGetLength(data) >= 76 && "the saved blob lacks the global record");
    const std::vector<std::uint8_t> savedBlob(CFDataGetBytePtr(data),
                                              CFDataGetBytePtr(data) + CFDataGetLength(data));
    for (std::size_t id = 0; id < 8; ++id) {
        assert(WordAt(savedBlob, 12 + 8 * id) == id &&
               WordAt(savedBlob, 16 + 8 * id) == expected.bits[id] &&
               "the saved global record differs from the model's values");
    }
    return 0;
}
