// Arrays: an immutable array keeps its values in the same block, right after the object; a
// mutable one in a separate buffer that grows.
#include "cf/CFObject.h"

#include <cstring>

// Builds, grows, reads, compares and tears down arrays of pointers whose elements are handled
// through callbacks copied at creation. Both create functions check their arguments, fill the
// header with a count of one and set the storage; each value then enters through Take, whose
// result is what gets stored. The public functions first pass their reference through ArrayOf or
// MutableArrayOf, so a wrong kind ends in a null, zero or no effect. When the last reference goes,
// CFRelease reaches ReleaseArrayContents, which gives the elements back before the object's block
// is freed.
struct CFArrayObject {
    CFObjectHeader header;
    CFArrayCallBacks callBacks;
    const void** values;
    CFIndex count;
    CFIndex capacity;
};

namespace corvane_cf {
namespace {

// Adapts CFRetain to the callback signature; the allocator plays no part in counting.
const void* RetainValue(CFAllocatorRef, const void* value) {
    return CFRetain(value);
}
void ReleaseValue(CFAllocatorRef, const void* value) {
    CFRelease(value);
}

const CFArrayObject* ArrayOf(CFArrayRef array) noexcept {
    return HeaderOf(array, kCFObjectTypeArray) != nullptr ? array : nullptr;
}

// The header check also demands the mutable flag, so an immutable array is refused here even if a
// caller casts away its const.
CFArrayObject* MutableArrayOf(CFMutableArrayRef array) noexcept {
    return MutableHeaderOf(array, kCFObjectTypeArray) != nullptr ? array : nullptr;
}

// The callbacks an array keeps: a copy of the caller's, or all null for none.
bool TakeCallBacks(const CFArrayCallBacks* given, CFArrayCallBacks& kept) noexcept {
    if (given == nullptr) {
        kept = CFArrayCallBacks{0, nullptr, nullptr, nullptr};
        return true;
    }
    // Refused before kept is written, so callers must not use kept after a false result.
    if (given->version != 0) return false;
    kept = *given;
    return true;
}

// The retain callback may return a different pointer from the one given. That returned pointer is
// what the array must store and later release.
const void* Take(const CFArrayObject& array, const void* value) {
    return array.callBacks.retain != nullptr ? array.callBacks.retain(array.header.allocator, value)
                                             : value;
}

} // namespace

// Elements go first, while the slots are still readable. Only a mutable array has a separate
// buffer to free; an immutable one's slots lie inside the object's block, which Destroy frees
// afterwards.
void ReleaseArrayContents(CFArrayObject& array) noexcept {
    if (array.callBacks.release != nullptr)
        for (CFIndex i = 0; i < array.count; ++i)
            array.callBacks.release(array.header.allocator, array.values[i]);
    if ((array.header.flags & kCFObjectMutable) != 0)
        Deallocate(array.header.allocator, static_cast<void*>(array.values));
}

// Identical pointers count as equal without a call. For the rest only the first array's callback
// is asked, so with a null one two distinct addresses make the arrays differ.
bool ArraysEqual(const CFArrayObject& first, const CFArrayObject& second) noexcept {
    if (first.count != second.count) return false;
    const auto equal = first.callBacks.equal;
    for (CFIndex i = 0; i < first.count; ++i) {
        const void* a = first.values[i];
        const void* b = second.values[i];
        if (a != b && (equal == nullptr || !equal(a, b))) return false;
    }
    return true;
}

// The callbacks offer no hash function, and hashing addresses could give different results for
// arrays that a custom equal calls equal.
CFHashCode HashArray(const CFArrayObject& array) noexcept {
    // The count only: cheap, and equal arrays have equal counts.
    return static_cast<CFHashCode>(array.count);
}

} // namespace corvane_cf

using namespace corvane_cf;

extern "C" const CFArrayCallBacks kCFTypeArrayCallBacks{0, RetainValue, ReleaseValue, CFEqual};

CFTypeID CFArrayGetTypeID() noexcept {
    return kCFObjectTypeArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef allocator, const void** values, CFIndex count,
                         const CFArrayCallBacks* callBacks) noexcept {
    CFArrayCallBacks kept;
    if (count < 0 || (values == nullptr && count > 0) || !TakeCallBacks(callBacks, kept))
        return nullptr;
    constexpr CFIndex kObjectSize = sizeof(CFArrayObject);
    // Dividing the limit instead of multiplying the count keeps a huge count from overflowing the
    // size computed next.
    if (count > (kMaxAllocationSize - kObjectSize) / CFIndex{sizeof(const void*)}) return nullptr;
    void* block = Allocate(allocator, kObjectSize + count * CFIndex{sizeof(const void*)});
    if (block == nullptr) return nullptr;
    auto* array = static_cast<CFArrayObject*>(block);
    InitHeader(array->header, kCFObjectTypeArray, 0, allocator);
    array->callBacks = kept;
    // The object's size is a multiple of its alignment, so the slots that follow it are aligned
    // for pointers.
    array->values = reinterpret_cast<const void**>(static_cast<char*>(block) + kObjectSize);
    array->count = count;
    array->capacity = count;
    // Runs last because Take reads the callbacks and allocator already stored in the object.
    for (CFIndex i = 0; i < count; ++i)
        array->values[i] = Take(*array, values[i]);
    return array;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef allocator, CFIndex capacity,
                                       const CFArrayCallBacks* callBacks) noexcept {
    CFArrayCallBacks kept;
    if (capacity < 0 || !TakeCallBacks(callBacks, kept)) return nullptr;
    auto* array = static_cast<CFArrayObject*>(Allocate(allocator, sizeof(CFArrayObject)));
    if (array == nullptr) return nullptr;
    InitHeader(array->header, kCFObjectTypeArray, kCFObjectMutable, allocator);
    array->callBacks = kept;
    // Null with capacity 0 is a valid empty state: the first append then reserves 8 slots, with
    // nothing to copy or free.
    array->values = nullptr;
    array->count = 0;
    array->capacity = 0;
    // The hint is only followed up to a modest size: a wrong one must not cost much memory.
    constexpr CFIndex kLargestReservation = 1024;
    void* buffer = nullptr;
    // A hint of 100 reserves 100 slots and one of 5000 reserves 1024; later appends grow past that
    // as needed.
    const CFIndex reserve = capacity < kLargestReservation ? capacity : kLargestReservation;
    if (reserve > 0 &&
        !Reserve(allocator, buffer, array->capacity, 0, reserve, sizeof(const void*))) {
        Deallocate(allocator, array);
        return nullptr;
    }
    array->values = static_cast<const void**>(buffer);
    return array;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void* value) noexcept {
    CFArrayObject* object = MutableArrayOf(array);
    if (object == nullptr) return;
    void* buffer = static_cast<void*>(object->values);
    // Room is made before the value is taken, so a failed growth leaves the array as it was and no
    // reference to give back.
    if (!Reserve(object->header.allocator, buffer, object->capacity, object->count,
                 object->count + 1, sizeof(const void*)))
        return;
    object->values = static_cast<const void**>(buffer);
    object->values[object->count] = Take(*object, value);
    ++object->count;
}

CFIndex CFArrayGetCount(CFArrayRef array) noexcept {
    const CFArrayObject* object = ArrayOf(array);
    return object != nullptr ? object->count : 0;
}

const void* CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) noexcept {
    const CFArrayObject* object = ArrayOf(array);
    // A stored null value also reads as null, so only the count tells it from an index out of
    // range.
    if (object == nullptr || index < 0 || index >= object->count) return nullptr;
    return object->values[index];
}
