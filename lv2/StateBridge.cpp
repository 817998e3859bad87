/*
 * Turns the unit's class-info dictionary into LV2 state properties and back, walking kStateKeys in
 * both directions, so a key outside that table is neither saved nor restored. Saving fetches the
 * dictionary, rewrites the parameter blob through WithSettings and hands the values to StoreValue;
 * restoring decodes them with ValueFromState and sets the finished dictionary on the unit in one
 * call. Both need StateURIDs mapped beforehand. An unsuitable value is left out without failing
 * the operation, whereas a failing host store or unit call ends it with an error.
 */
#include "StateBridge.h"

#include "cf/CFOwned.h"
#include "sdk/StateBlob.h"

#include <lv2/atom/atom.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace corvane_lv2 {

namespace {

// Tells the host that a value can be copied byte by byte and used on another architecture; the
// atom type stored with it says how to read the bytes.
constexpr std::uint32_t kPortableValue = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;

CFOwned<CFStringRef> KeyString(const StateKey& inKey) {
    return CFOwned<CFStringRef>(
        CFStringCreateWithCString(kCFAllocatorDefault, inKey.dictionaryKey, kCFStringEncodingUTF8));
}

// The parameter blob inBlob with the values of inSettings in place of the unit's for the global
// parameters it names; every other record and entry as it was. A blob that cannot be read
// through is kept whole.
std::vector<std::uint8_t> WithSettings(CFDataRef inBlob,
                                       std::span<const ParameterSetting> inSettings) {
    const std::uint8_t* bytes = CFDataGetBytePtr(inBlob);
    const auto length = std::size_t(CFDataGetLength(inBlob));
    std::vector<std::uint8_t> blob;
    blob.reserve(length);
    // Reads each record into locals and appends it to the copy with the same scope, element and
    // count, so only values can differ. With a setting {3, 0.5}, the global entry (3, 0.2) becomes
    // (3, 0.5); an entry 3 of another scope or element keeps its value.
    BlobCursor cursor{bytes, length, 0};
    while (!BlobAtEnd(cursor)) {
        AudioUnitScope scope = 0;
        AudioUnitElement element = 0;
        UInt32 count = 0;
        if (!ReadRecordPlace(cursor, scope, element) || !ReadRecordCount(cursor, count))
            return std::vector<std::uint8_t>(bytes, bytes + length);
        AppendRecordHead(blob, scope, element, count);
        for (UInt32 k = 0; k < count; ++k) {
            AudioUnitParameterID id = 0;
            AudioUnitParameterValue value = 0.0f;
            ReadRecordEntry(cursor, id, value); // the count was checked against the length
            if (scope == kAudioUnitScope_Global && element == 0) {
                // There is no break, so the last of several settings with the same id wins. A
                // setting whose id the blob lacks adds no entry, as the record's count is already
                // written.
                for (const ParameterSetting& setting : inSettings) {
                    if (setting.id == id) value = setting.value;
                }
            }
            AppendRecordEntry(blob, id, value);
        }
    }
    return blob;
}

// Stores one value of the dictionary; a value of another kind than the key's is not stored.
LV2_State_Status StoreValue(const StateKey& inKey, LV2_URID inKeyURID, const void* inValue,
                            const StateURIDs& inURIDs, LV2_State_Store_Function inStore,
                            LV2_State_Handle inHandle) {
    // Every mismatch below returns LV2_STATE_SUCCESS, because SaveClassInfo stops at the first
    // other status and the remaining keys would be lost.
    const CFTypeID kind = CFGetTypeID(inValue);
    switch (inKey.kind) {
    case StateValueKind::Int: {
        std::int32_t number = 0;
        // A floating-point number is refused even if whole, and so is an integer that does not fit
        // 32 bits: 3000000000 fails the conversion and is left out.
        if (kind != CFNumberGetTypeID() || CFNumberIsFloatType(static_cast<CFNumberRef>(inValue)) ||
            !CFNumberGetValue(static_cast<CFNumberRef>(inValue), kCFNumberSInt32Type, &number)) {
            return LV2_STATE_SUCCESS;
        }
        return inStore(inHandle, inKeyURID, &number, sizeof number, inURIDs.atomInt,
                       kPortableValue);
    }
    case StateValueKind::Float: {
        float number = 0.0f;
        if (kind != CFNumberGetTypeID() ||
            !CFNumberGetValue(static_cast<CFNumberRef>(inValue), kCFNumberFloat32Type, &number)) {
            return LV2_STATE_SUCCESS;
        }
        return inStore(inHandle, inKeyURID, &number, sizeof number, inURIDs.atomFloat,
                       kPortableValue);
    }
    case StateValueKind::String: {
        if (kind != CFStringGetTypeID()) return LV2_STATE_SUCCESS;
        const auto string = static_cast<CFStringRef>(inValue);
        // The size is an upper bound plus one byte for the zero. If the bound cannot be expressed,
        // it is kCFNotFound (-1), so capacity becomes 0 and the value is left out before the
        // buffer is made.
        const CFIndex capacity =
            CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
        if (capacity <= 0) return LV2_STATE_SUCCESS;
        std::string text(std::size_t(capacity), '\0');
        if (!CFStringGetCString(string, text.data(), capacity, kCFStringEncodingUTF8)) {
            return LV2_STATE_SUCCESS;
        }
        // An atom:String holds its terminating zero.
        return inStore(inHandle, inKeyURID, text.c_str(), std::strlen(text.c_str()) + 1,
                       inURIDs.atomString, kPortableValue);
    }
    case StateValueKind::Bytes: {
        const auto data = static_cast<CFDataRef>(inValue);
        // A stored value must not be empty; an absent byte string restores as an empty one does.
        if (kind != CFDataGetTypeID() || CFDataGetLength(data) == 0) return LV2_STATE_SUCCESS;
        return inStore(inHandle, inKeyURID, CFDataGetBytePtr(data),
                       std::size_t(CFDataGetLength(data)), inURIDs.atomChunk, kPortableValue);
    }
    }
    return LV2_STATE_SUCCESS;
}

// The dictionary value for a stored property, or null when its type or size does not fit the
// key's kind.
CFTypeRef ValueFromState(const StateKey& inKey, const void* inValue, std::size_t inSize,
                         std::uint32_t inType, const StateURIDs& inURIDs) {
    // The results come from Create calls, so the caller must release them; RestoreClassInfo does
    // so through CFOwned.
    switch (inKey.kind) {
    case StateValueKind::Int: {
        if (inType != inURIDs.atomInt || inSize != sizeof(std::int32_t)) return nullptr;
        std::int32_t number;
        std::memcpy(&number, inValue, sizeof number);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &number);
    }
    case StateValueKind::Float: {
        if (inType != inURIDs.atomFloat || inSize != sizeof(float)) return nullptr;
        float number;
        std::memcpy(&number, inValue, sizeof number);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat32Type, &number);
    }
    case StateValueKind::String: {
        if (inType != inURIDs.atomString || inSize == 0) return nullptr;
        // The text ends at its first zero; a string stored without one is not used.
        const auto* text = static_cast<const char*>(inValue);
        // The search stops at inSize, so it never reads past the property. The bytes of "abc" with
        // a zero (size 4) give length 3 and are used; without the zero (size 3) the length equals
        // inSize and they are refused.
        const std::size_t length = ::strnlen(text, inSize);
        if (length == inSize) return nullptr;
        return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                                       CFIndex(length), kCFStringEncodingUTF8, false);
    }
    case StateValueKind::Bytes:
        if (inType != inURIDs.atomChunk) return nullptr;
        return CFDataCreate(kCFAllocatorDefault, static_cast<const UInt8*>(inValue),
                            CFIndex(inSize));
    }
    return nullptr;
}

} // namespace

