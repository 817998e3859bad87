/*
 * Reads and writes interleaved float audio through libsndfile and reports failures as
 * CommandError, whose exit code tells usage, input and output trouble apart. A reader checks the
 * path and the header while it is constructed, then hands out blocks until a read returns 0. A
 * writer settles its format before it has a PendingFile, writes through that file's descriptor and
 * counts the samples an integer format will clip. Commit must come last: it closes the libsndfile
 * handle, then commits the PendingFile. A writer destroyed without Commit just closes the handle.
 */
#include "AudioFiles.h"

#include "ExitCodes.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sndfile.h>
#include <system_error>

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, and bytes above 127 are negative where char is signed.
std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// The libsndfile container for an output file's extension, or 0 when there is none.
int ContainerFor(const std::string& path) {
    // Only the part from the last dot counts: "mix.v2.WAV" gives ".wav". A name without a dot
    // gives an empty extension and ends at 0.
    const std::string extension = LowerCase(std::filesystem::path(path).extension().string());
    if (extension == ".wav") return SF_FORMAT_WAV;
    if (extension == ".aif" || extension == ".aiff") return SF_FORMAT_AIFF;
    if (extension == ".flac") return SF_FORMAT_FLAC;
    if (extension == ".caf") return SF_FORMAT_CAF;
    if (extension == ".w64") return SF_FORMAT_W64;
    if (extension == ".rf64") return SF_FORMAT_RF64;
    if (extension == ".au" || extension == ".snd") return SF_FORMAT_AU;
    return 0;
}

int SubtypeFor(SampleFormat format) {
    switch (format) {
    case SampleFormat::kFloat:
        return SF_FORMAT_FLOAT;
    case SampleFormat::kPcm16:
        return SF_FORMAT_PCM_16;
    case SampleFormat::kPcm24:
        return SF_FORMAT_PCM_24;
    }
    // Reached only by a value outside the enumerators.
    return SF_FORMAT_FLOAT;
}

const char* SampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::kFloat:
        return "float";
    case SampleFormat::kPcm16:
        return "pcm16";
    case SampleFormat::kPcm24:
        return "pcm24";
    }
    return "float";
}

// The libsndfile format for an output file; throws CommandError (usage) when libsndfile cannot
// write that combination. Runs before any file is made.
int WritableFormat(const std::string& path, int channels, int sampleRate, SampleFormat format) {
    const int container = ContainerFor(path);
    if (container == 0)
        throw CommandError(ExitCode::kUsage, "cannot tell the output format of '" + path +
                                                 "' from its extension; use .wav, .aiff, "
                                                 ".flac, .caf, .w64, .rf64 or .au");
    SF_INFO probe{};
    probe.channels = channels;
    probe.samplerate = sampleRate;
    // Container and subtype use separate bits, so OR joins them: WAV 0x010000 with 16-bit PCM
    // 0x0002 gives 0x010002. The endian bits stay 0, which selects the container's default byte
    // order.
    probe.format = container | SubtypeFor(format);
    // Checks the channel count together with the format pair. FLAC with float samples fails here,
    // since FLAC stores integers.
    if (!sf_format_check(&probe))
        throw CommandError(ExitCode::kUsage, std::string("the file type of '") + path +
                                                 "' cannot hold " + SampleFormatName(format) +
                                                 " samples in " + std::to_string(channels) +
                                                 " channels; choose another --format or "
                                                 "extension");
    return probe.format;
}

} // namespace

SampleFormat ParseSampleFormat(const std::string& text) {
    const std::string lower = LowerCase(text);
    if (lower == "float") return SampleFormat::kFloat;
    if (lower == "pcm16") return SampleFormat::kPcm16;
    if (lower == "pcm24") return SampleFormat::kPcm24;
    throw CommandError(ExitCode::kUsage, "--format: '" + text +
                                             "' is not a sample format; use float, pcm16 or "
                                             "pcm24");
}

