// Files, pipes and signals as an adversary would choose them, each made here in a few lines:
// every case states its exit status, the time and address space it may take, and what must be
// left in its folder and in the temporary folder (always nothing).
#include "CliTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A 16-bit WAV written byte by byte, so that its header may state anything (libsndfile refuses
// to write absurd rates).
void WriteStatedWav(const std::string& path, std::uint32_t channels, std::uint32_t rate,
                    std::uint32_t frames) {
    const auto word = [](std::string& bytes, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += char((value >> (8 * i)) & 0xFF);
    };
    const std::uint32_t data = channels * 2 * frames;
    std::string bytes = "RIFF";
    word(bytes, 36 + data, 4);
    bytes += "WAVEfmt ";
    word(bytes, 16, 4);
    word(bytes, 1, 2);
    word(bytes, channels, 2);
    word(bytes, rate, 4);
    word(bytes, rate * channels * 2, 4);
    word(bytes, channels * 2, 2);
    word(bytes, 16, 2);
    bytes += "data";
    word(bytes, data, 4);
    bytes.append(data, '\0');
    WriteText(path, bytes);
}

// A second of mono test signal at 44100 Hz in any container libsndfile writes.
void WriteSecond(const std::string& path, int format) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = 44100;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const std::vector<float> samples = TestSignal(1, 44100);
    sf_writef_float(file, samples.data(), 44100);
    sf_close(file);
}

// The first third of a file's bytes, in place.
void CutToAThird(const std::string& path) {
    const std::string bytes = ReadText(path);
    WriteText(path, bytes.substr(0, bytes.size() / 3));
}

struct HostileCase {
    std::string what;
    std::function<void(const ScratchFolder&)> make; // the files, in the case's folder
    std::vector<std::string> arguments;
    int exitCode = 0;
    double seconds = 0.0;                 // wall time it may take
    long addressSpaceMiB = 0;             // the process's address-space limit
    std::vector<std::string> filesLeft;   // in the folder, sorted
    std::vector<std::string> errorParts;  // in standard error
    std::vector<std::string> errorAbsent; // never in standard error
    std::string standardInput;            // a file of the folder fed through a pipe, or none
    bool redirected = false;              // standardInput opened as the file itself instead
    long standardOutputBytes = -1;        // read from a pipe, then closed; -1: to a file
    long fileSizeLimit = 0;               // RLIMIT_FSIZE in bytes, 0: none
    int signalNumber = 0;                 // sent once the three temporary files are there
    std::string fifo;                     // a FIFO made in the folder, fed with in.wav's bytes
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.what;
}

struct HostileRun {
    int status = 0; // as waitpid gives it
    std::string err;
    double seconds = 0.0;
    bool timedOut = false;
};

int TemporaryFiles(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().find(".corvane-") != std::string::npos;
    return count;
}

