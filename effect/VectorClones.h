// Marks a small loop of the render path to be compiled once per instruction set (AVX-512, AVX2
// and the baseline), the copy for the widest set this processor runs picked when the program is
// loaded: the kernel's own loops over the active slots then run as many slots per instruction as
// the bank does. Every copy rounds the same operations in the same order (the build contracts no
// multiply-add, and neither target named enables fused multiply-add), so they give the same bits.
// Elsewhere (WebAssembly, other compilers) the loop is compiled once, and so it is under
// ThreadSanitizer, whose instrumented code cannot run where the copy is picked: while the program
// is being loaded, before the sanitizer has started.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CORVANE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define CORVANE_THREAD_SANITIZER 1
#endif

#if defined(__x86_64__) && defined(__GNUC__) && defined(__has_attribute) &&                        \
    !defined(CORVANE_THREAD_SANITIZER)
#if __has_attribute(target_clones)
#define CORVANE_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif

#ifndef CORVANE_VECTOR_CLONES
#define CORVANE_VECTOR_CLONES
#endif
