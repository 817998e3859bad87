// The spectrum of a real signal through FFTW.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

// Bins 0 to inSize / 2 of the discrete Fourier transform of inSignal zero-padded (or cut) to
// inSize samples. Throws std::bad_alloc when FFTW cannot allocate its buffers or plan.
std::vector<std::complex<double>> RealSpectrum(const std::vector<double>& inSignal,
                                               std::size_t inSize);
