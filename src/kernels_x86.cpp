// SPDX-License-Identifier: MIT
// Vector row kernels for x86-64. Each function carries its own target
// attribute, so the file builds at baseline flags and nothing outside these
// functions can pick up AVX2 instructions.
//
// Every lane computes the same values as shade_row_C, operation for
// operation, so the bytes are identical. Where the vector code differs in
// form, the value cannot:
// - nx * L is formed as (gx * inv) * -L: negating a factor commutes with a
//   correctly rounded product, and a NaN's sign never reaches a byte;
// - the clamp `if (!(d >= 0)) d = 0` is MAXPD(d, 0), which returns its second
//   operand (+0) for a NaN. It would turn -0 into +0, but d is never -0: its
//   first term nz * 0.816... is +0 at least, since inv = 1 / sqrt(sum) with
//   sum = (...) + 1, which cannot be -0. The same holds for s;
// - quantize_channel collapses into trunc(min(max(v * 255 + 0.5, 0), 255)):
//   v <= 0 gives at most 0.5 and truncates to 0, v >= 1 gives 255.5 or more
//   and is cut to 255, and a NaN must give 0 (each kernel says how);
// - no fused multiply-add: the functions target "avx2" without "fma".
#include "internal.h"

#if TAMRIX_HAVE_X86_KERNELS

#include <immintrin.h>
#include <string.h>

namespace tamrix {

namespace {

#define TAMRIX_SSE2_FN __attribute__((target("sse2")))
#define TAMRIX_AVX2_FN __attribute__((target("avx2")))
#define TAMRIX_INLINE inline __attribute__((always_inline))

constexpr double LIGHT_Z = 0.8164965809277261;
constexpr double LIGHT_XY = -0.4082482904638631;
constexpr double HALF_Z = 0.9530206138714225;
constexpr double HALF_XY = -0.2141864952980661;

// ---------------------------------------------------------------- SSE2

// The lanes of the fixed constants, as memory operands: no setup per row.
struct Fixed2 {
    __m128d one, zero, light_z, light_xy, neg_light_xy, half_z, half_xy, neg_half_xy, spec_w;
    __m128d scale, half, top;
    __m128i alpha;
};
// 0xFF000000 in each 32-bit lane: byte 3 of every pixel.
constexpr long long ALPHA2 = static_cast<long long>(0xFF000000FF000000ull);
alignas(16) constexpr Fixed2 F2 = {{1.0, 1.0},
                                   {0.0, 0.0},
                                   {LIGHT_Z, LIGHT_Z},
                                   {LIGHT_XY, LIGHT_XY},
                                   {-LIGHT_XY, -LIGHT_XY},
                                   {HALF_Z, HALF_Z},
                                   {HALF_XY, HALF_XY},
                                   {-HALF_XY, -HALF_XY},
                                   {0.7, 0.7},
                                   {255.0, 255.0},
                                   {0.5, 0.5},
                                   {255.0, 255.0},
                                   {ALPHA2, ALPHA2}};

// What varies per tile and per row, broadcast once per call.
struct Row2 {
    __m128d two_qx, lin_x, neg_gy, gy_sq;
    __m128d one_minus_ambient, ambient;
    __m128d c[3], tint[3];
};

TAMRIX_SSE2_FN TAMRIX_INLINE void init_row2(Row2 &k, const TileShade *t, double gy, double gy_sq) {
    k.two_qx = _mm_set1_pd(t->two_qx);
    k.lin_x = _mm_set1_pd(t->lin_x);
    k.neg_gy = _mm_set1_pd(-gy);
    k.gy_sq = _mm_set1_pd(gy_sq);
    k.one_minus_ambient = _mm_set1_pd(t->one_minus_ambient);
    k.ambient = _mm_set1_pd(t->ambient);
    for (int i = 0; i < 3; ++i) {
        k.c[i] = _mm_set1_pd(t->c[i]);
        k.tint[i] = _mm_set1_pd(t->tint[i]);
    }
}

// MAXPD(q, 0) is 0 for a NaN q.
TAMRIX_SSE2_FN TAMRIX_INLINE __m128i quantize2(__m128d v) {
    __m128d q = _mm_add_pd(_mm_mul_pd(v, F2.scale), F2.half);
    q = _mm_min_pd(_mm_max_pd(q, F2.zero), F2.top);
    return _mm_cvttpd_epi32(q);
}

// The first half of shading N groups of pixels: the slope and inv, up to
// the square root and the division. Split off so that the row loop can
// start the next groups' divisions before finishing the current ones.
template <int N>
TAMRIX_SSE2_FN TAMRIX_INLINE void front_shade2(const Row2 &k, const __m128d *x, __m128d *gx,
                                               __m128d *inv) {
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) gx[j] = _mm_add_pd(_mm_mul_pd(x[j], k.two_qx), k.lin_x);
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j)
        inv[j] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(gx[j], gx[j]), k.gy_sq), F2.one);
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) inv[j] = _mm_div_pd(F2.one, _mm_sqrt_pd(inv[j]));
}

