// SPDX-License-Identifier: MIT
// The vector tile pass, written once for every instruction set, and the
// kernel it makes. Deliberately without include guard: a kernel file is its
// traits and this include, outside any namespace, once per instruction set,
// after defining
//   TAMRIX_KERNEL            the kernel's name, which is also the name of
//                            its traits type in namespace tamrix: the body
//                            defines tamrix::KERNEL_<name> from it, named
//                            "<name>" in the table;
//   TAMRIX_SIMD_INLINE       the attributes of every helper, the traits'
//                            included: the target instruction set and
//                            always_inline;
//   TAMRIX_SIMD_ENTRY        the attributes of the two entry points (the
//                            target instruction set, or nothing);
// and optionally
//   TAMRIX_KERNEL_SUPPORTED  the function that says whether this processor
//                            can run it (unset: every one the file is
//                            built for can).
// The body undefines all of them at its end. The traits contract is below,
// checked where the body begins.
//
// Every lane computes the values of shade_row_C, operation for operation, so
// the bytes are identical. Where the vector code differs in form, the value
// cannot:
// - nx * L is formed as (gx * inv) * -L, and ny * L as (gy * inv) * -L:
//   negating a factor commutes with a correctly rounded product, and a
//   NaN's sign never reaches a byte;
// - the clamp `if (!(d >= 0)) d = 0` is max(d, +0) returning +0 for a NaN.
//   It would turn -0 into +0, but d is never -0: its first term nz * 0.816...
//   is +0 at least, since inv = 1 / sqrt(sum) with sum = (...) + 1, which
//   cannot be -0. The same holds for s;
// - quantize_channel collapses into trunc(min(max(v * 255 + 0.5, 0), 255)):
//   v <= 0 gives at most 0.5 and truncates to 0, v >= 1 gives 255.5 or more
//   and is cut to 255, and a NaN must give 0 (each traits type says how);
// - with the ambient term a between 0 and 1 (the tile pass checks it once
//   per call), every channel value v = c * light + tint * highlight is a
//   number from 0 to below 460: c and tint lie in [0, 1]; each component
//   of the normal is at most 1 in size (give or take a rounding), so the
//   clamps keep d in [0, 1.64] and s in [0, 1.3814] (each a sum of three
//   products with the light's or the half vector's components) and turn a
//   NaN into 0; then light = d * (1 - a) + a <= 1.64 and
//   highlight = s^20 * 0.7 < 449. So q = v * 255 + 0.5 is a number from
//   0.5 to below 2^17: it truncates exactly to a 32-bit integer, and a
//   traits type may leave the quantizer's clamps to a saturating pack
//   (pixels_in_range) that turns every q of 255 or more into 255 as the
//   clamp does. A pack to bytes through signed 16-bit words does; one
//   through unsigned words would not, since the byte pack reads a word of
//   32768 or more as negative. (The normal being a unit vector, v stays
//   below 2 in fact; the bound above needs no argument about rounding.)
// - gx depends on the tile and the column only: a narrow tile computes it
//   once per column and reuses it down its rows, a wide one counts its
//   columns in a register, both from exact whole numbers;
// - no fused multiply-add: no target here enables one.
//
// The tile pass stages the pixels of narrow tiles, row after row and tile
// after tile, into one stream of lanes that runs across row ends and tile
// ends, each lane with its own slopes. A pipeline with several groups of
// lanes in flight takes the stream through the square root, the division,
// the normal and the light and highlight terms, which need nothing of a tile
// but its slopes; the colours and the quantizer then run over each tile's
// lanes, row after row, with the tile's constants in registers, and its
// rows are copied into the canvas. Tiles with wide rows skip the staging
// and go row by row through the same pipeline, storing straight into the
// canvas. Stores go out in record order either way, so a later
// tile still covers an earlier one; nothing is blended, so computing ahead
// of storing changes no byte.

#include <string.h>

#include "internal.h"

#define TAMRIX_BODY_CAT2(a, b) a##b
#define TAMRIX_BODY_CAT(a, b) TAMRIX_BODY_CAT2(a, b)
#define TAMRIX_BODY_STR2(a) #a
#define TAMRIX_BODY_STR(a) TAMRIX_BODY_STR2(a)
#define TAMRIX_BODY_NS TAMRIX_BODY_CAT(TAMRIX_KERNEL, _body)
#ifndef TAMRIX_KERNEL_SUPPORTED
#define TAMRIX_KERNEL_SUPPORTED nullptr
#endif

