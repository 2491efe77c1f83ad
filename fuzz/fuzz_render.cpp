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
#include <string.h>

#include <vector>

#include "fuzz_input.h"
#include "internal.h"
#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/kernels.h"

namespace {

using tamrix_fuzz::byte_at;
using tamrix_fuzz::check;
using tamrix_fuzz::fail;
using tamrix_fuzz::read_le;

constexpr int MAX_SIDE = 40;
constexpr size_t HEADER = 24;
constexpr size_t MAX_SLACK = 256;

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
    bool equals_snapshot() const { return memcmp(begin(), snapshot.data(), SIZE) == 0; }
};

// ------------------------------------------------------------ the input

// One input as a render call, and what the call should do.
struct Call {
    std::vector<tamrix_tile> tiles;        // with one zero record after the drawn ones
    std::vector<tamrix_outline> outlines;  // likewise
    tamrix::RenderArgs args{};
    bool overlay = false;
    bool use_region = false;
    int32_t rx = 0, ry = 0, rw = 0, rh = 0;
    uint8_t *canvas = nullptr;  // where the canvas starts in the arena
    size_t canvas_bytes = 0;
    bool canvas_ok = false;      // a valid canvas and buffer
    bool region_inside = false;  // the region lies inside the canvas
    bool region_empty = false;

    Call() = default;
    Call(const Call &) = delete;  // args points into the records
    Call &operator=(const Call &) = delete;
};

// Tile records (each drawn `copies` times, shifted and recoloured) and
// outline records, copied into properly aligned arrays.
void decode_records(const uint8_t *data, size_t size, int32_t tile_hint, int32_t outline_hint,
                    Call &call) {
    const size_t copies = 1 + size_t(uint8_t(byte_at(data, size, 10))) % 48;
    const uint8_t shift = uint8_t(byte_at(data, size, 11));
    const double dx = double(shift & 7) - 3, dy = double(shift >> 3 & 7) - 3;
    const size_t rest = size > HEADER ? size - HEADER : 0;
    const size_t tiles_given =
        tile_hint > 0 ? (size_t(tile_hint) < rest / 72 ? size_t(tile_hint) : rest / 72) : 0;
    const size_t after_tiles = rest - tiles_given * 72;
    const size_t outlines_given =
        outline_hint > 0
            ? (size_t(outline_hint) < after_tiles / 40 ? size_t(outline_hint) : after_tiles / 40)
            : 0;
    std::vector<tamrix_tile> records(tiles_given + 1);
    call.outlines.resize(outlines_given + 1);
    if (tiles_given) memcpy(records.data(), data + HEADER, tiles_given * 72);
    if (outlines_given)
        memcpy(call.outlines.data(), data + HEADER + tiles_given * 72, outlines_given * 40);
    for (size_t i = 0; i < tiles_given; ++i)
        for (size_t j = 0; j < copies; ++j) {
            tamrix_tile t = records[i];
            t.x0 += double(j) * dx;
            t.x1 += double(j) * dx;
            t.y0 += double(j) * dy;
            t.y1 += double(j) * dy;
            t.color[0] = uint8_t(t.color[0] + 37 * j);
            t.color[1] = uint8_t(t.color[1] + 101 * j);
            call.tiles.push_back(t);
        }
    call.tiles.push_back(tamrix_tile{});  // never empty, so data() is a real array

    // Negative and zero counts go through as they are, with a real array.
    call.args.tiles = call.tiles.data();
    call.args.tile_count = tile_hint > 0 ? int32_t(call.tiles.size() - 1) : tile_hint;
    call.args.outlines = call.outlines.data();
    call.args.outline_count = outline_hint > 0 ? int32_t(outlines_given) : outline_hint;
}

// The canvas at the end of the arena, the buffer length the flags ask for.
void place_canvas(uint8_t flags, size_t slack, Arena &arena, Call &call) {
    const bool null_pixels = flags & 1;
    const int length_mode = (flags >> 2) & 3;
    const bool dims_ok = call.args.width > 0 && call.args.height > 0;
    call.canvas_bytes = dims_ok ? size_t(call.args.width) * size_t(call.args.height) * 4 : 64;
    const size_t tail = length_mode == 2 ? slack : 0;
    call.canvas = arena.end() - tail - call.canvas_bytes;
    switch (length_mode) {
    case 0: call.args.pixels_len = call.canvas_bytes; break;
    case 1: call.args.pixels_len = call.canvas_bytes - 1; break;
    case 2: call.args.pixels_len = call.canvas_bytes + tail; break;
    default: call.args.pixels_len = UINT64_MAX; break;
    }
    call.args.pixels = null_pixels ? nullptr : call.canvas;
    call.canvas_ok = dims_ok && !null_pixels && length_mode != 1;
}

void decode(const uint8_t *data, size_t size, Arena &arena, Call &call) {
    const uint8_t flags = uint8_t(byte_at(data, size, 2));
    call.overlay = (flags >> 1) & 1;
    call.use_region = (flags >> 4) & 1;
    call.rx = byte_at(data, size, 5) % (MAX_SIDE + 2);
    call.ry = byte_at(data, size, 6) % (MAX_SIDE + 2);
    call.rw = byte_at(data, size, 7) % (MAX_SIDE + 2);
    call.rh = byte_at(data, size, 8) % (MAX_SIDE + 2);
    call.args.width = byte_at(data, size, 0) % (MAX_SIDE + 1);
    call.args.height = byte_at(data, size, 1) % (MAX_SIDE + 1);
    call.args.show_outlines = read_le<int32_t>(data, size, 12);
    call.args.ambient = read_le<double>(data, size, 16);
    decode_records(data, size, byte_at(data, size, 3), byte_at(data, size, 4), call);
    place_canvas(flags, size_t(uint8_t(byte_at(data, size, 9))) + 1, arena, call);
    call.region_inside = call.rx >= 0 && call.ry >= 0 && call.rw >= 0 && call.rh >= 0 &&
                         int64_t(call.rx) + call.rw <= call.args.width &&
                         int64_t(call.ry) + call.rh <= call.args.height;
    call.region_empty = call.rw == 0 || call.rh == 0;
}

