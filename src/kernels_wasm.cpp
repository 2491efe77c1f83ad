// SPDX-License-Identifier: MIT
// The WebAssembly kernel: SIMD128, two pixels per vector of double. It is
// built only into a module compiled with -msimd128; an engine either
// accepts the whole module or none of it, so there is nothing to detect.
// SIMD128 has no fused multiply-add (only the separate relaxed-SIMD
// proposal does, and it is not enabled). The shading itself is
// kernel_body.h, which defines KERNEL_SIMD128; here are only the traits it
// is instantiated with.
#include "internal.h"

#if TAMRIX_HAVE_SIMD128_KERNEL

#include <wasm_simd128.h>

namespace tamrix {
namespace {

#define TAMRIX_SIMD_INLINE __attribute__((always_inline)) inline

struct SIMD128 {
    static constexpr int LANES = 2;
    static constexpr int GROUPS = 2;  // 1 to 4 measured alike in Node.js, within 10 %
    struct D {
        v128_t v;
    };
    using Px = v128_t;  // two pixels in the low 8 bytes

    TAMRIX_SIMD_INLINE static D set1(double a) { return {wasm_f64x2_splat(a)}; }
    TAMRIX_SIMD_INLINE static D iota() { return {wasm_f64x2_make(0.0, 1.0)}; }
    TAMRIX_SIMD_INLINE static D load(const double *p) { return {wasm_v128_load(p)}; }
    TAMRIX_SIMD_INLINE static D loadu(const double *p) { return {wasm_v128_load(p)}; }
    TAMRIX_SIMD_INLINE static void storeu(double *p, D a) { wasm_v128_store(p, a.v); }
    TAMRIX_SIMD_INLINE static D sqrt(D a) { return {wasm_f64x2_sqrt(a.v)}; }
    TAMRIX_SIMD_INLINE static D add(D a, D b) { return {wasm_f64x2_add(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D mul(D a, D b) { return {wasm_f64x2_mul(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D div(D a, D b) { return {wasm_f64x2_div(a.v, b.v)}; }
    // pmax(a, b) is `a < b ? b : a`: with a = +0 a NaN gives +0, and so
    // does -0. (f64x2.max would pass the NaN on.)
    TAMRIX_SIMD_INLINE static D clamp0(D a) {
        return {wasm_f64x2_pmax(wasm_f64x2_splat(0.0), a.v)};
    }

    // The same pmax makes a NaN q 0; pmin(q, 255) is `255 < q ? 255 : q`;
    // the saturating conversion then truncates toward zero, as the cast
    // does.
    TAMRIX_SIMD_INLINE static v128_t quantize(D v) {
        v128_t q =
            wasm_f64x2_add(wasm_f64x2_mul(v.v, wasm_f64x2_splat(255.0)), wasm_f64x2_splat(0.5));
        q = wasm_f64x2_pmin(wasm_f64x2_pmax(wasm_f64x2_splat(0.0), q), wasm_f64x2_splat(255.0));
        return wasm_i32x4_trunc_sat_f64x2_zero(q);
    }
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) {
        const v128_t b0 = quantize(v0);
        const v128_t b1 = wasm_i32x4_shl(quantize(v1), 8);
        const v128_t b2 = wasm_i32x4_shl(quantize(v2), 16);
        const v128_t alpha = wasm_i32x4_splat(int32_t(0xFF000000u));
        return wasm_v128_or(wasm_v128_or(b0, b1), wasm_v128_or(b2, alpha));
    }
    // A number q = v * 255 + 0.5 from 0.5 to below 2^31 converts exactly;
    // the saturating narrows to 16 and then 8 bits do the clamp to 255. The
    // first is the signed one: the second reads its words as signed, so an
    // unsigned first narrow would turn 32768 and more into 0.
    TAMRIX_SIMD_INLINE static Px pixels_in_range(D v0, D v1, D v2) {
        const v128_t scale = wasm_f64x2_splat(255.0), half = wasm_f64x2_splat(0.5);
        const v128_t b0 =
            wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(wasm_f64x2_mul(v0.v, scale), half));
        const v128_t b1 =
            wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(wasm_f64x2_mul(v1.v, scale), half));
        const v128_t b2 =
            wasm_i32x4_trunc_sat_f64x2_zero(wasm_f64x2_add(wasm_f64x2_mul(v2.v, scale), half));
        const v128_t b01 = wasm_i32x4_shuffle(b0, b1, 0, 4, 1, 5);
        const v128_t b23 = wasm_i32x4_shuffle(b2, wasm_i32x4_splat(0xFF), 0, 4, 1, 5);
        const v128_t words = wasm_i16x8_narrow_i32x4(wasm_i32x4_shuffle(b01, b23, 0, 1, 4, 5),
                                                     wasm_i32x4_shuffle(b01, b23, 2, 3, 6, 7));
        return wasm_u8x16_narrow_i16x8(words, words);
    }
    TAMRIX_SIMD_INLINE static void store_pixels(uint8_t *p, Px px) {
        wasm_v128_store64_lane(p, px, 0);
    }
    // n < LANES pixels: one.
    TAMRIX_SIMD_INLINE static void store_some_pixels(uint8_t *p, Px px, int64_t) {
        wasm_v128_store32_lane(p, px, 0);
    }
};

}  // namespace
}  // namespace tamrix

// A module built with -msimd128 has SIMD128 everywhere: no target
// attribute. The body's clip.
#define TAMRIX_KERNEL SIMD128
#define TAMRIX_SIMD_ENTRY
#include "kernel_body.h"

#endif  // TAMRIX_HAVE_SIMD128_KERNEL