namespace tamrix {
namespace {
namespace TAMRIX_BODY_NS {

using V = TAMRIX_KERNEL;

// ------------------------------------------------------------ the traits
//
// What the body asks of its traits type V, every function static and
// TAMRIX_SIMD_INLINE:
//   LANES, GROUPS        lanes per vector (a power of two, at least 2) and
//                        groups of lanes the pipeline keeps in flight
//                        (1 to 4; measure);
//   D                    a vector of LANES doubles, at most 64-byte aligned;
//   Px                   LANES packed pixels;
//   add, mul, div, sqrt  the correctly rounded lane-wise operations;
//   set1(v), iota()      v in every lane; 0, 1, 2, ... lane by lane;
//   load(p), loadu(p)    LANES doubles from p, aligned to D or not;
//   storeu(p, d)         LANES doubles to p, unaligned;
//   clamp0(d)            max(d, +0) that gives +0 for a NaN;
//   pixels(v0, v1, v2)   the quantizer on three channels, byte 3 0xFF;
//   store_pixels(p, px)  LANES pixels to p;
//   store_some_pixels(p, px, n)  the first n < LANES of them;
// and optionally
//   Clip                 a faster form of clip_tile (the default below),
//                        constructed from the canvas once per call;
//   pixels_in_range(v0, v1, v2)  pixels() for channel values known to be
//                        numbers in [0, 2^31 / 255) (see above);
//   MASKED_TAIL          true where store_some_pixels is one masked store,
//                        cheaper than computing a row's last pixels twice:
//                        a row's last group then stores only its own;
//   copy_rows(dst, stride, src, n, rows)  the narrow tiles' copy below,
//                        in the traits' own stores.
using D = V::D;
using Px = V::Px;

// What <type_traits> and <utility> would give, which a WebAssembly build
// without a C++ library lacks.
template <class A, class B>
struct Same {
    static constexpr bool value = false;
};
template <class A>
struct Same<A, A> {
    static constexpr bool value = true;
};
template <class T>
T declval();  // for unevaluated operands only
template <class...>
using Void = void;

// (A vector type as a template argument loses its alignment attribute,
// which GCC warns of; only the type's identity matters here.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
#define TAMRIX_BODY_TRAIT(expr, type) \
    static_assert(Same<decltype(expr), type>::value, "traits: " #expr " gives " #type)
static_assert(V::LANES >= 2 && (V::LANES & (V::LANES - 1)) == 0, "traits: LANES");
static_assert(V::GROUPS >= 1 && V::GROUPS <= 4, "traits: GROUPS (the unrolling goes to 4)");
static_assert(sizeof(D) == sizeof(double) * V::LANES && alignof(D) <= 64, "traits: D");
TAMRIX_BODY_TRAIT(V::add(declval<D>(), declval<D>()), D);
TAMRIX_BODY_TRAIT(V::mul(declval<D>(), declval<D>()), D);
TAMRIX_BODY_TRAIT(V::div(declval<D>(), declval<D>()), D);
TAMRIX_BODY_TRAIT(V::sqrt(declval<D>()), D);
TAMRIX_BODY_TRAIT(V::set1(0.0), D);
TAMRIX_BODY_TRAIT(V::iota(), D);
TAMRIX_BODY_TRAIT(V::load(declval<const double *>()), D);
TAMRIX_BODY_TRAIT(V::loadu(declval<const double *>()), D);
TAMRIX_BODY_TRAIT(V::storeu(declval<double *>(), declval<D>()), void);
TAMRIX_BODY_TRAIT(V::clamp0(declval<D>()), D);
TAMRIX_BODY_TRAIT(V::pixels(declval<D>(), declval<D>(), declval<D>()), Px);
TAMRIX_BODY_TRAIT(V::store_pixels(declval<uint8_t *>(), declval<Px>()), void);
TAMRIX_BODY_TRAIT(V::store_some_pixels(declval<uint8_t *>(), declval<Px>(), int64_t()), void);
#undef TAMRIX_BODY_TRAIT
#pragma GCC diagnostic pop

// The span rules as written, cut to the clip rectangle.
struct DefaultClip {
    explicit DefaultClip(const Canvas &) {}
    TAMRIX_SIMD_INLINE bool operator()(const Canvas &canvas, const tamrix_tile &tile,
                                       TileRect &r) const {
        return clip_tile(canvas, tile, r);
    }
};
template <class T, class = void>
struct ClipOf {
    using type = DefaultClip;
};
template <class T>
struct ClipOf<T, Void<typename T::Clip>> {
    using type = typename T::Clip;
};
using Clip = ClipOf<V>::type;

// The quantizer for channel values known to be numbers in [0, 2^31 / 255):
// the traits' own, which may leave out the clamps, or the usual one.
template <class T, class = void>
struct PixelsInRange {
    static constexpr bool OWN = false;
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) { return T::pixels(v0, v1, v2); }
};
// (sizeof, not decltype: a vector type as a template argument would lose
// its alignment attribute, which GCC warns of.)
template <class T>
struct PixelsInRange<
    T, Void<char[sizeof(T::pixels_in_range(declval<D>(), declval<D>(), declval<D>()))]>> {
    static constexpr bool OWN = true;
    TAMRIX_SIMD_INLINE static Px pixels(D v0, D v1, D v2) { return T::pixels_in_range(v0, v1, v2); }
};

template <class T, class = void>
struct MaskedTail {
    static constexpr bool value = false;
};
template <class T>
struct MaskedTail<T, Void<decltype(T::MASKED_TAIL)>> {
    static constexpr bool value = T::MASKED_TAIL;
};

// The traits' own copy of a narrow tile's rows, if they have one.
template <class T, class = void>
struct OwnCopy {
    static constexpr bool value = false;
};
template <class T>
struct OwnCopy<T, Void<decltype(T::copy_rows(declval<uint8_t *>(), size_t(),
                                             declval<const uint8_t *>(), int64_t(), int()))>> {
    static constexpr bool value = true;
};

// The chunk's lanes are aligned to a whole vector, for load(). From its
// size: alignof of a 512-bit vector says 16 in a file built without AVX-512.
constexpr size_t ALIGN = sizeof(D) > 32 ? sizeof(D) : 32;

// ------------------------------------------------------------ the formula

// The body writes the formula with operators, in the order it is written
// in the scalar kernel.
TAMRIX_SIMD_INLINE D operator+(D a, D b) {
    return V::add(a, b);
}
TAMRIX_SIMD_INLINE D operator*(D a, D b) {
    return V::mul(a, b);
}
TAMRIX_SIMD_INLINE D operator/(D a, D b) {
    return V::div(a, b);
}
constexpr int L = V::LANES;
constexpr int G = V::GROUPS;  // groups of L lanes in flight
constexpr int STEP = G * L;
static_assert(STREAM_CHUNK_PIXELS % STEP == 0, "a chunk is whole steps");
static_assert(DIRECT_ROW_WIDTH >= L, "a direct row holds at least one group");

// An empty statement the compiler must keep: in a loop of plain copies or
// fills it stops GCC and clang from turning the loop into a memcpy or
// memset call, far slower than a few vector stores for these short runs.
#define TAMRIX_KEEP_LOOP() __asm__ volatile("")

// What every pixel of a call shares, as vectors.
struct Fixed {
    D one, ambient, one_minus_ambient;
};

// The part of the formula up to the square root and the division; the
// pipeline starts it for the next groups before finishing the current ones,
// so the divider never waits for the long multiply chains.
TAMRIX_SIMD_INLINE D inverse_length(D gx_sq, D gy_sq, D one) {
    return one / V::sqrt(gx_sq + gy_sq + one);
}

// The middle of the formula: the normal and the light and highlight terms,
// for N groups, group after group. The processor overlaps their dependency
// chains itself; taking each step across all groups before the next, as
// this did, kept more values live than there are registers (measured 1 to
// 4 % slower with AVX2).
template <int N>
TAMRIX_SIMD_INLINE void light_and_highlight(const D *gx, const D *gy, const D *inv, const Fixed &f,
                                            D *light, D *highlight) {
#pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
        const D gxi = gx[j] * inv[j];  // -nx
        const D gyi = gy[j] * inv[j];  // -ny
        // nz is inv itself.
        const D d = V::clamp0(inv[j] * V::set1(LIGHT_DIR[2]) +
                              (gyi * V::set1(-LIGHT_DIR[1]) + gxi * V::set1(-LIGHT_DIR[0])));
        light[j] = d * f.one_minus_ambient + f.ambient;
        const D s = V::clamp0(inv[j] * V::set1(HALF_DIR[2]) +
                              (gyi * V::set1(-HALF_DIR[1]) + gxi * V::set1(-HALF_DIR[0])));
        const D s2 = s * s;
        const D s4 = s2 * s2;
        const D p = s4 * s4 * s4 * s4 * s4;
        highlight[j] = p * V::set1(SPECULAR_WEIGHT);
    }
}

// The end: the channel values from a tile's constants, and the quantizer,
// which may skip its clamps (IN_RANGE) when the channel values are known
// to be numbers from 0 to well below 2^31 / 255: see pixels_in_range.
template <bool IN_RANGE>
TAMRIX_SIMD_INLINE Px colour(D light, D highlight, const D *c, const D *tint) {
    const D v0 = c[0] * light + tint[0] * highlight, v1 = c[1] * light + tint[1] * highlight,
            v2 = c[2] * light + tint[2] * highlight;
    if constexpr (IN_RANGE)
        return PixelsInRange<V>::pixels(v0, v1, v2);
    else
        return V::pixels(v0, v1, v2);
}

template <bool IN_RANGE>
TAMRIX_SIMD_INLINE Px shade_group(D gx, D gy, D inv, const D *c, const D *tint, const Fixed &f) {
    D light, highlight;
    light_and_highlight<1>(&gx, &gy, &inv, f, &light, &highlight);
    return colour<IN_RANGE>(light, highlight, c, tint);
}

// The pipeline over `groups` groups of lanes, G at a time: the front
// (slope and inverse length) of step k + 1 runs before the back (the rest,
// and the store) of step k. Src supplies both halves for group g; the front
// also gets the group's columns, counted here in a register (a source whose
// slopes come from memory ignores them). The groups that do not fill a last
// step go through unpipelined.
template <class Src>
TAMRIX_SIMD_INLINE void pipeline(const Src &src, int64_t groups) {
    const int64_t whole = groups / G * G;
    const D step = V::set1(double(L));
    D x = src.first_columns();
    if (whole > 0) {
        D gx[G], inv[G];
#pragma GCC unroll 4
        for (int j = 0; j < G; ++j, x = x + step) src.front(j, x, gx[j], inv[j]);
        for (int64_t g = G; g < whole; g += G) {
            D gx_next[G], inv_next[G];
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j, x = x + step) src.front(g + j, x, gx_next[j], inv_next[j]);
            src.template back<G>(g - G, gx, inv);
#pragma GCC unroll 4
            for (int j = 0; j < G; ++j) {
                gx[j] = gx_next[j];
                inv[j] = inv_next[j];
            }
        }
        src.template back<G>(whole - G, gx, inv);
    }
    for (int64_t g = whole; g < groups; ++g, x = x + step) {
        D gx, inv;
        src.front(g, x, gx, inv);
        src.template back<1>(g, &gx, &inv);
    }
}

// ------------------------------------------------------------ direct rows

// One row of one tile, its first group's columns in x, starting at `dst`.
// Each group computes its own slopes, so a wide tile goes down whole row
// after whole row: its stores stay one stream. Reusing precomputed columns
// in strips a few hundred wide, with the rows written strip by strip, was
// measured 8 % slower on a 3840-wide tile.
template <bool IN_RANGE>
struct RowSource {
    uint8_t *dst;
    D x;  // the columns of the first group, whole numbers: exact
    D two_qx, lin_x, gy, gy_sq;
    D c[3], tint[3];
    Fixed f;