// ------------------------------------------------------------ the checks

// Draws the call over a fresh arena through one kernel.
bool draw(Arena &arena, const Call &call, tamrix::KernelId kernel) {
    arena.reset();
    return call.use_region ? tamrix::render(call.args, !call.overlay, call.rx, call.ry, call.rw,
                                            call.rh, kernel)
                           : tamrix::render(call.args, !call.overlay, kernel);
}

// True exactly when the canvas (and the region) are valid.
void check_result(const Call &call, bool ok) {
    if (!call.use_region) {
        check(ok == call.canvas_ok, "result differs from canvas validity");
    } else if (!call.canvas_ok || !call.region_inside) {
        check(!ok, "invalid canvas or region accepted");
    } else if (!call.region_empty) {
        check(ok, "valid region refused");
    }
}

// A refused or empty call writes nothing; any other nothing outside the
// canvas.
void check_untouched_bytes(const Arena &arena, const Call &call, bool ok) {
    if (!ok || (call.use_region && call.region_empty)) {
        check(arena.untouched_outside(arena.end(), arena.end()), "a refused call wrote");
    } else {
        check(arena.untouched_outside(call.canvas, call.canvas + call.canvas_bytes),
              "write outside the canvas");
    }
}

// A whole scene leaves every pixel opaque.
void check_opaque(const Call &call, bool ok) {
    if (!ok || call.overlay || call.use_region) return;
    for (size_t i = 3; i < call.canvas_bytes; i += 4)
        check(call.canvas[i] == 0xFF, "byte 3 not 0xFF");
}

// The region holds what the whole-canvas render puts there; nothing else
// of the canvas changes.
void check_region_equals_whole(Arena &arena, const Call &call, bool ok) {
    if (!ok || !call.use_region || call.region_empty) return;
    arena.reset();
    check(tamrix::render(call.args, !call.overlay, tamrix::REFERENCE_KERNEL),
          "whole canvas refused");
    memcpy(arena.whole.data(), arena.begin(), Arena::SIZE);
    const size_t base = size_t(call.canvas - arena.begin());
    const int64_t width = call.args.width, height = call.args.height;
    for (int64_t y = 0; y < height; ++y) {
        const bool row_in = y >= call.ry && y < call.ry + call.rh;
        for (int64_t x = 0; x < width; ++x) {
            const bool in = row_in && x >= call.rx && x < call.rx + call.rw;
            const size_t at = base + size_t((y * width + x) * 4);
            const uint8_t *want = in ? &arena.whole[at] : &arena.pattern[at];
            check(memcmp(&arena.snapshot[at], want, 4) == 0,
                  in ? "region differs from the whole render" : "write outside the region");
        }
    }
}

// Every other kernel this processor runs gives the scalar kernel's result
// and bytes.
void check_kernels_agree(Arena &arena, const Call &call, bool ok) {
    static const std::vector<tamrix::KernelId> kernels = tamrix_test::supported_kernels();
    for (tamrix::KernelId kernel : kernels) {
        if (kernel == tamrix::REFERENCE_KERNEL) continue;
        check(draw(arena, call, kernel) == ok, "kernels disagree on the result");
        check(arena.equals_snapshot(), "a kernel differs from the scalar kernel");
    }
}

// So does the exported entry point, with whatever kernel it chooses.
void check_entry_point_agrees(Arena &arena, const Call &call, bool ok) {
    if (call.use_region) return;
    arena.reset();
    const tamrix::RenderArgs &a = call.args;
    const auto entry = call.overlay ? tamrix_render_overlay : tamrix_render_scene;
    const bool exported = entry(a.tiles, a.tile_count, a.outlines, a.outline_count, a.width,
                                a.height, a.ambient, a.show_outlines, a.pixels, a.pixels_len);
    check(exported == ok, "exported entry point disagrees on the result");
    check(arena.equals_snapshot(), "exported entry point differs from the scalar kernel");
}

void check_records_unchanged(const Call &call, const std::vector<tamrix_tile> &tiles,
                             const std::vector<tamrix_outline> &outlines) {
    check(memcmp(call.tiles.data(), tiles.data(), tiles.size() * sizeof(tamrix_tile)) == 0 &&
              memcmp(call.outlines.data(), outlines.data(),
                     outlines.size() * sizeof(tamrix_outline)) == 0,
          "records were written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Arena arena;
    Call call;
    decode(data, size, arena, call);
    const std::vector<tamrix_tile> tiles_before = call.tiles;
    const std::vector<tamrix_outline> outlines_before = call.outlines;

    const bool ok = draw(arena, call, tamrix::REFERENCE_KERNEL);
    check_result(call, ok);
    check_untouched_bytes(arena, call, ok);
    memcpy(arena.snapshot.data(), arena.begin(), Arena::SIZE);
    check_opaque(call, ok);
    check_region_equals_whole(arena, call, ok);
    check_kernels_agree(arena, call, ok);
    check_entry_point_agrees(arena, call, ok);
    check_records_unchanged(call, tiles_before, outlines_before);
    return 0;
}
