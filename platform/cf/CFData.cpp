// Byte strings: an immutable one keeps its bytes in the same block, right after the object; a
// mutable one in a separate buffer that grows.
#include "cf/CFObject.h"

#include <cstring>

// Stores byte strings and lets mutable ones grow, be resized and be written in place. Creation
// sets up the header and storage, and later growth goes through ReserveBytes, which may move the
// buffer. Length counts the bytes in use and never exceeds capacity, the room available. The
// public functions check kind, and mutability where they change or expose writable bytes, before
// touching the object. CFRelease, CFEqual and CFHash reach the contents through the three
// functions in the named namespace.
struct CFDataObject {
    CFObjectHeader header;
    UInt8* bytes;
    CFIndex length;
    CFIndex capacity;
};

namespace corvane_cf {
namespace {

const CFDataObject* DataOf(CFDataRef data) noexcept {
    return HeaderOf(data, kCFObjectTypeData) != nullptr ? data : nullptr;
}

CFDataObject* MutableDataOf(CFMutableDataRef data) noexcept {
    return MutableHeaderOf(data, kCFObjectTypeData) != nullptr ? data : nullptr;
}

// A mutable byte string always holds a buffer, so that its byte pointer is never null.
constexpr CFIndex kSmallestBuffer = 16;
// The capacity hint is only followed up to this size: a wrong one must not cost much memory.
constexpr CFIndex kLargestReservation = 1 << 16;

// Makes room for needed bytes in total, not needed more. On failure the old buffer, capacity and
// contents stay as they were; on success the buffer may have moved, so byte pointers fetched
// earlier can be stale.
bool ReserveBytes(CFDataObject& data, CFIndex needed) noexcept {
    void* buffer = data.bytes;
    if (!Reserve(data.header.allocator, buffer, data.capacity, data.length, needed, 1))
        return false;
    data.bytes = static_cast<UInt8*>(buffer);
    return true;
}

} // namespace

// An immutable string's bytes are part of the object's own block and must not be freed separately.
void ReleaseDataContents(CFDataObject& data) noexcept {
    if ((data.header.flags & kCFObjectMutable) != 0) Deallocate(data.header.allocator, data.bytes);
}

// Lengths are compared first, so memcmp never reads past the shorter string. Capacity and
// mutability play no part.
bool DataEqual(const CFDataObject& first, const CFDataObject& second) noexcept {
    return first.length == second.length &&
           std::memcmp(first.bytes, second.bytes, static_cast<std::size_t>(first.length)) == 0;
}

// Covers exactly the bytes in use, so a mutable and an immutable string with the same content hash
// alike. Changing a mutable string's content can change its hash.
CFHashCode HashData(const CFDataObject& data) noexcept {
    return HashBytes(data.bytes, data.length);
}

} // namespace corvane_cf

using namespace corvane_cf;

CFTypeID CFDataGetTypeID() noexcept {
    return kCFObjectTypeData;
}

CFDataRef CFDataCreate(CFAllocatorRef allocator, const UInt8* bytes, CFIndex length) noexcept {
    constexpr CFIndex kObjectSize = sizeof(CFDataObject);
    // The header size is subtracted from the limit rather than added to length, which could
    // overflow for a huge length.
    if (length < 0 || (bytes == nullptr && length > 0) || length > kMaxAllocationSize - kObjectSize)
        return nullptr;
    void* block = Allocate(allocator, kObjectSize + length);
    if (block == nullptr) return nullptr;
    auto* data = static_cast<CFDataObject*>(block);
    InitHeader(data->header, kCFObjectTypeData, 0, allocator);
    // With length 0 this points just past the object: not null, but with no byte to read.
    data->bytes = static_cast<UInt8*>(block) + kObjectSize;
    data->length = length;
    data->capacity = length;
    if (length > 0) std::memcpy(data->bytes, bytes, static_cast<std::size_t>(length));
    return data;
}

CFMutableDataRef CFDataCreateMutable(CFAllocatorRef allocator, CFIndex capacity) noexcept {
    if (capacity < 0) return nullptr;
    auto* data = static_cast<CFDataObject*>(Allocate(allocator, sizeof(CFDataObject)));
    if (data == nullptr) return nullptr;
    InitHeader(data->header, kCFObjectTypeData, kCFObjectMutable, allocator);
    data->bytes = nullptr;
    data->length = 0;
    data->capacity = 0;
    // Holds the hint to 16 to 65536: 0 gives 16, 100 stays 100 and 1000000 gives 65536.
    const CFIndex reserve = capacity < kSmallestBuffer       ? kSmallestBuffer
                            : capacity > kLargestReservation ? kLargestReservation
                                                             : capacity;
    // No buffer exists yet when this fails, so the object's block is all there is to give back.
    if (!ReserveBytes(*data, reserve)) {
        Deallocate(allocator, data);
        return nullptr;
    }
    return data;
}

void CFDataAppendBytes(CFMutableDataRef data, const UInt8* bytes, CFIndex length) noexcept {
    CFDataObject* object = MutableDataOf(data);
    if (object == nullptr || length <= 0 || bytes == nullptr) return;
    // Keeps the sum of both lengths within the limit, so the additions below cannot overflow.
    if (length > kMaxAllocationSize - object->length) return;
    // The bytes may lie in the buffer itself, which growing frees: find them by offset then.
    const auto address = reinterpret_cast<std::uintptr_t>(bytes);
    // Taken before growing, while the old buffer still exists. With 12 bytes used of 16, appending
    // 8 from offset 4 moves to a buffer of 32, and the source becomes offset 4 in the new one.
    const auto begin = reinterpret_cast<std::uintptr_t>(object->bytes);
    const bool inside = address >= begin && address - begin < std::uintptr_t(object->length);
    const CFIndex offset = inside ? static_cast<CFIndex>(address - begin) : 0;
    if (!ReserveBytes(*object, object->length + length)) return;
    const UInt8* source = inside ? object->bytes + offset : bytes;
    std::memmove(object->bytes + object->length, source, static_cast<std::size_t>(length));
    object->length += length;
}

// Shrinking keeps the buffer and its capacity, so the cut bytes remain in memory behind the new
// end.
void CFDataSetLength(CFMutableDataRef data, CFIndex length) noexcept {
    CFDataObject* object = MutableDataOf(data);
    if (object == nullptr || length < 0 || !ReserveBytes(*object, length)) return;
    // Clears whatever an earlier shrink left behind: going from 10 bytes to 4 and then to 8 zeroes
    // bytes 4 to 7.
    if (length > object->length)
        std::memset(object->bytes + object->length, 0,
                    static_cast<std::size_t>(length - object->length));
    object->length = length;
}

CFIndex CFDataGetLength(CFDataRef data) noexcept {
    const CFDataObject* object = DataOf(data);
    return object != nullptr ? object->length : 0;
}

// The pointer is lent, not owned. It ends with the object, and for a mutable string also when an
// append or a longer length moves the buffer.
const UInt8* CFDataGetBytePtr(CFDataRef data) noexcept {
    const CFDataObject* object = DataOf(data);
    return object != nullptr ? object->bytes : nullptr;
}

// Gives null for an immutable string, whose bytes other threads may be reading. Writes must stay
// within the current length; set a longer length first to fill more.
UInt8* CFDataGetMutableBytePtr(CFMutableDataRef data) noexcept {
    CFDataObject* object = MutableDataOf(data);
    return object != nullptr ? object->bytes : nullptr;
}
