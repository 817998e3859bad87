#include "PresetScan.h"

#include "ToolkitError.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <vector>

namespace {

ToolkitError Refusal(const std::string& inSource, const std::string& inWhat) {
    return ToolkitError(ErrorKind::kPreset,
                        "preset '" + inSource + "' " + inWhat +
                            "; give a preset file saved by --save-preset or by a host");
}

std::uint64_t SaturatingSum(std::uint64_t inA, std::uint64_t inB) {
    return inA > std::numeric_limits<std::uint64_t>::max() - inB
               ? std::numeric_limits<std::uint64_t>::max()
               : inA + inB;
}

// ---- XML ----

bool IsXmlSpace(char inCharacter) {
    return inCharacter == ' ' || inCharacter == '\t' || inCharacter == '\r' || inCharacter == '\n';
}

bool IsNameCharacter(char inCharacter) {
    return (inCharacter >= 'a' && inCharacter <= 'z') ||
           (inCharacter >= 'A' && inCharacter <= 'Z') ||
           (inCharacter >= '0' && inCharacter <= '9') || inCharacter == '-' || inCharacter == '_' ||
           inCharacter == ':' || inCharacter == '.';
}

std::string_view Trimmed(std::string_view inText) {
    while (!inText.empty() && IsXmlSpace(inText.front()))
        inText.remove_prefix(1);
    while (!inText.empty() && IsXmlSpace(inText.back()))
        inText.remove_suffix(1);
    return inText;
}

// Base64 as property lists write it: the 64 letters, whitespace anywhere, whole groups of four
// with at most two '=' at the very end.
bool IsBase64(std::string_view inText) {
    std::size_t letters = 0, padding = 0;
    for (char c : inText) {
        if (IsXmlSpace(c)) continue;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!letter || padding > 0) {
            return false;
        } else {
            ++letters;
        }
    }
    return padding <= 2 && (letters + padding) % 4 == 0;
}

// A decimal integer with an optional minus sign, or 0x and hexadecimal digits, that fits the
// 64 bits libplist keeps (up to 2^64 - 1, down to -2^63); whitespace around it.
bool IsPlainInteger(std::string_view inText) {
    const std::string_view text = Trimmed(inText);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(first + 2, last, value, 16);
        return error == std::errc() && end == last;
    }
    if (!text.empty() && text[0] == '-') {
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value, 10);
        return error == std::errc() && end == last;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 10);
    return !text.empty() && error == std::errc() && end == last;
}

// Whether inText holds a character reference to NUL (&#0; or &#x0;, with any leading zeros).
bool HasNulReference(std::string_view inText) {
    for (std::size_t at = inText.find("&#"); at != std::string_view::npos;
         at = inText.find("&#", at + 2)) {
        std::size_t position = at + 2;
        const bool hexadecimal =
            position < inText.size() && (inText[position] == 'x' || inText[position] == 'X');
        if (hexadecimal) ++position;
        const std::size_t digits = position;
        while (position < inText.size() && inText[position] == '0')
            ++position;
        if (position > digits && position < inText.size() && inText[position] == ';') return true;
    }
    return false;
}

class XmlScan {
public:
    XmlScan(std::string_view inText, const std::string& inSource, const PresetBounds& inBounds)
        : mText(inText), mSource(inSource), mBounds(inBounds) {}

