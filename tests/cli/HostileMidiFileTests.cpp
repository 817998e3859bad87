// Hostile MIDI files: `corvane render in.wav out.wav --midi hostile.mid` runs under a limit on
// processor time and address space, and must end with the exit status its row gives (the MIDI
// reason on a refusal), leaving only the files the row allows, never crash, stall or run out of
// memory. Each file is made by the test.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The sanitized program runs several times slower: ten times the time.
constexpr rlim_t kTimeFactor = kSanitizedBuild ? 10 : 1;

using Bytes = std::string;

struct Limits {
    rlim_t cpuSeconds = 1;     // processor time (whole seconds are the limit's unit)
    rlim_t addressMiB = 64;    // the whole program's address space; a plain render takes ~40
    unsigned wallSeconds = 10; // a program that blocks uses no processor time; this ends it
};

// A row's limits as set on the program: no address-space limit in a sanitized build.
RunLimits ForThisBuild(const Limits& inLimits) {
    RunLimits limits;
    if (!kSanitizedBuild) limits.addressSpaceBytes = inLimits.addressMiB << 20;
    limits.processorSeconds = inLimits.cpuSeconds * kTimeFactor;
    limits.wallSeconds = inLimits.wallSeconds * unsigned(kTimeFactor);
    return limits;
}

// ---- Standard MIDI Files written by hand.

Bytes Quantity(std::uint32_t inValue) {
    Bytes bytes(1, char(inValue & 0x7F));
    for (inValue >>= 7; inValue; inValue >>= 7)
        bytes.insert(bytes.begin(), char(0x80 | (inValue & 0x7F)));
    return bytes;
}

Bytes BigEndian(std::uint32_t inValue, int inBytes) {
    Bytes bytes;
    for (int shift = 8 * (inBytes - 1); shift >= 0; shift -= 8)
        bytes += char(inValue >> shift);
    return bytes;
}

Bytes Header(std::uint32_t inTracks, std::uint32_t inTicksPerBeat = 96, int inFormat = 1) {
    return "MThd" + BigEndian(6, 4) + BigEndian(std::uint32_t(inFormat), 2) +
           BigEndian(inTracks, 2) + BigEndian(inTicksPerBeat, 2);
}

// A track chunk of these events (delta times and messages already joined), with its end.
Bytes Track(const Bytes& inEvents) {
    const Bytes data = inEvents + Bytes("\x00\xFF\x2F\x00", 4);
    return "MTrk" + BigEndian(std::uint32_t(data.size()), 4) + data;
}

Bytes Tempo(std::uint32_t inMicrosecondsPerBeat) {
    return Bytes("\xFF\x51\x03", 3) + BigEndian(inMicrosecondsPerBeat, 3);
}

const Bytes kNoteOn = "\x90\x39\x64"; // A3

Bytes Repeated(const Bytes& inPiece, std::size_t inCount) {
    Bytes bytes;
    bytes.reserve(inPiece.size() * inCount);
    for (std::size_t i = 0; i < inCount; ++i)
        bytes += inPiece;
    return bytes;
}

void WriteFile(const std::string& inPath, const Bytes& inBytes) {
    std::ofstream(inPath, std::ios::binary) << inBytes;
}

struct HostileMidi {
    const char* what;
    // Makes the file (or FIFO, or link) at the path it is given.
    std::function<void(const std::string&)> make;
    int exitStatus;
    const char* reason; // in the message of a refusal
    Limits limits;
};

void PrintTo(const HostileMidi& inCase, std::ostream* outStream) {
    *outStream << inCase.what;
}

class HostileMidiFile : public testing::TestWithParam<HostileMidi> {};

TEST_P(HostileMidiFile, EndsWithItsStatusInsideItsLimitsLeavingOnlyWhatItMay) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 4410)});
    GetParam().make(folder / "hostile.mid");
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.wav", "--quiet", "--midi", "hostile.mid"},
                   folder.Path(), ForThisBuild(GetParam().limits));
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << " (SIGXCPU " << SIGXCPU
                             << ", SIGALRM " << SIGALRM << ")\n"
                             << run.err;
    EXPECT_EQ(run.exitCode, GetParam().exitStatus) << run.err;
    EXPECT_NE(run.err.find(GetParam().reason), std::string::npos) << run.err;
    const std::vector<std::string> left =
        GetParam().exitStatus == 0 ? std::vector<std::string>{"hostile.mid", "in.wav", "out.wav"}
                                   : std::vector<std::string>{"hostile.mid", "in.wav"};
    EXPECT_EQ(folder.Files(), left);
}

