/*
 * Converts a unit's state between a Core Foundation dictionary and property list text, and reads
 * such text from disk. Saving goes through PresetText, which builds a libplist tree with
 * NodeFromValue and prints it as XML. Loading starts in ReadPresetFile, which gathers a regular
 * file's bytes under a size cap and hands them to StateFromPresetText; that scans the text before
 * libplist parses it, then rebuilds Core Foundation values with ValueFromNode. Both converters
 * recurse through arrays and dictionaries and throw ToolkitError on a type they do not handle.
 * Owning handles free partly built trees when such an exception passes through.
 */
#include "PresetFile.h"

#include "ControlCharacters.h"
#include "PresetScan.h"
#include "ToolkitError.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Preset files are a few hundred bytes; anything this large is not one.
constexpr std::size_t kMaxPresetFileSize = 16u << 20;
// Bytes asked for per read, and so also the most that the text can grow past kMaxPresetFileSize
// before the size check stops it.
constexpr std::size_t kReadChunkBytes = 64u << 10;
// A state nests three levels deep (element names). The scans of PresetScan.h refuse deeper
// files before libplist parses them; the conversion checks again as it recurses.
constexpr int kMaxNesting = PresetBounds{}.maxNesting;

// Top-level keys whose value the unit's restore never uses unless it is a number: "type" is
// never read, "render-quality" and "cpu-load" are skipped when they are not numbers. Anything
// else under them (a true/false or a date included) is left out rather than refused.
constexpr const char* kKeysSkippedUnlessNumbers[] = {"type", "render-quality", "cpu-load"};

// Compares the whole key with letter case counting. The answer holds for top-level keys, so the
// caller has to test the depth itself.
bool SkippedUnlessNumber(const std::string& inKey) {
    for (const char* key : kKeysSkippedUnlessNumbers)
        if (inKey == key) return true;
    return false;
}

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    // Takes over the descriptor. A negative one, from a failed open, is accepted: the caller tests
    // get() and the destructor then closes nothing.
    explicit FileDescriptor(int inDescriptor) noexcept : mDescriptor(inDescriptor) {}
    ~FileDescriptor() {
        if (mDescriptor >= 0) ::close(mDescriptor);
    }
    // A copy would close the same number twice, and by then the number might belong to another
    // open file.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const noexcept { return mDescriptor; }

private:
    int mDescriptor;
};

