// SPDX-License-Identifier: MIT
// The exported entry points: validation, buffer rules, the two render modes
// and the order in which records land.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/records.h"

using namespace tamrix_test;

namespace {

// A NaN edge does not make a record empty: the edge table further down expects a tile with four
// NaN edges to cover all eight columns. The refusal test relies on this, since its NaN records
// would paint the canvas if a refused call drew anything.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

using RenderFn = bool (*)(const tamrix_tile *, int32_t, const tamrix_outline *, int32_t, int32_t,
                          int32_t, double, int32_t, uint8_t *, uint64_t);

// Gives the region entry point the plain RenderFn signature by asking for the rectangle 0, 0, w,
// h. A bad width or height therefore reaches both the canvas and the region arguments, and the
// call must still be refused.
bool scene_whole_region(const tamrix_tile *t, int32_t tc, const tamrix_outline *o, int32_t oc,
                        int32_t w, int32_t h, double a, int32_t so, uint8_t *p, uint64_t n) {
    return tamrix_render_scene_region(t, tc, o, oc, w, h, a, so, p, n, 0, 0, w, h);
}
bool overlay_whole_region(const tamrix_tile *t, int32_t tc, const tamrix_outline *o, int32_t oc,
                          int32_t w, int32_t h, double a, int32_t so, uint8_t *p, uint64_t n) {
    return tamrix_render_overlay_region(t, tc, o, oc, w, h, a, so, p, n, 0, 0, w, h);
}

struct Entry {
    const char *name;
    RenderFn fn;
    // True where the call paints the background before the records. The empty-scene test picks its
    // expected pixel by this flag: background when set, the bytes already there when not.
    bool fills;
};
// The tests that loop over this table hold each entry to the same contract, so a new entry point
// with this signature gets the validation, buffer and mode checks by being added here.
const Entry ENTRIES[] = {
    {"scene", tamrix_render_scene, true},
    {"overlay", tamrix_render_overlay, false},
    {"scene_region", scene_whole_region, true},
    {"overlay_region", overlay_whole_region, false},
};

TEST(Version, SameStringSamePointer) {
    const char *v = tamrix_renderer_version();
    EXPECT_STREQ(v, "2.0.35");
    // EXPECT_EQ on two char pointers compares addresses, while EXPECT_STREQ above compares text,
    // so this line demands the same storage from both calls.
    EXPECT_EQ(v, tamrix_renderer_version());
}

TEST(Validation, RefusedCallsTouchNothing) {
    const tamrix_tile t = tile(NaN, NaN, NaN, NaN, 1, 2, 3);
    const tamrix_outline o = outline(NaN, NaN, NaN, NaN, 0);
    struct Case {
        const char *what;
        int32_t w, h;
        bool null_pixels;
        // The length told to the call, not the size of the real buffer, which has 64 bytes. A 3 x
        // 2 canvas needs 3 * 2 * 4 = 24, so 23 is the largest length that must be refused. 65536 *
        // 65536 is 2^32, which wraps to 0 in 32 bits and would then seem to fit in any length.
        uint64_t len;
    } cases[] = {
        {"zero height", 3, 0, false, 1000},
        {"negative height", 3, -2, false, 1000},
        {"most negative height", 3, std::numeric_limits<int32_t>::min(), false, 1000},
        {"zero width", 0, 2, false, 1000},
        {"negative width", -3, 2, false, 1000},
        {"both non-positive", 0, 0, false, 1000},
        {"null buffer", 3, 2, true, 1000},
        {"one byte short", 3, 2, false, 23},
        {"empty buffer", 3, 2, false, 0},
        {"huge canvas", 2147483647, 2147483647, false, 1000},
        {"product beyond 32 bits", 65536, 65536, false, 1u << 20},
    };
    for (const Entry &e : ENTRIES)
        for (const Case &c : cases) {
            // A fresh buffer for each case, so bytes written by one failing call are not blamed on
            // the next.
            std::vector<uint8_t> buf(64, 0xA5);
            uint8_t *p = c.null_pixels ? nullptr : buf.data();
            EXPECT_FALSE(e.fn(&t, 1, &o, 1, c.w, c.h, 0.2, 1, p, c.len))
                << e.name << ": " << c.what;
            EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xA5)) << e.name << ": " << c.what;
        }
}

