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

// About this many filtered bytes make one band: enough bands to keep every
// thread busy on a large picture, few enough that the dictionary lost at
// each band's start costs nothing to speak of. A band is whole rows where a
// row fits, else a piece of one row, so that the work and the memory of a
// band do not depend on the picture's shape.
constexpr size_t BAND_BYTES = size_t(512) << 10;

// Pixels filtered at a time: the one buffer a band needs besides its output.
constexpr size_t CHUNK_PIXELS = 16384;

// deflate takes at most 4 GiB at a time.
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

// The Paeth predictor, without branches (p - a is b - c, p - b is a - c).
inline uint8_t paeth(int a, int b, int c) {
    const int pa = abs(b - c), pb = abs(a - c), pc = abs(a + b - 2 * c);
    const int b_or_c = pb <= pc ? b : c;
    return uint8_t(pa <= pb && pa <= pc ? a : b_or_c);
}

// Pixels x0 .. x1-1 of a row as stored (blue, green, red, x), Paeth-filtered
// as red, green, blue bytes against the row above (`prev`, null for the
// first row). Paeth for every row: on cushion pictures it compresses as
// well as choosing a filter per row does, at a fraction of the work. The
// row's first pixel and the first row, with nothing to their left or above,
// are taken apart, so that the loop over the rest has no test in it.
void filter_paeth(const uint8_t *cur, const uint8_t *prev, size_t x0, size_t x1, uint8_t *out) {
    size_t x = x0;
    if (x == 0 && x < x1) {
        for (int k = 0; k < 3; ++k)
            out[k] = uint8_t(cur[2 - k] - paeth(0, prev ? prev[2 - k] : 0, 0));
        ++x;
        out += 3;
    }
    if (prev == nullptr) {
        for (; x < x1; ++x, out += 3) {
            const uint8_t *p = cur + 4 * x;
            for (int k = 0; k < 3; ++k) out[k] = uint8_t(p[2 - k] - paeth(p[2 - k - 4], 0, 0));
        }
        return;
    }
    for (; x < x1; ++x, out += 3) {
        const uint8_t *p = cur + 4 * x, *q = prev + 4 * x;
        for (int k = 0; k < 3; ++k) {
            const int ch = 2 - k;  // red first
            out[k] = uint8_t(p[ch] - paeth(p[ch - 4], q[ch], q[ch - 4]));
        }
    }
}

// Calls `sink(bytes, size)` with the filtered stream of pixels begin .. end-1
// of the picture (numbered row by row), a buffer at a time, each row's
// filter byte before its first pixel.
template <typename Sink>
bool filter_pixels(const Canvas &canvas, uint64_t begin, uint64_t end, Sink &&sink) {
    const uint64_t width = uint64_t(canvas.width);
    uint8_t buffer[4 * CHUNK_PIXELS];
    size_t used = 0;
    for (uint64_t p = begin; p < end;) {
        const int32_t y = int32_t(p / width);
        const size_t x = size_t(p % width);
        if (x == 0) buffer[used++] = 4;  // the Paeth filter
        const size_t room = (sizeof buffer - used) / 3;
        const size_t x1 = size_t(std::min<uint64_t>({width, x + room, x + (end - p)}));
        filter_paeth(canvas.row(y), y > 0 ? canvas.row(y - 1) : nullptr, x, x1, buffer + used);
        used += 3 * (x1 - x);
        p += x1 - x;
        // Full when not even a filter byte and a pixel fit any more.
        if (sizeof buffer - used < 4 || p == end) {
            if (!sink(buffer, used)) return false;
            used = 0;
        }
    }
    return true;
}

