// Audio files through libsndfile: a reader for anything libsndfile reads, and a writer that
// produces its file only when every frame is written (see PendingFile). "-" stands for standard
// input or output.
#pragma once

#include "AudioMetadata.h"
#include "LevelMeter.h"
#include "OutputFormat.h"
#include "PendingFile.h"
#include "SampleConversion.h"
#include "StandardInput.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sf_private_tag;
struct UnboundedFile;

class AudioReader {
public:
    // Opens the file ("-": standard input); throws ToolkitError (input file) when it is missing,
    // unreadable, in a format libsndfile does not read, or states an impossible sample rate.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    const std::string& Path() const noexcept { return mPath; }
    int Channels() const noexcept { return mChannels; }
    double SampleRate() const noexcept { return mSampleRate; }
    // The length that libsndfile found, in frames, or -1 for a stream of unknown length (or a
    // file whose header libsndfile takes only as a stream's).
    std::int64_t Frames() const noexcept { return mFrames; }
    // The length that the header states, in frames, or -1 when it states none (a stream of
    // unknown length). Reading fewer frames means the input is truncated.
    std::int64_t PromisedFrames() const noexcept { return mPromisedFrames; }
    // The channel layout, broadcast extension and text the file holds.
    const AudioMetadata& Metadata() const noexcept { return mMetadata; }

    // Reads up to frames interleaved frames into samples (Channels() values per frame); returns
    // how many it read, 0 at the end. Throws ToolkitError (input file) on a read error.
    std::int64_t Read(float* samples, std::int64_t frames);

private:
    void Close() noexcept;

    std::string mPath;
    std::optional<StandardInput> mStandardInput;
    sf_private_tag* mFile = nullptr;
    std::unique_ptr<UnboundedFile> mUnbounded; // the file read by its header's lengths
    int mChannels = 0;
    double mSampleRate = 0.0;
    std::int64_t mFrames = 0;
    std::int64_t mPromisedFrames = -1;
    AudioMetadata mMetadata;
};

class AudioWriter {
public:
    // Prepares the file ("-": standard output, written as it goes) in the chosen format. Throws
    // ToolkitError (output file) when it cannot be made.
    AudioWriter(const std::string& path, int channels, int sampleRate, const OutputFormat& format);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Gives the file an input's metadata, before the first Write; returns what its type could
    // not keep, for a note.
    std::vector<std::string> Carry(const AudioMetadata& metadata);

    // Writes frames interleaved frames, converted to integers (rounded, clipped, dithered as
    // the format says) when the format holds integers; throws ToolkitError (output file) on
    // failure, and before the file would hold more than its container's size fields can count.
    void Write(const float* samples, std::int64_t frames);

    // Finishes the file and puts it in place; throws ToolkitError (output file) on failure.
    void Commit();

    // Samples outside -1 ... 1 written so far to an integer format (they are clipped).
    std::int64_t ClippedSamples() const noexcept {
        return mConverter ? mConverter->ClippedSamples() : 0;
    }
    // The level of the samples as the file holds them: after the conversion to integers.
    // Samples handed to Write that were infinite or NaN (an integer file holds them clipped, or
    // as silence).
    std::int64_t NonFiniteSamples() const noexcept {
        return mWrittenLevel.NonFiniteSamples() + mNonFiniteConverted;
    }
    const LevelMeter& WrittenLevel() const noexcept { return mWrittenLevel; }

private:
    std::string mShownName;
    std::string mContainer;
    std::uint64_t mLargestSampleBytes; // 0: no limit
    std::uint64_t mFrameBytes;
    std::uint64_t mSampleBytesWritten = 0;
    std::unique_ptr<PendingFile> mPending; // none for standard output
    sf_private_tag* mFile = nullptr;
    int mChannels;
    std::optional<IntegerConverter> mConverter; // for integer formats
    std::vector<std::int32_t> mIntegers;        // a block as converted
    std::vector<float> mWrittenSamples;         // the same block as the file holds it
    LevelMeter mWrittenLevel;
    std::int64_t mNonFiniteConverted = 0;
};