    TAMRIX_SIMD_INLINE D first_columns() const { return x; }
    TAMRIX_SIMD_INLINE void front(int64_t, D columns, D &gx, D &inv) const {
        gx = columns * two_qx + lin_x;
        inv = inverse_length(gx * gx, gy_sq, f.one);
    }
    template <int N>
    TAMRIX_SIMD_INLINE void back(int64_t g, const D *gx, const D *inv) const {
        D gys[N], light[N], highlight[N];
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) gys[j] = gy;
        light_and_highlight<N>(gx, gys, inv, f, light, highlight);
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j)
            V::store_pixels(dst + (g + j) * L * 4,
                            colour<IN_RANGE>(light[j], highlight[j], c, tint));
    }
};

// The row's `width` pixels: its whole groups through the pipeline, then one
// more group for the rest, overlapping the one before it when the row is at
// least L wide (its pixels get the same bytes twice), else, or where the
// traits store a part of a vector in one instruction, storing only its own
// pixels.
template <bool IN_RANGE>
TAMRIX_SIMD_INLINE void shade_row(const RowSource<IN_RANGE> &src, int64_t width) {
    const int64_t whole = width / L;
    pipeline(src, whole);
    if (whole * L == width) return;
    constexpr bool MASKED = MaskedTail<V>::value;
    const int64_t at = whole > 0 && !MASKED ? width - L : whole * L;
    D gx, inv;
    src.front(0, src.x + V::set1(double(at)), gx, inv);
    const Px px = shade_group<IN_RANGE>(gx, src.gy, inv, src.c, src.tint, src.f);
    uint8_t *dst = src.dst + at * 4;
    if (whole > 0 && !MASKED)
        V::store_pixels(dst, px);
    else
        V::store_some_pixels(dst, px, width - at);
}