AudioReader::AudioReader(const std::string& path) : mPath(path) {
    std::error_code error;
    // The error_code overload does not throw, so a failed query ends in the CommandError below
    // instead of a filesystem_error.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw CommandError(ExitCode::kInputFile,
                           "input '" + path + "' does not exist; check the path");
    if (std::filesystem::is_directory(status))
        throw CommandError(ExitCode::kInputFile,
                           "input '" + path + "' is a folder; give an audio file");
    // Zeroed because libsndfile expects format 0 when it opens a file for reading, unless the data
    // is raw.
    SF_INFO info{};
    mFile = sf_open(path.c_str(), SFM_READ, &info);
    if (!mFile) {
        // Saved at once, before a later call can overwrite errno. There is no handle after a
        // failed open, so sf_error gets null to read the error of the last open.
        const int savedErrno = errno;
        const int code = sf_error(nullptr);
        if (code == SF_ERR_SYSTEM)
            throw CommandError(ExitCode::kInputFile,
                               "cannot open input '" + path + "': " + std::strerror(savedErrno));
        throw CommandError(ExitCode::kInputFile,
                           "cannot read input '" + path + "': " + sf_strerror(nullptr) +
                               " Give a file that libsndfile reads (WAV, AIFF, FLAC, Ogg...).");
    }
    mChannels = info.channels;
    mSampleRate = double(info.samplerate);
    mFrames = info.frames;
    if (mChannels <= 0 || info.samplerate <= 0) {
        // A constructor that throws never gets its destructor run, so the handle must be closed
        // here or it would leak.
        sf_close(mFile);
        mFile = nullptr;
        throw CommandError(ExitCode::kInputFile,
                           "input '" + path + "' states no channels or no sample rate");
    }
}

AudioReader::~AudioReader() {
    if (mFile) sf_close(mFile);
}

std::int64_t AudioReader::Read(float* samples, std::int64_t frames) {
    // Counts whole frames and scales integer files to -1 ... 1. A short count means either the end
    // or a failure, and the error state decides: asking for 512 frames with 100 left returns 100,
    // and the next call returns 0.
    const sf_count_t read = sf_readf_float(mFile, samples, frames);
    if (read < frames && sf_error(mFile) != SF_ERR_NO_ERROR)
        throw CommandError(ExitCode::kInputFile,
                           "cannot read input '" + mPath + "': " + sf_strerror(mFile));
    return read;
}

// Members initialise in declaration order, so mFormat must stay declared before mPending:
// WritableFormat then throws before the pending file is constructed.
AudioWriter::AudioWriter(const std::string& path, int channels, int sampleRate, SampleFormat format)
    : mFormat(WritableFormat(path, channels, sampleRate, format)), mPending(path),
      mChannels(channels), mClips(format != SampleFormat::kFloat) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = mFormat;
    // SF_FALSE keeps sf_close from closing the descriptor, which mPending still needs when Commit
    // runs.
    mFile = sf_open_fd(mPending.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!mFile)
        throw CommandError(ExitCode::kOutputFile,
                           "cannot write '" + path + "': " + sf_strerror(nullptr));
    // Integer formats clip out-of-range samples instead of wrapping them around.
    if (mClips) sf_command(mFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // No peak chunk: it holds the time of writing, and the same render should give the same
    // bytes.
    sf_command(mFile, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
}

AudioWriter::~AudioWriter() {
    // Runs before mPending is destroyed, while the descriptor is still there. The handle is null
    // after Commit, so it is not closed twice.
    if (mFile) sf_close(mFile);
}

void AudioWriter::Write(const float* samples, std::int64_t frames) {
    // The negated comparison also counts NaN, which fails every comparison. Exactly 1.0 or -1.0 is
    // not counted.
    if (mClips)
        mClippedSamples += std::count_if(samples, samples + frames * mChannels,
                                         [](float sample) { return !(std::fabs(sample) <= 1.0f); });
    if (sf_writef_float(mFile, samples, frames) != frames)
        throw CommandError(ExitCode::kOutputFile,
                           "cannot write '" + mPending.Destination() + "': " + sf_strerror(mFile));
}

void AudioWriter::Commit() {
    // Closing writes out buffered data and the final header, so a full disk may only show here.
    // The handle is gone afterwards, hence the message comes from the status number.
    const int status = sf_close(mFile);
    // Cleared before the status check, so that the destructor does not close the handle again when
    // this throws.
    mFile = nullptr;
    if (status != 0)
        throw CommandError(ExitCode::kOutputFile, "cannot write '" + mPending.Destination() +
                                                      "': " + sf_error_number(status));
    // Reached only after a clean close, so a file whose close failed is not committed.
    mPending.Commit();
}