    void Run() {
        // libplist ends its strings at a NUL and then asserts on the length it kept.
        if (mText.find('\0') != std::string_view::npos)
            throw Refusal(mSource, "holds a NUL character");
        std::size_t position = 0;
        while (position < mText.size()) {
            const std::size_t open = mText.find('<', position);
            CheckText(mText.substr(position, std::min(open, mText.size()) - position));
            if (open == std::string_view::npos) break;
            position = Markup(open);
        }
        if (!mOpen.empty())
            throw Refusal(mSource, "is not a property list (it is malformed or truncated: it ends "
                                   "inside <" +
                                       std::string(mOpen.back()) + ">)");
    }

private:
    // The text between two tags; only <data> and <integer> are checked, the rest is libplist's.
    void CheckText(std::string_view inText) {
        const auto references = std::uint64_t(std::count(inText.begin(), inText.end(), '&'));
        mReferenceMoves = SaturatingSum(mReferenceMoves, references * inText.size());
        if (mReferenceMoves > mBounds.maxReferenceMoves)
            throw Refusal(mSource, "holds too many character or entity references (&amp; and "
                                   "the like) for the length of its text");
        if (HasNulReference(inText)) throw Refusal(mSource, "holds a NUL character");
        if (mOpen.empty()) return;
        if (mOpen.back() == "data" && !IsBase64(inText))
            throw Refusal(mSource, "holds a <data> value that is not base64");
        if (mOpen.back() == "integer" && !IsPlainInteger(inText))
            throw Refusal(mSource, "holds an <integer> value that is not a whole number of at "
                                   "most 64 bits");
    }

    // The end of what starts with '<' at inStart; what follows it is text again.
    std::size_t Markup(std::size_t inStart) {
        const std::string_view rest = mText.substr(inStart);
        if (rest.starts_with("<?")) return Past(inStart, "?>");
        if (rest.starts_with("<!--")) {
            if (++mComments > mBounds.maxComments)
                throw Refusal(mSource, "holds too many comments");
            return Past(inStart + 4, "-->");
        }
        if (rest.starts_with("<!DOCTYPE")) {
            const std::size_t end = Past(inStart, ">");
            // An internal subset could declare entities and hide markup from this scan.
            if (mText.substr(inStart, end - inStart).find('[') != std::string_view::npos)
                throw Refusal(mSource, "declares a document type of its own");
            return end;
        }
        if (rest.starts_with("<!")) throw Refusal(mSource, "holds CDATA or XML declarations");
        // A value's text is checked whole: no markup inside <data> or <integer>.
        const bool closing = rest.starts_with("</");
        if (!mOpen.empty() && (mOpen.back() == "data" || mOpen.back() == "integer") && !closing)
            throw Refusal(mSource, "holds markup inside <" + std::string(mOpen.back()) + ">");

        std::size_t position = inStart + (closing ? 2 : 1);
        const std::size_t nameStart = position;
        while (position < mText.size() && IsNameCharacter(mText[position]))
            ++position;
        const std::string_view name = mText.substr(nameStart, position - nameStart);
        if (name.empty()) throw Refusal(mSource, "is not well-formed XML (a tag without a name)");
        // The name ends where every reader ends it: at a space, '/' or '>'. A closing tag holds
        // nothing else.
        const char after = position < mText.size() ? mText[position] : '>';
        if (!(IsXmlSpace(after) || after == '>' || (after == '/' && !closing)))
            throw Refusal(mSource, "is not well-formed XML (a tag name runs into other text)");
        if (closing) {
            while (position < mText.size() && IsXmlSpace(mText[position]))
                ++position;
            if (position < mText.size() && mText[position] != '>')
                throw Refusal(mSource, "is not well-formed XML (a closing tag with attributes)");
        }
        // The rest of the tag: attributes, with no '<' anywhere and no '>' inside quotes, so
        // that every reader ends the tag at the same '>'.
        char quote = 0;
        for (; position < mText.size(); ++position) {
            const char c = mText[position];
            if (quote) {
                if (c == quote) quote = 0;
                if (c == '<' || c == '>')
                    throw Refusal(mSource, "is not well-formed XML (markup in an attribute)");
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '<') {
                throw Refusal(mSource, "is not well-formed XML (a tag inside a tag)");
            } else if (c == '>') {
                break;
            }
        }
        if (position >= mText.size())
            throw Refusal(mSource, "is not a property list (it is malformed or truncated: it "
                                   "ends inside a tag)");
        const std::size_t end = position + 1;

        if (closing) {
            if (mOpen.empty() || mOpen.back() != name)
                throw Refusal(mSource, "is not well-formed XML (</" + std::string(name) +
                                           "> closes what it did not open)");
            mOpen.pop_back();
            return end;
        }
        if (++mValues > mBounds.maxValues) throw Refusal(mSource, "holds too many values");
        const bool selfClosing = mText[position - 1] == '/';
        if (!selfClosing) {
            if (mOpen.size() >= std::size_t(mBounds.maxNesting))
                throw Refusal(mSource, "nests arrays or dictionaries too deeply");
            mOpen.push_back(name);
            // <data/> and <integer/> hold empty text.
        } else if (name == "integer") {
            throw Refusal(mSource, "holds an empty <integer>");
        }
        return end;
    }

