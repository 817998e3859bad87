/*
 * Turns a real signal into its complex spectrum with a one-off FFTW plan. The buffers and the plan
 * are owned by smart pointers whose deleters call FFTW's own release functions, so every exit,
 * including a throw, gives them back.
 */
#include "FourierTransform.h"

#include <algorithm>
#include <cstdlib>
#include <fftw3.h>
#include <memory>
#include <new>

namespace {

struct FftwFree {
    void operator()(void* memory) const noexcept { fftw_free(memory); }
};
struct FftwPlanDestroy {
    void operator()(fftw_plan plan) const noexcept { fftw_destroy_plan(plan); }
};

} // namespace

std::vector<std::complex<double>> RealSpectrum(const std::vector<double>& inSignal,
                                               std::size_t inSize) {
    // FFTW aborts when its own allocations inside planning fail; room for twice the buffers,
    // asked for and given back first, turns a shortage into an error instead.
    const std::size_t bufferBytes =
        inSize * sizeof(double) + (inSize / 2 + 1) * sizeof(fftw_complex);
    // For 8 samples the buffers take 8 * 8 + 5 * 16 = 144 bytes, so 288 are tried.
    if (void* headroom = std::malloc(2 * bufferBytes))
        std::free(headroom);
    else
        throw std::bad_alloc();
    const std::unique_ptr<double, FftwFree> input(fftw_alloc_real(inSize));
    const std::unique_ptr<fftw_complex, FftwFree> output(fftw_alloc_complex(inSize / 2 + 1));
    if (!input || !output) throw std::bad_alloc();
    // The length is passed as an int, so inSize must fit one. Declared after the buffers, the plan
    // is destroyed before them.
    const std::unique_ptr<fftw_plan_s, FftwPlanDestroy> plan(
        fftw_plan_dft_r2c_1d(int(inSize), input.get(), output.get(), FFTW_ESTIMATE));
    if (!plan) throw std::bad_alloc();
    std::fill_n(input.get(), inSize, 0.0);
    std::copy_n(inSignal.begin(), std::min(inSize, inSignal.size()), input.get());
    fftw_execute(plan.get());
    // A real input makes the upper half of the spectrum mirror the lower as conjugates, so 8
    // samples need only 5 bins. FFTW does not scale them by the length.
    std::vector<std::complex<double>> bins(inSize / 2 + 1);
    for (std::size_t k = 0; k < bins.size(); ++k)
        bins[k] = {output.get()[k][0], output.get()[k][1]};
    return bins;
}