// A narrow tile's columns: the stream squares gx itself.
struct NarrowColumns {
    alignas(ALIGN) double gx[DIRECT_ROW_WIDTH + L];
};

// gx = x * two_qx + lin_x for columns x0 .. x0 + n - 1; the slack lanes get
// the values of the columns after them.
TAMRIX_SIMD_INLINE void column_slopes(double *gx, int64_t x0, int64_t n, double two_qx,
                                      double lin_x) {
    const D tq = V::set1(two_qx), lx = V::set1(lin_x), step = V::set1(double(L));
    D x = V::set1(double(x0)) + V::iota();  // whole numbers: exact
    for (int64_t i = 0; i < n; i += L, x = x + step) V::storeu(gx + i, x * tq + lx);
}

TAMRIX_SIMD_INLINE void load_tile_constants(const TileShade &t, D *c, D *tint) {
    for (int k = 0; k < 3; ++k) {
        c[k] = V::set1(t.c[k]);
        tint[k] = V::set1(t.tint[k]);
    }
}

TAMRIX_SIMD_INLINE Fixed fixed_for(double ambient, double one_minus_ambient) {
    return Fixed{V::set1(1.0), V::set1(ambient), V::set1(one_minus_ambient)};
}

template <bool IN_RANGE>
TAMRIX_SIMD_INLINE RowSource<IN_RANGE> row_source(const TileShade &t, const Fixed &f, int64_t x0) {
    RowSource<IN_RANGE> src;
    src.f = f;
    load_tile_constants(t, src.c, src.tint);
    src.x = V::set1(double(x0)) + V::iota();
    src.two_qx = V::set1(t.two_qx);
    src.lin_x = V::set1(t.lin_x);
    return src;
}

