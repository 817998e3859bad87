// A progress bar on standard error for long renders: drawn only when standard error is a
// terminal, the work is longer than a second of audio and the user has not asked for quiet. It
// shows the time elapsed and an estimate of the time left.
#pragma once

#include "Rendering.h"

#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar : public RenderProgress {
public:
    // quiet silences the bar; label starts the line ("rendering").
    explicit ProgressBar(bool quiet, std::string label = "rendering");
    // Clears the bar's line if it was drawn.
    ~ProgressBar() override;
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // totalFrames of audio at sampleRate (0 or less: unknown, for a stream). The bar is drawn
    // only for more than a second of audio.
    void Begin(std::int64_t totalFrames, double sampleRate) override;
    // Redraws when the shown percentage changes or a second has passed.
    void Update(std::int64_t doneFrames) override;
    // Sets the text after the label ("3 of 10 files").
    void SetLabel(std::string label) { mLabel = std::move(label); }

private:
    bool mQuiet;
    std::int64_t mTotalFrames = 0;
    double mSampleRate = 0.0;
    bool mShown = false;
    std::string mLabel;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::time_point mLastDrawn;
    int mLastPercent = -1;
    std::size_t mLastWidth = 0;
};

// A duration as m:ss or h:mm:ss.
std::string ClockText(double seconds);
