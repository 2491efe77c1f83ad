// SPDX-License-Identifier: MIT
#include "png_io.h"

#include <errno.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <memory>

#include "parallel.h"
#include "quote.h"

namespace treemap {

namespace {

// Rows of about this many filtered bytes make one band: enough bands to keep
// every thread busy on a large picture, few enough that the dictionary lost
// at each band's start costs nothing to speak of.
constexpr size_t BAND_BYTES = size_t(512) << 10;

// deflate takes at most 4 GiB at a time; a row may be longer.
constexpr size_t DEFLATE_STEP = size_t(1) << 30;

void put32(std::vector<uint8_t> &out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void put_chunk(std::vector<uint8_t> &out, const char type[4], const uint8_t *data, size_t size) {
    put32(out, uint32_t(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    put32(out, uint32_t(crc32_z(0, out.data() + start, size + 4)));
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = int(a) + int(b) - int(c);
    const int pa = abs(p - int(a)), pb = abs(p - int(b)), pc = abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row as stored: blue, green, red, x pixels to red, green, blue.
void to_rgb(const uint8_t *bgrx, size_t width, uint8_t *rgb) {
    for (size_t x = 0; x < width; ++x) {
        rgb[3 * x] = bgrx[4 * x + 2];
        rgb[3 * x + 1] = bgrx[4 * x + 1];
        rgb[3 * x + 2] = bgrx[4 * x];
    }
}

// Paeth for every row: on cushion pictures it compresses as well as
// choosing a filter per row does, at a fraction of the work.
void filter_paeth(const uint8_t *cur, const uint8_t *prev, size_t n, uint8_t *out) {
    out[0] = 4;
    uint8_t *o = out + 1;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t a = i >= 3 ? cur[i - 3] : 0, b = prev ? prev[i] : 0;
        const uint8_t c = prev && i >= 3 ? prev[i - 3] : 0;
        o[i] = uint8_t(cur[i] - paeth(a, b, c));
    }
}

struct Band {
    std::vector<uint8_t> data;  // raw deflate, ending on a byte boundary
    uint32_t adler = 1;
    uint64_t raw_size = 0;
    bool ok = false;
};

// Feeds `size` bytes to deflate, then `flush`, growing `out` as needed.
bool feed(z_stream &z, std::vector<uint8_t> &out, const uint8_t *in, size_t size, int flush) {
    do {
        const size_t step = std::min(size, DEFLATE_STEP);
        z.next_in = const_cast<uint8_t *>(in);
        z.avail_in = uInt(step);
        in += step;
        size -= step;
        const int f = size == 0 ? flush : Z_NO_FLUSH;
        for (;;) {
            if (out.size() - z.total_out < 4096) out.resize(out.size() * 2 + 4096);
            z.next_out = out.data() + z.total_out;
            z.avail_out = uInt(std::min(out.size() - size_t(z.total_out), DEFLATE_STEP));
            const int r = deflate(&z, f);
            if (r == Z_STREAM_END) break;
            if (r != Z_OK && r != Z_BUF_ERROR) return false;
            // Done once the input is taken and, for a flush, there was room
            // left for all of it.
            if (f != Z_FINISH && z.avail_in == 0 && z.avail_out > 0) break;
        }
    } while (size > 0);
    return true;
}

bool deflate_band(const Canvas &canvas, int level, int32_t y0, int32_t y1, bool last, Band &band) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const size_t width = size_t(canvas.width), n = width * 3;
    std::vector<uint8_t> prev(n), cur(n), filtered(n + 1);
    if (y0 > 0) to_rgb(canvas.row(y0 - 1), width, prev.data());
    band.data.resize(std::max<size_t>(4096, size_t(y1 - y0) * (n + 1) / 8));
    bool ok = true;
    for (int32_t y = y0; y < y1 && ok; ++y) {
        to_rgb(canvas.row(y), width, cur.data());
        filter_paeth(cur.data(), y > 0 ? prev.data() : nullptr, n, filtered.data());
        band.adler = uint32_t(adler32_z(band.adler, filtered.data(), filtered.size()));
        band.raw_size += filtered.size();
        ok = feed(z, band.data, filtered.data(), filtered.size(), Z_NO_FLUSH);
        cur.swap(prev);
    }
    // A sync flush ends a band on a byte boundary without ending the stream;
    // only the last band finishes it.
    if (ok) ok = feed(z, band.data, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.data.resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

void on_png_error(png_structp png, png_const_charp message) {
    *static_cast<std::string *>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

}  // namespace

std::vector<uint8_t> filtered_rows(const Canvas &canvas, int32_t y0, int32_t y1) {
    const size_t width = size_t(canvas.width), n = width * 3;
    std::vector<uint8_t> prev(n), cur(n), out(size_t(y1 - y0) * (n + 1));
    if (y0 > 0) to_rgb(canvas.row(y0 - 1), width, prev.data());
    for (int32_t y = y0; y < y1; ++y) {
        to_rgb(canvas.row(y), width, cur.data());
        filter_paeth(cur.data(), y > 0 ? prev.data() : nullptr, n, &out[size_t(y - y0) * (n + 1)]);
        cur.swap(prev);
    }
    return out;
}

int zlib_level(Compression c) {
    switch (c) {
    case Compression::fast: return 1;
    case Compression::best: return 9;
    default: return 5;
    }
}

bool encode_png(const Canvas &canvas, Compression compression, unsigned threads,
                std::vector<uint8_t> &png, std::string &error, const WorkProgress &progress) {
    const size_t row_bytes = size_t(canvas.width) * 3 + 1;
    const int32_t rows_per_band = int32_t(
        std::max<size_t>(1, std::min<size_t>(BAND_BYTES / row_bytes, size_t(canvas.height))));
    const size_t bands =
        (size_t(canvas.height) + size_t(rows_per_band) - 1) / size_t(rows_per_band);
    const int level = zlib_level(compression);
    std::vector<Band> out(bands);
    std::function<void(size_t)> report;
    if (progress) report = [&](size_t done) { progress(double(done) / double(bands)); };
    try {
        parallel_for(
            bands, threads,
            [&](size_t k) {
                const int32_t y0 = int32_t(k) * rows_per_band;
                const int32_t y1 = std::min(canvas.height, y0 + rows_per_band);
                try {
                    out[k].ok = deflate_band(canvas, level, y0, y1, k + 1 == bands, out[k]);
                } catch (const std::bad_alloc &) {
                    out[k].ok = false;
                }
            },
            report);
    } catch (const std::bad_alloc &) {
        error = "out of memory";
        return false;
    }
    size_t total = 8 + 25 + 12 + 6;
    for (const Band &b : out) {
        if (!b.ok) {
            error = "out of memory";
            return false;
        }
        total += b.data.size() + 12;
    }
    png.clear();
    png.reserve(total);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), signature, signature + 8);
    uint8_t ihdr[13] = {0};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = uint8_t(uint32_t(canvas.width) >> (24 - 8 * i));
        ihdr[4 + i] = uint8_t(uint32_t(canvas.height) >> (24 - 8 * i));
    }
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 2;  // RGB
    put_chunk(png, "IHDR", ihdr, sizeof ihdr);
    // The zlib header: deflate with a 32 KiB window, and the level class.
    const uint8_t flevel = level == 1 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    uint8_t header[2] = {0x78, uint8_t(flevel << 6)};
    header[1] = uint8_t(header[1] + (31 - (header[0] * 256 + header[1]) % 31) % 31);
    put_chunk(png, "IDAT", header, 2);
    uint32_t adler = 1;
    for (const Band &b : out) {
        adler = uint32_t(adler32_combine(adler, b.adler, z_off_t(b.raw_size)));
        // A chunk holds less than 2 GiB.
        for (size_t at = 0; at < b.data.size(); at += size_t(1) << 30)
            put_chunk(png, "IDAT", b.data.data() + at,
                      std::min(b.data.size() - at, size_t(1) << 30));
    }
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                                uint8_t(adler)};
    put_chunk(png, "IDAT", trailer, 4);
    put_chunk(png, "IEND", nullptr, 0);
    return true;
}

bool read_png(const std::string &path, Canvas &canvas, std::string &error) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot read " + quote(path, Quoting::always) + ": " + strerror(errno);
        return false;
    }
    std::string message;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &message, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        error = "out of memory";
        return false;
    }
    // Set between setjmp and a longjmp back to it, hence volatile.
    volatile bool too_large = false;
    volatile png_uint_32 w = 0, h = 0;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        canvas = Canvas{};
        if (too_large) {
            error = quote(path, Quoting::always) + " is " + std::to_string(png_uint_32(w)) + "x" +
                    std::to_string(png_uint_32(h)) + " pixels, more than the " +
                    std::to_string(MAX_PIXELS) + " pixels tamrix-treemap draws";
        } else {
            error = "cannot read " + quote(path, Quoting::always) + " as PNG: " + message;
        }
        return false;
    }
    png_init_io(png, f);
    // The tool's own limit decides, checked below; not libpng's default cap.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    if (!within_limit(w, h)) {
        too_large = true;
        png_error(png, "too large");
    }
    const int color = png_get_color_type(png, info);
    if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_expand(png);
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (!canvas.allocate(int32_t(w), int32_t(h))) {
        message = "a " + std::to_string(png_uint_32(w)) + "x" + std::to_string(png_uint_32(h)) +
                  " picture needs more memory than can be had";
        png_error(png, message.c_str());
    }
    if (passes > 1) memset(canvas.pixels.get(), 0, canvas.bytes());
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < canvas.height; ++y) png_read_row(png, canvas.row(y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return true;
}

}  // namespace treemap