// The rest: normal, light, highlight and the packed pixels. Every step runs
// across all N groups before the next one, so their chains overlap.
template <int N>
TAMRIX_SSE2_FN TAMRIX_INLINE void back_shade2(const Row2 &k, const __m128d *gx, const __m128d *inv,
                                              __m128i *out) {
    __m128d gxi[N], ny[N], light[N], s[N], highlight[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        gxi[j] = _mm_mul_pd(gx[j], inv[j]);
        ny[j] = _mm_mul_pd(k.neg_gy, inv[j]);
    }
    // nz is inv itself.
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        __m128d d = _mm_add_pd(
            _mm_mul_pd(inv[j], F2.light_z),
            _mm_add_pd(_mm_mul_pd(ny[j], F2.light_xy), _mm_mul_pd(gxi[j], F2.neg_light_xy)));
        d = _mm_max_pd(d, F2.zero);
        light[j] = _mm_add_pd(_mm_mul_pd(d, k.one_minus_ambient), k.ambient);
        s[j] = _mm_add_pd(
            _mm_mul_pd(inv[j], F2.half_z),
            _mm_add_pd(_mm_mul_pd(ny[j], F2.half_xy), _mm_mul_pd(gxi[j], F2.neg_half_xy)));
        s[j] = _mm_max_pd(s[j], F2.zero);
    }
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m128d s2 = _mm_mul_pd(s[j], s[j]);
        const __m128d s4 = _mm_mul_pd(s2, s2);
        __m128d p = _mm_mul_pd(s4, s4);
        p = _mm_mul_pd(p, s4);
        p = _mm_mul_pd(p, s4);
        p = _mm_mul_pd(p, s4);
        highlight[j] = _mm_mul_pd(p, F2.spec_w);
    }
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m128d v0 =
            _mm_add_pd(_mm_mul_pd(k.c[0], light[j]), _mm_mul_pd(k.tint[0], highlight[j]));
        const __m128d v1 =
            _mm_add_pd(_mm_mul_pd(k.c[1], light[j]), _mm_mul_pd(k.tint[1], highlight[j]));
        const __m128d v2 =
            _mm_add_pd(_mm_mul_pd(k.c[2], light[j]), _mm_mul_pd(k.tint[2], highlight[j]));
        const __m128i b0 = quantize2(v0);
        const __m128i b1 = _mm_slli_epi32(quantize2(v1), 8);
        const __m128i b2 = _mm_slli_epi32(quantize2(v2), 16);
        out[j] = _mm_or_si128(_mm_or_si128(b0, b1), _mm_or_si128(b2, F2.alpha));
    }
}

// The last 1 to 2N pixels of a row, stored 8 and 4 bytes at a time, never
// past the row's end.
template <int N>
TAMRIX_SSE2_FN TAMRIX_INLINE void store_last2(uint8_t *p, const __m128i *px, int64_t n) {
    // One test, not &&: at -O0 GCC cannot attach the unroll pragma to a
    // short-circuit condition and warns that it ignores it.
#pragma GCC unroll 4
    for (int j = 0; (j < N) & (n >= 2); ++j, n -= 2, p += 8)
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), *px++);
    if (n) {
        const int32_t v = _mm_cvtsi128_si32(*px);
        memcpy(p, &v, 4);
    }
}

// The two halves for only the first m of N groups (1 <= m <= N): a row's
// last step computes no square roots for groups wholly past its end.
template <int N>
TAMRIX_SSE2_FN TAMRIX_INLINE void front_first2(int64_t m, const Row2 &k, const __m128d *x,
                                               __m128d *gx, __m128d *inv) {
    if constexpr (N > 1)
        if (m < N) return front_first2<N - 1>(m, k, x, gx, inv);
    front_shade2<N>(k, x, gx, inv);
}
template <int N>
TAMRIX_SSE2_FN TAMRIX_INLINE void back_first2(int64_t m, const Row2 &k, const __m128d *gx,
                                              const __m128d *inv, __m128i *out) {
    if constexpr (N > 1)
        if (m < N) return back_first2<N - 1>(m, k, gx, inv, out);
    back_shade2<N>(k, gx, inv, out);
}

