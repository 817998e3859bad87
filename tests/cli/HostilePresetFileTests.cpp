// Hostile preset files: each is read in a child process under a memory and a time limit, and
// must be loaded or refused with a preset error there, never crash, hang or run out of memory.
#include "CliTestSupport.h"
#include "ExitCodes.h"
#include "PresetFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Whole seconds are the limit's unit: a read may take at most one second of processor time, ten
// in a sanitized build, which runs several times slower.
constexpr rlim_t kCpuSeconds = kSanitizedBuild ? 10 : 1;
// A read that blocks uses no processor time; the alarm ends it.
constexpr unsigned kWallSeconds = 4 * unsigned(kCpuSeconds) + 4;
// 67,108,864 bytes. This is added to what the child already maps when it starts, so it bounds the
// growth caused by the read, not the whole process.
constexpr std::uint64_t kMemoryBytes = 64u << 20;

// Exit statuses of the reading child besides ExitCode values.
constexpr int kOutOfMemory = 100;
// A case accepts only 0 or ExitCode::kPresetFile, so running out of memory or an exception of an
// unexpected type fails the comparison with 100 or 101 in its output.
constexpr int kOtherFailure = 101;

// The child's address space now, from /proc/self/statm (in pages).
std::uint64_t AddressSpaceBytes() {
    // The first field of statm is the total mapped size in pages, and only that one is extracted.
    // With 4096-byte pages, 5,000 pages give 20,480,000 bytes. If the file cannot be read, pages
    // stays 0 and so does the result.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    return pages * std::uint64_t(sysconf(_SC_PAGESIZE));
}

// The defaults describe a failure: when no pipe can be made they are returned as they stand, and
// the test stops at its check of exited.
struct ChildResult {
    bool exited = false;
    int status = -1; // exit status, or the signal that ended the child
    // The text of the ToolkitError the child caught. It stays empty after a successful load, after
    // other exceptions, and when a signal ended the child before it could write.
    std::string message;
};

// Reads the preset at inPath in a child limited to kMemoryBytes more address space, kCpuSeconds
// of processor time and kWallSeconds in all; the child reports the exit code of its error.
ChildResult ReadInLimitedChild(const std::string& inPath) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    // The limits and any crash stay in the child, so one bad file cannot take the test program and
    // the remaining cases down with it.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        // Set after the fork and before the read: the test process keeps its own limits, and the
        // address space is measured in the very process that is about to be limited.
        RunLimits limits;
        limits.processorSeconds = kCpuSeconds;
        limits.wallSeconds = kWallSeconds;
        // The sanitizers reserve terabytes of address space: no memory limit there.
        if (!kSanitizedBuild) limits.addressSpaceBytes = AddressSpaceBytes() + kMemoryBytes;
        ApplyRunLimits(limits);
        int status = 0;
        std::string message;
        try {
            // The loaded preset is dropped; only the way the call ends matters. Returning normally
            // leaves status at 0.
            ReadPresetFile(inPath);
        } catch (const ToolkitError& error) {
            status = int(ExitCodeFor(error.Kind()));
            message = error.what();
        } catch (const std::bad_alloc&) {
            status = kOutOfMemory;
        } catch (...) {
            status = kOtherFailure;
        }
        if (!message.empty()) {
            // Written before _exit, so that the text is in the pipe when the child's end closes.
            // The exit status alone could not tell one preset error from another.
            const ssize_t written = write(pipeEnds[1], message.data(), message.size());
            static_cast<void>(written);
        }
        // The child is a copy of the test program. _exit leaves without running exit handlers or
        // flushing inherited stdio buffers, and keeps the child from returning into the remaining
        // tests.
        _exit(status);
    }
    // The parent must give up its copy of the write end, or the loop below would never see the end
    // of the pipe and would wait forever after the child is gone.
    close(pipeEnds[1]);
    ChildResult result;
    char buffer[512];
    // Drained before waitpid: a child whose message is larger than the pipe's buffer blocks in
    // write until someone reads. A child killed by a signal closes its end too, so the loop ends
    // with whatever had arrived.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.message.append(buffer, std::size_t(got));
    close(pipeEnds[0]);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    // The exit status is meaningful only if the child exited by itself; otherwise the signal
    // number takes its place, and exited tells the two apart.
    result.exited = WIFEXITED(waitStatus);
    result.status = result.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    return result;
}

