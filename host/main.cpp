// corvane: renders a short built-in excitation through one channel of the filter bank with the
// default parameters and prints the bank's tuning and a summary of the render.
#include "Corvane.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int Demo() {
    constexpr double kSampleRate = 44100.0;
    constexpr UInt32 kBlock = 512;
    Corvane unit(nullptr);
    const AudioStreamBasicDescription format = MakeFloat32StreamFormat(kSampleRate, 1);
    unit.DispatchSetProperty(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, &format,
                             sizeof(format));
    Corvane::CorvaneKernel kernel(&unit);

    // Two seconds: a click every half second.
    std::vector<float> signal(std::size_t(2 * kSampleRate));
    for (std::size_t i = 0; i < signal.size(); i += std::size_t(kSampleRate / 2)) signal[i] = 0.8f;

    for (std::size_t start = 0; start < signal.size(); start += kBlock) {
        const UInt32 frames = UInt32(std::min<std::size_t>(kBlock, signal.size() - start));
        bool silence = false;
        kernel.Process(&signal[start], &signal[start], frames, 1, silence);
    }

    std::printf("Tuning (fundamental %.0f Hz, %.0f filters):\n", unit.GetParameter(kFundamentalParam),
                unit.GetParameter(kNumFiltersParam));
    for (UInt32 slot = 0; slot < kMaxFilters && kernel.FilterFrequencies()[slot] > 0.0; ++slot) {
        std::printf("  slot %3u  %10.3f Hz\n", slot, kernel.FilterFrequencies()[slot]);
    }
    double peak = 0.0, energy = 0.0;
    for (float sample : signal) {
        peak = std::max(peak, std::fabs(double(sample)));
        energy += double(sample) * double(sample);
    }
    std::printf("Rendered %zu frames at %.0f Hz: peak %.4f, RMS %.6f\n", signal.size(), kSampleRate,
                peak, std::sqrt(energy / double(signal.size())));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "demo") == 0) return Demo();
    std::fprintf(stderr, "usage: corvane demo\n");
    return 2;
}
