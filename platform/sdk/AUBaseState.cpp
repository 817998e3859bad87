// AUBase: the saved state, the class-info dictionary that hosts keep in their presets and
// documents and hand back later. It carries the parameter values of every element (the blob of
// sdk/StateBlob.h), the present preset's name and the names hosts gave to elements.
//
// A restore first examines the whole dictionary and refuses it, changing nothing, when it is not
// one this unit can take; only then does it change the instance. Hosts keep these dictionaries
// for years, so every key, kind and layout here is fixed for good.
#include "sdk/AUBase.h"

#include "cf/CFOwned.h"
#include "sdk/StateBlob.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// The keys of the class-info dictionary.
constexpr const char* kVersionKey = "version";
constexpr const char* kTypeKey = "type";
constexpr const char* kSubtypeKey = "subtype";
constexpr const char* kManufacturerKey = "manufacturer";
constexpr const char* kDataKey = "data";
constexpr const char* kNameKey = "name";
constexpr const char* kRenderQualityKey = "render-quality";
constexpr const char* kCPULoadKey = "cpu-load";
constexpr const char* kElementNameKey = "element-name";
// Never written: a state saved for one part of a unit, which a restore of the whole unit refuses.
constexpr const char* kPartKey = "part";

// The only state version there is.
constexpr SInt32 kStateVersion = 0;

// Scopes 0 (global) to 3 (group) exist; a blob record for a higher scope ends the restore.
constexpr AudioUnitScope kNumberOfScopes = 4;
// The scopes whose elements' parameters the blob carries: global, input and output.
constexpr AudioUnitScope kScopesWithRecords = 3;

// "element-name" may make a scope grow to at most this many elements. Far beyond the buses any
// host uses, and small enough that a hostile element number such as 4294967295 cannot exhaust
// memory.
constexpr UInt32 kMaxRestoredElements = 1024;

// Room for a UInt32 in decimal.
constexpr std::size_t kDecimalBufferSize = 11;

template <typename Ref> CFOwned<Ref> RequireCreated(Ref inValue) {
    if (!inValue) throw std::bad_alloc();
    return CFOwned<Ref>(inValue);
}

// Strings that go into a saved dictionary are made by the shared property-list library, never
// constants of this module: the host keeps the dictionary after it unloads the module.
CFOwned<CFStringRef> MakeString(const char* inText) {
    return RequireCreated(
        CFStringCreateWithCString(kCFAllocatorDefault, inText, kCFStringEncodingUTF8));
}

CFOwned<CFStringRef> CopyString(CFStringRef inString) {
    return MakeString(CFStringGetCStringPtr(inString, kCFStringEncodingUTF8));
}

CFOwned<CFStringRef> DecimalString(UInt32 inNumber) {
    char text[kDecimalBufferSize] = {};
    std::to_chars(text, text + sizeof(text) - 1, inNumber);
    return MakeString(text);
}

