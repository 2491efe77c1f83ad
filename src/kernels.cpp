// SPDX-License-Identifier: MIT
// The scalar kernel, which every other kernel must reproduce byte for byte,
// and the one table of kernels the renderer chooses from.
#include <math.h>
#include <string.h>

#include "internal.h"

namespace tamrix {

// Shades tiles pixel by pixel in double precision and keeps the table from which a kernel is
// picked at run time. The stream function clips a tile to the canvas, derives its constants once,
// then passes each row on with the y gradient already computed, so only the x gradient changes
// along a row. Table position serves as the kernel id and also as rank, since the last supported
// entry wins.
void shade_row_C(const TileShade *t, double gy, double gy_sq, int64_t x_begin, int64_t x_end,
                 uint8_t *row) {
    const double ambient = t->ambient;
    const double one_minus_ambient = t->one_minus_ambient;
    for (int64_t x = x_begin; x < x_end; ++x) {
        const double gx = double(x) * t->two_qx + t->lin_x;
        const double inv = 1.0 / sqrt(gx * gx + gy_sq + 1.0);
        const double nx = -gx * inv;
        const double ny = -gy * inv;
        const double nz = inv;

        // Floating-point addition is not associative, so another kernel must add in this same
        // grouping to get identical bytes.
        double d = nz * LIGHT_DIR[2] + (ny * LIGHT_DIR[1] + nx * LIGHT_DIR[0]);
        if (!(d >= 0.0)) d = 0.0;  // below zero or NaN
        const double light = d * one_minus_ambient + ambient;

        double s = nz * HALF_DIR[2] + (ny * HALF_DIR[1] + nx * HALF_DIR[0]);
        if (!(s >= 0.0)) s = 0.0;
        const double s2 = s * s;
        const double s4 = s2 * s2;
        // Gives s to the 20th: s = 0.9 makes s4 = 0.6561 and p about 0.122.
        const double p = s4 * s4 * s4 * s4 * s4;
        static_assert(SPECULAR_EXPONENT == 4 * 5, "s4 to the fifth");
        const double highlight = p * SPECULAR_WEIGHT;

        uint8_t out[4];
        for (int k = 0; k < 3; ++k) {
            const double v = t->c[k] * light + t->tint[k] * highlight;
            uint8_t byte;
            // The negated test also sends NaN to 0, which a plain v <= 0.0 would let through to
            // the cast.
            if (!(v > 0.0)) {
                byte = 0;
            } else if (v >= 1.0) {
                byte = 255;
            } else {
                // Adding 0.5 before truncation rounds to nearest: v = 0.5 gives 128.0, stored as
                // 128.
                byte = uint8_t(fmin(fmax(v * 255.0 + 0.5, 0.0), 255.0));
            }
            out[k] = byte;
        }
        out[3] = 0xFF;
        memcpy(row + x * 4, out, 4);
    }
}

namespace {

void shade_stream_C(const Canvas &canvas, const tamrix_tile *tiles, int32_t count, double ambient) {
    for (int32_t i = 0; i < count; ++i) {
        const tamrix_tile &tile = tiles[i];
        TileRect r;
        if (!clip_tile(canvas, tile, r)) continue;
        const TileShade shade = tile_shade(tile, ambient);
        const double two_qy = tile.quad_y + tile.quad_y;
        for (int64_t y = r.top; y <= r.bottom; ++y) {
            const double gy = double(y) * two_qy + tile.lin_y;
            // r.right is inclusive but x_end is exclusive, hence the + 1: left 3 and right 5 shade
            // pixels 3, 4 and 5.
            shade_row_C(&shade, gy, gy * gy, r.left, r.right + 1, canvas.row(y));
        }
    }
}

}  // namespace

// extern is needed because a namespace-scope constexpr otherwise has internal linkage. The null
// last field means no run-time check, so kernel_supported returns true.
extern constexpr Kernel KERNEL_C = {"C", shade_row_C, shade_stream_C, nullptr};

// The table the renderer chooses from. Adding a kernel: its file, its
// declaration in internal.h and a row here.
extern constexpr const Kernel *KERNELS[] = {
    &KERNEL_C,
#if TAMRIX_HAVE_X86_KERNELS
    &KERNEL_SSE2,  // part of x86-64 itself
    &KERNEL_AVX2,    &KERNEL_AVX512,
#endif
#if TAMRIX_HAVE_NEON_KERNEL
    &KERNEL_NEON,  // part of aarch64 itself
#endif
#if TAMRIX_HAVE_SIMD128_KERNEL
    &KERNEL_SIMD128,  // the module needs it to load
#endif
};
extern constexpr int KERNEL_COUNT = int(sizeof KERNELS / sizeof KERNELS[0]);

bool kernel_supported(KernelId id) {
    if (id < 0 || id >= KERNEL_COUNT) return false;
    return KERNELS[id]->supported == nullptr || KERNELS[id]->supported();
}

KernelId best_kernel() {
    int best = REFERENCE_KERNEL;
    // Later rows override earlier ones, so reordering the table changes the default choice.
    for (int k = REFERENCE_KERNEL + 1; k < KERNEL_COUNT; ++k)
        if (kernel_supported(KernelId(k))) best = k;
    return KernelId(best);
}

const char *kernel_name(KernelId id) {
    return id >= 0 && id < KERNEL_COUNT ? KERNELS[id]->name : "unknown";
}

// The match is exact and case-sensitive, and name must not be null. Check for -1 before using the
// result as an id.
int kernel_by_name(const char *name) {
    for (int k = 0; k < KERNEL_COUNT; ++k)
        if (strcmp(KERNELS[k]->name, name) == 0) return k;
    return -1;
}

}  // namespace tamrix