// Rows top..bottom, columns left..right of one tile.
template <bool IN_RANGE>
TAMRIX_SIMD_INLINE void shade_wide_tile(const Canvas &canvas, const TileRect &r,
                                        const tamrix_tile &tile, const TileShade &t,
                                        const Fixed &f) {
    RowSource<IN_RANGE> src = row_source<IN_RANGE>(t, f, r.left);
    const double two_qy = tile.quad_y + tile.quad_y;
    const int64_t width = r.right - r.left + 1;
    for (int64_t y = r.top; y <= r.bottom; ++y) {
        const double gy = double(y) * two_qy + tile.lin_y;
        src.gy = V::set1(gy);
        src.gy_sq = V::set1(gy * gy);
        src.dst = canvas.row(y) + r.left * 4;
        shade_row(src, width);
    }
}

// ------------------------------------------------------------ the stream

// One chunk of the stream. Per lane: the pixel's slopes gx and gy, then the
// light and highlight terms the pipeline computes from them, then the
// pixel. Per run (a tile, or the part of one that a chunk holds): where its
// rows go and its colour, with which the last step, the colours and the
// quantizer, runs over its lanes. Slack lanes take the whole-vector stores
// that run past a row's or a run's end and the spare lanes of the last
// step.
constexpr int CHUNK = STREAM_CHUNK_PIXELS;
constexpr int CAP = CHUNK + STEP + L;
// The light and highlight terms take the place of the slopes they come
// from: the pipeline reads a group's slopes before it writes its terms.
enum Lane { GX, GY, LANE_VALUES, LIGHT = GX, HIGHLIGHT = GY };
struct Run {
    uint8_t *dst;  // the first row's first pixel
    int32_t at;    // its first lane
    int16_t width, rows;
    const uint8_t *color;  // the tile's own colour bytes, in the caller's record
};
struct Chunk {
    alignas(ALIGN) double lane[LANE_VALUES][CAP];
    alignas(ALIGN) uint8_t pixels[CAP * 4];
    Run runs[STREAM_CHUNK_RUNS];
};

