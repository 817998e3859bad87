/*
 * Runs the built program as a child process and renders the same input directly through the
 * plug-in module, so that tests can compare the two sample for sample. A test makes a scratch
 * folder, writes its input there, runs the program with that folder as its working folder, and
 * reads back the files, messages and status. Each run forks, redirects the standard streams and
 * calls execv, and the parent collects the output and the ending status. The reference render
 * loads the module in the test process itself and feeds it block by block.
 */
#include "CliTestSupport.h"

#include "CorvaneComponent.h"
#include "host/AudioUnitHost.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

ScratchFolder::ScratchFolder() {
    // mkdtemp writes the unique name over the six X characters in place and creates the folder in
    // the same step, so tests running at the same time get different folders.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
    mPath = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The overload with an error code does not throw, as a destructor must not; a folder that
    // cannot be removed does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
}

// Subfolders are listed by name but not entered. Sorting lets tests compare with a fixed list.
std::vector<std::string> ScratchFolder::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mPath))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

CorvaneCommandLine::CorvaneCommandLine(const std::vector<std::string>& arguments)
    : mWords{CORVANE_PROGRAM} {
    // All words are in place before the first pointer is taken. Adding one later could move the
    // strings and leave mArgv pointing at freed memory.
    mWords.insert(mWords.end(), arguments.begin(), arguments.end());
    for (auto& word : mWords)
        mArgv.push_back(word.data());
    mArgv.push_back(nullptr);
}

namespace {

// The exit status or the ending signal of a waitpid status, into run.
void EndingOf(int status, ProgramRun& run) {
    // A status is either an exit or a signal: exit status 3 gives exitCode 3 and signal 0, an
    // ending by SIGKILL gives exitCode -1 and signal 9.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

} // namespace

void ApplyRunLimits(const RunLimits& limits) noexcept {
    const auto set = [](int resource, rlim_t soft, rlim_t hard) {
        const rlimit limit{soft, hard};
        setrlimit(resource, &limit);
    };
    // The hard limit equals the soft one, so an unprivileged program cannot raise it again after
    // exec.
    if (limits.addressSpaceBytes)
        set(RLIMIT_AS, *limits.addressSpaceBytes, *limits.addressSpaceBytes);
    // The hard limit lies one second higher so that a program which handles SIGXCPU is still
    // ended: with 10 seconds, the signal comes at 10 and the kill at 11.
    if (limits.processorSeconds)
        set(RLIMIT_CPU, *limits.processorSeconds, *limits.processorSeconds + 1);
    if (limits.fileSizeBytes) set(RLIMIT_FSIZE, *limits.fileSizeBytes, *limits.fileSizeBytes);
    if (limits.wallSeconds) alarm(*limits.wallSeconds);
}

ProgramRun RunCorvane(const std::vector<std::string>& arguments,
                      const std::filesystem::path& folder, const RunLimits& limits) {
    // The captures live beside the folder, so that they never show among its files.
    const std::string outPath = folder.string() + ".out";
    const std::string errPath = folder.string() + ".err";
    // Built before the fork, because the child should not allocate: another thread of the parent
    // may have held the heap's lock at that moment.
    const CorvaneCommandLine command(arguments);

    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A child that cannot start the program reports 127, as a shell does. _exit skips the exit
        // handlers and does not flush the buffers copied from the parent, which would print the
        // test's pending output twice.
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Set in the child only, so the test program keeps its own limits; resource limits stay in
        // force across execv.
        ApplyRunLimits(limits);
        execv(command.Program(), command.Argv());
        _exit(127);
    }
    int status = 0;
    // The captures are read only after the child has ended, so they are complete. Files do not
    // fill up as pipes do, so the child cannot block on its output meanwhile.
    waitpid(child, &status, 0);
    ProgramRun run;
    EndingOf(status, run);
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    // They lie outside the scratch folder, so its destructor would not remove them.
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

ProgramRun RunCorvaneOnPipes(const std::vector<std::string>& arguments,
                             const std::filesystem::path& folder, const std::string& input) {
    const std::string errPath = folder.string() + ".err";
    const CorvaneCommandLine command(arguments);
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("no pipe");

    const pid_t child = fork();
    if (child == 0) {
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || chdir(folder.c_str()) != 0) _exit(127);
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The duplicates stay open as the standard streams. If the child kept its copy of
        // toChild[1], it would itself count as a writer and never see the end of its own input.
        for (const int end : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            close(end);
        execv(command.Program(), command.Argv());
        _exit(127);
    }
    // The parent gives up the ends it does not use. With fromChild[1] still open here, the read
    // loop below would never reach the end.
    close(toChild[0]);
    close(fromChild[1]);
    // Written from another thread, so that neither side waits on a full pipe.
    std::thread feeder([&] {
        std::size_t done = 0;
        // write may take fewer bytes than offered, so each round goes on from the count already
        // done.
        while (done < input.size()) {
            const ssize_t written = write(toChild[1], input.data() + done, input.size() - done);
            if (written <= 0) break;
            done += std::size_t(written);
        }
        // Closing this end is what tells the program that its input is over; with an empty input
        // that happens at once.
        close(toChild[1]);
    });
    ProgramRun run;
    char buffer[65536];
    // read returns 0 once no process holds the writing end any more, normally when the child has
    // ended.
    for (ssize_t got; (got = read(fromChild[0], buffer, sizeof buffer)) > 0;)
        run.out.append(buffer, std::size_t(got));
    close(fromChild[0]);
    // The thread uses input and toChild by reference, so it has to end before this function
    // returns.
    feeder.join();
    int status = 0;
    waitpid(child, &status, 0);
    EndingOf(status, run);
    run.err = ReadText(errPath);
    std::filesystem::remove(errPath);
    return run;
}

// The file has no extension; libsndfile recognises the format from the header in the bytes.
Audio ReadAudioBytes(const std::string& bytes) {
    ScratchFolder folder;
    WriteText(folder / "audio", bytes);
    return ReadAudio(folder / "audio");
}

// One 32-bit state, wrapping on overflow, runs through the channels in turn, so each gets
// different noise. Its top 24 bits are scaled to -1 up to just below 1, then to a tenth of that.
// Clicks of 0.9 come every 700 frames, 97 frames earlier in each further channel: at 0, 700 and
// 1400 in channel 0, at 603 and 1303 in channel 1.
std::vector<float> TestSignal(int channels, std::int64_t frames) {
    std::vector<float> samples(std::size_t(frames * channels));
    std::uint32_t state = 12345u;
    for (std::int64_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            const float noise = float(double(state >> 8) / 8388608.0 - 1.0) * 0.1f;
            const bool click = (i + 97 * c) % 700 == 0;
            samples[std::size_t(i * channels + c)] = click ? 0.9f : noise;
        }
    return samples;
}

// The file is a 32-bit float WAV whatever audio.format says, so the samples are stored without
// rounding.
void WriteFloatWav(const std::string& path, const Audio& audio) {
    SF_INFO info{};
    info.channels = audio.channels;
    info.samplerate = audio.sampleRate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path);
    sf_writef_float(file, audio.samples.data(), audio.Frames());
    sf_close(file);
}