TEST(Validation, ExactLengthAccepted) {
    for (const Entry &e : ENTRIES) {
        std::vector<uint8_t> buf(24, 0xA5);
        // Together with the refused length of 23 this pins the limit from both sides: 24 bytes is
        // enough and one less is not.
        EXPECT_TRUE(e.fn(nullptr, 0, nullptr, 0, 3, 2, 0.2, 1, buf.data(), 24)) << e.name;
    }
}

// One writable page high in the address space: where a 2^31 x 2^31 canvas,
// almost 2^64 bytes, runs past the top. 64-bit Linux maps pages far above
// that by default; Windows does for top-down allocations.
class HighPage {
   public:
    HighPage() {
#if defined(_WIN32)
        data_ = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, size(), MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
#else
        guarded_ = new GuardedBuffer(size());
        // Borrowed from guarded_, which stays the owner, so on this path the destructor deletes
        // guarded_ and does not free data_ itself. It can be null, and the test asserts on it
        // before use.
        data_ = guarded_->data();
#endif
    }
    ~HighPage() {
#if defined(_WIN32)
        // MEM_RELEASE requires a size of 0 and gives back the whole reservation.
        if (data_) VirtualFree(data_, 0, MEM_RELEASE);
#else
        delete guarded_;
#endif
    }
    // The destructor releases the page, so a copy would release it a second time.
    HighPage(const HighPage &) = delete;
    HighPage &operator=(const HighPage &) = delete;
    uint8_t *data() const {
        return data_;
    }
    static size_t size() {
        return GuardedBuffer::page_size();
    }

   private:
    uint8_t *data_ = nullptr;
    GuardedBuffer *guarded_ = nullptr;
};

// A length no buffer can have: with UINT64_MAX the length check passes for
// any canvas, and a 2^31 x 2^31 canvas over a one-page buffer would end past
// the top of the address space, its row offsets wrapping to memory before the
// buffer. Refused; a canvas that fits the page is still drawn.
TEST(Validation, CanvasPastTheTopOfTheAddressSpaceIsRefused) {
    const uint64_t lying_len = std::numeric_limits<uint64_t>::max();
    const int32_t huge = std::numeric_limits<int32_t>::max();
    // Widened before multiplying: (2^31 - 1)^2 * 4 is 2^64 - 2^34 + 4, which still fits in 64
    // bits. The byte count itself does not wrap; only adding it to the buffer's address does.
    const uint64_t huge_canvas = uint64_t(huge) * uint64_t(huge) * 4u;
    // The last pixel's tile and a frame around the canvas: each would write
    // far outside the page.
    const tamrix_tile t = tile(huge - 1, huge - 1, huge, huge, 1, 2, 3);
    const tamrix_outline o = outline(0, 0, huge, huge, 0);
    for (const Entry &e : ENTRIES) {
        HighPage page;
        ASSERT_NE(page.data(), nullptr);
        // With 64-bit pointers the right side is 2^34 - 5. For a page at or below that address the
        // canvas would end inside the address space and the refusal would have nothing to act on,
        // so the test is skipped.
        if (reinterpret_cast<uintptr_t>(page.data()) <= UINTPTR_MAX - huge_canvas)
            GTEST_SKIP() << "no page above 2^35 here: no canvas can pass the top";
        memset(page.data(), 0xA5, page.size());
        EXPECT_FALSE(e.fn(&t, 1, &o, 1, huge, huge, 0.2, 1, page.data(), lying_len)) << e.name;
        for (size_t i = 0; i < page.size(); ++i)
            ASSERT_EQ(page.data()[i], 0xA5) << e.name << ": byte " << i;

        // One row that fills the page exactly, 1024 pixels for a 4096-byte page. Accepting it with
        // the same length shows that the refusal above comes from where the canvas ends and not
        // from the length alone.
        const int32_t w = int32_t(page.size() / 4);
        EXPECT_TRUE(e.fn(nullptr, 0, &o, 1, w, 1, 0.2, 1, page.data(), lying_len)) << e.name;
    }
}

