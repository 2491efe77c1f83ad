// SPDX-License-Identifier: MIT
// What the x86-64 kernel files share: the processor's features, detected
// once, and the vector form of clip_tile that the AVX2 and AVX-512 kernels
// both use. Only for kernels_x86.cpp and kernels_avx512.cpp.
#ifndef TAMRIX_KERNELS_X86_H
#define TAMRIX_KERNELS_X86_H

#include "internal.h"

#if TAMRIX_HAVE_X86_KERNELS

#include <immintrin.h>

namespace tamrix {

// Bits of x86_features(): what the processor offers and the OS saves.
enum : int {
    X86_AVX2 = 1,
    X86_AVX512 = 2,  // AVX512F, BW, DQ and VL, with opmask and ZMM state saved
};
// Detected on the first call, then cached: the one piece of state the
// library keeps.
int x86_features();

// clip_tile with the four edges of a record in one vector: the low edges
// ceil'ed, the high ones floor'ed, each clamped the way the span rules
// clamp (a NaN low edge gives 0, a NaN high edge the limit), then converted
// and cut to the clip rectangle, as [left, top, right + 1, bottom + 1] in
// 32 bits. AVX2 instructions: inlined into any kernel that has them.
struct ClipX86 {
#define TAMRIX_CLIP_INLINE __attribute__((target("avx2"), always_inline)) inline
    __m256d low_limit, high_limit, int_min, int_max;
    __m128i clip_min, clip_max;
    TAMRIX_CLIP_INLINE explicit ClipX86(const Canvas &c)
        : low_limit(_mm256_setr_pd(0.0, 0.0, -2147483648.0, -2147483648.0)),
          high_limit(_mm256_setr_pd(2147483647.0, 2147483647.0, double(c.width), double(c.height))),
          int_min(_mm256_set1_pd(-2147483648.0)),
          int_max(_mm256_set1_pd(2147483647.0)),
          clip_min(_mm_setr_epi32(int32_t(c.clip_x0), int32_t(c.clip_y0), INT32_MIN, INT32_MIN)),
          clip_max(_mm_setr_epi32(INT32_MAX, INT32_MAX, int32_t(c.clip_x1), int32_t(c.clip_y1))) {}
    TAMRIX_CLIP_INLINE bool operator()(const Canvas &, const tamrix_tile &tile, TileRect &r) const {
        const __m256d e = _mm256_loadu_pd(&tile.x0);  // x0, y0, x1, y1
        const __m256d rounded =
            _mm256_blend_pd(_mm256_round_pd(e, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC),
                            _mm256_round_pd(e, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), 0xC);
        // MAXPD and MINPD return the second operand for a NaN: the low
        // lanes' lower bound, the high lanes' upper one.
        __m256d v = _mm256_blend_pd(_mm256_max_pd(rounded, low_limit),
                                    _mm256_min_pd(rounded, high_limit), 0xC);
        v = _mm256_min_pd(_mm256_max_pd(v, int_min), int_max);
        __m128i n = _mm256_cvttpd_epi32(v);
        n = _mm_min_epi32(_mm_max_epi32(n, clip_min), clip_max);
        // Empty unless right + 1 > left and bottom + 1 > top.
        const __m128i ends = _mm_shuffle_epi32(n, _MM_SHUFFLE(3, 2, 3, 2));
        if ((_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(ends, n))) & 3) != 3) return false;
        r.left = _mm_cvtsi128_si32(n);
        r.top = _mm_extract_epi32(n, 1);
        r.right = int64_t(_mm_extract_epi32(n, 2)) - 1;
        r.bottom = int64_t(_mm_extract_epi32(n, 3)) - 1;
        return true;
    }
#undef TAMRIX_CLIP_INLINE
};

}  // namespace tamrix

#endif  // TAMRIX_HAVE_X86_KERNELS

#endif
