// The vector operations the bank needs, for the instruction set this file is compiled for:
// SSE2 (2 doubles), AVX2 (4) or AVX-512 (8). Included only by BankRender.cpp, which is compiled
// once per instruction set; CORVANE_BANK_ISA names the namespace of each build, so no inline
// function of one build can stand in for another's at link time. Every operation is the IEEE
// operation of its scalar counterpart, lane by lane: no fused multiply-add, no reordering.
#pragma once

#include <immintrin.h>

#include <cstddef>

#ifndef CORVANE_BANK_ISA
#error "CORVANE_BANK_ISA must name the instruction set this build is for"
#endif

namespace corvane::bank::CORVANE_BANK_ISA {

#if defined(__AVX512F__)

struct Lanes {
    using Doubles = __m512d;
    using Floats = __m256;
    static constexpr std::size_t kWidth = 8;

    static Doubles Load(const double* inAddress) { return _mm512_loadu_pd(inAddress); }
    static void Store(double* outAddress, Doubles inValue) {
        _mm512_storeu_pd(outAddress, inValue);
    }
    static Doubles Broadcast(double inValue) { return _mm512_set1_pd(inValue); }
    static Doubles Add(Doubles inA, Doubles inB) { return _mm512_add_pd(inA, inB); }
    static Doubles Sub(Doubles inA, Doubles inB) { return _mm512_sub_pd(inA, inB); }
    static Doubles Mul(Doubles inA, Doubles inB) { return _mm512_mul_pd(inA, inB); }
    static Doubles Div(Doubles inA, Doubles inB) { return _mm512_div_pd(inA, inB); }
    static Doubles Negate(Doubles inA) { return _mm512_sub_pd(_mm512_set1_pd(-0.0), inA); }
    // inGrown where inBefore >= 0 and inAfter > inBefore (false for NaNs), inKept elsewhere.
    static Doubles WhereGrown(Doubles inBefore, Doubles inAfter, Doubles inGrown, Doubles inKept) {
        const __mmask8 grown = _mm512_cmp_pd_mask(inBefore, _mm512_setzero_pd(), _CMP_GE_OQ) &
                               _mm512_cmp_pd_mask(inAfter, inBefore, _CMP_GT_OQ);
        return _mm512_mask_blend_pd(grown, inKept, inGrown);
    }
    // Bitwise or, and whether every bit is clear (+0 in every lane).
    static Doubles Or(Doubles inA, Doubles inB) {
        return _mm512_castsi512_pd(
            _mm512_or_si512(_mm512_castpd_si512(inA), _mm512_castpd_si512(inB)));
    }
    static bool AllBitsClear(Doubles inValue) {
        const __m512i bits = _mm512_castpd_si512(inValue);
        return _mm512_test_epi64_mask(bits, bits) == 0;
    }

    static Floats LoadFloats(const float* inAddress) { return _mm256_loadu_ps(inAddress); }
    static void StoreFloats(float* outAddress, Floats inValue) {
        _mm256_storeu_ps(outAddress, inValue);
    }
    static Floats BroadcastFloat(float inValue) { return _mm256_set1_ps(inValue); }
    static Floats ZeroFloats() { return _mm256_setzero_ps(); }
    static Floats MulFloats(Floats inA, Floats inB) { return _mm256_mul_ps(inA, inB); }
    static Doubles Widen(Floats inValue) { return _mm512_cvtps_pd(inValue); }
    static Floats Narrow(Doubles inValue) { return _mm512_cvtpd_ps(inValue); }

