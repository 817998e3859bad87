#include "AudioFiles.h"

#include "ToolkitError.h"
#include "UnitLimits.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sndfile.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// An open file and the length libsndfile is told it has, in bytes.
struct UnboundedFile {
    int descriptor;
    sf_count_t statedLength;
};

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

// Frames no header of a real file states: libsndfile derives "lengths" near 2^61 from the
// markers of a stream of unknown length (a streamed AU's 0xFFFFFFFF, a pipe's W64).
constexpr std::int64_t kMostPlausibleFrames = std::int64_t(1) << 40;

// Containers whose header states the length of their audio.
bool StatesItsLength(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_AU:
    case SF_FORMAT_CAF:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_FLAC:
        return true;
    default:
        return false;
    }
}

// A regular file that libsndfile reads as if it were longer than it is: it then takes the
// lengths in the header at their word, as it does on a pipe, and reads what is there, where
// the file's real length would make it shorten the audio to what fits (WAV, AIFF, W64, AU,
// RF64), refuse the header (CAF) or fail at the cut (FLAC).
extern "C" {
sf_count_t UnboundedLength(void* file) {
    return static_cast<UnboundedFile*>(file)->statedLength;
}
sf_count_t UnboundedSeek(sf_count_t offset, int whence, void* file) {
    return lseek(static_cast<UnboundedFile*>(file)->descriptor, offset, whence);
}
sf_count_t UnboundedRead(void* bytes, sf_count_t count, void* file) {
    sf_count_t total = 0;
    while (total < count) {
        const ssize_t got = read(static_cast<UnboundedFile*>(file)->descriptor,
                                 static_cast<char*>(bytes) + total, std::size_t(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += got;
    }
    return total;
}
sf_count_t UnboundedTell(void* file) {
    return lseek(static_cast<UnboundedFile*>(file)->descriptor, 0, SEEK_CUR);
}
}

SF_VIRTUAL_IO gUnboundedIo = {UnboundedLength, UnboundedSeek, UnboundedRead, nullptr,
                              UnboundedTell};

// Shorter than any real file may claim to be, longer than any plausible length's bytes.
constexpr sf_count_t kFirstStatedLength = sf_count_t(1) << 48;
constexpr sf_count_t kSecondStatedLength = sf_count_t(1) << 49;

// A descriptor for path, at its start, or -1; for "-", a copy of input (standard input or the
// regular file it was kept in), which shares its offset with every other: use one at a time.
int OpenAgain(const std::string& path, int input) {
    const int descriptor =
        path == "-" ? fcntl(input, F_DUPFD_CLOEXEC, 0) : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) lseek(descriptor, 0, SEEK_SET);
    return descriptor;
}

// The frames path's header states, read as if the file were statedLength bytes long; -1 when
// it cannot be opened so.
std::int64_t StatedFrames(const std::string& path, int input, sf_count_t statedLength) {
    UnboundedFile file{OpenAgain(path, input), statedLength};
    if (file.descriptor < 0) return -1;
    SF_INFO info{};
    SNDFILE* handle = sf_open_virtual(&gUnboundedIo, SFM_READ, &info, &file);
    const std::int64_t frames = handle ? info.frames : -1;
    if (handle) sf_close(handle);
    close(file.descriptor);
    return frames;
}

// What path's header promises, in frames, or -1 when its length depends on the file's (no
// length stated) or is implausible.
std::int64_t HeaderPromise(const std::string& path, int input) {
    const std::int64_t first = StatedFrames(path, input, kFirstStatedLength);
    if (first < 0 || first >= kMostPlausibleFrames) return -1;
    return first == StatedFrames(path, input, kSecondStatedLength) ? first : -1;
}

// W64 files take their length from the file's even as a pipe: the promise is in libsndfile's
// log line "data : <bytes>", which counts the chunk's 24-byte header and its padding to 8
// bytes. -1 when there is none.
std::int64_t PromisedW64Frames(SNDFILE* file, const SF_INFO& info) {
    int sampleBytes = 0;
    switch (info.format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        sampleBytes = 1;
        break;
    case SF_FORMAT_PCM_16:
        sampleBytes = 2;
        break;
    case SF_FORMAT_PCM_24:
        sampleBytes = 3;
        break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        sampleBytes = 4;
        break;
    case SF_FORMAT_DOUBLE:
        sampleBytes = 8;
        break;
    default:
        return -1;
    }
    std::array<char, 8192> log{};
    sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size()));
    const char* line = std::strstr(log.data(), "\ndata : ");
    unsigned long long bytes = 0;
    if (!line || std::sscanf(line, "\ndata : %llu", &bytes) != 1 || bytes < 24) return -1;
    // The fewest frames whose chunk, padded, has that size: a whole file never reads short.
    const std::uint64_t frameBytes = std::uint64_t(sampleBytes) * std::uint64_t(info.channels);
    const std::uint64_t unpadded = bytes % 8 == 0 && bytes >= 31 ? bytes - 31 : bytes - 24;
    const auto frames = std::int64_t((unpadded + frameBytes - 1) / frameBytes);
    return frames < kMostPlausibleFrames ? frames : -1;
}

