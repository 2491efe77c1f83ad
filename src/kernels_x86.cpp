// SPDX-License-Identifier: MIT
// x86-64 kernels: SSE2 (two pixels per vector, part of x86-64 itself) and
// AVX2 (four), and the detection of AVX2 and AVX-512 (whose kernel is
// kernels_avx512.cpp). Each function carries its own
// target attribute, so the file builds at baseline flags and nothing outside
// these functions can pick up an AVX2 instruction. The shading itself is
// kernel_body.h, which defines KERNEL_SSE2 and KERNEL_AVX2; here are only
// the traits it is instantiated with: loads, stores, the quantizer's
// packing, the lane count and AVX2's clip.
#include "kernels_x86.h"

#if TAMRIX_HAVE_X86_KERNELS

#include <cpuid.h>
#include <string.h>

namespace tamrix {

namespace {

enum : int { FEATURES_UNKNOWN = -1 };

int detect_features() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!osxsave || !avx) return 0;
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    if ((xcr0_lo & 6u) != 6u) return 0;  // the OS must save XMM and YMM state
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
    if (!((b >> 5) & 1)) return 0;
    int f = X86_AVX2;
    // AVX512F (bit 16), DQ (17), BW (30) and VL (31); and the OS must save
    // the opmask registers and both halves of the 32 ZMM registers too
    // (XCR0 bits 5, 6 and 7).
    const unsigned avx512 = (1u << 16) | (1u << 17) | (1u << 30) | (1u << 31);
    if ((b & avx512) == avx512 && (xcr0_lo & 0xE6u) == 0xE6u) f |= X86_AVX512;
    return f;
}

bool has_avx2() {
    return (x86_features() & X86_AVX2) != 0;
}

}  // namespace

// Racing first calls compute the same value, so relaxed order suffices.
int x86_features() {
    static int cached = FEATURES_UNKNOWN;
    int f = __atomic_load_n(&cached, __ATOMIC_RELAXED);
    if (f == FEATURES_UNKNOWN) {
        f = detect_features();
        __atomic_store_n(&cached, f, __ATOMIC_RELAXED);
    }
    return f;
}

namespace {

// ---------------------------------------------------------------- SSE2

#define TAMRIX_SIMD_INLINE __attribute__((target("sse2"), always_inline)) inline

struct SSE2 {
    static constexpr int LANES = 2;
    static constexpr int GROUPS = 4;  // groups in flight: 4 measured best, 7 % ahead of 2
    struct D {
        __m128d v;
    };
    using Px = __m128i;  // two pixels in the low 8 bytes

    TAMRIX_SIMD_INLINE static D set1(double a) { return {_mm_set1_pd(a)}; }
    TAMRIX_SIMD_INLINE static D iota() { return {_mm_set_pd(1.0, 0.0)}; }
    TAMRIX_SIMD_INLINE static D load(const double *p) { return {_mm_load_pd(p)}; }
    TAMRIX_SIMD_INLINE static D loadu(const double *p) { return {_mm_loadu_pd(p)}; }
    TAMRIX_SIMD_INLINE static void storeu(double *p, D a) { _mm_storeu_pd(p, a.v); }
    TAMRIX_SIMD_INLINE static D sqrt(D a) { return {_mm_sqrt_pd(a.v)}; }
    TAMRIX_SIMD_INLINE static D add(D a, D b) { return {_mm_add_pd(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D mul(D a, D b) { return {_mm_mul_pd(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D div(D a, D b) { return {_mm_div_pd(a.v, b.v)}; }
    // MAXPD returns its second operand, +0, when the first is NaN.
    TAMRIX_SIMD_INLINE static D clamp0(D a) { return {_mm_max_pd(a.v, _mm_setzero_pd())}; }

    // The clamps before the conversion: MAXPD(q, 0) is 0 for a NaN q.
    TAMRIX_SIMD_INLINE static __m128i quantize(D v) {
        __m128d q = _mm_add_pd(_mm_mul_pd(v.v, _mm_set1_pd(255.0)), _mm_set1_pd(0.5));
        q = _mm_min_pd(_mm_max_pd(q, _mm_setzero_pd()), _mm_set1_pd(255.0));
        return _mm_cvttpd_epi32(q);
    }
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) {
        const __m128i b0 = quantize(v0);
        const __m128i b1 = _mm_slli_epi32(quantize(v1), 8);
        const __m128i b2 = _mm_slli_epi32(quantize(v2), 16);
        const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
        return _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, alpha));
    }
    // A number q = v * 255 + 0.5 from 0.5 to below 2^31 converts exactly;
    // the signed 16-bit pack keeps every q up to 255 and saturates the
    // rest, and the unsigned 8-bit pack then cuts them to 255.
    TAMRIX_SIMD_INLINE static Px pixels_in_range(D v0, D v1, D v2) {
        const __m128d scale = _mm_set1_pd(255.0), half = _mm_set1_pd(0.5);
        const __m128i b0 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(v0.v, scale), half));
        const __m128i b1 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(v1.v, scale), half));
        const __m128i b2 = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(v2.v, scale), half));
        const __m128i b01 = _mm_unpacklo_epi32(b0, b1);
        const __m128i b23 = _mm_unpacklo_epi32(b2, _mm_set1_epi32(0xFF));
        const __m128i words =
            _mm_packs_epi32(_mm_unpacklo_epi64(b01, b23), _mm_unpackhi_epi64(b01, b23));
        return _mm_packus_epi16(words, words);
    }
    TAMRIX_SIMD_INLINE static void store_pixels(uint8_t *p, Px px) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), px);
    }
    // n < LANES pixels: one.
    TAMRIX_SIMD_INLINE static void store_some_pixels(uint8_t *p, Px px, int64_t) {
        const int32_t v = _mm_cvtsi128_si32(px);
        memcpy(p, &v, 4);
    }
};

}  // namespace
}  // namespace tamrix