TEST(Buffer, BytesPastTheCanvasKeepTheirValues) {
    // A 3 x 2 canvas in a 40-byte buffer: whatever the records say, bytes
    // 24..39 stay as they were.
    const tamrix_tile tiles[] = {tile(-INF, -INF, INF, INF, 9, 9, 9),
                                 tile(NaN, NaN, NaN, NaN, 200, 100, 50, 0, 1, 0, 1),
                                 tile(0, 0, 1e300, 1e300, 1, 2, 3)};
    const tamrix_outline outlines[] = {outline(-INF, -INF, INF, INF, 0),
                                       outline(NaN, NaN, NaN, NaN, 5), outline(0, 0, 3e9, 3e9, -1)};
    for (const Entry &e : ENTRIES) {
        std::vector<uint8_t> buf(40);
        // Multiplying by 7 modulo 256 gives 40 different values, so a byte copied from another
        // place in the buffer shows up as well as a painted one.
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = uint8_t(i * 7 + 1);
        const std::vector<uint8_t> before = buf;
        ASSERT_TRUE(e.fn(tiles, 3, outlines, 3, 3, 2, 0.2, 1, buf.data(), buf.size())) << e.name;
        EXPECT_TRUE(std::equal(buf.begin() + 24, buf.end(), before.begin() + 24)) << e.name;
        // The canvas part has to change, or a call that drew nothing would pass. This holds for
        // the overlay entries too, because the first tile spans the whole canvas.
        EXPECT_FALSE(std::equal(buf.begin(), buf.begin() + 24, before.begin())) << e.name;
    }
}

TEST(Modes, EmptySceneFillsBackgroundOverlayChangesNothing) {
    for (const Entry &e : ENTRIES) {
        Image img(3, 2, 0x77);
        std::vector<uint8_t> buf = img.bytes;
        // The 24 canvas bytes hold 0x77 and the 16 after them 0x55, so the two areas can be
        // checked separately.
        buf.resize(40, 0x55);
        ASSERT_TRUE(e.fn(nullptr, 0, nullptr, 0, 3, 2, 0.2, 1, buf.data(), buf.size()));
        for (int i = 0; i < 6; ++i) {
            const Pixel want = e.fills ? BACKGROUND : Pixel{0x77, 0x77, 0x77, 0x77};
            EXPECT_EQ(std::memcmp(&buf[size_t(i) * 4], want.data(), 4), 0) << e.name << " " << i;
        }
        for (size_t i = 24; i < 40; ++i) EXPECT_EQ(buf[i], 0x55) << e.name;
    }
}

TEST(Modes, OverlayDrawsOverExistingBytes) {
    Image img(4, 4, 0x33);
    const tamrix_outline o = outline(0, 0, 4, 4, 2);
    ASSERT_TRUE(
        tamrix_render_overlay(nullptr, 0, &o, 1, 4, 4, 0.2, 1, img.bytes.data(), img.bytes.size()));
    // Level 2 draws a single ring: the border of a 4 x 4 square is 12 pixels, which leaves 4
    // inside. A level below 2 would add a second ring and cover those 4 as well.
    EXPECT_EQ(img.count(FRAME), 12);
    EXPECT_EQ(img.count(Pixel{0x33, 0x33, 0x33, 0x33}), 4);
}

TEST(Records, OutlineSwitchAndCounts) {
    // Columns and rows 1 to 4, and level 0 draws two rings, so all 4 x 4 = 16 pixels are frame.
    // The tile at 6 to 8 adds 4 pixels elsewhere, so neither count depends on what covers what.
    const tamrix_outline o = outline(1, 1, 5, 5, 0);
    const tamrix_tile t = tile(6, 6, 8, 8, 10, 20, 30);
    struct Case {
        const char *what;
        const tamrix_outline *outlines;
        // Any nonzero value switches outlines on, negative ones included. A negative count, or a
        // null list with a positive count, means no records and does not make the call fail.
        int32_t outline_count, show;
        const tamrix_tile *tiles;
        int32_t tile_count;
        int frame_pixels, tile_pixels;
    } cases[] = {
        {"switch off", &o, 1, 0, &t, 1, 0, 4},
        {"switch on", &o, 1, 1, &t, 1, 16, 4},
        {"switch -1", &o, 1, -1, &t, 1, 16, 4},
        {"switch INT_MIN", &o, 1, std::numeric_limits<int32_t>::min(), &t, 1, 16, 4},
        {"negative tile count", &o, 1, 1, &t, -5, 16, 0},
        {"zero tile count", &o, 1, 1, &t, 0, 16, 0},
        {"negative outline count", &o, -1, 1, &t, 1, 0, 4},
        {"null outlines, positive count", nullptr, 3, 1, &t, 1, 0, 4},
        {"null tiles, positive count", &o, 1, 1, nullptr, 7, 16, 0},
    };
    for (const Case &c : cases) {
        Image img(10, 10);
        ASSERT_TRUE(tamrix_render_scene(c.tiles, c.tile_count, c.outlines, c.outline_count, 10, 10,
                                        0.2, c.show, img.bytes.data(), img.bytes.size()));
        EXPECT_EQ(img.count(FRAME), c.frame_pixels) << c.what;
        // Tile pixels are counted as whatever is neither frame nor background, so the test needs
        // no knowledge of the shaded colours.
        EXPECT_EQ(100 - img.count(FRAME) - img.count(BACKGROUND), c.tile_pixels) << c.what;
    }
}

