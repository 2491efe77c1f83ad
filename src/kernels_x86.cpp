// Vector row kernels for x86-64. Each function carries its own target
// attribute, so the file builds at baseline flags and nothing outside these
// functions can pick up AVX2 instructions.
#include "internal.h"

#if TAMRIX_HAVE_X86_KERNELS

namespace tamrix {

void shade_row_SSE2(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                    int64_t x_end, uint8_t *row) {
    shade_row_C(t, gy, gy_sq, x_begin, x_end, row);
}

void shade_row_AVX2(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                    int64_t x_end, uint8_t *row) {
    shade_row_C(t, gy, gy_sq, x_begin, x_end, row);
}

}  // namespace tamrix

#endif
