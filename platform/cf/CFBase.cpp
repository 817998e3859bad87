// Reference counting, kind checks, equality and hashing common to every value, and the memory
// helpers that the per-kind sources share.
#include "cf/CFObject.h"

#include <cstdlib>
#include <cstring>

namespace corvane_cf {
namespace {

// The retain count is changed through the compiler's atomic built-ins, which every compiler of
// the project offers (the WebAssembly build's C++ library has no std::atomic_ref).
void AddRetain(CFObjectHeader& header) noexcept {
    __atomic_fetch_add(&header.retainCount, 1, __ATOMIC_RELAXED);
}

// acq_rel: the thread that frees sees every write made before the other releases.
std::int64_t DropRetain(CFObjectHeader& header) noexcept {
    return __atomic_fetch_sub(&header.retainCount, 1, __ATOMIC_ACQ_REL);
}

std::int64_t RetainCount(const CFObjectHeader& header) noexcept {
    return __atomic_load_n(&header.retainCount, __ATOMIC_RELAXED);
}

// The header of any of the library's values; null for null and foreign pointers. A misaligned
// pointer cannot be one of ours and is not read at all.
const CFObjectHeader* AnyHeaderOf(CFTypeRef value) noexcept {
    if (value == nullptr || reinterpret_cast<std::uintptr_t>(value) % alignof(CFObjectHeader) != 0)
        return nullptr;
    const auto* header = static_cast<const CFObjectHeader*>(value);
    return header->signature == kCFObjectSignature ? header : nullptr;
}

// The header of a value whose count may change: one of ours and not immortal. Such a value was
// allocated by the library as a non-constant object, so its count may be written.
CFObjectHeader* CountedHeaderOf(CFTypeRef value) noexcept {
    const CFObjectHeader* header = AnyHeaderOf(value);
    if (header == nullptr || (header->flags & kCFObjectImmortal) != 0) return nullptr;
    return const_cast<CFObjectHeader*>(header);
}

void Destroy(CFObjectHeader& header) noexcept {
    switch (header.typeID) {
    case kCFObjectTypeArray:
        ReleaseArrayContents(reinterpret_cast<CFArrayObject&>(header));
        break;
    case kCFObjectTypeDictionary:
        ReleaseDictionaryContents(reinterpret_cast<CFDictionaryObject&>(header));
        break;
    case kCFObjectTypeData:
        ReleaseDataContents(reinterpret_cast<CFDataObject&>(header));
        break;
    default: // strings and numbers live in their one block
        break;
    }
    Deallocate(header.allocator, &header);
}

} // namespace

void* Allocate(CFAllocatorRef allocator, CFIndex size) noexcept {
    if (size <= 0 || size > kMaxAllocationSize) return nullptr;
    if (allocator == nullptr) return std::malloc(static_cast<std::size_t>(size));
    return allocator->allocate != nullptr ? allocator->allocate(size, allocator->info) : nullptr;
}

void Deallocate(CFAllocatorRef allocator, void* memory) noexcept {
    if (memory == nullptr) return;
    if (allocator == nullptr)
        std::free(memory);
    else if (allocator->deallocate != nullptr)
        allocator->deallocate(memory, allocator->info);
}

bool Reserve(CFAllocatorRef allocator, void*& buffer, CFIndex& capacity, CFIndex count,
             CFIndex needed, CFIndex elementSize) noexcept {
    if (needed <= capacity) return true;
    if (needed > kMaxAllocationSize / elementSize) return false;
    // Doubling keeps a run of appends linear; 8 elements spare a few early regrowths.
    CFIndex grown = capacity < 4 ? 8 : capacity * 2;
    if (grown < needed || grown > kMaxAllocationSize / elementSize) grown = needed;
    void* larger = Allocate(allocator, grown * elementSize);
    if (larger == nullptr) return false;
    if (count > 0) std::memcpy(larger, buffer, static_cast<std::size_t>(count * elementSize));
    Deallocate(allocator, buffer);
    buffer = larger;
    capacity = grown;
    return true;
}

void InitHeader(CFObjectHeader& header, CFObjectType type, std::uint16_t flags,
                CFAllocatorRef allocator) noexcept {
    header.signature = kCFObjectSignature;
    header.typeID = type;
    header.flags = flags;
    header.retainCount = 1;
    header.allocator = allocator;
}

const CFObjectHeader* HeaderOf(CFTypeRef value, CFObjectType type) noexcept {
    const CFObjectHeader* header = AnyHeaderOf(value);
    return header != nullptr && header->typeID == type ? header : nullptr;
}

CFObjectHeader* MutableHeaderOf(CFTypeRef value, CFObjectType type) noexcept {
    const CFObjectHeader* header = HeaderOf(value, type);
    if (header == nullptr || (header->flags & kCFObjectMutable) == 0 ||
        (header->flags & kCFObjectImmortal) != 0)
        return nullptr;
    return const_cast<CFObjectHeader*>(header);
}

CFHashCode HashBytes(const void* bytes, CFIndex length, CFHashCode seed) noexcept {
    constexpr CFHashCode kFnvPrime = 0x100000001b3u;
    const auto* byte = static_cast<const unsigned char*>(bytes);
    CFHashCode hash = seed;
    for (CFIndex i = 0; i < length; ++i)
        hash = (hash ^ byte[i]) * kFnvPrime;
    return hash;
}

} // namespace corvane_cf

