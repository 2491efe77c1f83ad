// SPDX-License-Identifier: MIT
// The AVX-512 kernel: eight pixels per vector, with AVX512F and the BW, DQ
// and VL extensions (masked stores of 32-bit lanes on 256-bit vectors, the
// byte packs at 256 bits). Like the other x86-64 kernels, every function
// carries its own target attribute, so the file builds at baseline flags;
// the detection is kernels_x86.cpp's, the shading kernel_body.h's.
#include "kernels_x86.h"

#if TAMRIX_HAVE_X86_KERNELS

#include <string.h>

// GCC 12's AVX-512 intrinsics pass an undefined vector as the unused
// merge operand of their unmasked forms, which its own flow analysis then
// reports as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace tamrix {
namespace {

#define TAMRIX_SIMD_INLINE \
    __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline

bool has_avx512() {
    return (x86_features() & X86_AVX512) != 0;
}

struct AVX512 {
    static constexpr int LANES = 8;
    static constexpr int GROUPS = 4;
    // A row's last pixels go out in one masked store (fault-free on the
    // masked-off lanes) rather than a whole vector overlapping the one before.
    static constexpr bool MASKED_TAIL = true;
    struct D {
        __m512d v;
    };
    using Px = __m256i;  // eight pixels

    TAMRIX_SIMD_INLINE static D set1(double a) { return {_mm512_set1_pd(a)}; }
    TAMRIX_SIMD_INLINE static D iota() {
        return {_mm512_setr_pd(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0)};
    }
    TAMRIX_SIMD_INLINE static D load(const double *p) { return {_mm512_load_pd(p)}; }
    TAMRIX_SIMD_INLINE static D loadu(const double *p) { return {_mm512_loadu_pd(p)}; }
    TAMRIX_SIMD_INLINE static void storeu(double *p, D a) { _mm512_storeu_pd(p, a.v); }
    TAMRIX_SIMD_INLINE static D sqrt(D a) { return {_mm512_sqrt_pd(a.v)}; }
    TAMRIX_SIMD_INLINE static D add(D a, D b) { return {_mm512_add_pd(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D mul(D a, D b) { return {_mm512_mul_pd(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D div(D a, D b) { return {_mm512_div_pd(a.v, b.v)}; }
    // VMAXPD returns its second operand, +0, when the first is NaN.
    TAMRIX_SIMD_INLINE static D clamp0(D a) { return {_mm512_max_pd(a.v, _mm512_setzero_pd())}; }

    // As AVX2's quantizer: VMINPD returns its second operand when either is
    // NaN, so a NaN stays NaN and converts to INT32_MIN, which the
    // saturating packs turn into 0 like every other negative value.
    TAMRIX_SIMD_INLINE static __m256i quantize(D v) {
        const __m512d q =
            _mm512_add_pd(_mm512_mul_pd(v.v, _mm512_set1_pd(255.0)), _mm512_set1_pd(0.5));
        return _mm512_cvttpd_epi32(_mm512_min_pd(_mm512_set1_pd(255.0), q));
    }
    // The channels saturated to 0..255 by the packs, which work within each
    // 128-bit half: pixels 0 to 3 end up in the low half, 4 to 7 in the
    // high one, each half's bytes then interleaved into pixels. Four
    // instructions for eight pixels; the down-conversions (VPMOVUSDB and
    // kin) would need one per channel and then the interleave. The first
    // pack is the signed one, as in AVX2's.
    TAMRIX_SIMD_INLINE static Px pack(__m256i q0, __m256i q1, __m256i q2) {
        const __m256i b01 = _mm256_packs_epi32(q0, q1);
        const __m256i b23 = _mm256_packs_epi32(q2, _mm256_set1_epi32(0xFF));
        const __m256i interleave =
            _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1,
                             5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
        return _mm256_shuffle_epi8(_mm256_packus_epi16(b01, b23), interleave);
    }
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) {
        return pack(quantize(v0), quantize(v1), quantize(v2));
    }
    // A number q = v * 255 + 0.5 from 0.5 to below 2^31 converts exactly,
    // and the packs' saturation does the clamp to 255.
    TAMRIX_SIMD_INLINE static __m256i quantize_in_range(D v) {
        return _mm512_cvttpd_epi32(
            _mm512_add_pd(_mm512_mul_pd(v.v, _mm512_set1_pd(255.0)), _mm512_set1_pd(0.5)));
    }
    TAMRIX_SIMD_INLINE static Px pixels_in_range(D v0, D v1, D v2) {
        return pack(quantize_in_range(v0), quantize_in_range(v1), quantize_in_range(v2));
    }
    TAMRIX_SIMD_INLINE static void store_pixels(uint8_t *p, Px px) {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), px);
    }
    // n < LANES pixels, one masked store: the lanes masked off are neither
    // written nor touched, so no fault past the canvas's end either.
    TAMRIX_SIMD_INLINE static void store_some_pixels(uint8_t *p, Px px, int64_t n) {
        _mm256_mask_storeu_epi32(p, __mmask8((1u << n) - 1), px);
    }
    // A narrow tile's rows, n < 64 pixels each, in masked stores no wider
    // than the row needs (a wider one would span a second cache line more
    // often): one of 16, 32 or 64 bytes up to 16 pixels, else 64-byte
    // blocks with the last one masked. The mask is worked out once for all
    // the rows; loads are whole, as the chunk's pixels have slack past
    // every row.
    TAMRIX_SIMD_INLINE static void copy_rows(uint8_t *dst, size_t stride, const uint8_t *src,
                                             int64_t n, int rows) {
        const int64_t bytes = n * 4;
        if (n <= 4) {
            const __mmask8 m = __mmask8((1u << n) - 1);
            for (int y = 0; y < rows; ++y, dst += stride, src += bytes)
                _mm_mask_storeu_epi32(dst, m,
                                      _mm_loadu_si128(reinterpret_cast<const __m128i *>(src)));
            return;
        }
        if (n <= 8) {
            const __mmask8 m = __mmask8((1u << n) - 1);
            for (int y = 0; y < rows; ++y, dst += stride, src += bytes)
                _mm256_mask_storeu_epi32(
                    dst, m, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(src)));
            return;
        }
        const int64_t blocks = (n - 1) / 16;  // whole blocks before the last
        const __mmask16 last = __mmask16((1u << (n - blocks * 16)) - 1);
        const int64_t tail = blocks * 64;
        for (int y = 0; y < rows; ++y, dst += stride, src += bytes) {
            for (int64_t i = 0; i < tail; i += 64)
                _mm512_storeu_si512(dst + i, _mm512_loadu_si512(src + i));
            _mm512_mask_storeu_epi32(dst + tail, last, _mm512_loadu_si512(src + tail));
        }
    }
    // The vector span rules (kernels_x86.h).
    using Clip = ClipX86;
};

}  // namespace
}  // namespace tamrix

#define TAMRIX_KERNEL AVX512
#define TAMRIX_KERNEL_SUPPORTED has_avx512
#define TAMRIX_SIMD_ENTRY __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#include "kernel_body.h"

#endif  // TAMRIX_HAVE_X86_KERNELS
