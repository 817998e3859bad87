// A progress bar on standard error for long renders: drawn only when standard error is a
// terminal, the work is longer than a second of audio and the user has not asked for quiet.
#pragma once

#include <cstdint>

class ProgressBar {
public:
    // totalFrames of audio at sampleRate; quiet silences the bar.
    ProgressBar(std::int64_t totalFrames, double sampleRate, bool quiet);
    // Clears the bar's line if it was drawn.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Redraws when the shown percentage changes.
    void Update(std::int64_t doneFrames);

private:
    std::int64_t mTotalFrames;
    bool mShown;
    int mLastPercent = -1;
};
