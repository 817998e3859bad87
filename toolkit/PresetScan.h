// Checks of a preset file's bytes made before libplist sees them. libplist builds the whole tree
// recursively and copies every shared reference of a binary property list, so a deeply nested or
// self-multiplying file would exhaust its stack or the memory before any check on the tree could
// run. These scans read the bytes once, in bounded memory, and refuse such a file first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What a preset may grow to once parsed. A state nests three containers deep and holds a few
// dozen values, or about 8200 when element names grow all four scopes to the 1024 elements a
// restore allows; so these bounds refuse no state a unit can take, while any file up to the size
// cap stays within a few tens of megabytes and well under a second once parsed.
struct PresetBounds {
    int maxNesting = 32;                // arrays and dictionaries inside each other
    std::uint64_t maxValues = 1u << 14; // values of every kind, shared references counted each time
    std::uint64_t maxPayloadBytes = 16u << 20; // bytes of text and data, likewise
    // libplist moves the rest of a text down by each character or entity reference it replaces
    // (&amp;, &#169;, ...), and keeps every comment inside a text as a piece of its own: over the
    // file, references times the length of the text holding them (about 0.15 s of moves at the
    // bound), and comments.
    std::uint64_t maxReferenceMoves = std::uint64_t(1) << 31;
    std::uint64_t maxComments = 1u << 14;
};

// The XML form: tags balanced and properly closed, no document-type declarations, no CDATA,
// nesting, value count, references and comments within bounds, every <data> valid base64 and every
// <integer> a plain decimal (or 0x hexadecimal) number that fits in 64 bits. Throws ToolkitError
// (preset file) naming source and what is wrong.
void CheckXmlPreset(std::string_view inText, const std::string& inSource,
                    const PresetBounds& inBounds = {});

// The binary form ("bplist00"): trailer, offset table, every reachable object's size and
// references checked against the file, no reference cycle, and nesting, value count and payload
// within bounds with shared references counted at every place they appear (as libplist will
// copy them). Throws ToolkitError (preset file) naming source and what is wrong.
void CheckBinaryPreset(std::string_view inBytes, const std::string& inSource,
                       const PresetBounds& inBounds = {});