// Groups needed for the next `n` pixels, at most N.
template <int N>
constexpr int64_t groups2(int64_t n) {
    return n >= 2 * N ? N : (n + 1) / 2;
}

template <int N>
TAMRIX_SSE2_FN void shade_row_sse2_n(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                                     int64_t x_end, uint8_t *row) {
    if (x_end <= x_begin) return;
    Row2 k;
    init_row2(k, t, gy, gy_sq);
    const __m128d group = _mm_set1_pd(2.0);
    __m128d xv[N];
    xv[0] = _mm_add_pd(_mm_set1_pd(double(x_begin)), _mm_set_pd(1.0, 0.0));
    for (int j = 1; j < N; ++j) xv[j] = _mm_add_pd(xv[j - 1], group);
    const __m128d step = _mm_set1_pd(2.0 * N);
    uint8_t *p = row + x_begin * 4;
    int64_t n = x_end - x_begin;
    __m128d gx[N] = {}, inv[N] = {}, gx_next[N] = {}, inv_next[N] = {};
    __m128i px[N];
    front_first2<N>(groups2<N>(n), k, xv, gx, inv);
    // While another step follows, start its divisions before finishing
    // this one, so the divider never waits for the multiplies.
    for (; n > 2 * N; n -= 2 * N, p += 8 * N) {
        for (int j = 0; j < N; ++j) xv[j] = _mm_add_pd(xv[j], step);
        front_first2<N>(groups2<N>(n - 2 * N), k, xv, gx_next, inv_next);
        back_shade2<N>(k, gx, inv, px);
        for (int j = 0; j < N; ++j) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 8 * j), px[j]);
            gx[j] = gx_next[j];
            inv[j] = inv_next[j];
        }
    }
    back_first2<N>(groups2<N>(n), k, gx, inv, px);
    store_last2<N>(p, px, n);
}

// ---------------------------------------------------------------- AVX2

// The lanes of the fixed constants, as memory operands: no setup per row.
struct Fixed4 {
    __m256d one, zero, light_z, light_xy, neg_light_xy, half_z, half_xy, neg_half_xy, spec_w;
    __m256d scale, half, top;
    __m128i alpha, interleave;
};
#define TAMRIX_LANES4(v) \
    { v, v, v, v }
alignas(32) constexpr Fixed4 F4 = {TAMRIX_LANES4(1.0),
                                   TAMRIX_LANES4(0.0),
                                   TAMRIX_LANES4(LIGHT_Z),
                                   TAMRIX_LANES4(LIGHT_XY),
                                   TAMRIX_LANES4(-LIGHT_XY),
                                   TAMRIX_LANES4(HALF_Z),
                                   TAMRIX_LANES4(HALF_XY),
                                   TAMRIX_LANES4(-HALF_XY),
                                   TAMRIX_LANES4(0.7),
                                   TAMRIX_LANES4(255.0),
                                   TAMRIX_LANES4(0.5),
                                   TAMRIX_LANES4(255.0),
                                   {0x000000FF000000FFll, 0x000000FF000000FFll},
                                   {0x0D0905010C080400ll, 0x0F0B07030E0A0602ll}};
#undef TAMRIX_LANES4

// What varies per tile and per row, broadcast once per call.
struct Row4 {
    __m256d two_qx, lin_x, neg_gy, gy_sq;
    __m256d one_minus_ambient, ambient;
    __m256d c[3], tint[3];
};

TAMRIX_AVX2_FN TAMRIX_INLINE void init_row4(Row4 &k, const TileShade *t, double gy, double gy_sq) {
    k.two_qx = _mm256_set1_pd(t->two_qx);
    k.lin_x = _mm256_set1_pd(t->lin_x);
    k.neg_gy = _mm256_set1_pd(-gy);
    k.gy_sq = _mm256_set1_pd(gy_sq);
    k.one_minus_ambient = _mm256_set1_pd(t->one_minus_ambient);
    k.ambient = _mm256_set1_pd(t->ambient);
    for (int i = 0; i < 3; ++i) {
        k.c[i] = _mm256_set1_pd(t->c[i]);
        k.tint[i] = _mm256_set1_pd(t->tint[i]);
    }
}