void StateURIDs::Map(const LV2_URID_Map* inMap) {
    if (!inMap) return;
    // keys[i] belongs to kStateKeys[i]; saving and restoring use the same index for both, so the
    // two arrays must stay parallel.
    for (std::size_t i = 0; i < kStateKeys.size(); ++i) {
        keys[i] = inMap->map(inMap->handle, kStateKeys[i].uri);
    }
    atomInt = inMap->map(inMap->handle, LV2_ATOM__Int);
    atomFloat = inMap->map(inMap->handle, LV2_ATOM__Float);
    atomString = inMap->map(inMap->handle, LV2_ATOM__String);
    atomChunk = inMap->map(inMap->handle, LV2_ATOM__Chunk);
}

LV2_State_Status SaveClassInfo(corvane::host::AudioUnitInstance& inUnit, const StateURIDs& inURIDs,
                               std::span<const ParameterSetting> inSettings,
                               LV2_State_Store_Function inStore, LV2_State_Handle inHandle) {
    if (!inURIDs.Available()) return LV2_STATE_ERR_NO_FEATURE;
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    const OSStatus status =
        inUnit.GetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size);
    // The unit hands over a reference that the caller must release; taking it before the check
    // covers the error return too.
    const CFOwned<CFPropertyListRef> owner(state);
    if (status != noErr || size != sizeof state || CFGetTypeID(state) != CFDictionaryGetTypeID()) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    const auto dictionary = static_cast<CFDictionaryRef>(state);
    for (std::size_t i = 0; i < kStateKeys.size(); ++i) {
        const auto key = KeyString(kStateKeys[i]);
        const void* value = CFDictionaryGetValue(dictionary, key.get());
        if (!value) continue;
        // Declared outside the if because value may point into it until StoreValue has returned.
        // The other values are borrowed from the dictionary, which owner keeps alive.
        CFOwned<CFDataRef> settled;
        if (std::string_view(kStateKeys[i].dictionaryKey) == kParameterDataKey &&
            CFGetTypeID(value) == CFDataGetTypeID()) {
            const auto blob = WithSettings(static_cast<CFDataRef>(value), inSettings);
            settled = CFOwned<CFDataRef>(
                CFDataCreate(kCFAllocatorDefault, blob.data(), CFIndex(blob.size())));
            if (!settled) return LV2_STATE_ERR_UNKNOWN;
            value = settled.get();
        }
        const LV2_State_Status stored =
            StoreValue(kStateKeys[i], inURIDs.keys[i], value, inURIDs, inStore, inHandle);
        if (stored != LV2_STATE_SUCCESS) return stored;
    }
    return LV2_STATE_SUCCESS;
}