    // outColumns[l][t] = inRows[t * inStride + l] for t, l < 8. The first step pairs the halves
    // of rows t and t + 4 as they are loaded, which the load ports and either vector port do;
    // the rest takes 16 shuffles, which only one port does.
    static void LoadTransposed(const double* inRows, std::size_t inStride,
                               Doubles (&outColumns)[kWidth]) {
        Doubles halves[kWidth]; // [0, 4): slots 0..3 of rows t and t + 4; [4, 8): slots 4..7
#pragma GCC unroll 4
        for (std::size_t t = 0; t < 4; ++t) {
            const double* row = inRows + t * inStride;
            const double* rowFourOn = row + 4 * inStride;
            halves[t] = _mm512_insertf64x4(_mm512_zextpd256_pd512(_mm256_loadu_pd(row)),
                                           _mm256_loadu_pd(rowFourOn), 1);
            halves[t + 4] = _mm512_insertf64x4(_mm512_zextpd256_pd512(_mm256_loadu_pd(row + 4)),
                                               _mm256_loadu_pd(rowFourOn + 4), 1);
        }
        // unpacklo of two neighbouring rows' halves puts one slot of both rows in each 128-bit
        // chunk: slots 0, 2 of rows t, t + 1, then slots 0, 2 of rows t + 4, t + 5; unpackhi
        // does the same for slots 1 and 3. A column takes its slot's chunks from rows 0, 1 and
        // rows 2, 3 alternately.
        const __m512i evenChunks = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
        const __m512i oddChunks = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
#pragma GCC unroll 2
        for (std::size_t q = 0; q < 2; ++q) {
            const Doubles* h = halves + 4 * q;
            const Doubles lo01 = _mm512_unpacklo_pd(h[0], h[1]);
            const Doubles hi01 = _mm512_unpackhi_pd(h[0], h[1]);
            const Doubles lo23 = _mm512_unpacklo_pd(h[2], h[3]);
            const Doubles hi23 = _mm512_unpackhi_pd(h[2], h[3]);
            outColumns[4 * q + 0] = _mm512_permutex2var_pd(lo01, evenChunks, lo23);
            outColumns[4 * q + 1] = _mm512_permutex2var_pd(hi01, evenChunks, hi23);
            outColumns[4 * q + 2] = _mm512_permutex2var_pd(lo01, oddChunks, lo23);
            outColumns[4 * q + 3] = _mm512_permutex2var_pd(hi01, oddChunks, hi23);
        }
    }
};

#elif defined(__AVX2__)

struct Lanes {
    using Doubles = __m256d;
    using Floats = __m128;
    static constexpr std::size_t kWidth = 4;

    static Doubles Load(const double* inAddress) { return _mm256_loadu_pd(inAddress); }
    static void Store(double* outAddress, Doubles inValue) {
        _mm256_storeu_pd(outAddress, inValue);
    }
    static Doubles Broadcast(double inValue) { return _mm256_set1_pd(inValue); }
    static Doubles Add(Doubles inA, Doubles inB) { return _mm256_add_pd(inA, inB); }
    static Doubles Sub(Doubles inA, Doubles inB) { return _mm256_sub_pd(inA, inB); }
    static Doubles Mul(Doubles inA, Doubles inB) { return _mm256_mul_pd(inA, inB); }
    static Doubles Div(Doubles inA, Doubles inB) { return _mm256_div_pd(inA, inB); }
    static Doubles Negate(Doubles inA) { return _mm256_sub_pd(_mm256_set1_pd(-0.0), inA); }
    static Doubles WhereGrown(Doubles inBefore, Doubles inAfter, Doubles inGrown, Doubles inKept) {
        const Doubles grown =
            _mm256_and_pd(_mm256_cmp_pd(inBefore, _mm256_setzero_pd(), _CMP_GE_OQ),
                          _mm256_cmp_pd(inAfter, inBefore, _CMP_GT_OQ));
        return _mm256_blendv_pd(inKept, inGrown, grown);
    }
    static Doubles Or(Doubles inA, Doubles inB) { return _mm256_or_pd(inA, inB); }
    static bool AllBitsClear(Doubles inValue) {
        const __m256i bits = _mm256_castpd_si256(inValue);
        return _mm256_testz_si256(bits, bits) != 0;
    }