// The quantizer up to the conversion: MINPD returns its second operand
// when either is NaN, so a NaN stays NaN and converts to INT32_MIN, which the
// saturating packs below turn into 0 like every other negative value.
TAMRIX_AVX2_FN TAMRIX_INLINE __m128i quantize4(__m256d v) {
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(v, F4.scale), F4.half);
    return _mm256_cvttpd_epi32(_mm256_min_pd(F4.top, q));
}

// The first half of shading N groups of pixels: the slope and inv, up to
// the square root and the division. Split off so that the row loop can
// start the next groups' divisions before finishing the current ones.
template <int N>
TAMRIX_AVX2_FN TAMRIX_INLINE void front_shade4(const Row4 &k, const __m256d *x, __m256d *gx,
                                               __m256d *inv) {
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) gx[j] = _mm256_add_pd(_mm256_mul_pd(x[j], k.two_qx), k.lin_x);
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j)
        inv[j] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(gx[j], gx[j]), k.gy_sq), F4.one);
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) inv[j] = _mm256_div_pd(F4.one, _mm256_sqrt_pd(inv[j]));
}

// The rest: normal, light, highlight and the packed pixels. Every step runs
// across all N groups before the next one, so their chains overlap.
template <int N>
TAMRIX_AVX2_FN TAMRIX_INLINE void back_shade4(const Row4 &k, const __m256d *gx, const __m256d *inv,
                                              __m128i *out) {
    __m256d gxi[N], ny[N], light[N], s[N], highlight[N];
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        gxi[j] = _mm256_mul_pd(gx[j], inv[j]);
        ny[j] = _mm256_mul_pd(k.neg_gy, inv[j]);
    }
    // nz is inv itself.
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        __m256d d = _mm256_add_pd(_mm256_mul_pd(inv[j], F4.light_z),
                                  _mm256_add_pd(_mm256_mul_pd(ny[j], F4.light_xy),
                                                _mm256_mul_pd(gxi[j], F4.neg_light_xy)));
        d = _mm256_max_pd(d, F4.zero);
        light[j] = _mm256_add_pd(_mm256_mul_pd(d, k.one_minus_ambient), k.ambient);
        s[j] = _mm256_add_pd(
            _mm256_mul_pd(inv[j], F4.half_z),
            _mm256_add_pd(_mm256_mul_pd(ny[j], F4.half_xy), _mm256_mul_pd(gxi[j], F4.neg_half_xy)));
        s[j] = _mm256_max_pd(s[j], F4.zero);
    }
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m256d s2 = _mm256_mul_pd(s[j], s[j]);
        const __m256d s4 = _mm256_mul_pd(s2, s2);
        __m256d p = _mm256_mul_pd(s4, s4);
        p = _mm256_mul_pd(p, s4);
        p = _mm256_mul_pd(p, s4);
        p = _mm256_mul_pd(p, s4);
        highlight[j] = _mm256_mul_pd(p, F4.spec_w);
    }
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const __m256d v0 =
            _mm256_add_pd(_mm256_mul_pd(k.c[0], light[j]), _mm256_mul_pd(k.tint[0], highlight[j]));
        const __m256d v1 =
            _mm256_add_pd(_mm256_mul_pd(k.c[1], light[j]), _mm256_mul_pd(k.tint[1], highlight[j]));
        const __m256d v2 =
            _mm256_add_pd(_mm256_mul_pd(k.c[2], light[j]), _mm256_mul_pd(k.tint[2], highlight[j]));
        // Saturate to 0..255 while packing the channels to bytes (planar),
        // then interleave them into pixels.
        const __m128i b01 = _mm_packus_epi32(quantize4(v0), quantize4(v1));
        const __m128i b23 = _mm_packus_epi32(quantize4(v2), F4.alpha);
        out[j] = _mm_shuffle_epi8(_mm_packus_epi16(b01, b23), F4.interleave);
    }
}

// The last 1 to 4N pixels of a row, stored 16, 8 and 4 bytes at a time,
// never past the row's end.
// Unrolled over the at most N groups: as a plain loop GCC turns the full
// groups into a memcpy call.
template <int N>
TAMRIX_AVX2_FN TAMRIX_INLINE void store_last4(uint8_t *p, const __m128i *px, int64_t n) {
    // One test, not &&: at -O0 GCC cannot attach the unroll pragma to a
    // short-circuit condition and warns that it ignores it.
#pragma GCC unroll 4
    for (int j = 0; (j < N) & (n >= 4); ++j, n -= 4, p += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), *px++);
    if (n == 0) return;
    __m128i last = *px;
    if (n & 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(p), last);
        last = _mm_srli_si128(last, 8);
        p += 8;
    }
    if (n & 1) {
        const int32_t v = _mm_cvtsi128_si32(last);
        memcpy(p, &v, 4);
    }
}

