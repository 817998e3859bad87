// The parameter blob of a unit's saved state: a sequence of element records with no header,
// trailer or alignment. Every field is a 32-bit word in big-endian byte order; a value is the
// word of its IEEE 754 single-precision bit pattern.
//
//   offset 0        scope
//   offset 4        element index within the scope
//   offset 8        n, the number of entries that follow
//   offset 12 + 8k  parameter ID of entry k
//   offset 16 + 8k  value of entry k
//
// So a record is 12 + 8n bytes long. Hosts keep blobs for years: the layout never changes.
//
// Plain functions over a byte vector (writing) and a cursor (reading); the reader never reads
// past the end of the bytes it is given. Any thread, on data the caller owns.
#pragma once

#include "interface/AudioUnitParameters.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the head of a record: scope, element index and entry count. The caller then appends
// exactly inEntryCount entries.
void AppendRecordHead(std::vector<std::uint8_t>& ioBlob, AudioUnitScope inScope,
                      AudioUnitElement inElement, UInt32 inEntryCount);
// Appends one entry: the parameter ID, then the value.
void AppendRecordEntry(std::vector<std::uint8_t>& ioBlob, AudioUnitParameterID inID,
                       AudioUnitParameterValue inValue);

// A read position in a blob of length bytes at bytes.
struct BlobCursor {
    const std::uint8_t* bytes = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
};

inline bool BlobAtEnd(const BlobCursor& inCursor) noexcept {
    return inCursor.position >= inCursor.length;
}

// Reads the scope and element index of the next record and moves past them. Returns false, and
// moves nothing, when the blob ends inside them.
bool ReadRecordPlace(BlobCursor& ioCursor, AudioUnitScope& outScope,
                     AudioUnitElement& outElement) noexcept;

// Reads the entry count and moves past it. Returns false, and moves nothing, when the blob ends
// inside the count or before the last of the n entries that it announces; after true, exactly
// outEntryCount calls of ReadRecordEntry succeed.
bool ReadRecordCount(BlobCursor& ioCursor, UInt32& outEntryCount) noexcept;

// Reads one entry and moves past it. Returns false, and moves nothing, when the blob ends
// inside it.
bool ReadRecordEntry(BlobCursor& ioCursor, AudioUnitParameterID& outID,
                     AudioUnitParameterValue& outValue) noexcept;