CFOwned<CFMutableDictionaryRef> MakeDictionary() {
    return RequireCreated(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
}

void Put(CFMutableDictionaryRef ioDictionary, CFStringRef inKey, CFTypeRef inValue) {
    const CFIndex before = CFDictionaryGetCount(ioDictionary);
    CFDictionarySetValue(ioDictionary, inKey, inValue);
    // Setting a new key adds an entry unless memory ran out.
    if (CFDictionaryGetCount(ioDictionary) == before) throw std::bad_alloc();
}

void Put(CFMutableDictionaryRef ioDictionary, const char* inKey, CFTypeRef inValue) {
    Put(ioDictionary, MakeString(inKey).get(), inValue);
}

template <typename T>
void PutNumber(CFMutableDictionaryRef ioDictionary, const char* inKey, CFNumberType inType,
               T inValue) {
    Put(ioDictionary, inKey,
        RequireCreated(CFNumberCreate(kCFAllocatorDefault, inType, &inValue)).get());
}

// The value under inKey when it is of the kind typeID names, else null; outPresent says whether
// the key is there at all.
CFTypeRef ValueOfKind(CFDictionaryRef inDictionary, const char* inKey, CFTypeID inTypeID,
                      bool& outPresent) {
    const void* value = nullptr;
    outPresent = CFDictionaryGetValueIfPresent(inDictionary, MakeString(inKey).get(), &value);
    return outPresent && CFGetTypeID(value) == inTypeID ? value : nullptr;
}

// A number under inKey that is exactly a signed 32-bit integer; nothing for anything else.
std::optional<SInt32> ExactInt32(CFDictionaryRef inDictionary, const char* inKey) {
    bool present = false;
    const auto number =
        static_cast<CFNumberRef>(ValueOfKind(inDictionary, inKey, CFNumberGetTypeID(), present));
    SInt32 value = 0;
    if (!number || !CFNumberGetValue(number, kCFNumberSInt32Type, &value)) return std::nullopt;
    return value;
}

// A component code as the dictionary stores it: the code's bit pattern as a signed number.
SInt32 CodeAsInt32(OSType inCode) noexcept {
    return std::bit_cast<SInt32>(inCode);
}

// An element number written in plain decimal digits, at most 4294967295; nothing for anything
// else (an empty text, a sign, spaces, a prefix or a suffix).
std::optional<UInt32> ElementNumber(CFTypeRef inKey) {
    if (CFGetTypeID(inKey) != CFStringGetTypeID()) return std::nullopt;
    const char* text =
        CFStringGetCStringPtr(static_cast<CFStringRef>(inKey), kCFStringEncodingUTF8);
    if (!text || *text < '0' || *text > '9') return std::nullopt;
    const char* end = text + std::strlen(text);
    UInt32 number = 0;
    const auto [stop, error] = std::from_chars(text, end, number, 10);
    if (error != std::errc() || stop != end) return std::nullopt;
    return number;
}

// The names that "element-name" gives to the elements of one scope.
struct ScopeNames {
    AudioUnitScope scope = 0;
    UInt32 highestElement = 0;
    std::vector<std::pair<AudioUnitElement, CFStringRef>> names; // not retained
};

// Reads "element-name": false when it is not a dictionary of dictionaries of names under plain
// decimal element numbers, or when it would grow a scope past kMaxRestoredElements.
bool ExamineElementNames(AUBase& inUnit, CFDictionaryRef inElementNames,
                         std::vector<ScopeNames>& outScopes) {
    for (AudioUnitScope scope = 0; scope < kNumberOfScopes; ++scope) {
        const void* inner = nullptr;
        if (!CFDictionaryGetValueIfPresent(inElementNames, DecimalString(scope).get(), &inner))
            continue;
        if (CFGetTypeID(inner) != CFDictionaryGetTypeID()) return false;
        const auto names = static_cast<CFDictionaryRef>(inner);
        const auto count = std::size_t(CFDictionaryGetCount(names));
        std::vector<const void*> keys(count);
        std::vector<const void*> values(count);
        CFDictionaryGetKeysAndValues(names, keys.data(), values.data());
        ScopeNames scopeNames{scope, 0, {}};
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<UInt32> element = ElementNumber(keys[i]);
            if (!element || CFGetTypeID(values[i]) != CFStringGetTypeID()) return false;
            scopeNames.highestElement = std::max(scopeNames.highestElement, *element);
            scopeNames.names.emplace_back(*element, static_cast<CFStringRef>(values[i]));
        }
        if (scopeNames.names.empty()) continue;
        const bool grows =
            scopeNames.highestElement >= inUnit.GetScope(scope).GetNumberOfElements();
        if (grows && scopeNames.highestElement >= kMaxRestoredElements) return false;
        outScopes.push_back(std::move(scopeNames));
    }
    return true;
}