// Runs corvane as a shell would (SIGPIPE at its default), with TMPDIR pointing at temporary.
HostileRun RunHostile(const HostileCase& c, const ScratchFolder& folder,
                      const fs::path& temporary) {
    const CorvaneCommandLine command(c.arguments);
    const std::string errPath = folder.Path().string() + ".err";
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("no pipe");

    if (!c.fifo.empty()) mkfifo((folder / c.fifo).c_str(), 0644);
    // A write into the pipe of a program that has ended fails instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGPIPE, SIG_DFL);
        RunLimits limits;
        limits.addressSpaceBytes = rlim_t(c.addressSpaceMiB) << 20;
        if (c.fileSizeLimit > 0) limits.fileSizeBytes = rlim_t(c.fileSizeLimit);
        ApplyRunLimits(limits);
        setenv("TMPDIR", temporary.c_str(), 1);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || chdir(folder.Path().c_str()) != 0) _exit(127);
        const int file = c.redirected ? open(c.standardInput.c_str(), O_RDONLY) : -1;
        dup2(c.standardInput.empty() ? null : c.redirected ? file : toChild[0], STDIN_FILENO);
        dup2(c.standardOutputBytes < 0 ? null : fromChild[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const int end : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(end);
        execv(command.Program(), command.Argv());
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    std::thread feeder([&] {
        if (!c.standardInput.empty() && !c.redirected) {
            const std::string bytes = ReadText(folder / c.standardInput);
            // With a signal to come, half of the input and the pipe held open: the render
            // waits for the rest with its temporary files made.
            const std::size_t fed = c.signalNumber ? bytes.size() / 2 : bytes.size();
            for (std::size_t done = 0; done < fed;) {
                const ssize_t written = write(toChild[1], bytes.data() + done, fed - done);
                if (written <= 0) break;
                done += std::size_t(written);
            }
        }
        if (!c.signalNumber) close(toChild[1]);
    });
    std::thread fifoFeeder([&] {
        if (c.fifo.empty()) return;
        const std::string bytes = ReadText(folder / "in.wav");
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(c.seconds);
        // Non-blocking, so that a program that never opens the FIFO does not hold the test.
        int fifo = -1;
        while (fifo < 0 && std::chrono::steady_clock::now() < giveUp) {
            fifo = open((folder / c.fifo).c_str(), O_WRONLY | O_NONBLOCK);
            if (fifo < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fifo < 0) return;
        fcntl(fifo, F_SETFL, 0);
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t written = write(fifo, bytes.data() + done, bytes.size() - done);
            if (written <= 0) break;
            done += std::size_t(written);
        }
        close(fifo);
    });
    std::thread drain([&] {
        if (c.standardOutputBytes < 0) return;
        char buffer[4096];
        for (long taken = 0; taken < c.standardOutputBytes;) {
            const ssize_t got =
                read(fromChild[0], buffer,
                     std::size_t(std::min<long>(sizeof buffer, c.standardOutputBytes - taken)));
            if (got <= 0) break;
            taken += got;
        }
    });
    drain.join();
    close(fromChild[0]);

    HostileRun run;
    rusage usage{};
    const auto deadline = start + std::chrono::duration<double>(c.seconds);
    bool signalled = false;
    for (;;) {
        const pid_t ended = wait4(child, &run.status, WNOHANG, &usage);
        if (ended == child) break;
        // The output, the preset and the normalize scratch.
        if (c.signalNumber && !signalled &&
            TemporaryFiles(folder.Path()) + TemporaryFiles(temporary) >= 3) {
            kill(child, c.signalNumber);
            signalled = true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            run.timedOut = true;
            kill(child, SIGKILL);
            wait4(child, &run.status, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (c.signalNumber) close(toChild[1]);
    feeder.join();
    fifoFeeder.join();
    run.err = ReadText(errPath);
    fs::remove(errPath);
    return run;
}

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, EndsInTimeWithItsStatusAndLeavesOnlyWhatItShould) {
    if (kSanitizedBuild) GTEST_SKIP() << "address-space limits do not work with the sanitizers";
    const HostileCase& c = GetParam();
    ScratchFolder folder;
    ScratchFolder temporary;
    c.make(folder);
    const HostileRun run = RunHostile(c, folder, temporary.Path());
    ASSERT_FALSE(run.timedOut) << "still running after " << c.seconds << " s: " << run.err;
    ASSERT_TRUE(WIFEXITED(run.status))
        << "ended by signal " << WTERMSIG(run.status) << ": " << run.err;
    EXPECT_EQ(WEXITSTATUS(run.status), c.exitCode) << run.err;
    for (const std::string& part : c.errorParts)
        EXPECT_NE(run.err.find(part), std::string::npos)
            << "missing \"" << part << "\" in " << run.err;
    for (const std::string& part : c.errorAbsent)
        EXPECT_EQ(run.err.find(part), std::string::npos) << "\"" << part << "\" in " << run.err;
    EXPECT_EQ(folder.Files(), c.filesLeft);
    EXPECT_EQ(temporary.Files(), std::vector<std::string>{});
}

// Address space: corvane with its libraries and the effect maps about 100 MiB before it
// allocates; 256 MiB leaves room for a small render and none for a bank of gigabytes.
constexpr long kSmallSpace = 256;

const auto kSecondWav = [](const ScratchFolder& folder) {
    WriteSecond(folder / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT);
};

// A render refused before it begins, from a file in the folder.
HostileCase Refused(std::string what, std::function<void(const ScratchFolder&)> make,
                    std::vector<std::string> errorParts) {
    HostileCase c;
    c.what = std::move(what);
    c.make = std::move(make);
    c.arguments = {"render", "in.wav", "out.wav"};
    c.exitCode = 3;
    c.seconds = 2.0;
    c.addressSpaceMiB = kSmallSpace;
    c.filesLeft = {"in.wav"};
    c.errorParts = std::move(errorParts);
    return c;
}

std::vector<HostileCase> Cases() {
    std::vector<HostileCase> cases{
        Refused("two_gigahertz_in_64_channels_is_refused_at_once",
                [](const ScratchFolder& f) { WriteStatedWav(f / "in.wav", 64, 2000000000u, 200); },
                {"2000000000 Hz", "1 to 10000000 Hz"}),
        Refused("a_rate_one_hertz_above_ten_megahertz_is_refused",
                [](const ScratchFolder& f) { WriteStatedWav(f / "in.wav", 1, 10000001u, 200); },
                {"10000001 Hz"}),
        // 64 x (2 x 8 x (120 x 19200 + 1) + 11040) bytes: 2250 MiB.
        Refused("a_bank_past_two_gib_is_refused_with_its_figures",
                [](const ScratchFolder& f) { WriteStatedWav(f / "in.wav", 64, 192000u, 200); },
                {"64 channels at 192000 Hz", "2250 MiB", "2048 MiB"}),
    };
    {
        // The bank's 1831 MiB, as predicted, fit under the limit with the program's own.
        HostileCase c;
        c.what = "one_channel_at_the_highest_rate_renders_in_the_predicted_space";
        c.make = [](const ScratchFolder& f) { WriteStatedWav(f / "in.wav", 1, 10000000u, 200); };
        c.arguments = {"render", "in.wav", "out.wav"};
        c.exitCode = 0;
        c.seconds = 10.0;
        c.addressSpaceMiB = 1831 + kSmallSpace;
        c.filesLeft = {"in.wav", "out.wav"};
        cases.push_back(c);
    }
    {
        HostileCase c;
        c.what = "normalize_into_a_pipe_closed_early_leaves_no_scratch";
        c.make = kSecondWav;
        c.arguments = {"render", "in.wav", "-", "--tail", "60", "--normalize"};
        c.exitCode = 128 + SIGPIPE;
        c.seconds = 30.0;
        c.addressSpaceMiB = kSmallSpace;
        c.filesLeft = {"in.wav"};
        c.standardOutputBytes = 1000;
        cases.push_back(c);
    }
    {
        HostileCase c;
        c.what = "a_file_size_limit_leaves_no_temporary_file";
        c.make = kSecondWav;
        c.arguments = {"render", "in.wav",        "out.wav",    "--tail",
                       "5",      "--save-preset", "kept.preset"};
        c.exitCode = 128 + SIGXFSZ;
        c.seconds = 30.0;
        c.addressSpaceMiB = kSmallSpace;
        c.filesLeft = {"in.wav"};
        c.fileSizeLimit = 64 * 1024;
        cases.push_back(c);
    }
    {
        HostileCase c;
        c.what = "a_fifo_among_a_batchs_inputs_renders";
        c.make = kSecondWav;
        c.arguments = {"render", "in.wav", "live.wav", "--out-dir", "out"};
        c.exitCode = 0;
        c.seconds = 30.0;
        c.addressSpaceMiB = kSmallSpace;
        c.filesLeft = {"in.wav", "live.wav", "out"};
        c.fifo = "live.wav";
        cases.push_back(c);
    }
    {
        // 251 bytes and ".wav": the file system's limit of 255; the temporary name is shorter.
        const std::string name = std::string(251, 'o') + ".wav";
        HostileCase c;
        c.what = "an_output_name_of_255_bytes_is_written";
        c.make = kSecondWav;
        c.arguments = {"render", "in.wav", name};
        c.exitCode = 0;
        c.seconds = 30.0;
        c.addressSpaceMiB = kSmallSpace;
        c.filesLeft = {"in.wav", name};
        cases.push_back(c);
    }
    {
        // One sample of 3e38 overflows a Goertzel bank: its output turns infinite or NaN until
        // the end of that render call, after which the kernel clears the bank.
        HostileCase c;
        c.what = "samples_not_finite_are_reported_and_not_normalized";
        c.make = [](const ScratchFolder& f) {
            std::vector<float> samples = TestSignal(1, 4410);
            samples[100] = 3e38f;
            WriteFloatWav(f / "in.wav", {1, 44100, 0, samples});
        };
        c.arguments = {"render", "in.wav", "-", "--normalize", "--filter-type", "goertzel"};
        c.exitCode = 0;
        c.seconds = 30.0;
        c.addressSpaceMiB = kSmallSpace;
        c.filesLeft = {"in.wav"};
        c.errorParts = {"not normalized", "samples not finite (infinite or NaN)",
                        "--normalize cannot undo"};
        c.errorAbsent = {"inf dBFS", "Use --normalize", "use --normalize"};
        c.standardOutputBytes = 1L << 30;
        cases.push_back(c);
    }
    // Every container libsndfile writes, whole and cut to a third, named, through a pipe and as
    // standard input that is the file itself:
    // a cut one renders as far as it goes with a warning, a whole one without. libsndfile
    // reads no FLAC from a pipe at all, and no CAF's audio (so a whole CAF there is warned
    // about too).
    for (const auto& [extension, format] : std::vector<std::pair<std::string, int>>{
             {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
             {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
             {"w64", SF_FORMAT_W64 | SF_FORMAT_PCM_24},
             {"au", SF_FORMAT_AU | SF_FORMAT_FLOAT},
             {"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
             {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
             {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
         })
        for (const bool cut : {true, false})
            for (const char* from : {"file", "pipe", "redirected"}) {
                const bool piped = std::string(from) == "pipe";
                const bool named = std::string(from) == "file";
                if (piped && extension == "flac") continue;
                const std::string name = "in." + extension;
                HostileCase c;
                c.what = std::string(cut ? "cut_" : "whole_") + extension +
                         (piped   ? "_through_a_pipe"
                          : named ? "_file"
                                  : "_file_as_standard_input") +
                         (cut ? "_renders_as_far_as_it_goes_with_a_warning"
                              : "_renders_without_a_warning");
                c.make = [name, format = format, cut = cut](const ScratchFolder& f) {
                    WriteSecond(f / name, format);
                    if (cut) CutToAThird(f / name);
                };
                c.arguments = {"render", named ? name : "-", "out.wav"};
                c.exitCode = 0;
                c.seconds = 30.0;
                c.addressSpaceMiB = kSmallSpace;
                c.filesLeft = {name, "out.wav"};
                if (!named) c.standardInput = name;
                c.redirected = !named && !piped;
                // libsndfile reads an RF64 from a pipe two frames short; a CAF from a pipe is kept
                // in a file first and read whole.
                const bool warned = cut || (piped && extension == "rf64");
                // A W64 data chunk's size counts its padding to 8 bytes, so its promise is the
                // fewest frames that size holds (44099 of 3 bytes).
                if (warned)
                    c.errorParts.push_back(std::string("is truncated: its header promises ") +
                                           (extension == "w64" ? "44099" : "44100") + " frames");
                else
                    c.errorAbsent.push_back("truncated");
                cases.push_back(c);
            }
    // Each signal mid-render, with an output, a preset and the normalize scratch made.
    for (const auto& [name, number] : std::vector<std::pair<const char*, int>>{
             {"pipe", SIGPIPE},
             {"file_size", SIGXFSZ},
             {"cpu_time", SIGXCPU},
             {"quit", SIGQUIT},
             {"user_1", SIGUSR1},
             {"user_2", SIGUSR2},
             {"alarm", SIGALRM},
             {"virtual_alarm", SIGVTALRM},
             {"profiling", SIGPROF},
             {"real_time", SIGRTMIN + 1},
         }) {
        HostileCase c;
        c.what = std::string("signal_") + name + "_removes_every_temporary_file";
        c.make = kSecondWav;
        c.arguments = {"render", "-",           "out.wav",       "--block",
                       "64",     "--normalize", "--save-preset", "kept.preset"};
        c.exitCode = 128 + number;
        c.seconds = 30.0;
        c.addressSpaceMiB = kSmallSpace;
        c.filesLeft = {"in.wav"};
        c.standardInput = "in.wav";
        c.signalNumber = number;
        cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Hostile, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<HostileCase>& param) {
                             return param.param.what;
                         });

} // namespace