    // The position just past inEnd, searched from inFrom.
    std::size_t Past(std::size_t inFrom, std::string_view inEnd) const {
        const std::size_t found = mText.find(inEnd, inFrom);
        if (found == std::string_view::npos)
            throw Refusal(mSource, "is not a property list (it is malformed or truncated: it "
                                   "ends inside a declaration or comment)");
        return found + inEnd.size();
    }

    std::string_view mText;
    const std::string& mSource;
    const PresetBounds& mBounds;
    std::vector<std::string_view> mOpen; // open elements, innermost last
    std::uint64_t mValues = 0;
    std::uint64_t mReferenceMoves = 0;
    std::uint64_t mComments = 0;
};

// ---- Binary ----

constexpr std::string_view kBinaryMagic = "bplist00";
constexpr std::size_t kTrailerSize = 32;

std::uint64_t BigEndian(std::string_view inBytes, std::size_t inOffset, std::size_t inSize) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < inSize; ++i)
        value = value << 8 | std::uint8_t(inBytes[inOffset + i]);
    return value;
}

class BinaryScan {
public:
    BinaryScan(std::string_view inBytes, const std::string& inSource, const PresetBounds& inBounds)
        : mBytes(inBytes), mSource(inSource), mBounds(inBounds) {}

    void Run() {
        ReadTrailer();
        Walk();
    }

private:
    struct Object {
        std::uint64_t payload = 0;    // bytes of text or data libplist will hold
        std::size_t references = 0;   // offset of the first reference
        std::uint64_t childCount = 0; // references that follow
    };

    // What the walk keeps per object: done or on the path from the top, and once done, the
    // values and payload of its whole expanded tree and its nesting.
    enum class Visit : std::uint8_t { New, OnPath, Done };
    struct Totals {
        std::uint64_t values = 0;
        std::uint64_t payload = 0;
        int nesting = 0;
    };

    [[noreturn]] void Damaged(const std::string& inWhat) const {
        throw Refusal(mSource, "is a damaged binary property list (" + inWhat + ")");
    }

    void ReadTrailer() {
        if (mBytes.size() < kBinaryMagic.size() + kTrailerSize) Damaged("too short");
        const std::size_t trailer = mBytes.size() - kTrailerSize;
        mOffsetSize = std::uint8_t(mBytes[trailer + 6]);
        mReferenceSize = std::uint8_t(mBytes[trailer + 7]);
        mObjectCount = BigEndian(mBytes, trailer + 8, 8);
        mTop = BigEndian(mBytes, trailer + 16, 8);
        mTableOffset = BigEndian(mBytes, trailer + 24, 8);
        if (mOffsetSize < 1 || mOffsetSize > 8 || mReferenceSize < 1 || mReferenceSize > 8)
            Damaged("offset or reference size");
        if (mObjectCount == 0 || mTop >= mObjectCount) Damaged("object count or top object");
        if (mObjectCount > mBounds.maxValues) throw Refusal(mSource, "holds too many values");
        if (mTableOffset < kBinaryMagic.size() || mTableOffset > trailer ||
            (trailer - mTableOffset) / mOffsetSize < mObjectCount)
            Damaged("offset table outside the file");
    }

