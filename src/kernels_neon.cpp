// SPDX-License-Identifier: MIT
// The aarch64 kernel: NEON, two pixels per vector of double. Advanced SIMD
// is part of every aarch64 processor, so there is nothing to detect and the
// file needs no target attribute. The shading itself is kernel_body.h,
// which defines KERNEL_NEON; here are only the traits it is instantiated
// with.
#include "internal.h"

#if TAMRIX_HAVE_NEON_KERNEL

#include <arm_neon.h>
#include <string.h>

namespace tamrix {
namespace {

#define TAMRIX_SIMD_INLINE __attribute__((always_inline)) inline

struct NEON {
    static constexpr int LANES = 2;
    static constexpr int GROUPS = 2;  // unmeasured: there is no aarch64 processor here
    struct D {
        float64x2_t v;
    };
    using Px = uint32x2_t;  // two pixels

    TAMRIX_SIMD_INLINE static D set1(double a) { return {vdupq_n_f64(a)}; }
    TAMRIX_SIMD_INLINE static D iota() { return {vcombine_f64(vdup_n_f64(0.0), vdup_n_f64(1.0))}; }
    TAMRIX_SIMD_INLINE static D load(const double *p) { return {vld1q_f64(p)}; }
    TAMRIX_SIMD_INLINE static D loadu(const double *p) { return {vld1q_f64(p)}; }
    TAMRIX_SIMD_INLINE static void storeu(double *p, D a) { vst1q_f64(p, a.v); }
    TAMRIX_SIMD_INLINE static D sqrt(D a) { return {vsqrtq_f64(a.v)}; }
    TAMRIX_SIMD_INLINE static D add(D a, D b) { return {vaddq_f64(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D mul(D a, D b) { return {vmulq_f64(a.v, b.v)}; }
    TAMRIX_SIMD_INLINE static D div(D a, D b) { return {vdivq_f64(a.v, b.v)}; }
    // FMAXNM, not FMAX: it returns the number, +0, when the other operand
    // is a NaN (FMAX would pass the NaN on).
    TAMRIX_SIMD_INLINE static D clamp0(D a) { return {vmaxnmq_f64(a.v, vdupq_n_f64(0.0))}; }

    // FMAXNM(q, 0) is 0 for a NaN q; after it q is a number, FMINNM cuts it
    // to 255 and FCVTZU truncates toward zero, as the cast does.
    TAMRIX_SIMD_INLINE static uint64x2_t quantize(D v) {
        float64x2_t q = vaddq_f64(vmulq_f64(v.v, vdupq_n_f64(255.0)), vdupq_n_f64(0.5));
        q = vminnmq_f64(vmaxnmq_f64(q, vdupq_n_f64(0.0)), vdupq_n_f64(255.0));
        return vcvtq_u64_f64(q);
    }
    // Each channel is below 256, so shift-and-insert assembles the pixel in
    // 64-bit lanes, which then narrow to 32 bits.
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) {
        uint64x2_t p = vsliq_n_u64(quantize(v0), quantize(v1), 8);
        p = vsliq_n_u64(p, quantize(v2), 16);
        p = vorrq_u64(p, vdupq_n_u64(0xFF000000u));
        return vmovn_u64(p);
    }
    TAMRIX_SIMD_INLINE static void store_pixels(uint8_t *p, Px px) {
        vst1_u8(p, vreinterpret_u8_u32(px));
    }
    // n < LANES pixels: one.
    TAMRIX_SIMD_INLINE static void store_some_pixels(uint8_t *p, Px px, int64_t) {
        const uint32_t v = vget_lane_u32(px, 0);
        memcpy(p, &v, 4);
    }
};

}  // namespace
}  // namespace tamrix

// Baseline instructions: no target attribute. The body's clip.
#define TAMRIX_KERNEL NEON
#define TAMRIX_SIMD_ENTRY
#include "kernel_body.h"

#endif  // TAMRIX_HAVE_NEON_KERNEL
