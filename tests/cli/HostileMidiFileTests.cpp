// Hostile MIDI files: `corvane render in.wav out.wav --midi hostile.mid` runs under a limit on
// processor time and address space, and must end with the exit status its row gives (the MIDI
// reason on a refusal), leaving only the files the row allows, never crash, stall or run out of
// memory. Each file is made by the test.
#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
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

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) ||                               \
    defined(CORVANE_SANITIZED_BUILD)
// The sanitized program reserves terabytes of address space and runs several times slower: no
// memory limit, ten times the time.
constexpr bool kLimitMemory = false;
constexpr rlim_t kTimeFactor = 10;
#else
constexpr bool kLimitMemory = true;
constexpr rlim_t kTimeFactor = 1;
#endif

using Bytes = std::string;

struct Limits {
    rlim_t cpuSeconds = 1;     // processor time (whole seconds are the limit's unit)
    rlim_t addressMiB = 64;    // the whole program's address space; a plain render takes ~40
    unsigned wallSeconds = 10; // a program that blocks uses no processor time; this ends it
};

struct LimitedRun {
    bool exited = false;
    int status = -1; // exit status, or the signal that ended the program
    std::string err;
};

// Runs corvane with inArguments in inFolder under inLimits.
LimitedRun RunLimited(const std::vector<std::string>& inArguments,
                      const std::filesystem::path& inFolder, const Limits& inLimits) {
    const std::string errPath = inFolder.string() + ".err";
    std::vector<std::string> words{CORVANE_PROGRAM};
    words.insert(words.end(), inArguments.begin(), inArguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (err < 0 || null < 0 || chdir(inFolder.c_str()) != 0) _exit(127);
        dup2(null, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (kLimitMemory) {
            const rlim_t bytes = inLimits.addressMiB << 20;
            const rlimit memory{bytes, bytes};
            setrlimit(RLIMIT_AS, &memory);
        }
        const rlim_t seconds = inLimits.cpuSeconds * kTimeFactor;
        const rlimit cpu{seconds, seconds + 1};
        setrlimit(RLIMIT_CPU, &cpu);
        alarm(inLimits.wallSeconds * unsigned(kTimeFactor)); // kept across exec
        execv(argv[0], argv.data());
        _exit(127);
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    LimitedRun run;
    run.exited = WIFEXITED(waitStatus);
    run.status = run.exited ? WEXITSTATUS(waitStatus) : WTERMSIG(waitStatus);
    run.err = ReadText(errPath);
    std::filesystem::remove(errPath);
    return run;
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
    const LimitedRun run =
        RunLimited({"render", "in.wav", "out.wav", "--quiet", "--midi", "hostile.mid"},
                   folder.Path(), GetParam().limits);
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status << " (SIGXCPU " << SIGXCPU
                            << ", SIGALRM " << SIGALRM << ")\n"
                            << run.err;
    EXPECT_EQ(run.status, GetParam().exitStatus) << run.err;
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