// With the body's clip, the span rules as written: SSE2 has no rounding
// instruction to do better with.
#define TAMRIX_KERNEL SSE2
#define TAMRIX_SIMD_ENTRY __attribute__((target("sse2")))
#include "kernel_body.h"

// ---------------------------------------------------------------- AVX2

namespace tamrix {
namespace {

#define TAMRIX_SIMD_INLINE __attribute__((target("avx2"), always_inline)) inline

struct AVX2 {
    static constexpr int LANES = 4;
    // Groups in flight: on a Zen 5 class core 4 measured 5 to 16 % ahead of 2 (6 and 8
    // mixed); on a Zen 1 class one 2 had measured best, 3 and 4 up to 7 % slower.
    static constexpr int GROUPS = 4;
    struct D {
        __m256d v;
    };
    using Px = __m128i;  // four pixels

    TAMRIX_SIMD_INLINE static D set1(double a) { return {_mm256_set1_pd(a)}; }
    TAMRIX_SIMD_INLINE static D iota() { return {_mm256_set_pd(3.0, 2.0, 1.0, 0.0)}; }
    TAMRIX_SIMD_INLINE static D load(const double *p) { return {_mm256_load_pd(p)}; }
    TAMRIX_SIMD_INLINE static D loadu(const double *p) { return {_mm256_loadu_pd(p)}; }
    TAMRIX_SIMD_INLINE static void storeu(double *p, D a) { _mm256_storeu_pd(p, a.v); }
    TAMRIX_SIMD_INLINE static D sqrt(D a) { return {_mm256_sqrt_pd(a.v)}; }
    TAMRIX_SIMD_INLINE static D add(D a, D b) { return {_mm256_add_pd(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D mul(D a, D b) { return {_mm256_mul_pd(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D div(D a, D b) { return {_mm256_div_pd(a.v, b.v)}; }
    // MAXPD returns its second operand, +0, when the first is NaN.
    TAMRIX_SIMD_INLINE static D clamp0(D a) { return {_mm256_max_pd(a.v, _mm256_setzero_pd())}; }

    // The quantizer up to the conversion: MINPD returns its second operand
    // when either is NaN, so a NaN stays NaN and converts to INT32_MIN,
    // which the saturating packs below turn into 0 like every other
    // negative value.
    TAMRIX_SIMD_INLINE static __m128i quantize(D v) {
        const __m256d q =
            _mm256_add_pd(_mm256_mul_pd(v.v, _mm256_set1_pd(255.0)), _mm256_set1_pd(0.5));
        return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(255.0), q));
    }
    // Saturate to 0..255 while packing the channels to bytes (planar), then
    // interleave them into pixels. The first pack is the signed one: the
    // second reads its words as signed, so an unsigned first pack would
    // turn 32768 and more into 0 instead of 255.
    TAMRIX_SIMD_INLINE static Px pack(__m128i q0, __m128i q1, __m128i q2) {
        const __m128i b01 = _mm_packs_epi32(q0, q1);
        const __m128i b23 = _mm_packs_epi32(q2, _mm_set1_epi32(0xFF));
        const __m128i interleave =
            _mm_set_epi8(15, 11, 7, 3, 14, 10, 6, 2, 13, 9, 5, 1, 12, 8, 4, 0);
        return _mm_shuffle_epi8(_mm_packus_epi16(b01, b23), interleave);
    }
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) {
        return pack(quantize(v0), quantize(v1), quantize(v2));
    }
    // A number q = v * 255 + 0.5 from 0.5 to below 2^31 converts exactly,
    // and the packs' saturation does the clamp to 255.
    TAMRIX_SIMD_INLINE static __m128i quantize_in_range(D v) {
        return _mm256_cvttpd_epi32(
            _mm256_add_pd(_mm256_mul_pd(v.v, _mm256_set1_pd(255.0)), _mm256_set1_pd(0.5)));
    }
    TAMRIX_SIMD_INLINE static Px pixels_in_range(D v0, D v1, D v2) {
        return pack(quantize_in_range(v0), quantize_in_range(v1), quantize_in_range(v2));
    }
    TAMRIX_SIMD_INLINE static void store_pixels(uint8_t *p, Px px) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), px);
    }
    // The vector span rules (kernels_x86.h).
    using Clip = ClipX86;
    // n < LANES pixels: 8 and 4 bytes.
    TAMRIX_SIMD_INLINE static void store_some_pixels(uint8_t *p, Px px, int64_t n) {
        if (n & 2) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p), px);
            px = _mm_srli_si128(px, 8);
            p += 8;
        }
        if (n & 1) {
            const int32_t v = _mm_cvtsi128_si32(px);
            memcpy(p, &v, 4);
        }
    }
};

}  // namespace
}  // namespace tamrix

#define TAMRIX_KERNEL AVX2
#define TAMRIX_KERNEL_SUPPORTED has_avx2
#define TAMRIX_SIMD_ENTRY __attribute__((target("avx2")))
#include "kernel_body.h"

#endif  // TAMRIX_HAVE_X86_KERNELS