std::string ShownInput(const std::string& path) {
    return path == "-" ? "standard input" : "input '" + path + "'";
}

} // namespace

AudioReader::AudioReader(const std::string& path) : mPath(path) {
    SF_INFO info{};
    const bool standardInput = path == "-";
    struct stat inputInfo {};
    bool regular = false;
    if (standardInput) {
        mStandardInput.emplace();
        // Standard input may be a regular file, or have been kept in one (a FLAC or CAF stream).
        const int source = mStandardInput->Descriptor();
        regular = fstat(source, &inputInfo) == 0 && S_ISREG(inputInfo.st_mode);
        // libsndfile closes a descriptor it fails to open; a regular file is opened through a
        // copy, so that it can be read again by its header's lengths.
        const int descriptor = regular ? fcntl(source, F_DUPFD_CLOEXEC, 0) : source;
        mFile = sf_open_fd(descriptor, SFM_READ, &info, regular ? SF_TRUE : SF_FALSE);
    } else {
        std::error_code error;
        const auto status = std::filesystem::status(path, error);
        if (!std::filesystem::exists(status))
            throw ToolkitError(ErrorKind::kInput,
                               "input '" + path + "' does not exist; check the path");
        if (std::filesystem::is_directory(status))
            throw ToolkitError(ErrorKind::kInput,
                               "input '" + path + "' is a folder; give an audio file");
        regular = std::filesystem::is_regular_file(status);
        mFile = sf_open(path.c_str(), SFM_READ, &info);
    }
    const int openError = mFile ? SF_ERR_NO_ERROR : sf_error(nullptr);
    const int savedErrno = errno;
    // A regular file whose header states its length is read as if it were longer, so that a
    // truncated one is read as far as it goes and its promise is known.
    const bool byItsHeader =
        regular && (mFile ? StatesItsLength(info.format) : openError == SF_ERR_MALFORMED_FILE);
    if (byItsHeader) {
        const int input = mStandardInput ? mStandardInput->Descriptor() : -1;
        const std::int64_t promised = HeaderPromise(path, input);
        UnboundedFile file{OpenAgain(path, input), kFirstStatedLength};
        if (file.descriptor >= 0) {
            SF_INFO unboundedInfo{};
            mUnbounded = std::make_unique<UnboundedFile>(file);
            SNDFILE* unbounded =
                sf_open_virtual(&gUnboundedIo, SFM_READ, &unboundedInfo, mUnbounded.get());
            if (unbounded) {
                // Frames as the file's real length gives them, or unknown when libsndfile
                // refused the header for it.
                mFrames = mFile ? info.frames : -1;
                mPromisedFrames = promised;
                if (mFile) sf_close(mFile);
                mFile = unbounded;
                info = unboundedInfo;
            } else {
                close(mUnbounded->descriptor);
                mUnbounded.reset();
            }
        }
    }
    if (!mFile) {
        if (openError == SF_ERR_SYSTEM)
            throw ToolkitError(ErrorKind::kInput, "cannot open " + ShownInput(path) + ": " +
                                                      std::strerror(savedErrno));
        const long long statedRate = standardInput ? -1 : StatedWavRate(path);
        if (statedRate == 0 || statedRate > 0x7FFFFFFF)
            throw ToolkitError(ErrorKind::kInput,
                               "input '" + path + "' states a sample rate of " +
                                   std::to_string(statedRate) +
                                   " Hz, which no audio has; the file's header is damaged");
        throw ToolkitError(ErrorKind::kInput,
                           "cannot read " + ShownInput(path) + ": " + sf_error_number(openError) +
                               " Give a file that libsndfile reads (WAV, AIFF, FLAC, Ogg...).");
    }
    mChannels = info.channels;
    mSampleRate = double(info.samplerate);
    if (!mUnbounded) {
        // A stream's header states no length it can be held to (a pipe's WAV says 4 GiB), but
        // a plausible one is what it promises.
        mFrames = regular ? info.frames : -1;
        if (!regular && info.frames > 0 && info.frames < kMostPlausibleFrames)
            mPromisedFrames = info.frames;
        if (!regular && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64)
            mPromisedFrames = PromisedW64Frames(mFile, info);
    }
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_W64 && regular && mPromisedFrames < 0)
        mPromisedFrames = PromisedW64Frames(mFile, info);
    if (mChannels <= 0 || info.samplerate <= 0) {
        Close();
        throw ToolkitError(ErrorKind::kInput,
                           ShownInput(path) + " states no channels or no sample rate");
    }
    mMetadata = ReadMetadata(mFile, mChannels);
    if (mSampleRate < kLowestSampleRate || mSampleRate > kHighestSampleRate) {
        Close();
        throw ToolkitError(ErrorKind::kInput,
                           ShownInput(path) + " states a sample rate of " +
                               std::to_string(info.samplerate) + " Hz; corvane takes 1 to " +
                               std::to_string(std::int64_t(kHighestSampleRate)) + " Hz");
    }
}

