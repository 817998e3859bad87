// The setups for many filters at once: the build of their loops for the widest vectors this
// processor runs, picked once when the program starts (before any render thread runs), so a
// call only jumps through a pointer. Every build rounds the same operations in the same order
// (no fused multiply-add), so they all give the same bits.
#include "RetuneSetups.h"

#include "RetuneSetupLoops.h"

namespace {

struct SetupLoops {
    decltype(&corvane::retune::portable::DEVidResonSetups) reson;
    decltype(&corvane::retune::portable::DEVidButterworthSetups) butterworth;
    decltype(&corvane::retune::portable::BiQuadBandPassSetups) biquad;
    decltype(&corvane::retune::portable::ConstantGainSetups) constantGain;
    decltype(&corvane::retune::portable::GoertzelSetups) goertzel;
};

#define CORVANE_SETUP_LOOPS(isa)                                                                   \
    SetupLoops {                                                                                   \
        corvane::retune::isa::DEVidResonSetups, corvane::retune::isa::DEVidButterworthSetups,      \
            corvane::retune::isa::BiQuadBandPassSetups, corvane::retune::isa::ConstantGainSetups,  \
            corvane::retune::isa::GoertzelSetups                                                   \
    }

SetupLoops WidestLoops() {
#if defined(CORVANE_SETUP_LOOPS_PER_ISA)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return CORVANE_SETUP_LOOPS(avx512);
    if (__builtin_cpu_supports("avx2")) return CORVANE_SETUP_LOOPS(avx2);
    return CORVANE_SETUP_LOOPS(sse2);
#else
    return CORVANE_SETUP_LOOPS(portable);
#endif
}

const SetupLoops gLoops = WidestLoops();

} // namespace

void DEVidResonSetups(std::size_t count, const double* f, const double* bandwidth,
                      double sampleRate, double* const* rows) {
    gLoops.reson(count, f, bandwidth, sampleRate, rows);
}

void DEVidButterworthSetups(std::size_t count, const double* f, const double* bandwidth,
                            double sampleRate, double* const* rows) {
    gLoops.butterworth(count, f, bandwidth, sampleRate, rows);
}

void BiQuadBandPassSetups(std::size_t count, const double* f, const double* q, double sampleRate,
                          double* const* rows) {
    gLoops.biquad(count, f, q, sampleRate, rows);
}

void ConstantGainSetups(std::size_t count, const double* f, double r, double sampleRate,
                        double* const* rows) {
    gLoops.constantGain(count, f, r, sampleRate, rows);
}

void GoertzelSetups(std::size_t count, const double* f, double gain, double sampleRate,
                    double* const* rows) {
    gLoops.goertzel(count, f, gain, sampleRate, rows);
}
