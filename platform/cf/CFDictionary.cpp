// Dictionaries: the entries sit in insertion order in one buffer; an open-addressing table of
// entry positions (linear probing, at most half full) finds a key in a few steps.
#include "cf/CFObject.h"

#include <cstring>

// Stores pointer pairs under the caller's callbacks and backs the public dictionary functions.
// Reads, changes and comparison all hash the key with the dictionary's own callbacks and then
// search with Find. Additions and replacements go through Put, which secures memory before it
// retains anything. The buffer owns what the retain callbacks returned, while the table holds only
// positions and can be rebuilt from the entries whenever they move. Public functions first turn
// their argument into an object through DictionaryOf or MutableDictionaryOf, and do nothing or
// answer empty when that gives null.
struct CFDictionaryObject {
    struct Entry {
        const void* key;
        const void* value;
        CFHashCode hash;
    };

    CFObjectHeader header;
    CFDictionaryKeyCallBacks keyCallBacks;
    CFDictionaryValueCallBacks valueCallBacks;
    Entry* entries;
    CFIndex count;
    CFIndex capacity;
    CFIndex* slots;    // entry position + 1, or 0 for an empty slot
    CFIndex slotCount; // a power of two, at least twice count; 0 before the first entry
};

namespace corvane_cf {
namespace {

using Entry = CFDictionaryObject::Entry;

// Adapts CFRetain to the callback signature, which also passes an allocator; serves keys as well
// as values.
const void* RetainValue(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void ReleaseValue(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

const CFDictionaryObject* DictionaryOf(CFDictionaryRef dictionary) noexcept {
    return HeaderOf(dictionary, kCFObjectTypeDictionary) != nullptr ? dictionary : nullptr;
}

// Gate for the functions that change a dictionary: a null result turns the call into a no-op.
CFDictionaryObject* MutableDictionaryOf(CFMutableDictionaryRef dictionary) noexcept {
    return MutableHeaderOf(dictionary, kCFObjectTypeDictionary) != nullptr ? dictionary : nullptr;
}

// Without a hash callback the address is the hash, which fits KeysEqual comparing addresses when
// there is no equal callback.
CFHashCode HashKey(const CFDictionaryObject& dictionary, const void* key) {
    if (dictionary.keyCallBacks.hash != nullptr) return dictionary.keyCallBacks.hash(key);
    return static_cast<CFHashCode>(reinterpret_cast<std::uintptr_t>(key));
}

bool KeysEqual(const CFDictionaryObject& dictionary, const void* stored, const void* key) {
    // The same pointer counts as equal without asking the callback, so a key is found by its own
    // address whatever equal says.
    if (stored == key) return true;
    return dictionary.keyCallBacks.equal != nullptr && dictionary.keyCallBacks.equal(stored, key);
}

// Spreads the hash over the table's bits, so that hashes differing only in high bits (such as
// addresses) do not share a slot.
CFIndex FirstSlot(CFHashCode hash, CFIndex slotCount) noexcept {
    // The multiplication carries low bits upward and the shifts bring high bits down, so the mask
    // below, which keeps only the lowest bits, sees the effect of both. With 8 slots the mask is 7
    // and the result lies in 0 to 7.
    hash ^= hash >> 29;
    hash *= 0xbf58476d1ce4e5b9u;
    hash ^= hash >> 32;
    return static_cast<CFIndex>(hash & static_cast<CFHashCode>(slotCount - 1));
}

// The position of the key's entry, or -1 when the key is absent.
CFIndex Find(const CFDictionaryObject& dictionary, const void* key, CFHashCode hash) {
    // Needed before the first entry, when slotCount is 0 and slots is null: there would be no
    // table to probe.
    if (dictionary.count == 0) return -1;
    const CFIndex mask = dictionary.slotCount - 1;
    // The loop has no end condition of its own. It stops because at least half the slots are
    // empty, so a probe meets either the key or a 0. The mask wraps the last slot round to slot 0.
    for (CFIndex slot = FirstSlot(hash, dictionary.slotCount);; slot = (slot + 1) & mask) {
        const CFIndex stored = dictionary.slots[slot];
        if (stored == 0) return -1;
        const Entry& entry = dictionary.entries[stored - 1];
        // The stored hash is compared first, so the equal callback runs only for entries whose
        // full hash matches, not for those that merely share a slot.
        if (entry.hash == hash && KeysEqual(dictionary, entry.key, key)) return stored - 1;
    }
}

// Records an entry in the first free slot of its probe path. The entry's hash must already be set,
// the table must have a free slot, and the position must not be in the table yet, since nothing
// here looks for duplicates.
void PlaceInTable(CFDictionaryObject& dictionary, CFIndex position) noexcept {
    const CFIndex mask = dictionary.slotCount - 1;
    CFIndex slot = FirstSlot(dictionary.entries[position].hash, dictionary.slotCount);
    while (dictionary.slots[slot] != 0)
        slot = (slot + 1) & mask;
    // Stored one higher because 0 marks an empty slot: position 0 is written as 1.
    dictionary.slots[slot] = position + 1;
}

// Rebuilds the table with slotCount slots from the entries; false when memory runs out.
bool RebuildTable(CFDictionaryObject& dictionary, CFIndex slotCount) noexcept {
    if (slotCount != dictionary.slotCount) {
        auto* slots = static_cast<CFIndex*>(
            Allocate(dictionary.header.allocator, slotCount * CFIndex{sizeof(CFIndex)}));
        // The new table is obtained before the old one is freed, so a failure leaves the
        // dictionary with its working table.
        if (slots == nullptr) return false;
        Deallocate(dictionary.header.allocator, dictionary.slots);
        dictionary.slots = slots;
        dictionary.slotCount = slotCount;
    }
    // Clears a reused table as well as a new one; stale positions would otherwise survive a
    // rebuild of the same size.
    std::memset(dictionary.slots, 0, static_cast<std::size_t>(slotCount) * sizeof(CFIndex));
    for (CFIndex position = 0; position < dictionary.count; ++position)
        PlaceInTable(dictionary, position);
    return true;
}

// Makes room for one more entry in both the entries and the table.
bool ReserveOneMore(CFDictionaryObject& dictionary) noexcept {
    const CFIndex needed = dictionary.count + 1;
    void* buffer = dictionary.entries;
    if (!Reserve(dictionary.header.allocator, buffer, dictionary.capacity, dictionary.count, needed,
                 sizeof(Entry)))
        return false;
    // Stored before the table is dealt with: if that step fails, the dictionary still points at
    // its current buffer, with count unchanged and merely more room than it needs.
    dictionary.entries = static_cast<Entry*>(buffer);
    // Keeps the table at most half full. The first entry makes 8 slots, enough for 4 entries; the
    // fifth needs 10, so the table doubles to 16.
    if (needed * 2 <= dictionary.slotCount) return true;
    CFIndex slotCount = dictionary.slotCount == 0 ? 8 : dictionary.slotCount;
    while (slotCount < needed * 2)
        slotCount *= 2;
    // Keeps the byte size computed in RebuildTable within the allocation limit.
    if (slotCount > kMaxAllocationSize / CFIndex{sizeof(CFIndex)}) return false;
    return RebuildTable(dictionary, slotCount);
}

// Puts the pair in: replaces the value of an existing key when replace is true, adds the pair
// when the key is absent. False only when memory ran out, and then nothing was taken.
bool Put(CFDictionaryObject& dictionary, const void* key, const void* value,
         bool replace) noexcept {
    // Computed once and used for both the search and the new entry, so later rebuilds never call
    // the hash callback.
    const CFHashCode hash = HashKey(dictionary, key);
    const CFIndex position = Find(dictionary, key, hash);
    const CFAllocatorRef allocator = dictionary.header.allocator;
    const CFDictionaryValueCallBacks& values = dictionary.valueCallBacks;
    if (position >= 0) {
        // The key is present and must keep its value; this counts as success, and neither key nor
        // value is retained.
        if (!replace) return true;
        // Take the new value before letting the old one go: they may be the same object.
        const void* taken = values.retain != nullptr ? values.retain(allocator, value) : value;
        // The entry gets the new value before the old one is released, so a release callback never
        // runs while the entry still points at what it is freeing. The stored key stays, and the
        // key passed in is not retained.
        const void* old = dictionary.entries[position].value;
        dictionary.entries[position].value = taken;
        if (values.release != nullptr) values.release(allocator, old);
        return true;
    }
    // Last step that can fail. It comes before the retain callbacks, so a failure leaves nothing
    // to give back.
    if (!ReserveOneMore(dictionary)) return false;
    const CFDictionaryKeyCallBacks& keys = dictionary.keyCallBacks;
    // This slot lies just past the live entries and joins them only when count is raised below.
    Entry& entry = dictionary.entries[dictionary.count];
    // The callback's result is stored, not the argument, since a retain callback may hand back a
    // different pointer.
    entry.key = keys.retain != nullptr ? keys.retain(allocator, key) : key;
    entry.value = values.retain != nullptr ? values.retain(allocator, value) : value;
    entry.hash = hash;
    PlaceInTable(dictionary, dictionary.count);
    ++dictionary.count;
    return true;
}

// Both versions are checked before either set is copied, so a refusal leaves the dictionary's
// callbacks unset. A null argument becomes a set of null functions, which means plain pointers
// compared by address.
bool TakeCallBacks(const CFDictionaryKeyCallBacks* givenKeys,
                   const CFDictionaryValueCallBacks* givenValues, CFDictionaryObject& dictionary) {
    if ((givenKeys != nullptr && givenKeys->version != 0) ||
        (givenValues != nullptr && givenValues->version != 0))
        return false;
    dictionary.keyCallBacks = givenKeys != nullptr
                                  ? *givenKeys
                                  : CFDictionaryKeyCallBacks{0, nullptr, nullptr, nullptr, nullptr};
    dictionary.valueCallBacks = givenValues != nullptr
                                    ? *givenValues
                                    : CFDictionaryValueCallBacks{0, nullptr, nullptr, nullptr};
    return true;
}

// A new empty dictionary, mutable or not; null when the callbacks are refused or memory runs out.
CFDictionaryObject* MakeDictionary(CFAllocatorRef allocator, std::uint16_t flags,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) noexcept {
    auto* dictionary =
        static_cast<CFDictionaryObject*>(Allocate(allocator, sizeof(CFDictionaryObject)));
    if (dictionary == nullptr) return nullptr;
    InitHeader(dictionary->header, kCFObjectTypeDictionary, flags, allocator);
    dictionary->entries = nullptr;
    dictionary->count = 0;
    dictionary->capacity = 0;
    dictionary->slots = nullptr;
    dictionary->slotCount = 0;
    if (!TakeCallBacks(keyCallBacks, valueCallBacks, *dictionary)) {
        // Only the object itself has been allocated at this point, with no entries or table, so
        // freeing it directly is enough.
        Deallocate(allocator, dictionary);
        return nullptr;
    }
    return dictionary;
}

} // namespace

// Releases the held keys and values, then frees both buffers; the object's own memory is not freed
// here. The fields are left as they were, so the dictionary must not be used afterwards.
void ReleaseDictionaryContents(CFDictionaryObject& dictionary) noexcept {
    const CFAllocatorRef allocator = dictionary.header.allocator;
    for (CFIndex i = 0; i < dictionary.count; ++i) {
        if (dictionary.keyCallBacks.release != nullptr)
            dictionary.keyCallBacks.release(allocator, dictionary.entries[i].key);
        if (dictionary.valueCallBacks.release != nullptr)
            dictionary.valueCallBacks.release(allocator, dictionary.entries[i].value);
    }
    Deallocate(allocator, dictionary.entries);
    Deallocate(allocator, dictionary.slots);
}

// Order plays no part: a=1, b=2 equals b=2, a=1. With equal counts and distinct keys, finding each
// key of the first in the second is enough, with no search the other way.
bool DictionariesEqual(const CFDictionaryObject& first, const CFDictionaryObject& second) noexcept {
    if (first.count != second.count) return false;
    const auto equal = first.valueCallBacks.equal;
    for (CFIndex i = 0; i < first.count; ++i) {
        const Entry& entry = first.entries[i];
        // Hashed anew with the second dictionary's callback, because the stored hash came from the
        // first one's, which may differ.
        const CFIndex position = Find(second, entry.key, HashKey(second, entry.key));
        if (position < 0) return false;
        const void* other = second.entries[position].value;
        // Without an equal callback in the first dictionary, values match only as identical
        // pointers.
        if (entry.value != other && (equal == nullptr || !equal(entry.value, other))) return false;
    }
    return true;
}

CFHashCode HashDictionary(const CFDictionaryObject& dictionary) noexcept {
    // The count only: cheap, and equal dictionaries have equal counts.
    return static_cast<CFHashCode>(dictionary.count);
}

} // namespace corvane_cf

using namespace corvane_cf;

// The equal and hash functions are used as a pair: the table finds a key only if equal keys hash
// alike.
extern "C" const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{
    0, RetainValue, ReleaseValue, CFEqual, CFHash};
extern "C" const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{0, RetainValue,
                                                                            ReleaseValue, CFEqual};

CFTypeID CFDictionaryGetTypeID() noexcept {
    return kCFObjectTypeDictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef allocator, const void** keys, const void** values,
                                   CFIndex count, const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) noexcept {
    // Arguments and keys are checked in full before anything is allocated or retained, so these
    // refusals need no cleanup.
    if (count < 0 || (count > 0 && (keys == nullptr || values == nullptr))) return nullptr;
    for (CFIndex i = 0; i < count; ++i)
        if (keys[i] == nullptr) return nullptr;
    CFDictionaryObject* dictionary = MakeDictionary(allocator, 0, keyCallBacks, valueCallBacks);
    if (dictionary == nullptr) return nullptr;
    for (CFIndex i = 0; i < count; ++i) {
        // Put is called directly, without the mutability check, so an immutable dictionary can be
        // filled here. Keys a, b, a with values 1, 2, 3 give two entries, a=3 and b=2, with a
        // still first.
        if (!Put(*dictionary, keys[i], values[i], true)) {
            CFRelease(dictionary); // gives back what was taken so far
            return nullptr;
        }
    }
    return dictionary;
}

CFMutableDictionaryRef
CFDictionaryCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                          const CFDictionaryKeyCallBacks* keyCallBacks,
                          const CFDictionaryValueCallBacks* valueCallBacks) noexcept {
    // The capacity is only a hint; growth by doubling makes following it unnecessary.
    if (capacity < 0) return nullptr;
    return MakeDictionary(allocator, kCFObjectMutable, keyCallBacks, valueCallBacks);
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key,
                          const void* value) noexcept {
    CFDictionaryObject* object = MutableDictionaryOf(dictionary);
    if (object != nullptr && key != nullptr) Put(*object, key, value, true);
}

void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void* key,
                          const void* value) noexcept {
    CFDictionaryObject* object = MutableDictionaryOf(dictionary);
    if (object != nullptr && key != nullptr) Put(*object, key, value, false);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void* key) noexcept {
    CFDictionaryObject* object = MutableDictionaryOf(dictionary);
    if (object == nullptr || key == nullptr) return;
    const CFIndex position = Find(*object, key, HashKey(*object, key));
    if (position < 0) return;
    // Copied out because the move below overwrites this entry, and its key and value are released
    // only at the end.
    const Entry removed = object->entries[position];
    // Closes the gap and keeps the order; the ranges overlap, hence memmove. Removing position 1
    // of 4 moves 4 - 1 - 1 = 2 entries.
    std::memmove(object->entries + position, object->entries + position + 1,
                 static_cast<std::size_t>(object->count - position - 1) * sizeof(Entry));
    --object->count;
    // Positions after the gap have shifted down by one, and merely emptying the key's slot would
    // cut probe paths that run through it. Rebuilding costs time in proportion to the table, so
    // removal is slower than lookup.
    RebuildTable(*object, object->slotCount); // same size: cannot fail
    const CFAllocatorRef allocator = object->header.allocator;
    // Released last, when entries, count and table agree again. The key let go is the stored one,
    // which may be a different pointer from the argument.
    if (object->keyCallBacks.release != nullptr)
        object->keyCallBacks.release(allocator, removed.key);
    if (object->valueCallBacks.release != nullptr)
        object->valueCallBacks.release(allocator, removed.value);
}

