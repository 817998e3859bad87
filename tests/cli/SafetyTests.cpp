// Nothing the user already had is lost: refusals leave the input and an earlier output as they
// were, a signal mid-render leaves no temporary file, links are written through and an
// existing output keeps its permissions.
#include "CliTestSupport.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct KeptRefusal {
    const char* what;
    std::vector<std::string> arguments; // run in the folder the test makes
    int exitCode;
    // Each of these must appear in the error output; their order does not matter.
    std::vector<std::string> messageParts;
};

// GoogleTest finds this through the argument's type, so it has to stay in the namespace of
// KeptRefusal.
void PrintTo(const KeptRefusal& c, std::ostream* out) {
    *out << c.what;
}

class RefusalKeepsFiles : public testing::TestWithParam<KeptRefusal> {};

// Each case starts from the same set of files and must leave both the list of names and the bytes
// of in.wav and out.wav unchanged.
TEST_P(RefusalKeepsFiles, ByteForByteWithItsExitStatus) {
    const KeptRefusal& refusal = GetParam();
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {2, 44100, 0, TestSignal(2, 2000)});
    // Mono at 22050 Hz, unlike any of the inputs, so a render written over it would be noticed.
    WriteFloatWav(folder / "out.wav", {1, 22050, 0, TestSignal(1, 300)});
    // Ten frames of 65 channels, one channel more than the 64 named in the refusal.
    std::vector<float> wide(65 * 10, 0.25f);
    WriteFloatWav(folder / "wide.wav", {65, 44100, 0, wide});
    // An hour of tail after this would be 3600 s x 384000 Hz x 2 channels x 4 bytes: 11 GB.
    WriteFloatWav(folder / "fast.wav", {2, 384000, 0, TestSignal(2, 100)});
    std::filesystem::create_symlink("in.wav", folder / "link-to-in.wav");
    // Taken after the last file and the link are made, so anything the run adds, even a temporary
    // file, shows up as a difference.
    const std::vector<std::string> before = folder.Files();
    const std::string input = ReadText(folder / "in.wav");
    const std::string output = ReadText(folder / "out.wav");

    const ProgramRun run = RunCorvane(refusal.arguments, folder.Path());
    EXPECT_EQ(run.exitCode, refusal.exitCode) << run.err;
    for (const std::string& part : refusal.messageParts)
        EXPECT_NE(run.err.find(part), std::string::npos)
            << "missing \"" << part << "\" in " << run.err;
    EXPECT_EQ(folder.Files(), before);
    EXPECT_EQ(ReadText(folder / "in.wav"), input);
    EXPECT_EQ(ReadText(folder / "out.wav"), output);
}

// Several values sit just past a limit or avoid another one. A tail of 3601 s is one second too
// long; 1e15 s at 44100 Hz would be 4.41e19 frames, more than a signed 64-bit integer holds. The
// 20 s response is within a minute, but at 1e7 Hz it needs 2e8 frames, so only the frame limit can
// refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalKeepsFiles,
    testing::Values(
        KeptRefusal{"output_is_the_input", {"render", "in.wav", "in.wav"}, 2, {"same file"}},
        KeptRefusal{"output_is_the_input_by_another_path",
                    {"render", "in.wav", "./in.wav"},
                    2,
                    {"same file"}},
        KeptRefusal{
            "output_links_to_the_input", {"render", "in.wav", "link-to-in.wav"}, 2, {"same file"}},
        KeptRefusal{"preset_saved_over_the_input",
                    {"render", "in.wav", "new.wav", "--save-preset", "in.wav"},
                    2,
                    {"--save-preset", "same file"}},
        KeptRefusal{"preset_saved_over_the_output",
                    {"render", "in.wav", "out.wav", "--save-preset", "out.wav"},
                    2,
                    {"--save-preset", "same file"}},
        KeptRefusal{"tail_beyond_an_hour",
                    {"render", "in.wav", "out.wav", "--tail", "3601"},
                    2,
                    {"--tail", "3600"}},
        KeptRefusal{"tail_that_would_overflow",
                    {"render", "in.wav", "out.wav", "--tail", "1e15"},
                    2,
                    {"--tail", "3600"}},
        KeptRefusal{
            "block_with_a_space", {"render", "in.wav", "out.wav", "--block", " 5"}, 2, {"--block"}},
        KeptRefusal{"float_into_flac",
                    {"render", "in.wav", "out.flac", "--format", "float"},
                    2,
                    {"--format float", "flac"}},
        KeptRefusal{"more_channels_than_the_effect_takes",
                    {"render", "wide.wav", "out.wav"},
                    3,
                    {"65 channels", "64"}},
        KeptRefusal{"control_character_in_the_preset_name",
                    {"render", "in.wav", "out.wav", "--preset-name", "bell\x1b[2Jchoir"},
                    2,
                    {"--preset-name", "\\x1B[2J"}},
        KeptRefusal{"aiff_past_four_gib",
                    {"render", "fast.wav", "out.aiff", "--tail", "3600", "--format", "float"},
                    2,
                    {"out.aiff", "4 GiB"}},
        KeptRefusal{"response_longer_than_a_minute",
                    {"response", "--svg", "out.wav", "--length", "1e6"},
                    2,
                    {"--length", "minute"}},
        KeptRefusal{"response_with_too_many_frames",
                    {"response", "--svg", "out.wav", "--length", "20", "--rate", "1e7"},
                    2,
                    {"--length", "4194304 frames"}}),
    [](const testing::TestParamInfo<KeptRefusal>& param) { return std::string(param.param.what); });