using namespace corvane_cf;

CFTypeRef CFRetain(CFTypeRef value) noexcept {
    if (CFObjectHeader* header = CountedHeaderOf(value)) AddRetain(*header);
    return value;
}

void CFRelease(CFTypeRef value) noexcept {
    CFObjectHeader* header = CountedHeaderOf(value);
    if (header == nullptr) return;
    if (DropRetain(*header) == 1) Destroy(*header);
}

CFIndex CFGetRetainCount(CFTypeRef value) noexcept {
    const CFObjectHeader* header = AnyHeaderOf(value);
    if (header == nullptr) return 0;
    if ((header->flags & kCFObjectImmortal) != 0) return kCFImmortalRetainCount;
    return RetainCount(*header);
}

CFTypeID CFGetTypeID(CFTypeRef value) noexcept {
    const CFObjectHeader* header = AnyHeaderOf(value);
    return header != nullptr ? header->typeID : kCFNotATypeID;
}

Boolean CFEqual(CFTypeRef first, CFTypeRef second) noexcept {
    if (first == second) return true;
    const CFObjectHeader* a = AnyHeaderOf(first);
    const CFObjectHeader* b = AnyHeaderOf(second);
    if (a == nullptr || b == nullptr || a->typeID != b->typeID) return false;
    switch (a->typeID) {
    case kCFObjectTypeString:
        return StringsEqual(*static_cast<CFStringRef>(first), *static_cast<CFStringRef>(second));
    case kCFObjectTypeArray:
        return ArraysEqual(*static_cast<CFArrayRef>(first), *static_cast<CFArrayRef>(second));
    case kCFObjectTypeDictionary:
        return DictionariesEqual(*static_cast<CFDictionaryRef>(first),
                                 *static_cast<CFDictionaryRef>(second));
    case kCFObjectTypeNumber:
        return NumbersEqual(*static_cast<CFNumberRef>(first), *static_cast<CFNumberRef>(second));
    case kCFObjectTypeData:
        return DataEqual(*static_cast<CFDataRef>(first), *static_cast<CFDataRef>(second));
    default:
        return false;
    }
}

CFHashCode CFHash(CFTypeRef value) noexcept {
    const CFObjectHeader* header = AnyHeaderOf(value);
    if (header == nullptr) return 0;
    switch (header->typeID) {
    case kCFObjectTypeString:
        return HashString(*static_cast<CFStringRef>(value));
    case kCFObjectTypeArray:
        return HashArray(*static_cast<CFArrayRef>(value));
    case kCFObjectTypeDictionary:
        return HashDictionary(*static_cast<CFDictionaryRef>(value));
    case kCFObjectTypeNumber:
        return HashNumber(*static_cast<CFNumberRef>(value));
    case kCFObjectTypeData:
        return HashData(*static_cast<CFDataRef>(value));
    default:
        return 0;
    }
}
