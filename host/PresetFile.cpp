/*
 * Converts an effect's state between Core Foundation values and property list text, with libplist
 * doing the parsing and writing. Saving walks the dictionary through NodeFromValue into a libplist
 * tree and prints that as XML. Loading reads the file, has libplist parse it, requires a
 * dictionary at the top and walks the tree back through ValueFromNode. Both walks are recursive,
 * and the owning handles free partly built results when a nested value throws. Bad input is
 * reported as a preset file error, while a state that cannot be written counts as an internal one.
 */
#include "PresetFile.h"

#include "ExitCodes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <sstream>
#include <vector>

namespace {

// Preset files are a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxPresetFileSize = 16u << 20;
// A state nests three levels deep (element names); deeper lists are refused before they can
// exhaust the stack.
constexpr int kMaxNesting = 32;

struct PlistFree {
    void operator()(void* node) const noexcept { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// For memory that libplist allocates with malloc and leaves to the caller, namely the dictionary
// iterator and the key strings.
struct CFree {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

std::string TextOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text ? std::string(text) : std::string();
}

// Builds a new node that the caller owns, calling itself for the contents of arrays and
// dictionaries. Types without a branch, CFBoolean among them, reach the throw at the end.
PlistHandle NodeFromValue(CFTypeRef value) {
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID())
        return PlistHandle(plist_new_string(TextOf(static_cast<CFStringRef>(value)).c_str()));
    if (type == CFNumberGetTypeID()) {
        const auto number = static_cast<CFNumberRef>(value);
        // Decides between a real and an integer node, so that a whole-valued float such as 1.0 is
        // still written as a real and comes back as a float.
        if (CFNumberIsFloatType(number)) {
            double real = 0.0;
            CFNumberGetValue(number, kCFNumberFloat64Type, &real);
            return PlistHandle(plist_new_real(real));
        }
        std::int64_t integer = 0;
        CFNumberGetValue(number, kCFNumberSInt64Type, &integer);
        // libplist keeps integers as 64-bit patterns and writes negative ones with their sign.
        return PlistHandle(plist_new_uint(static_cast<std::uint64_t>(integer)));
    }
    if (type == CFDataGetTypeID()) {
        const auto data = static_cast<CFDataRef>(value);
        return PlistHandle(plist_new_data(reinterpret_cast<const char*>(CFDataGetBytePtr(data)),
                                          static_cast<std::uint64_t>(CFDataGetLength(data))));
    }
    if (type == CFArrayGetTypeID()) {
        const auto array = static_cast<CFArrayRef>(value);
        PlistHandle node(plist_new_array());
        // The parent node takes ownership of what is appended, hence the release: freeing the
        // parent later frees its children too. The same holds for dictionary items below.
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
            plist_array_append_item(node.get(),
                                    NodeFromValue(CFArrayGetValueAtIndex(array, i)).release());
        return node;
    }
    if (type == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(value);
        const CFIndex count = CFDictionaryGetCount(dictionary);
        const auto entries = static_cast<std::size_t>(count);
        std::vector<const void*> keys(entries), values(entries);
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        PlistHandle node(plist_new_dict());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID())
                throw CommandError(ExitCode::kInternal,
                                   "the unit's state has a dictionary key that is not a string");
            plist_dict_set_item(node.get(), TextOf(static_cast<CFStringRef>(keys[i])).c_str(),
                                NodeFromValue(values[i]).release());
        }
        return node;
    }
    throw CommandError(ExitCode::kInternal,
                       "the unit's state holds a value that a property list cannot hold");
}

// Names the node kinds that ValueFromNode refuses, for its error message; the kinds it accepts do
// not get here.
const char* NodeKindName(plist_type type) {
    switch (type) {
    case PLIST_BOOLEAN:
        return "true/false";
    case PLIST_DATE:
        return "date";
    case PLIST_UID:
        return "keyed-archive reference";
    default:
        return "unknown";
    }
}