void AudioReader::Close() noexcept {
    if (mFile) sf_close(mFile);
    mFile = nullptr;
    if (mUnbounded) close(mUnbounded->descriptor);
    mUnbounded.reset();
}

AudioReader::~AudioReader() {
    Close();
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
    : mShownName(path == "-" ? "standard output" : "'" + path + "'"), mContainer(format.container),
      mLargestSampleBytes(format.largestSampleBytes),
      mFrameBytes(std::uint64_t(channels) * format.sampleBytes), mChannels(channels),
      mWrittenLevel(UInt32(channels)) {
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
    if (format.integerSamples) mConverter.emplace(format.integerBits, format.dither);
    if (format.autoDowngrade) sf_command(mFile, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // No peak chunk: it holds the time of writing, and the same render should give the same
    // bytes.
    sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioWriter::~AudioWriter() {
    if (mFile) sf_close(mFile);
}

std::vector<std::string> AudioWriter::Carry(const AudioMetadata& metadata) {
    return WriteMetadata(mFile, metadata);
}

void AudioWriter::Write(const float* samples, std::int64_t frames) {
    const std::uint64_t bytes = std::uint64_t(frames) * mFrameBytes;
    if (mLargestSampleBytes > 0 && mSampleBytesWritten + bytes > mLargestSampleBytes)
        throw ToolkitError(ErrorKind::kOutput,
                           "cannot write " + mShownName + ": the render goes on past the " +
                               std::to_string(mLargestSampleBytes >> 20) + " MiB of samples a " +
                               mContainer + " file can hold" +
                               (mPending ? "; nothing was kept" : "") +
                               ". Write .w64, .caf or .rf64 (or .wav to a file, which becomes "
                               "RF64)");
    mSampleBytesWritten += bytes;
    if (!mConverter) {
        mWrittenLevel.Measure(samples, frames);
        if (sf_writef_float(mFile, samples, frames) != frames)
            throw ToolkitError(ErrorKind::kOutput,
                               "cannot write " + mShownName + ": " + sf_strerror(mFile));
        return;
    }
    const auto count = std::size_t(frames) * std::size_t(mChannels);
    mIntegers.resize(count);
    mWrittenSamples.resize(count);
    mNonFiniteConverted += std::count_if(samples, samples + count,
                                         [](float sample) { return !std::isfinite(sample); });
    mConverter->Convert(samples, count, mIntegers.data());
    // Exact: at most 24 significant bits, scaled by a power of two.
    for (std::size_t i = 0; i < count; ++i)
        mWrittenSamples[i] = float(double(mIntegers[i]) * 0x1.0p-31);
    mWrittenLevel.Measure(mWrittenSamples.data(), frames);
    if (sf_writef_int(mFile, mIntegers.data(), frames) != frames)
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