// The stream is flushed and closed when the function returns, so the file is complete before the
// child opens it.
void WriteFile(const std::string& inPath, const std::string& inBytes) {
    std::ofstream file(inPath, std::ios::binary);
    file << inBytes;
}

// ---- Binary property lists written by hand: objects in order, 4-byte offsets and references.

std::string Word(std::uint32_t inValue) {
    // Most significant byte first, as binary property lists store numbers: 100000 becomes 00 01 86
    // A0. The braces build the string from four characters, so zero bytes are kept.
    return {char(inValue >> 24), char(inValue >> 16), char(inValue >> 8), char(inValue)};
}

// The marker's high half, A, means array and its low half is the count. The value 15 there is
// reserved for a count that follows, so two references start with A2, while a hundred start with
// AF 12 00 00 00 64.
std::string ArrayObject(const std::vector<std::uint32_t>& inReferences) {
    std::string object;
    if (inReferences.size() < 15) {
        object += char(0xA0 | inReferences.size());
    } else {
        object += char(0xAF);
        object += char(0x12); // a 4-byte integer count follows
        object += Word(std::uint32_t(inReferences.size()));
    }
    for (std::uint32_t reference : inReferences)
        object += Word(reference);
    return object;
}

// Uses the long form of the count even for short data, so the count always lies in bytes 2 to 5 of
// the object: 16 bytes of data start with 4F 12 00 00 00 10. BinaryCountPastTheFile relies on that
// place.
std::string DataObject(std::size_t inBytes) {
    return std::string{char(0x4F), char(0x12)} + Word(std::uint32_t(inBytes)) +
           std::string(inBytes, 'x');
}

// A dictionary of one entry.
std::string DictObject(std::uint32_t inKey, std::uint32_t inValue) {
    // D1 is a dictionary with one pair; the key's reference comes before the value's.
    return char(0xD1) + Word(inKey) + Word(inValue);
}

// The length goes straight into the marker's low half, so the text may have at most 14 characters:
// "a" gives 51 61. Fifteen would announce a separate count, and more would alter the type bits.
std::string AsciiObject(const std::string& inText) {
    return char(0x50 | inText.size()) + inText;
}

// The marker's low half is a power of two: 10 means an integer of one byte, so 7 is written as 10
// 07.
std::string IntegerObject(std::uint8_t inValue) {
    return {char(0x10), char(inValue)};
}

// Lays out the header, the objects, the table of their offsets and a 32-byte trailer. An object's
// number is its place in inObjects and inTop names the root. References are not checked, which
// lets the cases point at missing objects or build cycles.
std::string BinaryPlist(const std::vector<std::string>& inObjects, std::uint32_t inTop = 0) {
    std::string file = "bplist00";
    std::vector<std::uint32_t> offsets;
    for (const std::string& object : inObjects) {
        // Taken before the object is appended, so it is the object's first byte. The first offset
        // is 8, the length of the header.
        offsets.push_back(std::uint32_t(file.size()));
        file += object;
    }
    const std::uint32_t table = std::uint32_t(file.size());
    for (std::uint32_t offset : offsets)
        file += Word(offset);
    // The trailer: six zero bytes, two size bytes, then three 8-byte numbers for the object count,
    // the root and the table's offset. Each of the three is a zero Word for the upper half
    // followed by the value.
    file += std::string(6, '\0');
    file += char(4); // offset size
    file += char(4); // reference size
    file += Word(0) + Word(std::uint32_t(inObjects.size()));
    file += Word(0) + Word(inTop);
    file += Word(0) + Word(table);
    return file;
}

// A chain of arrays, each holding the next.
std::string BinaryChain(std::uint32_t inDepth) {
    // The result has inDepth objects, the last an integer: a depth of 3 gives [1], [2] and the
    // integer. Comparing i + 1 with the depth avoids an unsigned wrap at 0, which yields the
    // integer alone.
    std::vector<std::string> objects;
    for (std::uint32_t i = 0; i + 1 < inDepth; ++i)
        objects.push_back(ArrayObject({i + 1}));
    objects.push_back(IntegerObject(1));
    return BinaryPlist(objects);
}