TEST(Safety, ControlCharactersAreNeverEchoedRaw) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    // The literal is split because a hexadecimal escape takes in every hex digit that follows:
    // written as one string, the b would become part of the character's code.
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav", "--preset-name",
                                       "a\x07"
                                       "b"},
                                      folder.Path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
}

TEST(Safety, WriteProtectedOutputIsRefusedNotReplaced) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 500)});
    WriteText(folder / "out.wav", "the user's own file");
    // Replacing a file by renaming another over it needs write permission on the folder, not on
    // the file. The system alone would therefore not protect out.wav from that, and the refusal
    // has to come from corvane.
    chmod((folder / "out.wav").c_str(), 0444);
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav"}, folder.Path());
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("write-protected"), std::string::npos) << run.err;
    EXPECT_EQ(ReadText(folder / "out.wav"), "the user's own file");
    // The exact list also shows that no temporary file stayed behind.
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

TEST(Safety, OutputThroughALinkReplacesItsTargetAndKeepsItsPermissions) {
    ScratchFolder folder;
    const Audio input{1, 44100, 0, TestSignal(1, 700)};
    WriteFloatWav(folder / "in.wav", input);
    std::filesystem::create_directory(folder / "takes");
    WriteText(folder / "takes/target.wav", "old take");
    // Owner-only permissions, so an output created afresh with wider default permissions would be
    // noticed below.
    chmod((folder / "takes/target.wav").c_str(), 0600);
    // A relative target is resolved from the folder that holds the link, not from the current
    // directory.
    std::filesystem::create_symlink("takes/target.wav", folder / "out.wav");

    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav"}, folder.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Renaming a finished file onto out.wav would replace the link itself and leave the old take
    // untouched; this check and the next rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "out.wav"));
    EXPECT_EQ(ReadAudio(folder / "takes/target.wav").samples, ReferenceRender(input, 512, {}));
    // The word struct is required here because a function of the same name hides the type.
    struct stat info {};
    ASSERT_EQ(stat((folder / "takes/target.wav").c_str(), &info), 0);
    // The mask keeps the permission and special bits and drops the file type, which st_mode also
    // carries.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav", "out.wav", "takes"}));
}