// The two halves for only the first m of N groups (1 <= m <= N): a row's
// last step computes no square roots for groups wholly past its end.
template <int N>
TAMRIX_AVX2_FN TAMRIX_INLINE void front_first4(int64_t m, const Row4 &k, const __m256d *x,
                                               __m256d *gx, __m256d *inv) {
    if constexpr (N > 1)
        if (m < N) return front_first4<N - 1>(m, k, x, gx, inv);
    front_shade4<N>(k, x, gx, inv);
}
template <int N>
TAMRIX_AVX2_FN TAMRIX_INLINE void back_first4(int64_t m, const Row4 &k, const __m256d *gx,
                                              const __m256d *inv, __m128i *out) {
    if constexpr (N > 1)
        if (m < N) return back_first4<N - 1>(m, k, gx, inv, out);
    back_shade4<N>(k, gx, inv, out);
}

// Groups needed for the next `n` pixels, at most N.
template <int N>
constexpr int64_t groups4(int64_t n) {
    return n >= 4 * N ? N : (n + 3) / 4;
}

template <int N>
TAMRIX_AVX2_FN void shade_row_avx2_n(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                                     int64_t x_end, uint8_t *row) {
    if (x_end <= x_begin) return;
    Row4 k;
    init_row4(k, t, gy, gy_sq);
    const __m256d group = _mm256_set1_pd(4.0);
    __m256d xv[N];
    xv[0] = _mm256_add_pd(_mm256_set1_pd(double(x_begin)), _mm256_set_pd(3.0, 2.0, 1.0, 0.0));
    for (int j = 1; j < N; ++j) xv[j] = _mm256_add_pd(xv[j - 1], group);
    const __m256d step = _mm256_set1_pd(4.0 * N);
    uint8_t *p = row + x_begin * 4;
    int64_t n = x_end - x_begin;
    __m256d gx[N] = {}, inv[N] = {}, gx_next[N] = {}, inv_next[N] = {};
    __m128i px[N];
    front_first4<N>(groups4<N>(n), k, xv, gx, inv);
    // While another step follows, start its divisions before finishing
    // this one, so the divider never waits for the multiplies.
    for (; n > 4 * N; n -= 4 * N, p += 16 * N) {
        for (int j = 0; j < N; ++j) xv[j] = _mm256_add_pd(xv[j], step);
        front_first4<N>(groups4<N>(n - 4 * N), k, xv, gx_next, inv_next);
        back_shade4<N>(k, gx, inv, px);
        for (int j = 0; j < N; ++j) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16 * j), px[j]);
            gx[j] = gx_next[j];
            inv[j] = inv_next[j];
        }
    }
    back_first4<N>(groups4<N>(n), k, gx, inv, px);
    store_last4<N>(p, px, n);
}

}  // namespace

void shade_row_SSE2(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                    uint8_t *row) {
    shade_row_sse2_n<2>(t, gy, gy_sq, x_begin, x_end, row);
}

void shade_row_AVX2(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                    uint8_t *row) {
    shade_row_avx2_n<2>(t, gy, gy_sq, x_begin, x_end, row);
}

RowKernel kernel_variant(KernelId id, int vectors) {
    switch (id) {
    case KERNEL_SSE2:
        return vectors == 1   ? shade_row_sse2_n<1>
               : vectors == 2 ? shade_row_sse2_n<2>
               : vectors == 3 ? shade_row_sse2_n<3>
               : vectors == 4 ? shade_row_sse2_n<4>
                              : nullptr;
    case KERNEL_AVX2:
        return vectors == 1   ? shade_row_avx2_n<1>
               : vectors == 2 ? shade_row_avx2_n<2>
               : vectors == 3 ? shade_row_avx2_n<3>
               : vectors == 4 ? shade_row_avx2_n<4>
                              : nullptr;
    default: return nullptr;
    }
}

}  // namespace tamrix

#else

namespace tamrix {
RowKernel kernel_variant(KernelId, int) {
    return nullptr;
}
}  // namespace tamrix

#endif