// Levels of arrays, each holding the next level twice: 2^levels copies once expanded.
std::string SharedReferenceBomb(std::uint32_t inLevels) {
    // With 30 levels the file has 31 objects in 436 bytes, yet expanding it would give 2^30, or
    // 1,073,741,824, integers at the bottom.
    std::vector<std::string> objects;
    for (std::uint32_t i = 0; i < inLevels; ++i)
        objects.push_back(ArrayObject({i + 1, i + 1}));
    objects.push_back(IntegerObject(1));
    return BinaryPlist(objects);
}

// The body is inserted unescaped, so that a case can pass comments, CDATA sections and references
// for the reader to deal with.
std::string XmlPlist(const std::string& inBody) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD "
           "PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n" +
           inBody + "</plist>\n";
}

std::string Repeated(const std::string& inPiece, std::size_t inCount) {
    std::string text;
    // Reserving the full length avoids regrowing strings that reach 14 million bytes.
    text.reserve(inPiece.size() * inCount);
    for (std::size_t i = 0; i < inCount; ++i)
        text += inPiece;
    return text;
}

// 16,777,216 bytes. JustOverTheCap writes a text of this length, and the tags around it carry the
// file past it. The loading cases with 15 MiB of content leave a mebibyte for their tags.
constexpr std::size_t kCap = 16u << 20;