TEST(Records, TilesCoverFramesAndLaterRecordsWin) {
    Scene s;
    s.outlines = {outline(0, 0, 8, 8, 0)};
    s.tiles = {tile(0, 0, 6, 6, 200, 0, 0), tile(3, 3, 8, 8, 0, 0, 200)};
    Image img(8, 8);
    ASSERT_TRUE(render(s, img));

    // Tile areas hide the frame entirely.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool under_tile = (x < 6 && y < 6) || (x >= 3 && y >= 3);
            if (under_tile) {
                EXPECT_NE(img.at(x, y), FRAME) << x << "," << y;
            }
        }
    // Where the tiles overlap, the second one is what shows: compare with
    // the second tile drawn alone.
    Scene second;
    // The tile keeps its position, because shading depends on the pixel's coordinates and a moved
    // tile would give other colours.
    second.tiles = {s.tiles[1]};
    Image alone(8, 8);
    ASSERT_TRUE(render(second, alone));
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) EXPECT_EQ(img.at(x, y), alone.at(x, y)) << x << "," << y;
    // Outside both tiles the frame survives.
    EXPECT_EQ(img.at(7, 0), FRAME);
    EXPECT_EQ(img.at(0, 7), FRAME);
}

// The low edge rounds up and the high edge rounds down and is exclusive: 1.2 to 5.7 gives columns
// 2, 3 and 4, while 1.5 to 2.5 gives 2 to 2, which is empty. Equal x0 and x1 in the table mean
// that nothing is drawn.
TEST(Records, EdgeRulesOnTiles) {
    struct Case {
        tamrix_tile t;
        int x0, x1;  // covered columns, half-open; row 0 only
    } cases[] = {
        {tile(1.2, 0, 5.7, 1, 9, 9, 9), 2, 5},
        {tile(1.5, 0, 2.5, 1, 9, 9, 9), 0, 0},
        {tile(NaN, NaN, NaN, NaN, 9, 9, 9), 0, 8},
        {tile(-INF, 0, INF, 1, 9, 9, 9), 0, 8},
        {tile(INF, 0, 5, 1, 9, 9, 9), 0, 0},
        {tile(2, 0, -INF, 1, 9, 9, 9), 0, 0},
        {tile(-2147483649.0, 0, -2147483648.0, 1, 9, 9, 9), 0, 0},
        {tile(2147483647.0, 0, 2147483648.0, 1, 9, 9, 9), 0, 0},
        {tile(-1e300, 0, 0.999, 1, 9, 9, 9), 0, 0},
        {tile(7, 0, 8, 1, 9, 9, 9), 7, 8},
    };
    for (const Case &c : cases) {
        Image img(8, 1);
        Scene s;
        s.tiles = {c.t};
        ASSERT_TRUE(render(s, img));
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(img.at(x, 0) != BACKGROUND, x >= c.x0 && x < c.x1)
                << "tile " << c.t.x0 << ".." << c.t.x1 << " column " << x;
    }
}

TEST(Records, PaddingBytesAreIgnored) {
    Scene a, b;
    a.tiles = {tile(0, 0, 4, 4, 10, 20, 30, -0.1, 0.3, -0.1, 0.3)};
    a.outlines = {outline(0, 0, 6, 6, 0)};
    b = a;
    // Set only in b, after the copy, so the two scenes differ in padding and in nothing else.
    b.tiles[0].pad0 = 0xFF;
    std::memset(b.tiles[0].pad1, 0xEE, sizeof b.tiles[0].pad1);
    std::memset(b.outlines[0].pad0, 0xDD, sizeof b.outlines[0].pad0);
    Image ia(6, 6), ib(6, 6);
    ASSERT_TRUE(render(a, ia));
    ASSERT_TRUE(render(b, ib));
    EXPECT_EQ(ia.bytes, ib.bytes);
}

}  // namespace