// How a walk over the blob's records ends.
enum class BlobWalkEnd {
    Complete,         // every record read
    MissingElement,   // a record for an element the scope does not hold: the rest is ignored
    InvalidScope,     // a record for scope 4 or above
    InvalidParameter, // an ID beyond an indexed parameter list
    Truncated,        // the blob ends inside a record
};

// Walks the records from the first byte. With inApply the entries are stored in their elements
// as the walk goes (as the unit's RestoredParameterValue gives them, telling nobody); without it
// the walk only finds where it would end. Each record is read whole before any of its entries is
// stored, so no entry of a record that the blob cuts short is stored.
BlobWalkEnd WalkParameterBlob(AUBase& ioUnit, CFDataRef inBlob, bool inApply) {
    BlobCursor cursor{CFDataGetBytePtr(inBlob), std::size_t(CFDataGetLength(inBlob)), 0};
    while (!BlobAtEnd(cursor)) {
        AudioUnitScope scope = 0;
        AudioUnitElement elementIndex = 0;
        if (!ReadRecordPlace(cursor, scope, elementIndex)) return BlobWalkEnd::Truncated;
        if (scope >= kNumberOfScopes) return BlobWalkEnd::InvalidScope;
        AUElement* element = ioUnit.GetScope(scope).GetElement(elementIndex);
        if (!element) return BlobWalkEnd::MissingElement;
        UInt32 entries = 0;
        if (!ReadRecordCount(cursor, entries)) return BlobWalkEnd::Truncated;
        // A keyed list takes new IDs only while the unit is not initialized.
        const bool mayAddParameters = !ioUnit.IsInitialized();
        for (UInt32 k = 0; k < entries; ++k) {
            AudioUnitParameterID id = 0;
            AudioUnitParameterValue value = 0.0f;
            ReadRecordEntry(cursor, id, value); // ReadRecordCount checked that all n are there
            if (element->UsesIndexedParameters() && !element->HasParameter(id))
                return BlobWalkEnd::InvalidParameter;
            if (inApply)
                element->SetParameter(id,
                                      ioUnit.RestoredParameterValue(scope, elementIndex, id, value),
                                      mayAddParameters);
        }
    }
    return BlobWalkEnd::Complete;
}

// What a dictionary that passed the examination restores.
struct RestorePlan {
    CFDataRef blob = nullptr;   // absent: the parameters stay as they are
    CFStringRef name = nullptr; // absent: "Untitled"
    CFNumberRef renderQuality = nullptr;
    CFNumberRef cpuLoad = nullptr;
    std::vector<ScopeNames> elementNames;
};

