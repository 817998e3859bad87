// Audio files through libsndfile: a reader for anything libsndfile reads, and a writer that
// produces its file only when every frame is written (see PendingFile).
#pragma once

#include "PendingFile.h"

#include <cstdint>
#include <string>

struct sf_private_tag;

// Sample formats that the writer offers.
enum class SampleFormat { kFloat, kPcm16, kPcm24 };

// "float", "pcm16" or "pcm24"; throws CommandError (usage) for anything else.
SampleFormat ParseSampleFormat(const std::string& text);

class AudioReader {
public:
    // Opens the file; throws CommandError (input file) when it is missing, unreadable or in a
    // format libsndfile does not read.
    explicit AudioReader(const std::string& path);
    ~AudioReader();
    AudioReader(const AudioReader&) = delete;
    AudioReader& operator=(const AudioReader&) = delete;

    int Channels() const noexcept { return mChannels; }
    double SampleRate() const noexcept { return mSampleRate; }
    // The length that the file's header states, in frames.
    std::int64_t Frames() const noexcept { return mFrames; }

    // Reads up to frames interleaved frames into samples (Channels() values per frame); returns
    // how many it read, 0 at the end. Throws CommandError (input file) on a read error.
    std::int64_t Read(float* samples, std::int64_t frames);

private:
    std::string mPath;
    sf_private_tag* mFile = nullptr;
    int mChannels = 0;
    double mSampleRate = 0.0;
    std::int64_t mFrames = 0;
};

class AudioWriter {
public:
    // Prepares the file; the container follows the extension (.wav, .aif/.aiff, .flac, .caf,
    // .w64, .rf64, .au). Throws CommandError (usage) for an extension or sample format that
    // libsndfile cannot write, (output file) when the folder is not writable.
    AudioWriter(const std::string& path, int channels, int sampleRate, SampleFormat format);
    ~AudioWriter();
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Writes frames interleaved frames; throws CommandError (output file) on failure.
    void Write(const float* samples, std::int64_t frames);

    // Finishes the file and puts it in place; throws CommandError (output file) on failure.
    void Commit();

    // Samples outside -1 ... 1 written so far to an integer format (they are clipped).
    std::int64_t ClippedSamples() const noexcept { return mClippedSamples; }

private:
    int mFormat; // libsndfile container and subtype
    PendingFile mPending;
    sf_private_tag* mFile = nullptr;
    int mChannels;
    bool mClips;
    std::int64_t mClippedSamples = 0;
};
