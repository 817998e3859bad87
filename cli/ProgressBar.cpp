/*
 * Keeps a single terminal line up to date. Begin decides whether anything is drawn, Update builds
 * the whole line in memory and writes it over the last one, and the destructor blanks it. Until
 * Begin has run, Update returns at once. The clock starts at construction, so the elapsed time
 * also counts whatever passes before the first frames.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kBarWidth = 30; // characters
constexpr auto kRedrawEvery = std::chrono::seconds(1);

} // namespace

std::string ClockText(double seconds) {
    // Rounds to the nearest second before splitting: 59.6 becomes 60 and reads "1:00", and 3725
    // reads "1:02:05".
    const auto whole = static_cast<long long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

ProgressBar::ProgressBar(bool quiet, std::string label)
    : mQuiet(quiet), mLabel(std::move(label)), mStart(std::chrono::steady_clock::now()),
      mLastDrawn(mStart) {}

void ProgressBar::Begin(std::int64_t totalFrames, double sampleRate) {
    mTotalFrames = totalFrames;
    mSampleRate = sampleRate;
    // An unknown total still qualifies, because its length cannot be judged beforehand.
    mShown = !mQuiet && (totalFrames <= 0 || double(totalFrames) > sampleRate) &&
             isatty(STDERR_FILENO) == 1;
}

ProgressBar::~ProgressBar() {
    if (mShown && mLastWidth > 0) std::fprintf(stderr, "\r%*s\r", int(mLastWidth), "");
}

void ProgressBar::Update(std::int64_t doneFrames) {
    if (!mShown) return;
    const auto now = std::chrono::steady_clock::now();
    // The count is capped at the total so that the bar cannot pass 100%; -1 stands for an unknown
    // total.
    const int percent =
        mTotalFrames > 0
            ? int(std::min<std::int64_t>(doneFrames, mTotalFrames) * 100 / mTotalFrames)
            : -1;
    // mLastPercent starts at -1, so a known total draws on the first call, while an unknown one
    // waits out the first second.
    if (percent == mLastPercent && now - mLastDrawn < kRedrawEvery) return;
    mLastPercent = percent;
    mLastDrawn = now;
    const double elapsed = std::chrono::duration<double>(now - mStart).count();
    // Built by appends only: g++ 12 at -O3 warns falsely (-Wrestrict) on `const char* + string`.
    std::string line = "\r";
    line += mLabel;
    line += ' ';
    if (percent >= 0) {
        // Rounds down: 45% of 30 is 13.5, which gives 13 filled characters and 17 empty ones.
        const int filled = percent * kBarWidth / 100;
        line += '[';
        line.append(std::size_t(filled), '#');
        line.append(std::size_t(kBarWidth - filled), '-');
        line += "] ";
        char number[16];
        std::snprintf(number, sizeof number, "%3d%%", percent);
        line += number;
        line += "  ";
        line += ClockText(elapsed);
        line += " elapsed";
        // No estimate before the first frame, which would divide by zero. It assumes a steady
        // pace: a quarter done in 10 s leaves 30 s.
        if (doneFrames > 0) {
            line += ", ";
            line += ClockText(elapsed * double(mTotalFrames - doneFrames) / double(doneFrames));
            line += " left";
        }
    } else if (mSampleRate > 0.0) {
        line += ClockText(double(doneFrames) / mSampleRate);
        line += " of audio, ";
        line += ClockText(elapsed);
        line += " elapsed";
    } else {
        line += ClockText(elapsed);
        line += " elapsed";
    }
    // The carriage return takes no column. A line shorter than the widest so far is padded with
    // spaces, or the tail of the older text would stay on screen.
    const std::size_t width = line.size() - 1;
    if (width < mLastWidth) line += std::string(mLastWidth - width, ' ');
    mLastWidth = std::max(mLastWidth, width);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