    std::size_t OffsetOf(std::uint64_t inObject) const {
        const std::uint64_t offset =
            BigEndian(mBytes, std::size_t(mTableOffset + inObject * mOffsetSize), mOffsetSize);
        if (offset < kBinaryMagic.size() || offset >= mTableOffset)
            Damaged("object offset outside the object area");
        return std::size_t(offset);
    }

    // Fails unless inCount items of inItemSize bytes fit between inStart and the offset table.
    void RequireRoom(std::size_t inStart, std::uint64_t inCount, std::uint64_t inItemSize) const {
        if (inStart > mTableOffset || inCount > (mTableOffset - inStart) / inItemSize)
            Damaged("object runs past the object area");
    }

    // The count of an object whose marker's low bits are inInfo: those bits, or (when all set)
    // an integer object that follows. Moves ioPosition past it.
    std::uint64_t CountOf(unsigned inInfo, std::size_t& ioPosition) const {
        if (inInfo != 0xF) return inInfo;
        RequireRoom(ioPosition, 1, 1);
        const unsigned marker = std::uint8_t(mBytes[ioPosition]);
        const std::size_t size = std::size_t(1) << (marker & 0xF);
        if ((marker >> 4) != 0x1 || size > 8) Damaged("count that is not an integer");
        RequireRoom(ioPosition + 1, size, 1);
        const std::uint64_t count = BigEndian(mBytes, ioPosition + 1, size);
        ioPosition += 1 + size;
        return count;
    }

    Object Parse(std::uint64_t inIndex) const {
        std::size_t position = OffsetOf(inIndex);
        const unsigned marker = std::uint8_t(mBytes[position++]);
        const unsigned type = marker >> 4, info = marker & 0xF;
        Object object;
        switch (type) {
        case 0x0: // null, false, true, fill
            return object;
        case 0x1: // integer of 2^info bytes
        case 0x2: // real of 2^info bytes
            if (info > 4) Damaged("number size");
            RequireRoom(position, std::uint64_t(1) << info, 1);
            return object;
        case 0x3: // date
            RequireRoom(position, 8, 1);
            return object;
        case 0x8: // keyed-archive reference of info + 1 bytes
            RequireRoom(position, info + 1, 1);
            return object;
        case 0x4: // data
        case 0x5: // ASCII text
        case 0x6: // UTF-16 text: two bytes a unit, up to three in UTF-8
        {
            const std::uint64_t count = CountOf(info, position);
            const std::size_t unit = type == 0x6 ? 2 : 1;
            RequireRoom(position, count, unit);
            object.payload = type == 0x6 ? count * 3 : count;
            // libplist ends its strings at a NUL and then asserts on the length it kept.
            if (type != 0x4 && HasNulUnit(position, std::size_t(count), unit))
                throw Refusal(mSource, "holds a NUL character");
            return object;
        }
        case 0xA: // array
        case 0xC: // set
        case 0xD: // dictionary: keys, then values
        {
            const std::uint64_t count = CountOf(info, position);
            if (type == 0xD && count > std::numeric_limits<std::uint64_t>::max() / 2)
                Damaged("dictionary size");
            object.childCount = type == 0xD ? count * 2 : count;
            RequireRoom(position, object.childCount, mReferenceSize);
            object.references = position;
            // libplist takes every key for text.
            if (type == 0xD)
                for (std::uint64_t k = 0; k < count; ++k) {
                    const unsigned keyType =
                        std::uint8_t(mBytes[OffsetOf(Reference(object, k))]) >> 4;
                    if (keyType != 0x5 && keyType != 0x6)
                        throw Refusal(mSource, "has a dictionary key that is not text");
                }
            return object;
        }
        default:
            Damaged("object of an unknown kind");
        }
    }