TEST(Safety, PredictedSizeBeyondTheFreeSpaceIsRefusedUpFront) {
    ScratchFolder folder;
    // Ten silent frames are enough, since the predicted size comes almost entirely from the tail.
    WriteFloatWav(folder / "in.wav", {64, 96000, 0, std::vector<float>(64 * 10, 0.0f)});
    // An hour of tail: 3600 s x 96000 Hz x 64 channels x 4 bytes, about 82 GiB.
    const double needed = 3600.0 * 96000.0 * 64.0 * 4.0;
    struct statvfs space {};
    ASSERT_EQ(statvfs(folder.Path().c_str(), &space), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The product is
    // taken in double so that it cannot overflow an integer on a large file system.
    if (double(space.f_bavail) * double(space.f_frsize) >= needed)
        GTEST_SKIP() << "the scratch file system has room for the render";
    // W64 stores 64-bit sizes, so the 4 GiB limit of WAV or AIFF cannot cause the refusal before
    // the free space is looked at.
    const ProgramRun run =
        RunCorvane({"render", "in.wav", "out.w64", "--tail", "3600"}, folder.Path());
    EXPECT_EQ(run.exitCode, 5) << run.err;
    EXPECT_NE(run.err.find("free"), std::string::npos) << run.err;
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav"}));
}

TEST(Safety, TruncatedInputRendersWhatItHoldsAndSaysHowMuchWasPromised) {
    ScratchFolder folder;
    const Audio whole{1, 44100, 0, TestSignal(1, 1000)};
    WriteFloatWav(folder / "whole.wav", whole);
    const std::string bytes = ReadText(folder / "whole.wav");
    // The float WAV's header ends where its 4000 data bytes begin; keep 400 frames of them.
    const std::size_t header = bytes.size() - 4000;
    // The header is copied unchanged and so still states 4000 data bytes, while 400 x 4 = 1600
    // follow it.
    WriteText(folder / "cut.wav", bytes.substr(0, header + 1600));
    const ProgramRun run = RunCorvane({"render", "cut.wav", "out.wav"}, folder.Path());
    // A short input is a warning, not a failure: the status is 0 although the error output has a
    // message.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("promises 1000 frames, 400 could be read"), std::string::npos)
        << run.err;
    Audio cut = whole;
    // The input is mono, so 400 samples are 400 frames. The output must equal a render of just
    // those, with nothing added for the missing 600.
    cut.samples.resize(400);
    EXPECT_EQ(ReadAudio(folder / "out.wav").samples, ReferenceRender(cut, 512, {}));
}

// Address-space limits around the point where a 4194304-frame response runs out of memory (the
// effect, the transform's buffers and FFTW's plan; in a RelWithDebInfo build, FFTW's planning
// ran out between 1940 and 1960 MiB and aborted): whichever allocation fails, corvane ends
// with a message and status 1 (or 6, when the effect reports it), never by a signal. The
// sanitizers reserve far more address space than these limits, so the test runs without them.
class MemoryLimit : public testing::TestWithParam<long> {};

TEST_P(MemoryLimit, ResponseEndsWithAMessageNeverACrash) {
    if (kSanitizedBuild) GTEST_SKIP() << "address-space limits do not work with the sanitizers";
    ScratchFolder folder;
    RunLimits limits;
    // Shifting by 20 turns MiB into bytes: 1920 becomes 2013265920. The conversion to rlim_t comes
    // first so that the shift is done in that type.
    limits.addressSpaceBytes = rlim_t(GetParam()) << 20;
    // 1e7 Hz x 0.4 s is 4000000 frames, just under the limit of 4194304, so the request is
    // accepted and memory is what may run out.
    const ProgramRun run =
        RunCorvane({"response", "--svg", "plot.svg", "--rate", "1e7", "--length", "0.4"},
                   folder.Path(), limits);
    // Checked before the exit code, which says nothing useful about a process that a signal ended.
    ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal << ": " << run.err;
    const int code = run.exitCode;
    // The point at which memory runs out differs between builds, so success is accepted at any of
    // the limits.
    if (code == 0) return; // enough memory at this limit
    EXPECT_TRUE(code == 1 || code == 6) << code << ": " << run.err;
    EXPECT_EQ(run.err.rfind("corvane: error: ", 0), 0u) << run.err;
}

// In MiB.
INSTANTIATE_TEST_SUITE_P(AddressSpace, MemoryLimit,
                         testing::Values(1920L, 1940L, 1950L, 1960L, 1980L),
                         [](const testing::TestParamInfo<long>& param) {
                             // The unit is part of the name because it appears in the test list,
                             // where the bare number would not explain itself.
                             return std::to_string(param.param) + "_MiB";
                         });

// A WAV header stating a rate libsndfile refuses gets corvane's own message.
class ImpossibleRate : public testing::TestWithParam<std::uint32_t> {};

TEST_P(ImpossibleRate, IsNamedAsADamagedHeader) {
    ScratchFolder folder;
    WriteFloatWav(folder / "in.wav", {1, 44100, 0, TestSignal(1, 100)});
    std::string bytes = ReadText(folder / "in.wav");
    // The rate is the second word of the "fmt " chunk's body, 4 bytes after its channel count.
    const std::size_t fmt = bytes.find("fmt ");
    // Stops the test if the chunk is missing, since the writes below would otherwise index far
    // outside the string.
    ASSERT_NE(fmt, std::string::npos);
    const std::uint32_t rate = GetParam();
    // WAV stores numbers with the lowest byte first: 4000000000 is 0xEE6B2800 and is written as 00
    // 28 6B EE.
    for (int i = 0; i < 4; ++i)
        bytes[fmt + 12 + std::size_t(i)] = char((rate >> (8 * i)) & 0xFF);
    WriteText(folder / "in.wav", bytes);
    const ProgramRun run = RunCorvane({"render", "in.wav", "out.wav"}, folder.Path());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("states a sample rate of " + std::to_string(rate) + " Hz"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"in.wav"}));
}

