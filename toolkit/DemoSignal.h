// The demo's built-in excitation: clicks and bursts of noise, made in code, so that the demo
// needs no input file.
#pragma once

#include <vector>

inline constexpr int kDemoChannels = 2;
inline constexpr double kDemoSampleRate = 44100.0; // Hz

// Five seconds of two interleaved channels at kDemoSampleRate: a click every half second for
// three and a half seconds (the right channel 10 ms after the left), four decaying bursts of
// noise between them, then silence while the bank rings out. The same samples on every run.
std::vector<float> MakeDemoExcitation();