Audio ReadAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw std::runtime_error("cannot read " + path);
    Audio audio;
    audio.channels = info.channels;
    audio.sampleRate = info.samplerate;
    audio.format = info.format;
    // The frame count comes from the file's header; integer samples are converted to floats
    // between -1 and 1.
    audio.samples.resize(std::size_t(info.frames * info.channels));
    sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    return audio;
}

// A file that cannot be opened gives an empty string, where ReadAudio throws.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    // The stream is a temporary, so the file is flushed and closed before the function returns and
    // a program started next reads all of it.
    std::ofstream(path, std::ios::binary) << text;
}

// The entries go in as they are, without escaping, so the caller passes finished XML.
std::string PresetWith(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
           entries + "</dict>\n</plist>\n";
}

std::vector<float>
ReferenceRender(const Audio& input, UInt32 block,
                const std::vector<std::pair<AudioUnitParameterID, AudioUnitParameterValue>>& values,
                const std::vector<ParameterChange>& changes) {
    using namespace corvane::host;
    // Declared before the unit and therefore destroyed after it, so the module outlives the
    // instance made from it.
    PlugInModule module(CORVANE_MODULE, kCorvaneFactoryName);
    AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
    for (const auto& [id, value] : values)
        EXPECT_EQ(unit.SetParameter(id, kAudioUnitScope_Global, 0, value), noErr);
    const auto channels = UInt32(input.channels);
    EXPECT_EQ(unit.SetStreamFormat(input.sampleRate, channels), noErr);
    EXPECT_EQ(unit.Initialize(), noErr);
    std::vector<float> output(input.samples.size());
    {
        BlockProcessor processor(unit, channels);
        // One buffer per channel, used for both input and output: the block is rendered in place.
        std::vector<std::vector<float>> planar(channels, std::vector<float>(block));
        std::vector<float*> pointers;
        for (auto& channel : planar)
            pointers.push_back(channel.data());
        // The last block may be shorter: 600 frames in blocks of 512 are rendered as 512 and 88.
        for (std::int64_t start = 0; start < input.Frames(); start += block) {
            const auto frames = UInt32(std::min<std::int64_t>(block, input.Frames() - start));
            for (UInt32 i = 0; i < frames; ++i)
                for (UInt32 c = 0; c < channels; ++c)
                    planar[c][i] = input.samples[std::size_t((start + i) * channels + c)];
            std::vector<AudioUnitParameterEvent> events;
            // Blocks are half-open ranges, so a change falls into exactly one of them, or into
            // none past the end of the input. With blocks of 512, a change at frame 700 goes to
            // the block starting at 512 with offset 188. Changes at the same frame keep their
            // order in the list.
            for (const ParameterChange& change : changes)
                if (change.frame >= start && change.frame < start + frames) {
                    AudioUnitParameterEvent event{};
                    event.scope = kAudioUnitScope_Global;
                    event.parameter = change.id;
                    event.eventType = kParameterEvent_Immediate;
                    event.eventValues.immediate.bufferOffset = UInt32(change.frame - start);
                    event.eventValues.immediate.value = change.value;
                    events.push_back(event);
                }
            // Scheduled before Process, because the offsets count from the start of the render
            // call that follows.
            if (!events.empty()) {
                EXPECT_EQ(unit.ScheduleParameters(events.data(), UInt32(events.size())), noErr);
            }
            EXPECT_EQ(processor.Process(pointers.data(), pointers.data(), frames, double(start)),
                      noErr);
            for (UInt32 i = 0; i < frames; ++i)
                for (UInt32 c = 0; c < channels; ++c)
                    output[std::size_t((start + i) * channels + c)] = planar[c][i];
        }
    }
    return output;
}

// Read from a new instance on which nothing has been set, so this is the unit's own default.
UInt32 MaximumFramesPerSlice() {
    using namespace corvane::host;
    PlugInModule module(CORVANE_MODULE, kCorvaneFactoryName);
    AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
    UInt32 frames = 0;
    EXPECT_EQ(unit.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice,
                                    kAudioUnitScope_Global, 0, frames),
              noErr);
    return frames;
}
