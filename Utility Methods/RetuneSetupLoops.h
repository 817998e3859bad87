// The setups for many filters at once, declared once per instruction set they are compiled
// for (RetuneSetupLoops.cpp); RetuneSetups.h is the interface.
#pragma once

#include <cstddef>

#ifndef CORVANE_SETUP_ISA
// Applies only when the build defines no name itself, and matches the namespace WidestLoops falls
// back to without CORVANE_SETUP_LOOPS_PER_ISA.
#define CORVANE_SETUP_ISA portable
#endif

// The argument becomes a namespace name, so the builds of one function are distinct symbols that
// can link into one program. SetupLoops takes its pointer types from portable, so the signatures
// must stay identical across namespaces.
#define CORVANE_DECLARE_RETUNE_SETUPS(isa)                                                         \
    namespace corvane::retune::isa {                                                               \
    void DEVidResonSetups(std::size_t count, const double* f, const double* bandwidth,             \
                          double sampleRate, double* const* rows);                                 \
    void DEVidButterworthSetups(std::size_t count, const double* f, const double* bandwidth,       \
                                double sampleRate, double* const* rows);                           \
    void BiQuadBandPassSetups(std::size_t count, const double* f, const double* q,                 \
                              double sampleRate, double* const* rows);                             \
    void ConstantGainSetups(std::size_t count, const double* f, double r, double sampleRate,       \
                            double* const* rows);                                                  \
    void GoertzelSetups(std::size_t count, const double* f, double gain, double sampleRate,        \
                        double* const* rows);                                                      \
    }

// Declaring all four needs no definitions: WidestLoops takes addresses from avx512, avx2 and sse2,
// or from portable alone, and decltype on portable does not evaluate its operand.
CORVANE_DECLARE_RETUNE_SETUPS(portable)
CORVANE_DECLARE_RETUNE_SETUPS(sse2)
CORVANE_DECLARE_RETUNE_SETUPS(avx2)
CORVANE_DECLARE_RETUNE_SETUPS(avx512)