// plist_free releases a node with everything below it, so a handle may own a root or a detached
// node, but not one already attached to a parent.
struct PlistFree {
    void operator()(void* node) const noexcept { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

// For memory that libplist allocates and leaves to the caller to free: the array and dictionary
// iterators and the key copies.
struct CFree {
    void operator()(void* memory) const noexcept { std::free(memory); }
};

std::string TextOf(CFStringRef string) {
    const char* text = CFStringGetCStringPtr(string, kCFStringEncodingUTF8);
    return text ? std::string(text) : std::string();
}

// key: the dictionary key the value stands under (the nearest one for an array's items), for
// messages.
PlistHandle NodeFromValue(CFTypeRef value, const std::string& key) {
    const CFTypeID type = CFGetTypeID(value);
    if (type == CFStringGetTypeID()) {
        const std::string text = TextOf(static_cast<CFStringRef>(value));
        RefuseControlCharacters(text, "the preset's " + key, ErrorKind::kPreset);
        return PlistHandle(plist_new_string(text.c_str()));
    }
    if (type == CFNumberGetTypeID()) {
        const auto number = static_cast<CFNumberRef>(value);
        // Floating and whole numbers stay apart so that each comes back as its own kind: 1.0 is
        // stored as a real node and 1 as an integer node.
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
        // The array takes ownership of an appended node, hence release(). If an item throws, node
        // still owns the items added so far and frees them. Items inherit key, so a bad string
        // inside an array is reported under the array's own key.
        for (CFIndex i = 0; i < CFArrayGetCount(array); ++i)
            plist_array_append_item(node.get(),
                                    NodeFromValue(CFArrayGetValueAtIndex(array, i), key).release());
        return node;
    }
    if (type == CFDictionaryGetTypeID()) {
        const auto dictionary = static_cast<CFDictionaryRef>(value);
        const CFIndex count = CFDictionaryGetCount(dictionary);
        const auto entries = static_cast<std::size_t>(count);
        // Filled in parallel: values[i] belongs to keys[i]. The pointers are borrowed from the
        // dictionary, so nothing here is released.
        std::vector<const void*> keys(entries), values(entries);
        CFDictionaryGetKeysAndValues(dictionary, keys.data(), values.data());
        PlistHandle node(plist_new_dict());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (CFGetTypeID(keys[i]) != CFStringGetTypeID())
                throw ToolkitError(ErrorKind::kInternal,
                                   "the unit's state has a dictionary key that is not a string");
            const std::string itemKey = TextOf(static_cast<CFStringRef>(keys[i]));
            RefuseControlCharacters(itemKey, "a key of the preset", ErrorKind::kPreset);
            // From here down messages name itemKey rather than the outer key. As with arrays, the
            // dictionary node becomes the owner of the released child.
            plist_dict_set_item(node.get(), itemKey.c_str(),
                                NodeFromValue(values[i], itemKey).release());
        }
        return node;
    }
    // Reached by any type without a branch above, a CFDate for example. The error is internal
    // rather than a preset error because the value came from the unit and not from a file.
    throw ToolkitError(ErrorKind::kInternal,
                       "the unit's state holds a value that a property list cannot hold");
}

// Names the node types that ValueFromNode has no case for; the words fill the gap in its "holds a
// ... value" message.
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

// Returns a new value owned by the caller. where grows with the recursion for messages: item 2 of
// the array under key "a" is reported at: the top "a"[2]. depth is 0 for the root and rises by one
// per array or dictionary entered.
CFOwned<CFTypeRef> ValueFromNode(plist_t node, const std::string& where, const std::string& source,
                                 int depth = 0) {
    const auto refuse = [&](const std::string& what) {
        return ToolkitError(ErrorKind::kPreset, "preset '" + source + "' " + what + " at " + where +
                                                    "; it is not a preset of this effect");
    };
    // Tested before the node's type, so plain values count too: a container at depth kMaxNesting
    // passes when empty, but anything inside it is refused.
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
        // Reading the pattern as signed restores negative numbers: all 64 bits set becomes -1.
        // That fits 32 bits and gives an SInt32 number, while 2147483648 is one past the limit and
        // gives an SInt64 number.
        const auto integer = static_cast<std::int64_t>(pattern);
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
        // Through an iterator: libplist finds an item by index by walking the list from its
        // start, which would make a long array take quadratic time.
        plist_array_iter iterator = nullptr;
        plist_array_new_iter(node, &iterator);
        // Frees the iterator on every way out, including an exception from a nested item.
        const std::unique_ptr<void, CFree> ownedIterator(iterator);
        for (std::uint32_t i = 0;; ++i) {
            plist_t item = nullptr;
            plist_array_next_item(node, iterator, &item);
            if (!item) break;
            // The array's callbacks retain what is appended, so the temporary handle can drop its
            // own reference at the end of the statement.
            CFArrayAppendValue(
                array.get(),
                ValueFromNode(item, where + "[" + std::to_string(i) + "]", source, depth + 1)
                    .get());
        }
        // Passes the one reference on under the general type; release() gives it up without
        // lowering the count.
        return CFOwned<CFTypeRef>(array.release());
    }
    case PLIST_DICT: {
        CFOwned<CFMutableDictionaryRef> dictionary(
            CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                      &kCFTypeDictionaryValueCallBacks));
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        const std::unique_ptr<void, CFree> ownedIterator(iterator);
        for (;;) {
            char* rawKey = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &rawKey, &item);
            // Owned before the end test, so the key copy is freed on each pass, also when the
            // entry is skipped or refused.
            const std::unique_ptr<char, CFree> key(rawKey);
            if (!item) break;
            const std::string keyText = key ? key.get() : "";
            const plist_type kind = plist_get_node_type(item);
            // Applies to the root dictionary alone. A top-level "type" holding true or a string is
            // dropped, while a "type" holding true inside a nested dictionary goes on to
            // ValueFromNode and is refused.
            if (depth == 0 && SkippedUnlessNumber(keyText) && kind != PLIST_UINT &&
                kind != PLIST_REAL)
                continue;
            CFOwned<CFStringRef> cfKey(CFStringCreateWithCString(
                kCFAllocatorDefault, keyText.c_str(), kCFStringEncodingUTF8));
            if (!cfKey) throw refuse("has a key that is not valid UTF-8");
            // The key goes into where through ShownText because it ends up in a message; the
            // dictionary itself gets the unaltered key. Key and value are both retained by the
            // dictionary's callbacks.
            CFDictionarySetValue(
                dictionary.get(), cfKey.get(),
                ValueFromNode(item, where + " \"" + ShownText(keyText) + "\"", source, depth + 1)
                    .get());
        }
        return CFOwned<CFTypeRef>(dictionary.release());
    }
    default:
        throw refuse(std::string("holds a ") + NodeKindName(plist_get_node_type(node)) + " value");
    }
}

} // namespace

// Returns quietly when the text may be stored and never alters it. what opens the message, as in
// "the preset's name", and kind lets each caller choose the error category.
void RefuseControlCharacters(const std::string& text, const std::string& what, ErrorKind kind) {
    if (HoldsControlCharacter(text))
        throw ToolkitError(kind, what + ": \"" + ShownText(text) +
                                     "\" holds control characters, which a preset file cannot "
                                     "hold; give plain text");
}

