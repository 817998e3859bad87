// The level of what a render wrote: each channel's peak and the samples beyond full scale, the
// samples that were not finite (infinite or not a number), and the text that tells the user.
#pragma once

#include "Rendering.h"

#include <cstdint>
#include <string>
#include <vector>

class LevelMeter {
public:
    explicit LevelMeter(UInt32 channels) : mPeaks(channels, 0.0f) {}

    // Takes count interleaved frames into the measurement.
    void Measure(const float* frames, std::int64_t count);

    // The largest finite magnitude of each channel.
    const std::vector<float>& Peaks() const noexcept { return mPeaks; }
    // The largest finite magnitude of all channels.
    float Peak() const noexcept;
    // Finite samples whose magnitude is above 1 (full scale).
    std::int64_t SamplesBeyondFullScale() const noexcept { return mBeyond; }
    // Samples that were infinite or not a number.
    std::int64_t NonFiniteSamples() const noexcept { return mNonFinite; }

private:
    std::vector<float> mPeaks;
    std::int64_t mBeyond = 0;
    std::int64_t mNonFinite = 0;
};

// "peak -3.1, -2.9 dBFS (by channel); 0 samples beyond full scale", or with clipped (an integer
// output) "...; 12 samples clipped to full scale", and "; 3 samples not finite (infinite or
// NaN)" when there were any.
std::string LevelSummary(const std::vector<float>& peaks, std::int64_t samplesBeyondFullScale,
                         bool clipped = false, std::int64_t nonFiniteSamples = 0);

// A peak as dBFS text with one decimal ("-inf" for silence).
std::string DecibelsText(float peak);

// Passes frames on to another sink, measuring them on the way.
class MeteredSink : public FrameSink {
public:
    MeteredSink(FrameSink& next, LevelMeter& meter) : mNext(next), mMeter(meter) {}
    void Write(const float* frames, std::int64_t count) override {
        mMeter.Measure(frames, count);
        mNext.Write(frames, count);
    }

private:
    FrameSink& mNext;
    LevelMeter& mMeter;
};