LV2_State_Status RestoreClassInfo(corvane::host::AudioUnitInstance& inUnit,
                                  const StateURIDs& inURIDs, LV2_State_Retrieve_Function inRetrieve,
                                  LV2_State_Handle inHandle) {
    if (!inURIDs.Available()) return LV2_STATE_ERR_NO_FEATURE;
    // These callbacks make the dictionary retain its keys and values, so they outlive the CFOwned
    // holders that release them at the end of each pass.
    const CFOwned<CFMutableDictionaryRef> dictionary(CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
    if (!dictionary) return LV2_STATE_ERR_UNKNOWN;
    bool anyStored = false;
    for (std::size_t i = 0; i < kStateKeys.size(); ++i) {
        // Skipped before the retrieval, so a state holding just the blob counts as having none of
        // the keys.
        if (std::string_view(kStateKeys[i].dictionaryKey) == kParameterDataKey) continue;
        std::size_t size = 0;
        std::uint32_t type = 0;
        std::uint32_t flags = 0;
        const void* stored = inRetrieve(inHandle, inURIDs.keys[i], &size, &type, &flags);
        if (!stored) continue;
        // Set before the value is decoded: if stored values exist but none fits its key, the unit
        // still gets the dictionary, empty, and its answer decides the result.
        anyStored = true;
        const CFOwned<CFTypeRef> value(ValueFromState(kStateKeys[i], stored, size, type, inURIDs));
        if (!value) continue;
        const auto key = KeyString(kStateKeys[i]);
        CFDictionarySetValue(dictionary.get(), key.get(), value.get());
    }
    if (!anyStored) return LV2_STATE_SUCCESS;
    const CFPropertyListRef state = dictionary.get();
    const OSStatus status = inUnit.SetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                               0, &state, sizeof state);
    return status == noErr ? LV2_STATE_SUCCESS : LV2_STATE_ERR_UNKNOWN;
}

} // namespace corvane_lv2