// Returns a value that the caller owns. The where text grows with each level, so an error can
// point to the spot: the third item under a key "names" is reported at: the top "names"[2].
CFOwned<CFTypeRef> ValueFromNode(plist_t node, const std::string& where, const std::string& source,
                                 int depth = 0) {
    const auto refuse = [&](const std::string& what) {
        return CommandError(ExitCode::kPresetFile, "preset '" + source + "' " + what + " at " +
                                                       where +
                                                       "; it is not a preset of this effect");
    };
    // The top has depth 0, so depth 32 is still accepted and depth 33 is refused before its
    // children are visited.
    if (depth > kMaxNesting) throw refuse("nests arrays or dictionaries too deeply");
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        CFStringRef string =
            CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                                    CFIndex(length), kCFStringEncodingUTF8, false);
        if (!string) throw refuse("holds text that is not valid UTF-8");
        return CFOwned<CFTypeRef>(string);
    }
    case PLIST_UINT: {
        std::uint64_t pattern = 0;
        plist_get_uint_val(node, &pattern);
        // Undoes the cast in NodeFromValue: a pattern with all 64 bits set becomes -1 again.
        const auto integer = static_cast<std::int64_t>(pattern);
        // Integers that fit are stored as 32-bit numbers, the size a state uses for its codes. For
        // example, 0x43766E65 fits, while 5000000000 lies above 2147483647 and stays 64-bit.
        if (integer >= std::numeric_limits<std::int32_t>::min() &&
            integer <= std::numeric_limits<std::int32_t>::max()) {
            const auto narrow = static_cast<std::int32_t>(integer);
            return CFOwned<CFTypeRef>(
                CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &narrow));
        }
        return CFOwned<CFTypeRef>(
            CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &integer));
    }
    case PLIST_REAL: {
        double real = 0.0;
        plist_get_real_val(node, &real);
        return CFOwned<CFTypeRef>(CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &real));
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return CFOwned<CFTypeRef>(CFDataCreate(
            kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bytes), CFIndex(length)));
    }
    case PLIST_ARRAY: {
        CFOwned<CFMutableArrayRef> array(
            CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks));
        // The array retains what it is given through its callbacks, so the temporary owner may
        // drop its own reference at the end of the statement.
        for (std::uint32_t i = 0; i < plist_array_get_size(node); ++i)
            CFArrayAppendValue(array.get(), ValueFromNode(plist_array_get_item(node, i),
                                                          where + "[" + std::to_string(i) + "]",
                                                          source, depth + 1)
                                                .get());
        return CFOwned<CFTypeRef>(array.release());
    }
    case PLIST_DICT: {
        CFOwned<CFMutableDictionaryRef> dictionary(
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        // Takes the iterator over at once, so it is freed on the normal way out and also when a
        // nested value throws.
        const std::unique_ptr<void, CFree> ownedIterator(iterator);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &rawKey, &item);
            // Each step hands out a fresh copy of the key, so it is owned inside the loop and
            // freed before the next step.
            const std::unique_ptr<char, CFree> key(rawKey);
            // A null item marks the end of the dictionary. The test comes after the key is owned,
            // so nothing leaks on the last step.
            if (!item) break;
            const std::string keyText = key ? key.get() : "";
            CFOwned<CFStringRef> cfKey(CFStringCreateWithCString(
                kCFAllocatorDefault, keyText.c_str(), kCFStringEncodingUTF8));
            if (!cfKey) throw refuse("has a key that is not valid UTF-8");
            // Setting rather than adding means that a repeated key keeps the last value met.
            CFDictionarySetValue(
                dictionary.get(), cfKey.get(),
                ValueFromNode(item, where + " \"" + keyText + "\"", source, depth + 1).get());
        }
        return CFOwned<CFTypeRef>(dictionary.release());
    }
    default:
        throw refuse(std::string("holds a ") + NodeKindName(plist_get_node_type(node)) + " value");
    }
}

} // namespace

std::string PresetText(CFDictionaryRef state) {
    const PlistHandle root = NodeFromValue(state);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) throw CommandError(ExitCode::kInternal, "libplist could not write the preset");
    // The length is passed along and the text copied before libplist's buffer is freed with the
    // library's own function.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

// Separates three failures before any conversion: empty text, text that libplist cannot parse, and
// a top node that is not a dictionary. The source is used only in messages.
CFOwned<CFDictionaryRef> StateFromPresetText(const std::string& text, const std::string& source) {
    if (text.empty())
        throw CommandError(ExitCode::kPresetFile, "preset '" + source +
                                                      "' is empty; give a preset file saved by "
                                                      "--save-preset or by a host");
    plist_t rawRoot = nullptr;
    plist_from_memory(text.data(), std::uint32_t(text.size()), &rawRoot);
    const PlistHandle root(rawRoot);
    if (!root)
        throw CommandError(ExitCode::kPresetFile,
                           "preset '" + source +
                               "' is not a property list (it is malformed or truncated); give a "
                               "preset file saved by --save-preset or by a host");
    if (plist_get_node_type(root.get()) != PLIST_DICT)
        throw CommandError(ExitCode::kPresetFile,
                           "preset '" + source +
                               "' holds no dictionary at its top; it is not an effect preset");
    CFOwned<CFTypeRef> state = ValueFromNode(root.get(), "the top", source);
    // The cast holds because a dictionary node always converts to a CFDictionary, and release
    // passes the single reference on to the typed owner.
    return CFOwned<CFDictionaryRef>(static_cast<CFDictionaryRef>(state.release()));
}

CFOwned<CFDictionaryRef> ReadPresetFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw CommandError(ExitCode::kPresetFile,
                           "cannot read preset '" + path + "': " + std::strerror(errno));
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) throw CommandError(ExitCode::kPresetFile, "cannot read preset '" + path + "'");
    // An empty file gives empty text here, which StateFromPresetText reports with its own message.
    std::string text = std::move(content).str();
    // Checked before parsing; the limit of 16777216 bytes also keeps the size within the 32 bits
    // that the parser call takes.
    if (text.size() > kMaxPresetFileSize)
        throw CommandError(ExitCode::kPresetFile,
                           "preset '" + path + "' is too large to be a preset file");
    return StateFromPresetText(text, path);
}