// Borrows state and leaves its reference count alone. Throws when a string, key or value in it
// cannot go into a preset.
std::string PresetText(CFDictionaryRef state) {
    const PlistHandle root = NodeFromValue(state, "state");
    char* xml = nullptr;
    std::uint32_t length = 0;
    // xml stays null when the conversion fails, which is how failure is noticed. The buffer
    // belongs to libplist, so it is copied and then given back through libplist's own free
    // function.
    plist_to_xml(root.get(), &xml, &length);
    if (!xml) throw ToolkitError(ErrorKind::kInternal, "libplist could not write the preset");
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

// source appears in messages only. The order matters: the cheap size tests come first, then the
// scan, and libplist sees the text only after those have passed.
CFOwned<CFDictionaryRef> StateFromPresetText(const std::string& text, const std::string& source) {
    if (text.empty())
        throw ToolkitError(ErrorKind::kPreset, "preset '" + source +
                                                   "' is empty; give a preset file saved by "
                                                   "--save-preset or by a host");
    // Exactly 16 MiB is still accepted. The cap also keeps the length within the 32 bits that
    // plist_from_memory is given below.
    if (text.size() > kMaxPresetFileSize)
        throw ToolkitError(ErrorKind::kPreset,
                           "preset '" + source + "' is too large to be a preset file");
    // These eight bytes open a binary property list. Text that starts any other way is held to the
    // XML check.
    if (text.starts_with("bplist00"))
        CheckBinaryPreset(text, source);
    else
        CheckXmlPreset(text, source);
    plist_t rawRoot = nullptr;
    plist_from_memory(text.data(), std::uint32_t(text.size()), &rawRoot);
    const PlistHandle root(rawRoot);
    if (!root)
        throw ToolkitError(ErrorKind::kPreset,
                           "preset '" + source +
                               "' is not a property list (it is malformed or truncated); give a "
                               "preset file saved by --save-preset or by a host");
    // This test is what makes the cast at the end valid: for a dictionary node ValueFromNode
    // returns a CFDictionary.
    if (plist_get_node_type(root.get()) != PLIST_DICT)
        throw ToolkitError(ErrorKind::kPreset,
                           "preset '" + source +
                               "' holds no dictionary at its top; it is not an effect preset");
    CFOwned<CFTypeRef> state = ValueFromNode(root.get(), "the top", source);
    return CFOwned<CFDictionaryRef>(static_cast<CFDictionaryRef>(state.release()));
}

namespace {

// What a path that is not a regular file is, for the message.
const char* FileKindName(mode_t inMode) {
    if (S_ISDIR(inMode)) return "a folder";
    if (S_ISFIFO(inMode)) return "a named pipe";
    if (S_ISCHR(inMode)) return "a character device";
    if (S_ISBLK(inMode)) return "a block device";
    if (S_ISSOCK(inMode)) return "a socket";
    return "something other than a regular file";
}

} // namespace

CFOwned<CFDictionaryRef> ReadPresetFile(const std::string& path) {
    // Takes the error number as an argument, so errno is read at the throw, before building the
    // message can change it.
    const auto cannotRead = [&path](int inError) {
        return ToolkitError(ErrorKind::kPreset,
                            "cannot read preset '" + path + "': " + std::strerror(inError));
    };
    // Opened without blocking, so that a named pipe with no writer cannot hang the open; only
    // a regular file is read.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) throw cannotRead(errno);
    struct stat status {};
    // Asks about the open descriptor and not the path, so the file examined is the one read even
    // if the path is replaced meanwhile.
    if (::fstat(file.get(), &status) != 0) throw cannotRead(errno);
    if (!S_ISREG(status.st_mode))
        throw ToolkitError(ErrorKind::kPreset, "preset '" + path + "' is " +
                                                   FileKindName(status.st_mode) +
                                                   ", not a preset file");
    // Reading stops one chunk past the cap, whatever size the file claims.
    std::string text;
    // The reported size is just a hint, clamped to between 0 and the cap: 300 bytes reserve 301,
    // and a claimed 1 GiB reserves 16777217. Without the lower clamp a negative size would turn
    // into a huge unsigned one.
    text.reserve(std::size_t(std::min<off_t>(std::max<off_t>(status.st_size, 0),
                                             off_t(kMaxPresetFileSize))) +
                 1);
    std::vector<char> chunk(kReadChunkBytes);
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk.data(), chunk.size());
        // A signal that arrives before any data is not a failure, so the read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw cannotRead(errno);
        if (got == 0) break;
        text.append(chunk.data(), std::size_t(got));
        // Checked after each append, so text holds at most 16 MiB plus 64 KiB, 16842752 bytes,
        // when this throws. It also stops a file that keeps growing while it is read.
        if (text.size() > kMaxPresetFileSize)
            throw ToolkitError(ErrorKind::kPreset,
                               "preset '" + path + "' is too large to be a preset file");
    }
    return StateFromPresetText(text, path);
}
