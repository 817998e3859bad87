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
    // The length that libsndfile found, in frames, or -1 for a stream of unknown length.
    std::int64_t Frames() const noexcept { return mFrames; }
    // The length that the file's header promised, in frames, when it is more than the file holds
    // (a truncated file), or -1.
    std::int64_t PromisedFrames() const noexcept { return mPromisedFrames; }
    // The channel layout, broadcast extension and text the file holds.
    const AudioMetadata& Metadata() const noexcept { return mMetadata; }

    // Reads up to frames interleaved frames into samples (Channels() values per frame); returns
    // how many it read, 0 at the end. Throws ToolkitError (input file) on a read error.
    std::int64_t Read(float* samples, std::int64_t frames);

private:
    std::string mPath;
    std::optional<StandardInput> mStandardInput;
    sf_private_tag* mFile = nullptr;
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
    // failure.
    void Write(const float* samples, std::int64_t frames);

    // Finishes the file and puts it in place; throws ToolkitError (output file) on failure.
    void Commit();

    // Samples outside -1 ... 1 written so far to an integer format (they are clipped).
    std::int64_t ClippedSamples() const noexcept {
        return mConverter ? mConverter->ClippedSamples() : 0;
    }
    // The level of the samples as the file holds them: after the conversion to integers.
    const LevelMeter& WrittenLevel() const noexcept { return mWrittenLevel; }

private:
    std::string mShownName;
    std::unique_ptr<PendingFile> mPending; // none for standard output
    sf_private_tag* mFile = nullptr;
    int mChannels;
    std::optional<IntegerConverter> mConverter; // for integer formats
    std::vector<std::int32_t> mIntegers;        // a block as converted
    std::vector<float> mWrittenSamples;         // the same block as the file holds it
    LevelMeter mWrittenLevel;
};
