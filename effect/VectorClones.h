// Marks a small loop of the render path to be compiled once per instruction set (AVX-512, AVX2
// and the baseline), the copy for the widest set this processor runs picked when the program is
// loaded: the kernel's own loops over the active slots then run as many slots per instruction as
// the bank does. Every copy rounds the same operations in the same order (the build contracts no
// multiply-add, and neither target named enables fused multiply-add), so they give the same bits.
// Elsewhere (WebAssembly, other compilers) the loop is compiled once.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define CORVANE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif

#ifndef CORVANE_VECTOR_CLONES
#define CORVANE_VECTOR_CLONES
#endif