// One case: how to make the input and how the read must end.
struct HostileFile {
    // Also the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* what;
    // Makes the file (or FIFO, or folder) at the path it is given.
    std::function<void(const std::string&)> make;
    // Empty: loaded; otherwise refused with a preset error that contains this.
    const char* refusal;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace;
// without it a failing case would be described by the raw bytes of the struct.
void PrintTo(const HostileFile& inCase, std::ostream* outStream) {
    *outStream << inCase.what;
}

class HostilePresetFile : public testing::TestWithParam<HostileFile> {};

// The input is made by the unlimited parent and read by the limited child. A refusal has to match
// in both exit code and text, because several bounds share the code: the text shows that the
// intended one stopped the file.
TEST_P(HostilePresetFile, IsLoadedOrRefusedWithin64MBAndASecond) {
    ScratchFolder folder;
    const std::string path = folder / "hostile.preset";
    GetParam().make(path);
    const ChildResult result = ReadInLimitedChild(path);
    // Nothing below makes sense for a child that was killed, as status is then a signal number;
    // hence ASSERT.
    ASSERT_TRUE(result.exited) << "ended by signal " << result.status;
    if (*GetParam().refusal == '\0') {
        EXPECT_EQ(result.status, 0) << result.message;
        return;
    }
    EXPECT_EQ(result.status, int(ExitCode::kPresetFile)) << result.message;
    EXPECT_NE(result.message.find(GetParam().refusal), std::string::npos) << result.message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostilePresetFile,
    testing::Values(
        HostileFile{"Xml200000NestedArrays",
                    [](const std::string& path) {
                        // 200,000 pairs of 7 and 8 characters make 3,000,000 bytes, far below
                        // kCap, so depth and not size has to be the reason for the refusal.
                        WriteFile(path,
                                  XmlPlist("<dict><key>a</key>" + Repeated("<array>", 200000) +
                                           Repeated("</array>", 200000) + "</dict>"));
                    },
                    "too deeply"},
        HostileFile{"XmlNestingHiddenBehindClosesInComments",
                    [](const std::string& path) {
                        // Each piece opens a level and holds a closing tag that is only comment
                        // text. A scan counting that tag would see the depth return to its start
                        // after each piece, while a parser goes 100,000 levels down.
                        WriteFile(path, XmlPlist("<dict><key>a</key>" +
                                                 Repeated("<array><!--</array>-->", 100000) +
                                                 Repeated("</array>", 100000) + "</dict>"));
                    },
                    "too deeply"},
        HostileFile{"XmlNestingHiddenInCData",
                    [](const std::string& path) {
                        // Inside CDATA the closing tags are plain text; a scan that took them for
                        // tags would count 1,000 levels too few.
                        WriteFile(path,
                                  XmlPlist("<dict><key>a</key><string><![CDATA[" +
                                           Repeated("</array>", 1000) + "]]></string></dict>"));
                    },
                    "CDATA"},
        HostileFile{"XmlMillionValuesUnderTheCap",
                    [](const std::string& path) {
                        // 7,000,000 bytes of the shortest kind of element: small as a file, but
                        // each element becomes a value of its own in memory.
                        WriteFile(path, XmlPlist("<dict><key>a</key><array>" +
                                                 Repeated("<true/>", 1000000) + "</array></dict>"));
                    },
                    "too many values"},
        HostileFile{"XmlTextOf15MBLoads",
                    [](const std::string& path) {
                        WriteFile(path, XmlPlist("<dict><key>name</key><string>" +
                                                 std::string(15u << 20, 'a') + "</string></dict>"));
                    },
                    ""},
        HostileFile{"XmlDataOf11MBLoads",
                    [](const std::string& path) {
                        // Four base64 characters carry three bytes: 3,932,160 pieces are
                        // 15,728,640 characters in the file and 11,796,480 bytes once decoded.
                        WriteFile(path, XmlPlist("<dict><key>data</key><data>" +
                                                 Repeated("QUJD", 15u << 18) + "</data></dict>"));
                    },
                    ""},
        HostileFile{"Xml16000ValuesLoad",
                    [](const std::string& path) {
                        WriteFile(path, XmlPlist("<dict><key>a</key><array>" +
                                                 Repeated("<integer>7</integer>", 16000) +
                                                 "</array></dict>"));
                    },
                    ""},
        HostileFile{
            "XmlDictionaryOf8000KeysLoads",
            [](const std::string& path) {
                std::string entries;
                // The keys differ, so all 8,000 entries remain. A lookup that walks the earlier
                // keys at each insertion makes about 32 million comparisons, which must still fit
                // in the time limit.
                for (int key = 0; key < 8000; ++key)
                    entries += "<key>k" + std::to_string(key) + "</key><integer>1</integer>";
                WriteFile(path, XmlPlist("<dict><key>a</key><dict>" + entries + "</dict></dict>"));
            },
            ""},
        // libplist moves the rest of a text down at every reference it replaces.
        HostileFile{"Xml400000EntitiesInAName",
                    [](const std::string& path) {
                        // 2,000,000 characters, on average half of them still to move at each
                        // reference: about 4 x 10^11 bytes moved in all, from a file of two
                        // megabytes.
                        WriteFile(path, XmlPlist("<dict><key>name</key><string>" +
                                                 Repeated("&amp;", 400000) + "</string></dict>"));
                    },
                    "too many character or entity references"},
        HostileFile{"Xml2048EntitiesInAMebibyteLoad",
                    [](const std::string& path) {
                        // The references take 12,288 characters and the padding fills the text to
                        // exactly 1 MiB, so the moves add up to at most 2048 x 1 MiB = 2 GiB.
                        const std::string references = Repeated("&#169;", 2048);
                        WriteFile(path, XmlPlist("<dict><key>name</key><string>" + references +
                                                 std::string((1u << 20) - references.size(), 'a') +
                                                 "</string></dict>"));
                    },
                    ""},
        // The most moves the bound lets through, in the longest text.
        HostileFile{"Xml136EntitiesIn15MebibytesLoad",
                    [](const std::string& path) {
                        // 136 x 15 MiB = 2040 MiB of moves, just under the 2048 MiB of the case
                        // above; 137 references would make 2055.
                        const std::string references = Repeated("&amp;", 136);
                        WriteFile(path, XmlPlist("<dict><key>name</key><string>" + references +
                                                 std::string((15u << 20) - references.size(), 'a') +
                                                 "</string></dict>"));
                    },
                    ""},
        // libplist keeps each piece of a text between comments apart.
        HostileFile{"XmlTwoMillionCommentsInAName",
                    [](const std::string& path) {
                        // 14,000,000 bytes that leave the name itself empty, so neither the file's
                        // size nor the length of the text gives the load away.
                        WriteFile(path,
                                  XmlPlist("<dict><key>name</key><string>" +
                                           Repeated("<!---->", 2000000) + "</string></dict>"));
                    },
                    "too many comments"},
        HostileFile{"Binary100000DeepChain",
                    [](const std::string& path) { WriteFile(path, BinaryChain(100000)); },
                    "too many values"},
        HostileFile{"Binary10000DeepChain",
                    [](const std::string& path) { WriteFile(path, BinaryChain(10000)); },
                    "too deeply"},
        HostileFile{"BinarySharedReferenceBomb",
                    [](const std::string& path) { WriteFile(path, SharedReferenceBomb(30)); },
                    "too many values"},
        HostileFile{"BinaryArrayHoldingItself",
                    [](const std::string& path) {
                        // Object 0 leads to object 1, which refers to itself. A walk that did not
                        // remember which objects it is inside would never end.
                        WriteFile(path, BinaryPlist({ArrayObject({1}), ArrayObject({1})}));
                    },
                    "contains itself"},
        HostileFile{"BinaryDataOf1MBShared100Times",
                    [](const std::string& path) {
                        // The file is little more than 1 MiB, but a copy for each of the 100
                        // references would take 104,857,600 bytes, more than the child may add.
                        WriteFile(path,
                                  BinaryPlist({ArrayObject(std::vector<std::uint32_t>(100, 1)),
                                               DataObject(1u << 20)}));
                    },
                    "too much text and data"},
        HostileFile{"BinaryReferencePastTheObjects",
                    [](const std::string& path) {
                        // Two objects, so 0 and 1 are the valid references.
                        WriteFile(path, BinaryPlist({ArrayObject({7}), IntegerObject(1)}));
                    },
                    "does not exist"},
        HostileFile{"BinaryCountPastTheFile",
                    [](const std::string& path) {
                        // Byte 5 is the lowest byte of the count. Changing it from 0x10 to 0x7f
                        // makes the count 127 while the object still holds 16 bytes, so the data
                        // would run through the offset table and trailer and beyond the end.
                        std::string data = DataObject(16);
                        data[5] = char(0x7f); // claims 127 bytes more than it holds
                        WriteFile(path, BinaryPlist({data}));
                    },
                    "past the object area"},
        HostileFile{"BinaryTruncatedTrailer",
                    [](const std::string& path) {
                        // The whole file has 46 bytes: 8 of header, 2 of object, 4 of table and 32
                        // of trailer. Cutting it at 30 leaves half of the trailer.
                        WriteFile(path, BinaryPlist({IntegerObject(1)}).substr(0, 30));
                    },
                    "damaged"},
        HostileFile{"Binary16000ValuesLoad",
                    [](const std::string& path) {
                        // Four objects in the file but 16,000 values when expanded, as each item
                        // refers to the integer at index 3. Shared references as such must not be
                        // refused.
                        const std::vector<std::uint32_t> items(16000, 3);
                        WriteFile(path, BinaryPlist({DictObject(1, 2), AsciiObject("a"),
                                                     ArrayObject(items), IntegerObject(7)}));
                    },
                    ""},
        HostileFile{"JustOverTheCap",
                    [](const std::string& path) {
                        WriteFile(path, XmlPlist("<dict><key>name</key><string>" +
                                                 std::string(kCap, 'a') + "</string></dict>"));
                    },
                    "too large"},
        HostileFile{"DevZero", [](const std::string& path) { symlink("/dev/zero", path.c_str()); },
                    "a character device"},
        HostileFile{"NamedPipeWithoutAWriter",
                    [](const std::string& path) { mkfifo(path.c_str(), 0600); }, "a named pipe"},
        HostileFile{"Folder", [](const std::string& path) { mkdir(path.c_str(), 0700); },
                    "a folder"}),
    [](const testing::TestParamInfo<HostileFile>& inInfo) {
        return std::string(inInfo.param.what);
    });

} // namespace