// A stored null value looks the same as an absent key here; CFDictionaryGetValueIfPresent tells
// them apart.
const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) noexcept {
    const void* value = nullptr;
    return CFDictionaryGetValueIfPresent(dictionary, key, &value) ? value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void* key,
                                      const void** value) noexcept {
    const CFDictionaryObject* object = DictionaryOf(dictionary);
    if (object == nullptr || key == nullptr) return false;
    const CFIndex position = Find(*object, key, HashKey(*object, key));
    if (position < 0) return false;
    // Written only on success, so the caller's variable keeps its earlier content when the key is
    // absent.
    if (value != nullptr) *value = object->entries[position].value;
    return true;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void* key) noexcept {
    return CFDictionaryGetValueIfPresent(dictionary, key, nullptr);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) noexcept {
    const CFDictionaryObject* object = DictionaryOf(dictionary);
    return object != nullptr ? object->count : 0;
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void** keys,
                                  const void** values) noexcept {
    const CFDictionaryObject* object = DictionaryOf(dictionary);
    if (object == nullptr) return;
    // One index serves both arrays, so keys[i] and values[i] belong to the same entry.
    for (CFIndex i = 0; i < object->count; ++i) {
        if (keys != nullptr) keys[i] = object->entries[i].key;
        if (values != nullptr) values[i] = object->entries[i].value;
    }
}

void CFDictionaryApplyFunction(CFDictionaryRef dictionary, CFDictionaryApplierFunction applier,
                               void* context) noexcept {
    const CFDictionaryObject* object = DictionaryOf(dictionary);
    if (object == nullptr || applier == nullptr) return;
    // Count and buffer are read afresh each time, in case the applier changed them.
    for (CFIndex i = 0; i < object->count; ++i) {
        // A copy, since an applier that adds entries could move the buffer and leave a reference
        // dangling.
        const Entry entry = object->entries[i];
        applier(entry.key, entry.value, context);
    }
}