// Examines inState without changing anything. Returns noErr with ioPlan filled, or
// kAudioUnitErr_InvalidPropertyValue when the unit must refuse the dictionary.
OSStatus ExamineState(AUBase& inUnit, CFPropertyListRef inState, RestorePlan& ioPlan) {
    if (CFGetTypeID(inState) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    const auto state = static_cast<CFDictionaryRef>(inState);
    if (CFDictionaryContainsKey(state, MakeString(kPartKey).get()))
        return kAudioUnitErr_InvalidPropertyValue;
    // The type is not compared: another type with our subtype and manufacturer is accepted.
    const AudioComponentDescription description = inUnit.GetComponentDescription();
    if (ExactInt32(state, kVersionKey) != kStateVersion ||
        ExactInt32(state, kSubtypeKey) != CodeAsInt32(description.componentSubType) ||
        ExactInt32(state, kManufacturerKey) != CodeAsInt32(description.componentManufacturer)) {
        return kAudioUnitErr_InvalidPropertyValue;
    }

    // A known key that holds another kind is refused, except the two optional settings below.
    bool present = false;
    ioPlan.blob = static_cast<CFDataRef>(ValueOfKind(state, kDataKey, CFDataGetTypeID(), present));
    if (present && !ioPlan.blob) return kAudioUnitErr_InvalidPropertyValue;
    ioPlan.name =
        static_cast<CFStringRef>(ValueOfKind(state, kNameKey, CFStringGetTypeID(), present));
    if (present && !ioPlan.name) return kAudioUnitErr_InvalidPropertyValue;
    const auto elementNames = static_cast<CFDictionaryRef>(
        ValueOfKind(state, kElementNameKey, CFDictionaryGetTypeID(), present));
    if (present &&
        !(elementNames && ExamineElementNames(inUnit, elementNames, ioPlan.elementNames)))
        return kAudioUnitErr_InvalidPropertyValue;
    // Render quality and CPU load are set with their results ignored; one that is not a number
    // is skipped in the same spirit.
    ioPlan.renderQuality = static_cast<CFNumberRef>(
        ValueOfKind(state, kRenderQualityKey, CFNumberGetTypeID(), present));
    ioPlan.cpuLoad =
        static_cast<CFNumberRef>(ValueOfKind(state, kCPULoadKey, CFNumberGetTypeID(), present));

    // A blob that ends inside a record the walk would reach is damaged: refused whole, rather
    // than restored in part with success reported.
    if (ioPlan.blob && WalkParameterBlob(inUnit, ioPlan.blob, false) == BlobWalkEnd::Truncated)
        return kAudioUnitErr_InvalidPropertyValue;
    return noErr;
}

// Reads a global property of inSize bytes; false when the unit does not answer it with that.
bool QueryGlobalProperty(AUBase& inUnit, AudioUnitPropertyID inID, void* outValue, UInt32 inSize) {
    try {
        UInt32 size = inSize;
        return inUnit.DispatchGetProperty(inID, kAudioUnitScope_Global, 0, outValue, &size) ==
                   noErr &&
               size == inSize;
    } catch (...) {
        return false;
    }
}

// Sets a global property from a saved setting; whatever the unit answers is ignored.
void SetGlobalPropertyIgnoringResult(AUBase& ioUnit, AudioUnitPropertyID inID, const void* inValue,
                                     UInt32 inSize) {
    try {
        ioUnit.DispatchSetProperty(inID, kAudioUnitScope_Global, 0, inValue, inSize);
    } catch (...) {
        // The saved setting is optional; the rest of the state is restored without it.
    }
}

} // namespace

OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    CFOwned<CFMutableDictionaryRef> state = MakeDictionary();
    const AudioComponentDescription description = GetComponentDescription();
    PutNumber(state.get(), kVersionKey, kCFNumberSInt32Type, kStateVersion);
    PutNumber(state.get(), kTypeKey, kCFNumberSInt32Type, CodeAsInt32(description.componentType));
    PutNumber(state.get(), kSubtypeKey, kCFNumberSInt32Type,
              CodeAsInt32(description.componentSubType));
    PutNumber(state.get(), kManufacturerKey, kCFNumberSInt32Type,
              CodeAsInt32(description.componentManufacturer));

    // One record per element that holds parameters, scope by scope, element by element; the
    // entries in the order of the element's list (ascending IDs in both kinds of list).
    std::vector<std::uint8_t> blob;
    for (AudioUnitScope scope = 0; scope < kScopesWithRecords; ++scope) {
        const AUScope& elements = GetScope(scope);
        for (AudioUnitElement index = 0; index < elements.GetNumberOfElements(); ++index) {
            const AUElement* element = elements.GetElement(index);
            const UInt32 count = element->GetNumberOfParameters();
            if (count == 0) continue;
            AppendRecordHead(blob, scope, index, count);
            for (UInt32 k = 0; k < count; ++k) {
                const AudioUnitParameterID id = element->GetParameterIDForIndex(k);
                AppendRecordEntry(blob, id, element->GetParameter(id));
            }
        }
    }
    Put(state.get(), kDataKey,
        RequireCreated(CFDataCreate(kCFAllocatorDefault, blob.data(), CFIndex(blob.size()))).get());
    Put(state.get(), kNameKey, CopyString(GetPresentPreset().presetName).get());

    UInt32 renderQuality = 0;
    if (QueryGlobalProperty(*this, kAudioUnitProperty_RenderQuality, &renderQuality,
                            sizeof(renderQuality))) {
        PutNumber(state.get(), kRenderQualityKey, kCFNumberSInt32Type,
                  std::bit_cast<SInt32>(renderQuality));
    }
    Float32 cpuLoad = 0.0f;
    if (QueryGlobalProperty(*this, kAudioUnitProperty_CPULoad, &cpuLoad, sizeof(cpuLoad)))
        PutNumber(state.get(), kCPULoadKey, kCFNumberFloatType, cpuLoad);

    CFOwned<CFMutableDictionaryRef> elementNames;
    for (AudioUnitScope scope = 0; scope < kNumberOfScopes; ++scope) {
        const AUScope& elements = GetScope(scope);
        if (!elements.HasElementWithName()) continue;
        const CFOwned<CFMutableDictionaryRef> names = MakeDictionary();
        for (AudioUnitElement index = 0; index < elements.GetNumberOfElements(); ++index) {
            const CFStringRef name = elements.GetElement(index)->GetName();
            if (name) Put(names.get(), DecimalString(index).get(), name);
        }
        if (!elementNames) elementNames = MakeDictionary();
        Put(elementNames.get(), DecimalString(scope).get(), names.get());
    }
    if (elementNames) Put(state.get(), kElementNameKey, elementNames.get());

    *outData = state.get();
    static_cast<void>(state.release()); // the caller owns the reference now
    return noErr;
}

