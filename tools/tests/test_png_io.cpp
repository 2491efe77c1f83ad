// SPDX-License-Identifier: MIT
// The tool's PNG encoder, decoded again by libpng, and its overlay reader.
#include <gtest/gtest.h>
#include <png.h>
#include <stdio.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "canvas.h"
#include "png_io.h"

namespace {

// Checks PNG encoding and reading by setting the tool's code against libpng, so that neither side
// vouches for itself. Encoder tests build a canvas from a fixed seed, encode it in memory and let
// libpng decode it. Reader tests go the other way: a file is written at the fixture's path, by
// libpng or byte by byte, then read back through the tool's reader. The seeds make each run see
// the same pixels. Helpers that return a value use EXPECT, because gtest's ASSERT macros need a
// function returning void.
treemap::Canvas make_canvas(int32_t w, int32_t h, uint32_t seed) {
    treemap::Canvas c;
    EXPECT_TRUE(c.allocate(w, h));
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t *p = c.row(y) + size_t(x) * 4;
            // Smooth areas with noise here and there, like cushions with edges.
            const bool noisy = (rng() & 31) == 0;
            // The cast keeps the low eight bits, so the gradient wraps: x = 100, y = 0 gives 300,
            // stored as 44. A noisy pixel, about one in 32, draws a fresh number for each colour
            // byte.
            p[0] = uint8_t(noisy ? rng() : unsigned(x * 3 + y));
            p[1] = uint8_t(noisy ? rng() : unsigned(x + y * 2));
            p[2] = uint8_t(noisy ? rng() : unsigned(x ^ y));
            p[3] = 0xFF;
        }
    return c;
}

// Decodes with libpng and compares with the canvas, blue-green-red stored.
void expect_decodes_to(const std::vector<uint8_t> &png, const treemap::Canvas &c) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // A failed ASSERT leaves this helper only; the calling test goes on with its next case.
    ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
    ASSERT_EQ(image.width, uint32_t(c.width));
    ASSERT_EQ(image.height, uint32_t(c.height));
    // Set after the header is read, since that call fills in the file's own format, and before
    // PNG_IMAGE_SIZE, which sizes the buffer by it.
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr), 0) << image.message;
    // Mismatches are counted and reported once, not per byte. Every fourth byte, the alpha, is
    // left out. Sharing one index assumes canvas rows that follow each other without padding.
    size_t wrong = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (i % 4 != 3 && out[i] != c.pixels[i]) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

