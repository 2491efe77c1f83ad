// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes become one render call, and every way of
// making that call must agree and stay inside the canvas.
//
// Input layout (missing bytes read as zero, so every input is a call):
//   0      width   int8 % 41 (so -40..40: zero and negatives must be refused)
//   1      height  int8 % 41
//   2      flags   bit 0: null pixel pointer; bit 1: overlay (else scene);
//                  bits 2-3: buffer length exact / one byte short /
//                  exact plus 1..256 slack bytes (byte 9) / UINT64_MAX;
//                  bit 4: draw through a region (bytes 5-8)
//   3      tile count     int8; positive counts are cut to the records given
//   4      outline count  int8; likewise
//   5-8    region x, y, width, height, each int8 % 42
//   9      slack
//   10     copies: each tile record is drawn 1 + (byte % 48) times, in a row,
//   11     copy j shifted by j * (dx, dy) pixels, dx = (byte & 7) - 3 and
//          dy = (byte >> 3 & 7) - 3, and its colour bytes by 37 j and 101 j:
//          from a few records, long streams of small overlapping tiles that
//          cross the kernels' chunk and run limits, each copy covering the
//          ones before with pixels of its own
//   12-15  show_outlines  int32, little-endian
//   16-23  ambient        raw double bits, little-endian
//   24-    tile records (72 bytes each), then outline records (40 bytes each),
//          copied verbatim: every double bit pattern reaches the library.
//
// Checks: the result is true exactly when the call describes a valid canvas
// (and region); no byte outside the canvas (or region) changes, and a refused
// call changes nothing; the canvas ends at an inaccessible page, so a write
// past it faults; every supported kernel and the exported entry points give
// the bytes of the scalar kernel; a region receives exactly the bytes of the
// whole-canvas render; the records are not written.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "internal.h"
#include "tamrix_test/guarded_buffer.h"

namespace {

constexpr int MAX_SIDE = 40;
constexpr size_t HEADER = 24;
constexpr size_t MAX_SLACK = 256;

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "tamrix fuzz check failed: %s\n", what);
    abort();
}

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

// All the memory a call may see: the canvas and its slack end exactly at the
// guard page, and everything before them is checked for stray writes.
struct Arena {
    static constexpr size_t SIZE = 4 * 4096;
    static_assert(SIZE >= MAX_SIDE * MAX_SIDE * 4 + MAX_SLACK, "arena holds canvas and slack");
    tamrix_test::GuardedBuffer buffer{SIZE};
    std::vector<uint8_t> pattern, snapshot, whole;

    Arena() : pattern(SIZE), snapshot(SIZE), whole(SIZE) {
        for (size_t i = 0; i < SIZE; ++i) pattern[i] = uint8_t(i * 131u + (i >> 8) * 7u + 29u);
        if (!buffer.data()) fail("cannot map the guarded arena");
    }
    uint8_t *begin() const { return buffer.data(); }
    uint8_t *end() const { return buffer.data() + SIZE; }
    void reset() { memcpy(begin(), pattern.data(), SIZE); }
    // True when no byte outside [lo, hi) differs from the pattern.
    bool untouched_outside(const uint8_t *lo, const uint8_t *hi) const {
        const size_t a = size_t(lo - begin()), b = size_t(hi - begin());
        return memcmp(begin(), pattern.data(), a) == 0 &&
               memcmp(begin() + b, pattern.data() + b, SIZE - b) == 0;
    }
};

int8_t byte_at(const uint8_t *data, size_t size, size_t i) {
    return i < size ? int8_t(data[i]) : 0;
}