// The pixels, numbered row by row, where each band begins; the last entry
// is the end of the picture.
std::vector<uint64_t> band_starts(int32_t width, int32_t height) {
    const uint64_t w = uint64_t(width), row_bytes = 3 * w + 1;
    std::vector<uint64_t> starts;
    if (row_bytes <= BAND_BYTES) {
        const uint64_t rows = BAND_BYTES / row_bytes;
        for (uint64_t y = 0; y < uint64_t(height); y += rows) starts.push_back(y * w);
    } else {
        const uint64_t pieces = (row_bytes + BAND_BYTES - 1) / BAND_BYTES;
        const uint64_t step = (w + pieces - 1) / pieces;
        for (uint64_t y = 0; y < uint64_t(height); ++y)
            for (uint64_t x = 0; x < w; x += step) starts.push_back(y * w + x);
    }
    starts.push_back(w * uint64_t(height));
    return starts;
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

bool deflate_band(const Canvas &canvas, int level, uint64_t begin, uint64_t end, bool last,
                  Band &band) {
    z_stream z;
    memset(&z, 0, sizeof z);
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    band.data.resize(std::max<size_t>(4096, size_t(end - begin) * 3 / 8));
    bool ok = filter_pixels(canvas, begin, end, [&](const uint8_t *bytes, size_t size) {
        band.adler = uint32_t(adler32_z(band.adler, bytes, size));
        band.raw_size += size;
        return feed(z, band.data, bytes, size, Z_NO_FLUSH);
    });
    // A sync flush ends a band on a byte boundary without ending the stream;
    // only the last band finishes it.
    if (ok) ok = feed(z, band.data, nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.data.resize(z.total_out);
    band.data.shrink_to_fit();  // bands are held until all are done: no room to spare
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
    const uint64_t width = uint64_t(canvas.width);
    std::vector<uint8_t> out;
    out.reserve(size_t(y1 - y0) * size_t(3 * width + 1));
    filter_pixels(canvas, uint64_t(y0) * width, uint64_t(y1) * width,
                  [&](const uint8_t *bytes, size_t size) {
                      out.insert(out.end(), bytes, bytes + size);
                      return true;
                  });
    return out;
}

int zlib_level(Compression c) {
    switch (c) {
    case Compression::fast: return 1;
    case Compression::best: return 9;
    default: return 5;
    }
}

namespace {

// The canvas's bands deflated on `threads`; false if memory ran out.
bool deflate_bands(const Canvas &canvas, int level, unsigned threads,
                   const std::vector<uint64_t> &starts, std::vector<Band> &out,
                   const WorkProgress &progress) {
    const size_t bands = starts.size() - 1;
    out.resize(bands);
    std::function<void(size_t)> report;
    if (progress) report = [&](size_t done) { progress(double(done) / double(bands)); };
    try {
        parallel_for(
            bands, threads,
            [&](size_t k) {
                try {
                    out[k].ok = deflate_band(canvas, level, starts[k], starts[k + 1],
                                             k + 1 == bands, out[k]);
                } catch (const std::bad_alloc &) {
                    out[k].ok = false;
                }
            },
            report);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return std::all_of(out.begin(), out.end(), [](const Band &b) { return b.ok; });
}

// The file: the header, the bands as one zlib stream in IDAT chunks, the
// end. Each band is let go once copied.
void write_png(const Canvas &canvas, int level, std::vector<Band> &out, std::vector<uint8_t> &png) {
    size_t total = 8 + 25 + 12 + 6;
    for (const Band &b : out) total += b.data.size() + 12;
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
    for (Band &b : out) {
        adler = uint32_t(adler32_combine(adler, b.adler, z_off_t(b.raw_size)));
        // A chunk holds less than 2 GiB.
        for (size_t at = 0; at < b.data.size(); at += size_t(1) << 30)
            put_chunk(png, "IDAT", b.data.data() + at,
                      std::min(b.data.size() - at, size_t(1) << 30));
        std::vector<uint8_t>().swap(b.data);  // so that the file and the bands are not held twice
    }
    const uint8_t trailer[4] = {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8),
                                uint8_t(adler)};
    put_chunk(png, "IDAT", trailer, 4);
    put_chunk(png, "IEND", nullptr, 0);
}

}  // namespace

bool encode_png(const Canvas &canvas, Compression compression, unsigned threads,
                std::vector<uint8_t> &png, std::string &error, const WorkProgress &progress) {
    const std::vector<uint64_t> starts = band_starts(canvas.width, canvas.height);
    const int level = zlib_level(compression);
    std::vector<Band> out;
    if (!deflate_bands(canvas, level, threads, starts, out, progress)) {
        error = "out of memory";
        return false;
    }
    write_png(canvas, level, out, png);
    return true;
}

PngReader::~PngReader() {
    close();
}

void PngReader::close() {
    if (png_ != nullptr) png_destroy_read_struct(&png_, &info_, nullptr);
    png_ = nullptr;
    info_ = nullptr;
    if (file_ != nullptr) fclose(file_);
    file_ = nullptr;
}

bool PngReader::open(const std::string &path, std::string &error) {
    close();
    path_ = path;
    width_ = height_ = 0;
    file_ = fopen(path.c_str(), "rb");
    if (file_ == nullptr) {
        error = "cannot read " + quote(path, Quoting::always) + ": " + strerror(errno);
        return false;
    }
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &message_, on_png_error, on_png_warning);
    info_ = png_ ? png_create_info_struct(png_) : nullptr;
    if (png_ == nullptr || info_ == nullptr) {
        close();
        error = "out of memory";
        return false;
    }
    if (setjmp(png_jmpbuf(png_))) {
        close();
        error = "cannot read " + quote(path, Quoting::always) + " as PNG: " + message_;
        return false;
    }
    png_init_io(png_, file_);
    // The tool's own limit decides, checked below; not libpng's default cap.
    png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png_, info_);
    const png_uint_32 w = png_get_image_width(png_, info_), h = png_get_image_height(png_, info_);
    if (!within_limit(w, h)) {
        close();
        error = quote(path, Quoting::always) + " is " + std::to_string(w) + "x" +
                std::to_string(h) + " pixels, more than the " + std::to_string(MAX_PIXELS) +
                " pixels tamrix-treemap draws";
        return false;
    }
    width_ = int32_t(w);
    height_ = int32_t(h);
    return true;
}

bool PngReader::read(Canvas &canvas, std::string &error) {
    if (png_ == nullptr) {
        error = "no PNG file is open";
        return false;
    }
    canvas = Canvas{};
    if (setjmp(png_jmpbuf(png_))) {
        close();
        canvas = Canvas{};
        error = "cannot read " + quote(path_, Quoting::always) + " as PNG: " + message_;
        return false;
    }
    const int color = png_get_color_type(png_, info_);
    if (png_get_bit_depth(png_, info_) == 16) png_set_strip_16(png_);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png_);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png_);
    png_set_expand(png_);
    png_set_bgr(png_);
    png_set_filler(png_, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    if (!canvas.allocate(width_, height_)) {
        close();
        error = "a " + std::to_string(width_) + "x" + std::to_string(height_) +
                " picture needs more memory than can be had";
        return false;
    }
    if (passes > 1) memset(canvas.pixels.get(), 0, canvas.bytes());
    for (int pass = 0; pass < passes; ++pass)
        for (int32_t y = 0; y < canvas.height; ++y) png_read_row(png_, canvas.row(y), nullptr);
    png_read_end(png_, nullptr);
    close();
    return true;
}

bool read_png(const std::string &path, Canvas &canvas, std::string &error) {
    PngReader reader;
    return reader.open(path, error) && reader.read(canvas, error);
}

}  // namespace treemap