struct ChunkSource {
    Chunk *chunk;
    Fixed f;
    TAMRIX_SIMD_INLINE double *lanes(Lane v, int64_t g) const { return chunk->lane[v] + g * L; }
    TAMRIX_SIMD_INLINE D first_columns() const { return V::set1(0.0); }
    TAMRIX_SIMD_INLINE void front(int64_t g, D, D &gx, D &inv) const {
        gx = V::load(lanes(GX, g));
        const D gy = V::load(lanes(GY, g));
        inv = inverse_length(gx * gx, gy * gy, f.one);
    }
    // The slopes come from memory again rather than through the pipeline,
    // which then carries only the inverse lengths.
    template <int N>
    TAMRIX_SIMD_INLINE void back(int64_t g, const D *, const D *inv) const {
        D gx[N], gy[N], light[N], highlight[N];
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            gx[j] = V::load(lanes(GX, g + j));
            gy[j] = V::load(lanes(GY, g + j));
        }
        light_and_highlight<N>(gx, gy, inv, f, light, highlight);
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            V::storeu(lanes(LIGHT, g + j), light[j]);
            V::storeu(lanes(HIGHLIGHT, g + j), highlight[j]);
        }
    }
};

// `rows` rows of n < DIRECT_ROW_WIDTH pixels each, packed one after the
// other at src, into the canvas rows from dst on. Each row goes out in two
// loads and stores of a power-of-two size that overlap where n is not one
// (a run of 32-byte copies past 16 pixels); fixed-size memcpy is one load
// and one store. The size is chosen once for all the rows.
// (A template only so that traits without their own copy need not name one.)
template <class T = V>
TAMRIX_SIMD_INLINE void copy_rows(uint8_t *dst, size_t stride, const uint8_t *src, int64_t n,
                                  int rows) {
    if constexpr (OwnCopy<T>::value) {
        T::copy_rows(dst, stride, src, n, rows);
        return;
    }
    const int64_t bytes = n * 4;
#define TAMRIX_BODY_ROWS(copy) \
    for (int y = 0; y < rows; ++y, dst += stride, src += bytes) copy
    if (n >= 8) {
        TAMRIX_BODY_ROWS({
            for (int64_t i = 0; i < bytes - 32; i += 32) {
                memcpy(dst + i, src + i, 32);
                TAMRIX_KEEP_LOOP();
            }
            memcpy(dst + bytes - 32, src + bytes - 32, 32);
        });
    } else if (n >= 4) {
        TAMRIX_BODY_ROWS({
            memcpy(dst, src, 16);
            memcpy(dst + bytes - 16, src + bytes - 16, 16);
        });
    } else if (n >= 2) {
        TAMRIX_BODY_ROWS({
            memcpy(dst, src, 8);
            memcpy(dst + bytes - 8, src + bytes - 8, 8);
        });
    } else {
        TAMRIX_BODY_ROWS(memcpy(dst, src, 4));
    }
#undef TAMRIX_BODY_ROWS
}

// The colours of one run: all its lanes, row after row, in whole vectors
// with the tile's constants in registers, into the chunk's pixels (the
// last vector's extra lanes go to the next run's pixels, which that run
// writes after, or to the slack); then its rows from there into the canvas.
template <bool IN_RANGE>
TAMRIX_SIMD_INLINE void colour_run(Chunk &ch, const Run &run) {
    const double c0 = CHANNEL_FACTOR[run.color[0]], c1 = CHANNEL_FACTOR[run.color[1]],
                 c2 = CHANNEL_FACTOR[run.color[2]];
    const D c[3] = {V::set1(c0), V::set1(c1), V::set1(c2)};
    const D tint[3] = {V::set1(TINT_FACTOR[run.color[0]]), V::set1(TINT_FACTOR[run.color[1]]),
                       V::set1(TINT_FACTOR[run.color[2]])};
    const double *light = ch.lane[LIGHT] + run.at, *highlight = ch.lane[HIGHLIGHT] + run.at;
    uint8_t *px = ch.pixels + size_t(run.at) * 4;
    const int64_t width = run.width, lanes = width * run.rows;
    for (int64_t i = 0; i < lanes; i += L)
        V::store_pixels(px + i * 4,
                        colour<IN_RANGE>(V::loadu(light + i), V::loadu(highlight + i), c, tint));
}