    static Floats LoadFloats(const float* inAddress) { return _mm_loadu_ps(inAddress); }
    static void StoreFloats(float* outAddress, Floats inValue) {
        _mm_storeu_ps(outAddress, inValue);
    }
    static Floats BroadcastFloat(float inValue) { return _mm_set1_ps(inValue); }
    static Floats ZeroFloats() { return _mm_setzero_ps(); }
    static Floats MulFloats(Floats inA, Floats inB) { return _mm_mul_ps(inA, inB); }
    static Doubles Widen(Floats inValue) { return _mm256_cvtps_pd(inValue); }
    static Floats Narrow(Doubles inValue) { return _mm256_cvtpd_ps(inValue); }

    // rows[t][l] becomes rows[l][t].
    static void Transpose(Doubles (&rows)[kWidth]) {
        const Doubles t0 = _mm256_unpacklo_pd(rows[0], rows[1]);
        const Doubles t1 = _mm256_unpackhi_pd(rows[0], rows[1]);
        const Doubles t2 = _mm256_unpacklo_pd(rows[2], rows[3]);
        const Doubles t3 = _mm256_unpackhi_pd(rows[2], rows[3]);
        rows[0] = _mm256_permute2f128_pd(t0, t2, 0x20);
        rows[1] = _mm256_permute2f128_pd(t1, t3, 0x20);
        rows[2] = _mm256_permute2f128_pd(t0, t2, 0x31);
        rows[3] = _mm256_permute2f128_pd(t1, t3, 0x31);
    }
};

#else // SSE2, part of every x86-64 processor

struct Lanes {
    using Doubles = __m128d;
    using Floats = __m128; // the low two floats are used
    static constexpr std::size_t kWidth = 2;

    static Doubles Load(const double* inAddress) { return _mm_loadu_pd(inAddress); }
    static void Store(double* outAddress, Doubles inValue) { _mm_storeu_pd(outAddress, inValue); }
    static Doubles Broadcast(double inValue) { return _mm_set1_pd(inValue); }
    static Doubles Add(Doubles inA, Doubles inB) { return _mm_add_pd(inA, inB); }
    static Doubles Sub(Doubles inA, Doubles inB) { return _mm_sub_pd(inA, inB); }
    static Doubles Mul(Doubles inA, Doubles inB) { return _mm_mul_pd(inA, inB); }
    static Doubles Div(Doubles inA, Doubles inB) { return _mm_div_pd(inA, inB); }
    static Doubles Negate(Doubles inA) { return _mm_sub_pd(_mm_set1_pd(-0.0), inA); }
    static Doubles WhereGrown(Doubles inBefore, Doubles inAfter, Doubles inGrown, Doubles inKept) {
        const Doubles grown =
            _mm_and_pd(_mm_cmpge_pd(inBefore, _mm_setzero_pd()), _mm_cmpgt_pd(inAfter, inBefore));
        return _mm_or_pd(_mm_and_pd(grown, inGrown), _mm_andnot_pd(grown, inKept));
    }
    static Doubles Or(Doubles inA, Doubles inB) { return _mm_or_pd(inA, inB); }
    static bool AllBitsClear(Doubles inValue) {
        const __m128i bits = _mm_castpd_si128(inValue);
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    }

    static Floats LoadFloats(const float* inAddress) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(inAddress)));
    }
    static void StoreFloats(float* outAddress, Floats inValue) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(outAddress), _mm_castps_si128(inValue));
    }
    static Floats BroadcastFloat(float inValue) { return _mm_set1_ps(inValue); }
    static Floats ZeroFloats() { return _mm_setzero_ps(); }
    static Floats MulFloats(Floats inA, Floats inB) { return _mm_mul_ps(inA, inB); }
    static Doubles Widen(Floats inValue) { return _mm_cvtps_pd(inValue); }
    static Floats Narrow(Doubles inValue) { return _mm_cvtpd_ps(inValue); }

    // rows[t][l] becomes rows[l][t].
    static void Transpose(Doubles (&rows)[kWidth]) {
        const Doubles t0 = _mm_unpacklo_pd(rows[0], rows[1]);
        rows[1] = _mm_unpackhi_pd(rows[0], rows[1]);
        rows[0] = t0;
    }
};

#endif

} // namespace corvane::bank::CORVANE_BANK_ISA