OSStatus AUBase::RestoreState(CFPropertyListRef inData) {
    RestorePlan plan;
    const OSStatus refusal = ExamineState(*this, inData, plan);
    if (refusal != noErr) return refusal;

    // From here on the instance changes. A bad scope or ID ends the restore with what was stored
    // before it kept, and nothing after it (name, settings, element names, notices) restored.
    if (plan.blob) {
        switch (WalkParameterBlob(*this, plan.blob, true)) {
        case BlobWalkEnd::InvalidScope:
            return kAudioUnitErr_InvalidScope;
        case BlobWalkEnd::InvalidParameter:
            return kAudioUnitErr_InvalidParameter;
        case BlobWalkEnd::Truncated: // the examination refused such a blob
        case BlobWalkEnd::MissingElement:
        case BlobWalkEnd::Complete:
            break;
        }
    }

    const CFOwned<CFStringRef> untitled = plan.name ? nullptr : MakeString(kUntitledPresetName);
    SetPresentPreset(-1, plan.name ? plan.name : untitled.get());
    // Also when the name did not change: a host learns that a preset was loaded.
    PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);

    if (plan.renderQuality) {
        SInt32 quality = 0;
        CFNumberGetValue(plan.renderQuality, kCFNumberSInt32Type, &quality);
        SetGlobalPropertyIgnoringResult(*this, kAudioUnitProperty_RenderQuality, &quality,
                                        sizeof(quality));
    }
    if (plan.cpuLoad) {
        Float32 load = 0.0f;
        CFNumberGetValue(plan.cpuLoad, kCFNumberFloatType, &load);
        SetGlobalPropertyIgnoringResult(*this, kAudioUnitProperty_CPULoad, &load, sizeof(load));
    }

    for (const ScopeNames& scopeNames : plan.elementNames) {
        AUScope& elements = GetScope(scopeNames.scope);
        const bool grows = scopeNames.highestElement >= elements.GetNumberOfElements();
        if (grows) elements.SetNumberOfElements(scopeNames.highestElement + 1);
        for (const auto& [index, name] : scopeNames.names)
            elements.GetElement(index)->SetName(name);
        if (grows) PropertyChanged(kAudioUnitProperty_ElementCount, scopeNames.scope, 0);
    }
    return noErr;
}