struct Stream {
    Chunk &chunk;
    size_t stride;  // bytes from one canvas row to the next
    bool in_range;  // every channel value a number in [0, 2^31 / 255)
    int64_t lanes = 0;
    int runs = 0;

    // Each run's colours, then its rows into the canvas. Where the traits
    // copy in whole vectors (OwnCopy), the copies wait until every run is
    // coloured: a row's loads seldom match the colour stores that wrote it,
    // and a load spanning two stores still in flight waits for both to
    // reach the cache. The narrow copies of the others fit inside one
    // colour store more often, and gain nothing from waiting (measured).
    TAMRIX_SIMD_INLINE void copy(const Run &run) {
        copy_rows(run.dst, stride, chunk.pixels + size_t(run.at) * 4, run.width, run.rows);
    }
    template <bool IN_RANGE>
    TAMRIX_SIMD_INLINE void colour_runs() {
        if constexpr (OwnCopy<V>::value) {
            for (int k = 0; k < runs; ++k) colour_run<IN_RANGE>(chunk, chunk.runs[k]);
            for (int k = 0; k < runs; ++k) copy(chunk.runs[k]);
        } else {
            for (int k = 0; k < runs; ++k) {
                colour_run<IN_RANGE>(chunk, chunk.runs[k]);
                copy(chunk.runs[k]);
            }
        }
    }

    // Shades the staged lanes and writes them out, runs in stream order.
    TAMRIX_SIMD_INLINE void flush(const Fixed &f) {
        if (lanes == 0) return;
        // The last step's spare lanes get harmless values (inverse length
        // 1), not whatever an earlier chunk left there; so do the lanes
        // after it that a narrow last row reads.
        const int64_t end = (lanes + STEP - 1) / STEP * STEP;
        const D zero = V::set1(0.0);
        for (int v = 0; v < LANE_VALUES; ++v)
            for (int64_t i = lanes; i < end + L; i += L) {
                V::storeu(chunk.lane[v] + i, zero);
                TAMRIX_KEEP_LOOP();
            }
        const ChunkSource src{&chunk, f};
        pipeline(src, end / L);
        // Only the colours depend on the quantizer chosen.
        if (in_range)
            colour_runs<PixelsInRange<V>::OWN>();
        else
            colour_runs<false>();
        lanes = 0;
        runs = 0;
    }
};

// One row of a narrow tile into the stream: its columns' slopes and its
// row's. A row of at most one vector stores the slopes from a register
// (gx0, the first vector of them); loading them back from where
// column_slopes stored them made the load wait on that store. Wider rows
// go in whole vectors from there, the last one running past the row's end
// into the next row's lanes (or the slack).
TAMRIX_SIMD_INLINE void stage_row(double *gx_lanes, double *gy_lanes, const double *gx, D gx0, D gy,
                                  int64_t width) {
    if (width <= L) {
        V::storeu(gx_lanes, gx0);
        V::storeu(gy_lanes, gy);
        return;
    }
    for (int64_t i = 0; i < width; i += L) {
        V::storeu(gx_lanes + i, V::loadu(gx + i));
        V::storeu(gy_lanes + i, gy);
        TAMRIX_KEEP_LOOP();
    }
}

