// Setups for many filters of one design at once, for a bank that retunes every few
// milliseconds (a glide that keeps its filters ringing).
//
// Each function is the single setup of its design (DigitalFilters.h), term by term, for count
// filters, with one difference: the sine, cosine, tangent and exponential are the library's own
// polynomials instead of the system's. They need only +, -, * and /, so a loop over the filters
// runs several filters per instruction, and they give the same bits on every processor and
// instruction set. The coefficients stay within a few units in the last place of the single
// setup's (RetuneSetupTests measures how far), and a filter whose arguments lie outside the
// polynomials' ranges gets the single setup itself.
//
// Output: row c (rows[c][k] for filter k) holds slot c of filter k's coefficient block, as the
// single setup writes it. Frequencies and bandwidths are in Hz, as there.
//
// Threads: reentrant; the channel kernel calls them on the render thread. Nothing allocates.
#pragma once

#include <cstddef>

// DEVidResonSetup for each f[k], bandwidth[k]; rows 0..2.
void DEVidResonSetups(std::size_t count, const double* f, const double* bandwidth,
                      double sampleRate, double* const* rows);

// DEVidButterworthSetup for each f[k], bandwidth[k]; rows 0..4.
void DEVidButterworthSetups(std::size_t count, const double* f, const double* bandwidth,
                            double sampleRate, double* const* rows);

// BiQuadSetup(kBiQuadBandPass, 0.0, f[k], q[k], sampleRate, nullptr, ...); rows 0..4. Sine and
// cosine of the single-precision angle are rounded to float, as there.
void BiQuadBandPassSetups(std::size_t count, const double* f, const double* q, double sampleRate,
                          double* const* rows);

// ConstantGainSetup for each f[k] with one r; rows 0..2.
void ConstantGainSetups(std::size_t count, const double* f, double r, double sampleRate,
                        double* const* rows);

// GoertzelSetup for each f[k] with one gain; rows 0..2.
void GoertzelSetups(std::size_t count, const double* f, double gain, double sampleRate,
                    double* const* rows);
