// Draws a magnitude response as an SVG image: dB over a logarithmic frequency axis, with
// labelled axes and the filter slots' centre frequencies marked.
#pragma once

#include <string>
#include <vector>

struct SlotMark {
    double frequency;  // Hz
    std::string label; // shown when the pointer rests on the mark
};

struct ResponsePlot {
    std::string title;
    std::string subtitle;         // a smaller line under the title
    double binSpacing = 0.0;      // Hz between consecutive entries of decibels
    std::vector<double> decibels; // entry k is the magnitude at k × binSpacing Hz, up to Nyquist
    std::vector<SlotMark> slots;
};

// The complete SVG document.
std::string DrawResponseSvg(const ResponsePlot& plot);