// A narrow tile's rows, appended to the stream.
TAMRIX_SIMD_INLINE void stage_tile(Stream &st, const TileRect &r, uint8_t *dst,
                                   const tamrix_tile &tile, const Fixed &f, NarrowColumns &cols) {
    const int64_t width = r.right - r.left + 1;
    const double two_qx = tile.quad_x + tile.quad_x;
    const D gx0 = (V::set1(double(r.left)) + V::iota()) * V::set1(two_qx) + V::set1(tile.lin_x);
    if (width > L) column_slopes(cols.gx, r.left, width, two_qx, tile.lin_x);
    const double two_qy = tile.quad_y + tile.quad_y, lin_y = tile.lin_y;
    // Kept in locals: every vector store may alias memory.
    int64_t lanes = st.lanes;
    for (int64_t y = r.top; y <= r.bottom;) {
        if (lanes + width > CHUNK || st.runs == STREAM_CHUNK_RUNS) {
            st.lanes = lanes;
            st.flush(f);
            lanes = 0;
        }
        // The remaining rows, or as many of them as the chunk holds.
        int64_t rows = r.bottom - y + 1;
        if (lanes + rows * width > CHUNK) rows = (CHUNK - lanes) / width;
        st.chunk.runs[st.runs++] =
            Run{dst, int32_t(lanes), int16_t(width), int16_t(rows), tile.color};
        for (const int64_t end = y + rows; y < end; ++y) {
            const D gy = V::set1(double(y) * two_qy + lin_y);
            // Whole vectors, the last one running past the row's end into
            // the next row's lanes (or the slack): one loop for both values.
            double *lane = st.chunk.lane[0] + lanes;
            stage_row(lane + GX * CAP, lane + GY * CAP, cols.gx, gx0, gy, width);
            lanes += width;
        }
        dst += size_t(rows) * st.stride;
    }
    st.lanes = lanes;
}

// ------------------------------------------------------------ entry points

TAMRIX_SIMD_ENTRY void row_kernel(const TileShade *t, double gy, double gy_sq, int64_t x_begin,
                                  int64_t x_end, uint8_t *row) {
    if (x_end <= x_begin) return;
    // The tests call this with constants no tile has: the full quantizer.
    RowSource<false> src =
        row_source<false>(*t, fixed_for(t->ambient, t->one_minus_ambient), x_begin);
    src.gy = V::set1(gy);
    src.gy_sq = V::set1(gy_sq);
    src.dst = row + x_begin * 4;
    shade_row(src, x_end - x_begin);
}

TAMRIX_SIMD_ENTRY void stream_kernel(const Canvas &canvas, const tamrix_tile *tiles, int32_t count,
                                     double ambient) {
    const Fixed f = fixed_for(ambient, 1.0 - ambient);
    Chunk chunk;
    // With the ambient term in [0, 1] every channel value is a number from 0
    // to well below 2^31 / 255, for a quantizer of the traits' own.
    const bool in_range = PixelsInRange<V>::OWN && ambient >= 0.0 && ambient <= 1.0;
    Stream st{chunk, size_t(canvas.width) * 4, in_range};
    NarrowColumns narrow;
    const Clip clip(canvas);
    for (int32_t i = 0; i < count; ++i) {
        const tamrix_tile &tile = tiles[i];
        TileRect r;
        if (!clip(canvas, tile, r)) continue;
        if (r.right - r.left + 1 >= DIRECT_ROW_WIDTH) {
            st.flush(f);  // what came before goes out first
            if (in_range)
                shade_wide_tile<PixelsInRange<V>::OWN>(canvas, r, tile, tile_shade(tile, ambient),
                                                       f);
            else
                shade_wide_tile<false>(canvas, r, tile, tile_shade(tile, ambient), f);
        } else {
            stage_tile(st, r, canvas.row(r.top) + r.left * 4, tile, f, narrow);
        }
    }
    st.flush(f);
}

}  // namespace TAMRIX_BODY_NS
}  // namespace

extern constexpr Kernel TAMRIX_BODY_CAT(KERNEL_, TAMRIX_KERNEL) = {
    TAMRIX_BODY_STR(TAMRIX_KERNEL),
    TAMRIX_BODY_NS::row_kernel,
    TAMRIX_BODY_NS::stream_kernel,
    TAMRIX_KERNEL_SUPPORTED,
};

}  // namespace tamrix

#undef TAMRIX_KEEP_LOOP
#undef TAMRIX_BODY_NS
#undef TAMRIX_BODY_STR
#undef TAMRIX_BODY_STR2
#undef TAMRIX_BODY_CAT
#undef TAMRIX_BODY_CAT2
#undef TAMRIX_KERNEL
#undef TAMRIX_KERNEL_SUPPORTED
#undef TAMRIX_SIMD_INLINE
#undef TAMRIX_SIMD_ENTRY