// The second rate fits an unsigned 32-bit field but not a signed one, whose largest value is
// 2147483647. The message must show it as stated in the header, not as a negative number.
INSTANTIATE_TEST_SUITE_P(Rates, ImpossibleRate, testing::Values(0u, 4000000000u),
                         [](const testing::TestParamInfo<std::uint32_t>& param) {
                             return std::to_string(param.param) + "_Hz";
                         });

// A render that waits on a pipe held open, ended by a signal.
struct SignalCase {
    const char* what;
    int signalNumber;
    // 128 plus the signal's number, as shells report it: 130 for SIGINT (2), 143 for SIGTERM (15)
    // and 129 for SIGHUP (1).
    int exitCode;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.what;
}

class SignalMidRender : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalMidRender, LeavesNoTemporaryFileAndTheEarlierOutput) {
    ScratchFolder folder;
    WriteFloatWav(folder / "source.wav", {1, 44100, 0, TestSignal(1, 44100)});
    WriteText(folder / "out.wav", "earlier output");
    const std::string source = ReadText(folder / "source.wav");

    // The test keeps the writing end, so it decides how much input corvane gets and when that
    // input ends.
    int feed[2];
    ASSERT_EQ(pipe(feed), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(feed[0], STDIN_FILENO);
        close(feed[0]);
        // The child must not keep a writing end of its own: while one is open anywhere, a reader
        // of the pipe never sees the end of the input.
        close(feed[1]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // _exit leaves at once, without running the exit handlers or flushing the buffers that the
        // child inherited from the test program. The same holds after execl, which returns only if
        // it failed.
        if (chdir(folder.Path().c_str()) != 0) _exit(127);
        execl(CORVANE_PROGRAM, CORVANE_PROGRAM, "render", "-", "out.wav", "--block", "64",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The reading end now belongs to the child alone. Half of the source is over 88000 bytes, more
    // than the 64 KiB a Linux pipe usually holds, so the write below can finish only once the
    // child has started reading.
    close(feed[0]);
    // Half of the file: corvane has made its temporary output and waits for the rest.
    ASSERT_EQ(write(feed[1], source.data(), source.size() / 2), ssize_t(source.size() / 2));
    bool temporaryMade = false;
    // Waits up to 500 x 10 ms, five seconds, and stops as soon as the file appears. A signal sent
    // before then would prove nothing about cleaning up.
    for (int wait = 0; wait < 500 && !temporaryMade; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The folder starts with two files, source.wav and out.wav, so a third is the temporary
        // output.
        temporaryMade = folder.Files().size() > 2;
    }
    EXPECT_TRUE(temporaryMade) << "no temporary file appeared";
    kill(child, GetParam().signalNumber);
    int status = 0;
    // The pipe is closed only after the child has ended. Closing it earlier would give corvane an
    // end of input, and it could finish the render instead of being interrupted.
    waitpid(child, &status, 0);
    close(feed[1]);
    // The process must end by exiting with a status of its own. One killed outright by the signal
    // has no exit status, and the next check would be meaningless.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode);
    EXPECT_EQ(folder.Files(), (std::vector<std::string>{"out.wav", "source.wav"}));
    EXPECT_EQ(ReadText(folder / "out.wav"), "earlier output");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalMidRender,
                         testing::Values(SignalCase{"interrupt", SIGINT, 130},
                                         SignalCase{"terminate", SIGTERM, 143},
                                         SignalCase{"hang_up", SIGHUP, 129}),
                         [](const testing::TestParamInfo<SignalCase>& param) {
                             return std::string(param.param.what);
                         });

} // namespace
