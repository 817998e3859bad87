#include "AudioFiles.h"

#include "ToolkitError.h"
#include "UnitLimits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// The sample rate a RIFF/WAV (or RF64) file's "fmt " chunk states, or -1 when path is no such
// file. libsndfile refuses a rate of 0 or one beyond an int with a message about its own
// internals; this lets corvane say what is wrong with the file.
long long StatedWavRate(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<unsigned char, 12> riff{};
    if (!file.read(reinterpret_cast<char*>(riff.data()), 12)) return -1;
    if ((std::memcmp(riff.data(), "RIFF", 4) != 0 && std::memcmp(riff.data(), "RF64", 4) != 0) ||
        std::memcmp(riff.data() + 8, "WAVE", 4) != 0)
        return -1;
    const auto word = [](const unsigned char* bytes) {
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    };
    // A few chunks at most come before "fmt ".
    for (int chunk = 0; chunk < 16; ++chunk) {
        std::array<unsigned char, 16> head{};
        if (!file.read(reinterpret_cast<char*>(head.data()), 8)) return -1;
        const std::uint32_t size = word(head.data() + 4);
        if (std::memcmp(head.data(), "fmt ", 4) == 0) {
            if (!file.read(reinterpret_cast<char*>(head.data() + 8), 8)) return -1;
            return word(head.data() + 12);
        }
        file.seekg(std::streamoff(size + (size & 1u)), std::ios::cur);
    }
    return -1;
}

// The frames a WAV header's data chunk promised when libsndfile found fewer bytes than that in
// the file, from its log line "data : <stated> (should be <found>)"; -1 otherwise.
std::int64_t PromisedFromLog(SNDFILE* file, std::int64_t foundFrames) {
    std::array<char, 8192> log{};
    sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size()));
    const char* line = std::strstr(log.data(), "\ndata : ");
    if (!line || foundFrames <= 0) return -1;
    unsigned long long stated = 0, found = 0;
    if (std::sscanf(line, "\ndata : %llu (should be %llu)", &stated, &found) != 2 || found == 0 ||
        stated <= found)
        return -1;
    const std::uint64_t bytesPerFrame = found / std::uint64_t(foundFrames);
    return bytesPerFrame == 0 ? -1 : std::int64_t(stated / bytesPerFrame);
}

std::string ShownInput(const std::string& path) {
    return path == "-" ? "standard input" : "input '" + path + "'";
}

} // namespace

AudioReader::AudioReader(const std::string& path) : mPath(path) {
    SF_INFO info{};
    const bool standardInput = path == "-";
    if (standardInput) {
        mFile = sf_open_fd(STDIN_FILENO, SFM_READ, &info, SF_FALSE);
    } else {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status))
            throw ToolkitError(ErrorKind::kInput,
                               "input '" + path + "' does not exist; check the path");
        if (std::filesystem::is_directory(status))
            throw ToolkitError(ErrorKind::kInput,
                               "input '" + path + "' is a folder; give an audio file");
        mFile = sf_open(path.c_str(), SFM_READ, &info);
    }
    if (!mFile) {
        const int savedErrno = errno;
        const int code = sf_error(nullptr);
        if (code == SF_ERR_SYSTEM)
            throw ToolkitError(ErrorKind::kInput, "cannot open " + ShownInput(path) + ": " +
                                                      std::strerror(savedErrno));
        const long long statedRate = standardInput ? -1 : StatedWavRate(path);
        if (statedRate == 0 || statedRate > 0x7FFFFFFF)
            throw ToolkitError(ErrorKind::kInput,
                               "input '" + path + "' states a sample rate of " +
                                   std::to_string(statedRate) +
                                   " Hz, which no audio has; the file's header is damaged");
        throw ToolkitError(ErrorKind::kInput,
                           "cannot read " + ShownInput(path) + ": " + sf_strerror(nullptr) +
                               " Give a file that libsndfile reads (WAV, AIFF, FLAC, Ogg...).");
    }
    mChannels = info.channels;
    mSampleRate = double(info.samplerate);
    struct stat inputInfo {};
    const bool regular =
        !standardInput || (fstat(STDIN_FILENO, &inputInfo) == 0 && S_ISREG(inputInfo.st_mode));
    // A stream's header states no length it can be held to (a pipe's WAV says 4 GiB).
    mFrames = regular ? info.frames : -1;
    if (regular) mPromisedFrames = PromisedFromLog(mFile, info.frames);
    if (mChannels <= 0 || info.samplerate <= 0) {
        sf_close(mFile);
        mFile = nullptr;
        throw ToolkitError(ErrorKind::kInput,
                           ShownInput(path) + " states no channels or no sample rate");
    }
    if (mSampleRate < kLowestSampleRate || mSampleRate > kHighestSampleRate) {
        sf_close(mFile);
        mFile = nullptr;
        throw ToolkitError(ErrorKind::kInput,
                           ShownInput(path) + " states a sample rate of " +
                               std::to_string(info.samplerate) + " Hz; corvane takes 1 to " +
                               std::to_string(std::int64_t(kHighestSampleRate)) + " Hz");
    }
}

AudioReader::~AudioReader() {
    if (mFile) sf_close(mFile);
}

std::int64_t AudioReader::Read(float* samples, std::int64_t frames) {
    const sf_count_t read = sf_readf_float(mFile, samples, frames);
    if (read < frames && sf_error(mFile) != SF_ERR_NO_ERROR)
        throw ToolkitError(ErrorKind::kInput,
                           "cannot read " + ShownInput(mPath) + ": " + sf_strerror(mFile));
    return read;
}

AudioWriter::AudioWriter(const std::string& path, int channels, int sampleRate,
                         const OutputFormat& format)
    : mShownName(path == "-" ? "standard output" : "'" + path + "'"), mChannels(channels),
      mClips(format.integerSamples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = format.libsndfileFormat;
    int descriptor = STDOUT_FILENO;
    if (path != "-") {
        mPending = std::make_unique<PendingFile>(path);
        descriptor = mPending->Descriptor();
    }
    mFile = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
    if (!mFile)
        throw ToolkitError(ErrorKind::kOutput,
                           "cannot write " + mShownName + ": " + sf_strerror(nullptr));
    // Integer formats clip out-of-range samples instead of wrapping them around.
    if (mClips) sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format.autoDowngrade) sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // No peak chunk: it holds the time of writing, and the same render should give the same
    // bytes.
    sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioWriter::~AudioWriter() {
    if (mFile) sf_close(mFile);
}

void AudioWriter::Write(const float* samples, std::int64_t frames) {
    if (mClips)
        mClippedSamples += std::count_if(samples, samples + frames * mChannels,
                                         [](float sample) { return !(std::fabs(sample) <= 1.0f); });
    if (sf_writef_float(mFile, samples, frames) != frames)
        throw ToolkitError(ErrorKind::kOutput,
                           "cannot write " + mShownName + ": " + sf_strerror(mFile));
}

void AudioWriter::Commit() {
    const int status = sf_close(mFile);
    mFile = nullptr;
    if (status != 0)
        throw ToolkitError(ErrorKind::kOutput,
                           "cannot write " + mShownName + ": " + sf_error_number(status));
    if (mPending) mPending->Commit();
}
