/*
 * Draws a text bar over itself by returning to the start of the line, and skips updates that would
 * look the same.
 */
#include "ProgressBar.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBarWidth = 40; // characters

} // namespace

ProgressBar::ProgressBar(std::int64_t totalFrames, double sampleRate, bool quiet)
    : mTotalFrames(totalFrames),
      mShown(!quiet && totalFrames > 0 && double(totalFrames) > sampleRate &&
             isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
    if (mShown && mLastPercent >= 0) std::fprintf(stderr, "\r%*s\r", kBarWidth + 16, "");
}

void ProgressBar::Update(std::int64_t doneFrames) {
    if (!mShown) return;
    // The division is sound because mShown requires a positive total.
    const int percent = int(doneFrames * 100 / mTotalFrames);
    if (percent == mLastPercent) return;
    mLastPercent = percent;
    // Rounds down: 50 percent fills 20 of the 40 characters, and 99 percent fills 39.
    const int filled = percent * kBarWidth / 100;
    std::string bar(std::size_t(filled), '#');
    bar.append(std::size_t(kBarWidth - filled), '-');
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}
