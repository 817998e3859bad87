// A progress bar on standard error for long renders: drawn only when standard error is a
// terminal, the work is longer than a second of audio and the user has not asked for quiet. It
// shows the time elapsed and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

class ProgressBar {
public:
    // totalFrames of audio at sampleRate (0 or less: unknown, for a stream); quiet silences the
    // bar. label starts the line ("rendering").
    ProgressBar(std::int64_t totalFrames, double sampleRate, bool quiet,
                std::string label = "rendering");
    // Clears the bar's line if it was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws when the shown percentage changes or a second has passed.
    void Update(std::int64_t doneFrames);
    // Sets the text after the label ("3 of 10 files").
    void SetLabel(std::string label) { mLabel = std::move(label); }

private:
    std::int64_t mTotalFrames;
    double mSampleRate;
    bool mShown;
    std::string mLabel;
    std::chrono::steady_clock::time_point mStart;
    std::chrono::steady_clock::time_point mLastDrawn;
    int mLastPercent = -1;
    std::size_t mLastWidth = 0;
};

// A duration as m:ss or h:mm:ss.
std::string ClockText(double seconds);