TEST(Encode, DecodesToThePixelsWhateverTheShapeAndThreads) {
    struct Case {
        int32_t w, h;
    };
    // One pixel; rows shorter than a pixel's filter reach; many bands; rows
    // that nearly fill a band, so that each band is one row; rows longer
    // than a band, cut into pieces of uneven pixel counts.
    const Case cases[] = {{1, 1}, {2, 3}, {301, 219}, {700, 500}, {100000, 3}, {400003, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        const treemap::Canvas c = make_canvas(k.w, k.h, uint32_t(k.w * 7 + k.h));
        for (treemap::Compression level :
             {treemap::Compression::fast, treemap::Compression::standard,
              treemap::Compression::best}) {
            std::vector<uint8_t> one, many;
            std::string error;
            ASSERT_TRUE(treemap::encode_png(c, level, 1, one, error)) << error;
            ASSERT_TRUE(treemap::encode_png(c, level, 7, many, error)) << error;
            EXPECT_EQ(one, many);  // the bytes do not depend on the threads
            // Decoding the one-thread file is enough, as the other has just been compared with it
            // byte for byte.
            expect_decodes_to(one, c);
        }
    }
}

TEST(Encode, BetterLevelsMakeSmallerFiles) {
    const treemap::Canvas c = make_canvas(640, 480, 3);
    std::vector<uint8_t> fast, best;
    std::string error;
    double progress = 0;
    // Each call overwrites the share, so the check at the end sees the last one reported, which
    // must be exactly 1.
    ASSERT_TRUE(treemap::encode_png(c, treemap::Compression::fast, 4, fast, error,
                                    [&](double share) { progress = share; }));
    ASSERT_TRUE(treemap::encode_png(c, treemap::Compression::best, 4, best, error));
    EXPECT_LT(best.size(), fast.size());
    EXPECT_EQ(progress, 1.0);
}

class Overlay : public testing::Test {
   protected:
    // The process id keeps test processes running at the same time from writing each other's file.
    std::string path = testing::TempDir() + "tamrix_overlay_" + std::to_string(getpid()) + ".png";
    // Runs after a failed ASSERT in the test body too, so the file does not stay behind.
    void TearDown() override { unlink(path.c_str()); }
    void write_file(const std::vector<uint8_t> &bytes) {
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

TEST_F(Overlay, ReadsEveryKindOfPng) {
    // Grey, grey with alpha, RGB, RGBA and a palette, interlaced or not: all
    // read as the blue, green, red bytes libpng's own reader gives.
    const int32_t w = 37, h = 23;
    // Seeded once outside the loop: each case gets other bytes, yet the same ones on each run.
    std::mt19937 rng(5);
    struct Case {
        int color_type, channels;
        bool interlaced;
    };
    const Case cases[] = {{PNG_COLOR_TYPE_GRAY, 1, false},    {PNG_COLOR_TYPE_GRAY_ALPHA, 2, false},
                          {PNG_COLOR_TYPE_RGB, 3, false},     {PNG_COLOR_TYPE_RGB_ALPHA, 4, true},
                          {PNG_COLOR_TYPE_PALETTE, 1, false}, {PNG_COLOR_TYPE_RGB, 3, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.color_type) + (k.interlaced ? " interlaced" : ""));
        FILE *f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 8, k.color_type,
                     k.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // All three formulas stay within a byte up to i = 15, which gives 240, 120, 225.
        png_color palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = png_color{uint8_t(i * 16), uint8_t(255 - i * 9), uint8_t(i * i)};
        if (k.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 16);
        png_write_info(png, info);
        // One byte per channel at depth 8. For a palette image the byte is an index, kept below 16
        // because the palette has only 16 entries.
        std::vector<uint8_t> rows(size_t(w) * h * k.channels);
        for (uint8_t &b : rows)
            b = uint8_t(k.color_type == PNG_COLOR_TYPE_PALETTE ? rng() % 16 : rng());
        std::vector<png_bytep> pointers;
        for (int32_t y = 0; y < h; ++y) pointers.push_back(&rows[size_t(y) * w * k.channels]);
        // Takes the whole image at once and makes the Adam7 passes itself, so interlaced cases
        // need no loop of their own.
        png_write_image(png, pointers.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        // Closing flushes the file; both readers below open it again by path.
        fclose(f);

        png_image ref{};
        ref.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&ref, path.c_str()), 0);
        ref.format = PNG_FORMAT_BGRA;
        std::vector<uint8_t> expected(PNG_IMAGE_SIZE(ref));
        ASSERT_NE(png_image_finish_read(&ref, nullptr, expected.data(), 0, nullptr), 0);

        treemap::Canvas got;
        std::string error;
        ASSERT_TRUE(treemap::read_png(path, got, error)) << error;
        ASSERT_EQ(got.width, w);
        ASSERT_EQ(got.height, h);
        // Alpha is compared here as well, so an image without alpha must come out opaque, as
        // libpng gives it.
        size_t wrong = 0;
        for (size_t i = 0; i < got.bytes(); ++i)
            if (got.pixels[i] != expected[i]) ++wrong;
        EXPECT_EQ(wrong, 0u);
    }
}

// An RGB PNG file whose header claims w x h pixels, with `idat` as its data.
std::vector<uint8_t> png_claiming(uint32_t w, uint32_t h, const std::vector<uint8_t> &idat) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Writes a chunk as PNG lays it out: length, type, data, CRC, with both numbers big-endian.
    // The length counts the data alone, 13 for IHDR, while the CRC covers type and data.
    auto chunk = [&](const char *type, std::vector<uint8_t> data) {
        const uint32_t n = uint32_t(data.size());
        for (int i = 3; i >= 0; --i) png.push_back(uint8_t(n >> (8 * i)));
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        png.insert(png.end(), body.begin(), body.end());
        const uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        for (int i = 3; i >= 0; --i) png.push_back(uint8_t(crc >> (8 * i)));
    };
    // Width and height go high byte first: 20000 is 00 00 4E 20. The rest means 8 bits a channel,
    // RGB, and no interlacing.
    chunk("IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w),
                   uint8_t(h >> 24), uint8_t(h >> 16), uint8_t(h >> 8), uint8_t(h), 8, 2, 0, 0, 0});
    chunk("IDAT", idat);
    chunk("IEND", {});
    return png;
}

TEST_F(Overlay, GivesTheSizeFromTheHeaderAlone) {
    // 20000 x 20000 pixels claimed, and data that is no zlib stream: the
    // size is known all the same, and only decoding fails.
    write_file(png_claiming(20000, 20000, {0xde, 0xad, 0xbe, 0xef}));
    // 400 million pixels stay under the limit of 1073741824 that the next test's message names, so
    // the size is no reason to refuse this file.
    treemap::PngReader reader;
    std::string error;
    ASSERT_TRUE(reader.open(path, error)) << error;
    EXPECT_EQ(reader.width(), 20000);
    EXPECT_EQ(reader.height(), 20000);
    treemap::Canvas c;
    EXPECT_FALSE(reader.read(c, error));
    // A failed read must leave the canvas without pixels.
    EXPECT_EQ(c.pixels, nullptr);
    EXPECT_NE(error.find("as PNG"), std::string::npos) << error;
}

TEST_F(Overlay, RefusesAHugeHeaderBeforeAllocating) {
    // A 69-byte file whose header claims 1000000 x 1000000 pixels.
    write_file(png_claiming(1000000, 1000000, {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // The claim is 10^12 pixels, some 931 times the limit, a product that does not fit in 32 bits.
    treemap::Canvas c;
    std::string error;
    EXPECT_FALSE(treemap::read_png(path, c, error));
    EXPECT_EQ(c.pixels, nullptr);
    // Pins the message's wording, with the claimed size and the limit, so a change to either the
    // text or the limit must be made here too.
    EXPECT_NE(error.find("1000000x1000000 pixels, more than the 1073741824 pixels"),
              std::string::npos)
        << error;
}

}  // namespace
