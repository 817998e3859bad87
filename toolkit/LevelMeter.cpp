/*
 * Measures interleaved float frames block by block and words the result for the user. Peaks and
 * counts build up over successive calls of Measure, so the split into blocks does not change them.
 * The text functions work on plain values and need no meter.
 */
#include "LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

void LevelMeter::Measure(const float* frames, std::int64_t count) {
    const std::size_t channels = mPeaks.size();
    for (std::int64_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < channels; ++c) {
            const float magnitude = std::fabs(frames[std::size_t(i) * channels + c]);
            // A NaN or an infinity is counted here and left out of both the peak and the count
            // beyond full scale, so one such sample cannot hide the level of the rest.
            if (!std::isfinite(magnitude)) {
                ++mNonFinite;
                continue;
            }
            if (magnitude > 1.0f) ++mBeyond;
            mPeaks[c] = std::max(mPeaks[c], magnitude);
        }
}

float LevelMeter::Peak() const noexcept {
    return mPeaks.empty() ? 0.0f : *std::max_element(mPeaks.begin(), mPeaks.end());
}

std::string DecibelsText(float peak) {
    if (std::isnan(peak)) return "nan";
    if (peak == 0.0f) return "-inf";
    char text[32];
    // A peak of 0.5 gives 20 * log10(0.5) = -6.02, shown as "-6.0".
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(double(peak)));
    return text;
}

std::string LevelSummary(const std::vector<float>& peaks, std::int64_t beyond, bool clipped,
                         std::int64_t nonFinite) {
    std::string text = "peak ";
    for (std::size_t c = 0; c < peaks.size(); ++c)
        text += (c > 0 ? ", " : "") + DecibelsText(peaks[c]);
    text += " dBFS";
    if (peaks.size() > 1) text += " (by channel)";
    text += "; " + std::to_string(beyond) + (beyond == 1 ? " sample" : " samples") +
            (clipped ? " clipped to full scale" : " beyond full scale");
    if (nonFinite > 0)
        text += "; " + std::to_string(nonFinite) + (nonFinite == 1 ? " sample" : " samples") +
                " not finite (infinite or NaN)";
    return text;
}