template <typename T>
T read_le(const uint8_t *data, size_t size, size_t at) {
    uint8_t raw[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i)
        if (at + i < size) raw[i] = data[at + i];
    // Records and fields are little-endian on every target we build for.
    T v;
    memcpy(&v, raw, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Arena arena;

    const int32_t width = byte_at(data, size, 0) % (MAX_SIDE + 1);
    const int32_t height = byte_at(data, size, 1) % (MAX_SIDE + 1);
    const uint8_t flags = uint8_t(byte_at(data, size, 2));
    const bool null_pixels = flags & 1;
    const bool overlay = (flags >> 1) & 1;
    const int length_mode = (flags >> 2) & 3;
    const bool use_region = (flags >> 4) & 1;
    const int32_t tile_hint = byte_at(data, size, 3);
    const int32_t outline_hint = byte_at(data, size, 4);
    const int32_t rx = byte_at(data, size, 5) % (MAX_SIDE + 2);
    const int32_t ry = byte_at(data, size, 6) % (MAX_SIDE + 2);
    const int32_t rw = byte_at(data, size, 7) % (MAX_SIDE + 2);
    const int32_t rh = byte_at(data, size, 8) % (MAX_SIDE + 2);
    const size_t slack = size_t(uint8_t(byte_at(data, size, 9))) + 1;
    const size_t copies = 1 + size_t(uint8_t(byte_at(data, size, 10))) % 48;
    const uint8_t shift = uint8_t(byte_at(data, size, 11));
    const double dx = double(shift & 7) - 3, dy = double(shift >> 3 & 7) - 3;
    const int32_t show_outlines = read_le<int32_t>(data, size, 12);
    const double ambient = read_le<double>(data, size, 16);

    // Records, copied into properly aligned arrays.
    const size_t rest = size > HEADER ? size - HEADER : 0;
    const size_t tiles_given =
        tile_hint > 0 ? (size_t(tile_hint) < rest / 72 ? size_t(tile_hint) : rest / 72) : 0;
    const size_t after_tiles = rest - tiles_given * 72;
    const size_t outlines_given =
        outline_hint > 0
            ? (size_t(outline_hint) < after_tiles / 40 ? size_t(outline_hint) : after_tiles / 40)
            : 0;
    std::vector<tamrix_tile> records(tiles_given + 1);
    std::vector<tamrix_outline> outlines(outlines_given + 1);
    if (tiles_given) memcpy(records.data(), data + HEADER, tiles_given * 72);
    if (outlines_given)
        memcpy(outlines.data(), data + HEADER + tiles_given * 72, outlines_given * 40);
    std::vector<tamrix_tile> tiles;
    for (size_t i = 0; i < tiles_given; ++i)
        for (size_t j = 0; j < copies; ++j) {
            tamrix_tile t = records[i];
            t.x0 += double(j) * dx;
            t.x1 += double(j) * dx;
            t.y0 += double(j) * dy;
            t.y1 += double(j) * dy;
            t.color[0] = uint8_t(t.color[0] + 37 * j);
            t.color[1] = uint8_t(t.color[1] + 101 * j);
            tiles.push_back(t);
        }
    tiles.push_back(tamrix_tile{});  // never empty, so data() is a real array
    const std::vector<tamrix_tile> tiles_before = tiles;
    const std::vector<tamrix_outline> outlines_before = outlines;

    // Negative and zero counts go through as they are, with a real array.
    tamrix::RenderArgs args{};
    args.tiles = tiles.data();
    args.tile_count = tile_hint > 0 ? int32_t(tiles.size() - 1) : tile_hint;
    args.outlines = outlines.data();
    args.outline_count = outline_hint > 0 ? int32_t(outlines_given) : outline_hint;
    args.width = width;
    args.height = height;
    args.ambient = ambient;
    args.show_outlines = show_outlines;

    const bool dims_ok = width > 0 && height > 0;
    const size_t canvas_bytes = dims_ok ? size_t(width) * size_t(height) * 4 : 64;
    const size_t tail = length_mode == 2 ? slack : 0;
    uint8_t *const canvas = arena.end() - tail - canvas_bytes;
    switch (length_mode) {
    case 0: args.pixels_len = canvas_bytes; break;
    case 1: args.pixels_len = canvas_bytes - 1; break;
    case 2: args.pixels_len = canvas_bytes + tail; break;
    default: args.pixels_len = UINT64_MAX; break;
    }
    args.pixels = null_pixels ? nullptr : canvas;

    const bool canvas_ok = dims_ok && !null_pixels && length_mode != 1;
    const bool region_inside = rx >= 0 && ry >= 0 && rw >= 0 && rh >= 0 &&
                               int64_t(rx) + rw <= width && int64_t(ry) + rh <= height;
    const bool region_empty = rw == 0 || rh == 0;

    auto draw = [&](tamrix::KernelId kernel) {
        arena.reset();
        return use_region ? tamrix::render(args, !overlay, rx, ry, rw, rh, kernel)
                          : tamrix::render(args, !overlay, kernel);
    };

    const bool ok = draw(tamrix::KERNEL_C);
    if (!use_region) {
        check(ok == canvas_ok, "result differs from canvas validity");
    } else if (!canvas_ok || !region_inside) {
        check(!ok, "invalid canvas or region accepted");
    } else if (!region_empty) {
        check(ok, "valid region refused");
    }
    if (!ok || (use_region && region_empty)) {
        check(arena.untouched_outside(arena.end(), arena.end()), "a refused call wrote");
    } else {
        check(arena.untouched_outside(canvas, canvas + canvas_bytes), "write outside the canvas");
    }
    memcpy(arena.snapshot.data(), arena.begin(), Arena::SIZE);

    if (ok && !overlay && !use_region) {
        for (size_t i = 3; i < canvas_bytes; i += 4) check(canvas[i] == 0xFF, "byte 3 not 0xFF");
    }

    if (ok && use_region && !region_empty) {
        // The region holds what the whole-canvas render puts there; nothing
        // else of the canvas changes.
        arena.reset();
        check(tamrix::render(args, !overlay, tamrix::KERNEL_C), "whole canvas refused");
        memcpy(arena.whole.data(), arena.begin(), Arena::SIZE);
        const size_t base = size_t(canvas - arena.begin());
        for (int64_t y = 0; y < height; ++y) {
            const bool row_in = y >= ry && y < ry + rh;
            for (int64_t x = 0; x < width; ++x) {
                const bool in = row_in && x >= rx && x < rx + rw;
                const size_t at = base + size_t((y * width + x) * 4);
                const uint8_t *want = in ? &arena.whole[at] : &arena.pattern[at];
                check(memcmp(&arena.snapshot[at], want, 4) == 0,
                      in ? "region differs from the whole render" : "write outside the region");
            }
        }
    }

    for (int k = tamrix::KERNEL_C + 1; k < tamrix::KERNEL_COUNT; ++k) {
        const auto kernel = tamrix::KernelId(k);
        if (!tamrix::kernel_supported(kernel)) continue;
        check(draw(kernel) == ok, "kernels disagree on the result");
        check(memcmp(arena.begin(), arena.snapshot.data(), Arena::SIZE) == 0,
              "a kernel differs from the scalar kernel");
    }

    if (!use_region) {
        arena.reset();
        const auto entry = overlay ? tamrix_render_overlay : tamrix_render_scene;
        const bool exported =
            entry(args.tiles, args.tile_count, args.outlines, args.outline_count, args.width,
                  args.height, args.ambient, args.show_outlines, args.pixels, args.pixels_len);
        check(exported == ok, "exported entry point disagrees on the result");
        check(memcmp(arena.begin(), arena.snapshot.data(), Arena::SIZE) == 0,
              "exported entry point differs from the scalar kernel");
    }

    check(memcmp(tiles.data(), tiles_before.data(), tiles.size() * sizeof(tamrix_tile)) == 0 &&
              memcmp(outlines.data(), outlines_before.data(),
                     outlines.size() * sizeof(tamrix_outline)) == 0,
          "records were written");
    return 0;
}