    // Whether any of inCount units of inUnit bytes from inStart is all zero.
    bool HasNulUnit(std::size_t inStart, std::size_t inCount, std::size_t inUnit) const {
        for (std::size_t k = 0; k < inCount; ++k) {
            bool zero = true;
            for (std::size_t b = 0; b < inUnit; ++b)
                zero = zero && mBytes[inStart + k * inUnit + b] == 0;
            if (zero) return true;
        }
        return false;
    }

    std::uint64_t Reference(const Object& inObject, std::uint64_t inIndex) const {
        const std::uint64_t reference = BigEndian(
            mBytes, std::size_t(inObject.references + inIndex * mReferenceSize), mReferenceSize);
        if (reference >= mObjectCount) Damaged("reference to an object that does not exist");
        return reference;
    }

    // Depth first from the top object, each object's totals computed once and added wherever
    // it is referenced, as libplist copies it there. The path is at most maxNesting + 1 long.
    void Walk() {
        std::vector<Visit> visits(static_cast<std::size_t>(mObjectCount), Visit::New);
        std::vector<Totals> totals(static_cast<std::size_t>(mObjectCount));
        struct Frame {
            std::uint64_t index;
            Object object;
            std::uint64_t nextChild;
            Totals sum;
        };
        std::vector<Frame> path;
        const auto enter = [&](std::uint64_t inIndex) {
            if (path.size() > std::size_t(mBounds.maxNesting))
                throw Refusal(mSource, "nests arrays or dictionaries too deeply");
            visits[inIndex] = Visit::OnPath;
            const Object object = Parse(inIndex);
            path.push_back({inIndex, object, 0, {1, object.payload, 0}});
        };
        enter(mTop);
        while (!path.empty()) {
            Frame& frame = path.back();
            if (frame.nextChild < frame.object.childCount) {
                const std::uint64_t child = Reference(frame.object, frame.nextChild++);
                if (visits[child] == Visit::OnPath) Damaged("an object that contains itself");
                if (visits[child] == Visit::New) {
                    enter(child);
                    continue;
                }
                Add(frame.sum, totals[child]);
                continue;
            }
            const bool container = frame.object.references != 0;
            Totals done = frame.sum;
            if (container) ++done.nesting;
            if (done.nesting > mBounds.maxNesting)
                throw Refusal(mSource, "nests arrays or dictionaries too deeply");
            totals[frame.index] = done;
            visits[frame.index] = Visit::Done;
            path.pop_back();
            if (!path.empty()) Add(path.back().sum, done);
        }
    }

    void Add(Totals& ioSum, const Totals& inChild) const {
        ioSum.values = SaturatingSum(ioSum.values, inChild.values);
        ioSum.payload = SaturatingSum(ioSum.payload, inChild.payload);
        ioSum.nesting = std::max(ioSum.nesting, inChild.nesting);
        if (ioSum.values > mBounds.maxValues)
            throw Refusal(mSource, "holds too many values (counting every shared reference)");
        if (ioSum.payload > mBounds.maxPayloadBytes)
            throw Refusal(mSource,
                          "holds too much text and data (counting every shared reference)");
    }

    std::string_view mBytes;
    const std::string& mSource;
    const PresetBounds& mBounds;
    unsigned mOffsetSize = 0;
    unsigned mReferenceSize = 0;
    std::uint64_t mObjectCount = 0;
    std::uint64_t mTop = 0;
    std::uint64_t mTableOffset = 0;
};

} // namespace

void CheckXmlPreset(std::string_view inText, const std::string& inSource,
                    const PresetBounds& inBounds) {
    XmlScan(inText, inSource, inBounds).Run();
}

void CheckBinaryPreset(std::string_view inBytes, const std::string& inSource,
                       const PresetBounds& inBounds) {
    BinaryScan(inBytes, inSource, inBounds).Run();
}
