// SPDX-License-Identifier: MIT
// A host's own renderer, written from the description of the picture with
// nothing clever in it: libm for the edge rules, a guarded write per pixel,
// the whole formula per pixel. Built -O2 (see CMakeLists.txt) without the
// library's headers, so that the comparison is with what a host would have.
#include "host_loop.h"

#include <math.h>

namespace {

// Truncates toward zero and saturates, since casting a NaN or an out-of-range double to an integer
// is undefined.
int32_t edge_to_int(double v) {
    if (isnan(v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

struct Canvas {
    uint8_t *pixels;
    int64_t width, height;
    void put_pixel(int64_t x, int64_t y, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t *p = pixels + (y * width + x) * 4;
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
        p[3] = b3;
    }
};

// Maps 0..1 to a byte, rounding to nearest: 0.5 becomes 128. The negated test also sends NaN to 0.
uint8_t quantize_channel(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 1.0) return 255;
    return uint8_t(fmin(fmax(v * 255.0 + 0.5, 0.0), 255.0));
}

}  // namespace

// Draws over what `pixels` already holds, four bytes per pixel in tightly packed rows. Tiles come
// after outlines and later records overwrite earlier ones, so the order of the loops and of the
// records shows in the picture.
void host_render(const tamrix_tile *tiles, int32_t tile_count, const tamrix_outline *outlines,
                 int32_t outline_count, int32_t width, int32_t height, double ambient,
                 uint8_t *pixels) {
    const Canvas canvas{pixels, width, height};
    const double w = width, h = height;

    for (int32_t i = 0; i < outline_count; ++i) {
        const tamrix_outline &o = outlines[i];
        const int64_t left = edge_to_int(fmax(o.x0, 0.0));
        // The last column is inclusive: x1 = 10.9 gives 9. Widening before subtracting 1 avoids
        // overflow at INT32_MIN, and fmin and fmax turn a NaN edge into the canvas border.
        const int64_t right = int64_t(edge_to_int(floor(fmin(o.x1, w)))) - 1;
        const int64_t top = edge_to_int(fmax(o.y0, 0.0));
        const int64_t bottom = int64_t(edge_to_int(floor(fmin(o.y1, h)))) - 1;
        if (right <= left || bottom <= top) continue;
        const int rings = o.level < 2 ? 2 : 1;
        for (int k = 0; k < rings; ++k) {
            const int64_t l = left + k, r = right - k, t = top + k, b = bottom - k;
            // The inner ring can vanish where the outer one fits: columns 0 to 2 leave l = r = 1
            // for k = 1.
            if (r <= l || b <= t) break;
            for (int64_t x = l; x <= r; ++x) {
                canvas.put_pixel(x, t, 0x0F, 0x0F, 0x1A, 0xFF);
                canvas.put_pixel(x, b, 0x0F, 0x0F, 0x1A, 0xFF);
            }
            for (int64_t y = t + 1; y <= b - 1; ++y) {
                canvas.put_pixel(l, y, 0x0F, 0x0F, 0x1A, 0xFF);
                canvas.put_pixel(r, y, 0x0F, 0x0F, 0x1A, 0xFF);
            }
        }
    }

    const double one_minus_ambient = 1.0 - ambient;
    for (int32_t i = 0; i < tile_count; ++i) {
        const tamrix_tile &t = tiles[i];
        // Tile edges round inward, unlike an outline's left and top: x0 = 2.3 starts at column 3,
        // where an outline would start at 2. A tile covering no whole pixel ends up with right <
        // left, and the loops below do nothing.
        const int64_t left = edge_to_int(fmax(ceil(t.x0), 0.0));
        const int64_t right = int64_t(edge_to_int(fmin(floor(t.x1), w))) - 1;
        const int64_t top = edge_to_int(fmax(ceil(t.y0), 0.0));
        const int64_t bottom = int64_t(edge_to_int(fmin(floor(t.y1), h))) - 1;
        double c[3], tint[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = t.color[k] / 255.0;
            tint[k] = c[k] * 0.55 + 0.45;
        }
        // The surface is a quadratic in x and y, so its slope is 2 * quad * x + lin, taken at
        // whole canvas coordinates, not relative to the tile.
        const double two_qx = t.quad_x + t.quad_x, two_qy = t.quad_y + t.quad_y;
        for (int64_t y = top; y <= bottom; ++y) {
            for (int64_t x = left; x <= right; ++x) {
                const double gx = double(x) * two_qx + t.lin_x;
                const double gy = double(y) * two_qy + t.lin_y;
                // Scales the normal (-gx, -gy, 1) to unit length. The added 1 keeps the root at 1
                // or more, so the division never meets zero.
                const double inv = 1.0 / sqrt(gx * gx + gy * gy + 1.0);
                const double nx = -gx * inv, ny = -gy * inv, nz = inv;
                double d =
                    nz * 0.8164965809277261 + (ny * -0.4082482904638631 + nx * -0.4082482904638631);
                // Surfaces facing away get no direct light, only `ambient`. The negated comparison
                // catches NaN as well.
                if (!(d >= 0.0)) d = 0.0;
                const double light = d * one_minus_ambient + ambient;
                double s =
                    nz * 0.9530206138714225 + (ny * -0.2141864952980661 + nx * -0.2141864952980661);
                if (!(s >= 0.0)) s = 0.0;
                const double s2 = s * s, s4 = s2 * s2;
                // s to the 20th power, by repeated multiplication, times 0.7: a flat surface has s
                // of about 0.953, giving a highlight of about 0.27. The sum with the lit color can
                // pass 1, which `quantize_channel` caps at 255.
                const double highlight = s4 * s4 * s4 * s4 * s4 * 0.7;
                canvas.put_pixel(x, y, quantize_channel(c[0] * light + tint[0] * highlight),
                                 quantize_channel(c[1] * light + tint[1] * highlight),
                                 quantize_channel(c[2] * light + tint[2] * highlight), 0xFF);
            }
        }
    }
}
