/*
 * Turns a ResponsePlot into the text of an SVG document. ChooseAxes derives one Axes from the
 * data, and the grid, the slot marks and the curve all take their positions from it, which keeps
 * them aligned. Each drawing step appends to one shared stream, and SVG paints in document order,
 * so the order of the calls decides what lies on top. Text supplied by the caller goes through
 * Escape before it enters the markup.
 */
#include "ResponseSvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Image and plot area in SVG user units (pixels).
constexpr double kWidth = 1000.0;
constexpr double kHeight = 560.0;
constexpr double kLeft = 80.0;
constexpr double kRight = 30.0;
constexpr double kTop = 60.0;
constexpr double kBottom = 70.0;
// The margins leave a plot area of 890 by 430 units: 1000 - 80 - 30 and 560 - 60 - 70.
constexpr double kPlotWidth = kWidth - kLeft - kRight;
constexpr double kPlotHeight = kHeight - kTop - kBottom;

constexpr double kLowestFrequency = 20.0; // Hz, the axis's left end unless a slot lies lower
constexpr double kDecibelSpan = 80.0;     // shown below the top of the axis
constexpr double kDecibelStep = 10.0;     // between grid lines

// Replaces the characters that have a meaning in markup, in one pass, so the ampersands it adds
// are not escaped again: "a<b & c" becomes "a&lt;b &amp; c". Apostrophes stay as they are, which
// suits element content, where the results are placed.
std::string Escape(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Coordinates to a hundredth of a unit, and without an exponent whatever their size.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string Whole(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// %g drops trailing zeros, so 500 reads "500", 2000 reads "2k" and 2500 would read "2.5k".
std::string FrequencyLabel(double frequency) {
    char text[32];
    if (frequency >= 1000.0)
        std::snprintf(text, sizeof text, "%gk", frequency / 1000.0);
    else
        std::snprintf(text, sizeof text, "%g", frequency);
    return text;
}

// The mapping between data and image. It needs 0 < lowFrequency < highFrequency and bottomDecibels
// < topDecibels, or the logarithms and divisions have no usable result.
struct Axes {
    double lowFrequency, highFrequency; // Hz
    double topDecibels, bottomDecibels;

    // Equal frequency ratios take equal distances. On an axis from 20 Hz to 20 kHz, 200 Hz lies a
    // third of the way along, at 80 + 890 / 3 = 376.67.
    double X(double frequency) const {
        return kLeft + kPlotWidth * std::log(frequency / lowFrequency) /
                           std::log(highFrequency / lowFrequency);
    }
    // The inverse of X, with which DrawCurve finds the frequencies a pixel column covers.
    double FrequencyAt(double x) const {
        return lowFrequency * std::pow(highFrequency / lowFrequency, (x - kLeft) / kPlotWidth);
    }
    // SVG's y grows downward, so the top of the axis maps to kTop. With an axis from 10 to -70 dB,
    // -30 dB lands at 60 + 430 * 40 / 80 = 275. Values off the axis are clamped to its edge, so a
    // very low magnitude runs along the bottom instead of leaving the plot.
    double Y(double decibels) const {
        const double clamped = std::clamp(decibels, bottomDecibels, topDecibels);
        return kTop + kPlotHeight * (topDecibels - clamped) / (topDecibels - bottomDecibels);
    }
};

// plot.decibels must hold at least two entries and binSpacing must be positive: an empty vector
// has no peak to read, and a single entry would put the right end at 0 Hz. At a sample rate of
// 8000 Hz the axis ends at 4000 Hz and therefore starts at 4 Hz instead of 20.
Axes ChooseAxes(const ResponsePlot& plot) {
    Axes axes{};
    axes.highFrequency = plot.binSpacing * double(plot.decibels.size() - 1);
    // Three decades at least, also at sample rates far below the usual ones.
    axes.lowFrequency = std::min(kLowestFrequency, axes.highFrequency / 1000.0);
    // A slot below the axis moves the left end down to the decade under it: one at 3 Hz gives 1
    // Hz. Slots of 0 or less are passed over, since they have no logarithm.
    for (const auto& slot : plot.slots)
        if (slot.frequency > 0.0 && slot.frequency < axes.lowFrequency)
            axes.lowFrequency = std::pow(10.0, std::floor(std::log10(slot.frequency)));
    const double peak = *std::max_element(plot.decibels.begin(), plot.decibels.end());
    // Leaves at least 3 dB above the peak, then rounds up to a grid line: a peak of 5 dB gives 10,
    // a peak of 8 dB gives 20.
    axes.topDecibels = kDecibelStep * std::ceil((peak + 3.0) / kDecibelStep);
    axes.bottomDecibels = axes.topDecibels - kDecibelSpan;
    return axes;
}

void DrawGrid(std::ostringstream& svg, const Axes& axes) {
    svg << "<g stroke=\"#d0d0d0\" stroke-width=\"1\">\n";
    // Lines and labels are found in the same loops but belong to groups with different attributes,
    // so the labels wait here until the group of lines is closed.
    std::ostringstream labels;
    // Starts at the decade at or below the left end, so a multiple inside the axis is not missed:
    // from 20 Hz it starts at 10, skips 10 itself and draws 20, 50, 100 and so on.
    for (double decade = std::pow(10.0, std::floor(std::log10(axes.lowFrequency)));
         decade <= axes.highFrequency; decade *= 10.0) {
        for (const double multiple : {1.0, 2.0, 5.0}) {
            const double frequency = decade * multiple;
            if (frequency < axes.lowFrequency || frequency > axes.highFrequency) continue;
            const double x = axes.X(frequency);
            svg << "<line x1=\"" << Number(x) << "\" y1=\"" << Number(kTop) << "\" x2=\""
                << Number(x) << "\" y2=\"" << Number(kTop + kPlotHeight) << "\"/>\n";
            labels << "<text x=\"" << Number(x) << "\" y=\"" << Number(kTop + kPlotHeight + 18)
                   << "\" text-anchor=\"middle\">" << FrequencyLabel(frequency) << "</text>\n";
        }
    }
    // The ends are whole multiples of 10, so the additions are exact and the line at the top is
    // included: nine lines for 80 dB.
    for (double decibels = axes.bottomDecibels; decibels <= axes.topDecibels;
         decibels += kDecibelStep) {
        const double y = axes.Y(decibels);
        svg << "<line x1=\"" << Number(kLeft) << "\" y1=\"" << Number(y) << "\" x2=\""
            << Number(kLeft + kPlotWidth) << "\" y2=\"" << Number(y) << "\"/>\n";
        // The 4 units lower the text's baseline, so that the number sits about level with its
        // line.
        labels << "<text x=\"" << Number(kLeft - 8) << "\" y=\"" << Number(y + 4)
               << "\" text-anchor=\"end\">" << Whole(decibels) << "</text>\n";
    }
    svg << "</g>\n<g font-family=\"sans-serif\" font-size=\"12\" fill=\"#333\">\n"
        << labels.str() << "</g>\n";
}

void DrawSlots(std::ostringstream& svg, const ResponsePlot& plot, const Axes& axes) {
    svg << "<g stroke=\"#d62728\" stroke-width=\"1\" stroke-opacity=\"0.55\" "
           "stroke-dasharray=\"4 3\">\n";
    for (const auto& slot : plot.slots) {
        // Also keeps a frequency of 0 away from the logarithm in X, as lowFrequency is above 0.
        if (slot.frequency < axes.lowFrequency || slot.frequency > axes.highFrequency) continue;
        const double x = axes.X(slot.frequency);
        svg << "<line x1=\"" << Number(x) << "\" y1=\"" << Number(kTop) << "\" x2=\"" << Number(x)
            << "\" y2=\"" << Number(kTop + kPlotHeight) << "\"><title>" << Escape(slot.label)
            << "</title></line>\n";
    }
    svg << "</g>\n";
}

// One point per pixel column: the loudest bin in the column, so that narrow peaks stay visible.
void DrawCurve(std::ostringstream& svg, const ResponsePlot& plot, const Axes& axes) {
    svg << "<polyline fill=\"none\" stroke=\"#1f4e99\" stroke-width=\"1.3\" points=\"";
    const auto lastBin = double(plot.decibels.size() - 1);
    // 890 columns, one unit wide each, walked from left to right.
    for (double x = kLeft; x < kLeft + kPlotWidth; x += 1.0) {
        const double first = axes.FrequencyAt(x) / plot.binSpacing;
        const double last = axes.FrequencyAt(x + 1.0) / plot.binSpacing;
        // At low frequencies a column can be narrower than a bin. With first = 3.6 and last = 3.7,
        // bin is 4 and end is 3, the loop below does not run, and entry 4 alone gives the point.
        // Higher up, 1000.4 to 1008.2 takes the loudest of entries 1000 to 1008. The clamps keep
        // rounding at the right edge from reaching past the last entry.
        auto bin = std::size_t(std::clamp(std::round(first), 0.0, lastBin));
        const auto end = std::size_t(std::clamp(std::floor(last), 0.0, lastBin));
        double loudest = plot.decibels[bin];
        for (; bin <= end; ++bin)
            loudest = std::max(loudest, plot.decibels[bin]);
        svg << Number(x) << "," << Number(axes.Y(loudest)) << " ";
    }
    svg << "\"/>\n";
}

} // namespace

std::string DrawResponseSvg(const ResponsePlot& plot) {
    const Axes axes = ChooseAxes(plot);
    std::ostringstream svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\""
        << kHeight << "\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << Number(kWidth / 2) << "\" y=\"28\" text-anchor=\"middle\" "
        << "font-family=\"sans-serif\" font-size=\"16\">" << Escape(plot.title) << "</text>\n"
        << "<text x=\"" << Number(kWidth / 2) << "\" y=\"44\" text-anchor=\"middle\" "
        << "font-family=\"sans-serif\" font-size=\"10\" fill=\"#555\">" << Escape(plot.subtitle)
        << "</text>\n";
    // The grid goes first and the curve last, so the curve stays visible where it crosses grid
    // lines and slot marks.
    DrawGrid(svg, axes);
    DrawSlots(svg, plot, axes);
    DrawCurve(svg, plot, axes);
    svg << "<rect x=\"" << Number(kLeft) << "\" y=\"" << Number(kTop) << "\" width=\""
        << Number(kPlotWidth) << "\" height=\"" << Number(kPlotHeight)
        << "\" fill=\"none\" stroke=\"#333\"/>\n"
        << "<g font-family=\"sans-serif\" font-size=\"14\" fill=\"#111\">\n"
        << "<text x=\"" << Number(kLeft + kPlotWidth / 2) << "\" y=\"" << Number(kHeight - 22)
        << "\" text-anchor=\"middle\">Frequency (Hz)</text>\n"
        << "<text x=\"22\" y=\"" << Number(kTop + kPlotHeight / 2)
        << "\" text-anchor=\"middle\" transform=\"rotate(-90 22 " << Number(kTop + kPlotHeight / 2)
        << ")\">Magnitude (dB)</text>\n"
        << "<text x=\"" << Number(kLeft + kPlotWidth) << "\" y=\"" << Number(kHeight - 22)
        << "\" text-anchor=\"end\" font-size=\"11\" fill=\"#d62728\">dashed: slot centre "
           "frequencies ("
        << plot.slots.size() << ")</text>\n</g>\n</svg>\n";
    return svg.str();
}