constexpr std::uint32_t kLargestQuantity = 0x0FFFFFFF;
constexpr Limits kLargeFile{1, 256, 10};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileMidiFile,
    testing::Values(
        // 166 bytes that once aborted the program: the tick sum passes 2^31.
        HostileMidi{"TwentyEventsTheLargestDeltaApart",
                    [](const std::string& path) {
                        WriteFile(path,
                                  Header(1, 0x7FFF) +
                                      Track(Repeated(Quantity(kLargestQuantity) + kNoteOn, 20)));
                    },
                    2,
                    "ticks in; at most 2147483647 are read",
                    {}},
        HostileMidi{"AnEventOnTheLastTickReadLoads",
                    [](const std::string& path) {
                        // The fastest tempo at the finest division: 2^31 - 1 ticks are 65 ms.
                        Bytes events = Bytes(1, '\0') + Tempo(1);
                        for (int i = 0; i < 8; ++i)
                            events += Quantity(kLargestQuantity) + kNoteOn;
                        events += Quantity(0x7FFFFFFF - 8 * kLargestQuantity) + kNoteOn;
                        WriteFile(path, Header(1, 0x7FFF) + Track(events));
                    },
                    0,
                    "",
                    {}},
        // Each track's tempo comes before every earlier track's: the order that made the former
        // reader rebuild its tempo map at every one.
        HostileMidi{"OneTempoEachIn1600TracksInReverseOrder",
                    [](const std::string& path) {
                        Bytes file = Header(1600);
                        for (std::uint32_t track = 0; track < 1600; ++track)
                            file += Track(Quantity(1600 - track) + Tempo(400000 + track));
                        WriteFile(path, file);
                    },
                    0,
                    "",
                    {}},
        HostileMidi{"AMillionEventsLoad",
                    [](const std::string& path) {
                        // Running status: a delta and two data bytes per event after the
                        // first; the track's end is the millionth.
                        WriteFile(path,
                                  Header(1) + Track(Bytes(1, '\0') + kNoteOn +
                                                    Repeated(Bytes("\x01\x39\x00", 3), 999998)));
                    },
                    0, "", kLargeFile},
        HostileMidi{"OneEventMoreThanAMillion",
                    [](const std::string& path) {
                        WriteFile(path,
                                  Header(1) + Track(Bytes(1, '\0') + kNoteOn +
                                                    Repeated(Bytes("\x01\x39\x00", 3), 999999)));
                    },
                    2, "more than 1000000 events", kLargeFile},
        HostileMidi{"MoreTracksThanRead",
                    [](const std::string& path) {
                        WriteFile(path, Header(4097) + Repeated(Track(""), 4097));
                    },
                    2,
                    "4097 tracks; at most 4096",
                    {}},
        HostileMidi{"AChunkClaimingFourGigabytes",
                    [](const std::string& path) {
                        WriteFile(path, Header(1) + "MTrk" + BigEndian(0xFFFFFFFF, 4) + kNoteOn);
                    },
                    2,
                    "runs past the end of the file",
                    {}},
        HostileMidi{"AMetaEventClaimingTwoHundredMegabytes",
                    [](const std::string& path) {
                        WriteFile(path, Header(1) + Track(Bytes("\x00\xFF\x01", 3) +
                                                          Quantity(kLargestQuantity) + "text"));
                    },
                    2,
                    "a track ends inside an event",
                    {}},
        HostileMidi{"LongerThanSixteenMebibytes",
                    [](const std::string& path) {
                        WriteFile(path, Header(1) + Track(kNoteOn));
                        // A hole: the file is long without being written.
                        std::filesystem::resize_file(path, (16u << 20) + 1);
                    },
                    2,
                    "at most 16 MiB are read",
                    {}},
        HostileMidi{"NamedPipeWithoutAWriter",
                    [](const std::string& path) { mkfifo(path.c_str(), 0600); },
                    2,
                    "not a regular file",
                    {}},
        HostileMidi{"DevZero",
                    [](const std::string& path) { symlink("/dev/zero", path.c_str()); },
                    2,
                    "not a regular file",
                    {}}),
    [](const testing::TestParamInfo<HostileMidi>& inInfo) {
        return std::string(inInfo.param.what);
    });

} // namespace
