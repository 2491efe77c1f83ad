// SPDX-License-Identifier: MIT
// tamrix-treemap: renders a directory tree as a cushion treemap PNG through
// the tamrix_renderer library, as any outside host would.
#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "layout.h"
#include "png_io.h"
#include "scan.h"
#include "tamrix_renderer.h"

#ifndef TAMRIX_TREEMAP_VERSION
#define TAMRIX_TREEMAP_VERSION "unknown"
#endif

namespace {

const char PROGRAM[] = "tamrix-treemap";

const char USAGE[] =
    "Usage: tamrix-treemap [OPTION]... [PATH]\n"
    "Render the directory PATH (default: the current directory) as a cushion\n"
    "treemap PNG: one lit cushion per file, sized by its bytes and coloured by\n"
    "its extension, with a frame around every directory.\n"
    "\n"
    "  -o, --output=FILE         write the picture to FILE (default: treemap.png)\n"
    "  -s, --size=WIDTHxHEIGHT   picture size in pixels (default: 1920x1080)\n"
    "  -a, --ambient=A           ambient light, usually 0 to 1 (default: 0.2)\n"
    "      --no-outlines         no directory frames; the cushions alone show nesting\n"
    "      --overlay-on=FILE     draw over the PNG picture FILE, whose size is used\n"
    "  -j, --threads=N           render with N threads in horizontal bands\n"
    "                            (default: the number of processors)\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the versions of the tool and the library\n"
    "\n"
    "Symbolic links are never followed. Entries that cannot be read are skipped\n"
    "and counted in one line on standard error. While scanning, progress is shown\n"
    "on standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 on success, 1 when the tree cannot be read or the picture\n"
    "cannot be written, 2 for invalid options.\n";

enum { EXIT_FAIL = 1, EXIT_USAGE = 2 };

struct Options {
    std::string path = ".";
    std::string output = "treemap.png";
    int32_t width = 1920, height = 1080;
    bool size_given = false;
    double ambient = 0.2;
    bool outlines = true;
    std::string overlay_on;
    int32_t threads = 0;  // 0: one per processor
};

int fail(int code, const std::string &message) {
    fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    return code;
}

// A positive whole number that fits the library's 32-bit sizes.
bool parse_dimension(const char *s, size_t n, int32_t &out) {
    if (n == 0) return false;
    int64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > INT32_MAX) return false;
    }
    if (v == 0) return false;
    out = int32_t(v);
    return true;
}

bool parse_size(const std::string &s, int32_t &w, int32_t &h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parse_dimension(s.c_str(), x, w) &&
           parse_dimension(s.c_str() + x + 1, s.size() - x - 1, h);
}

bool parse_number(const std::string &s, double &out) {
    if (s.empty() || isspace((unsigned char)s[0])) return false;
    char *end = nullptr;
    const double v = strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Parses the command line; returns -1 to go on, or an exit status.
int parse_args(int argc, char **argv, Options &opt) {
    bool path_given = false;
    bool only_paths = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_paths || arg.size() < 2 || arg[0] != '-') {
            if (path_given) return fail(EXIT_USAGE, "more than one PATH given: '" + arg + "'");
            opt.path = arg;
            path_given = true;
            continue;
        }
        if (arg == "--") {
            only_paths = true;
            continue;
        }
        // Split into a name and, where given inline, a value.
        std::string name, value;
        bool has_value = false;
        if (arg[1] == '-') {
            const size_t eq = arg.find('=');
            name = arg.substr(0, eq);
            if (eq != std::string::npos) value = arg.substr(eq + 1), has_value = true;
        } else {
            name = arg.substr(0, 2);
            if (arg.size() > 2) value = arg.substr(2), has_value = true;
        }
        auto is = [&](const char *s, const char *l) { return name == s || name == l; };
        const bool takes_value = is("-o", "--output") || is("-s", "--size") ||
                                 is("-a", "--ambient") || is("-j", "--threads") ||
                                 name == "--overlay-on";
        if (takes_value && !has_value) {
            if (i + 1 >= argc) return fail(EXIT_USAGE, "option '" + name + "' needs a value");
            value = argv[++i];
        } else if (!takes_value && has_value) {
            if (name.size() == 2)  // a cluster such as -hV is not supported
                return fail(EXIT_USAGE, "unknown option '" + arg + "'");
            return fail(EXIT_USAGE, "option '" + name + "' takes no value");
        }
        if (is("-h", "--help")) {
            fputs(USAGE, stdout);
            return 0;
        } else if (is("-V", "--version")) {
            printf("%s %s (renderer library %s)\n", PROGRAM, TAMRIX_TREEMAP_VERSION,
                   tamrix_renderer_version());
            return 0;
        } else if (is("-o", "--output")) {
            if (value.empty()) return fail(EXIT_USAGE, "the output file name is empty");
            opt.output = value;
        } else if (is("-s", "--size")) {
            if (!parse_size(value, opt.width, opt.height))
                return fail(EXIT_USAGE, "invalid size '" + value +
                                            "': expected WIDTHxHEIGHT, each a whole number "
                                            "from 1 to 2147483647");
            opt.size_given = true;
        } else if (is("-a", "--ambient")) {
            if (!parse_number(value, opt.ambient))
                return fail(EXIT_USAGE, "invalid ambient '" + value + "': expected a number");
        } else if (is("-j", "--threads")) {
            if (!parse_dimension(value.c_str(), value.size(), opt.threads))
                return fail(EXIT_USAGE, "invalid thread count '" + value +
                                            "': expected a whole number from 1 up");
        } else if (name == "--no-outlines") {
            opt.outlines = false;
        } else if (name == "--overlay-on") {
            if (value.empty()) return fail(EXIT_USAGE, "the overlay file name is empty");
            opt.overlay_on = value;
        } else {
            return fail(EXIT_USAGE, "unknown option '" + name + "'");
        }
    }
    return -1;
}

std::string human_bytes(uint64_t n) {
    static const char *units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = double(n);
    int u = 0;
    while (v >= 1024 && u < 6) v /= 1024, ++u;
    char buf[64];
    if (u == 0)
        snprintf(buf, sizeof buf, "%llu bytes", (unsigned long long)n);
    else
        snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

// Progress on a terminal only: a single line rewritten in place, at most ten
// times a second.
class Progress {
   public:
    Progress() : enabled_(isatty(STDERR_FILENO) != 0) {}
    ~Progress() { finish(); }
    bool enabled() const { return enabled_; }
    void update(const treemap::ScanStats &s) {
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        fprintf(stderr, "\rscanning: %llu files, %s\033[K", (unsigned long long)s.files,
                human_bytes(s.bytes).c_str());
        fflush(stderr);
    }
    void finish() {
        if (shown_) fputs("\r\033[K", stderr);
        shown_ = false;
    }

   private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Renders the picture in horizontal bands, one thread per band. Each band is
// a region call, which writes exactly the bytes the whole-canvas call would
// write there, so the picture does not depend on the number of threads.
bool render_bands(const treemap::Scene &scene, int32_t width, int32_t height, const Options &opt,
                  std::vector<uint8_t> &pixels) {
    int64_t bands = opt.threads > 0 ? opt.threads : int64_t(std::thread::hardware_concurrency());
    bands = std::max<int64_t>(1, std::min<int64_t>({bands, height, 256}));
    const auto render =
        opt.overlay_on.empty() ? tamrix_render_scene_region : tamrix_render_overlay_region;
    std::vector<char> ok(size_t(bands), 0);
    auto band = [&](int64_t k) {
        const int64_t y0 = height * k / bands, y1 = height * (k + 1) / bands;
        ok[size_t(k)] =
            render(scene.tiles.data(), int32_t(scene.tiles.size()), scene.outlines.data(),
                   int32_t(scene.outlines.size()), width, height, opt.ambient, opt.outlines ? 1 : 0,
                   pixels.data(), pixels.size(), 0, int32_t(y0), width, int32_t(y1 - y0));
    };
    std::vector<std::thread> workers;
    for (int64_t k = 1; k < bands; ++k) {
        try {
            workers.emplace_back(band, k);
        } catch (const std::system_error &) {
            band(k);  // no thread to be had: draw this band here
        }
    }
    band(0);
    for (std::thread &t : workers) t.join();
    return std::all_of(ok.begin(), ok.end(), [](char b) { return b != 0; });
}

int run(const Options &opt) {
    // Everything that can be refused is checked before the scan, which may be
    // long: the output, the overlay picture and the canvas memory.
    std::string error;
    treemap::AtomicFile out;
    if (!out.open(opt.output, error)) return fail(EXIT_FAIL, error);

    int32_t width = opt.width, height = opt.height;
    std::vector<uint8_t> pixels;
    if (!opt.overlay_on.empty()) {
        uint32_t w = 0, h = 0;
        if (!treemap::read_png(opt.overlay_on, pixels, w, h, error)) return fail(EXIT_FAIL, error);
        if (w > INT32_MAX || h > INT32_MAX)
            return fail(EXIT_FAIL, "'" + opt.overlay_on + "' is too large");
        if (opt.size_given && (int32_t(w) != width || int32_t(h) != height))
            return fail(EXIT_USAGE, "--size " + std::to_string(width) + "x" +
                                        std::to_string(height) + " differs from the " +
                                        std::to_string(w) + "x" + std::to_string(h) + " of '" +
                                        opt.overlay_on + "'");
        width = int32_t(w), height = int32_t(h);
    } else {
        const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
        try {
            if (bytes > pixels.max_size()) throw std::bad_alloc();
            pixels.resize(size_t(bytes));
        } catch (const std::exception &) {
            return fail(EXIT_FAIL, "a " + std::to_string(width) + "x" + std::to_string(height) +
                                       " picture needs " + human_bytes(bytes) +
                                       ", more memory than can be had");
        }
    }

    treemap::Node root;
    treemap::ScanStats stats;
    bool ok;
    {
        Progress progress;
        treemap::ScanProgress report;
        if (progress.enabled()) report = [&](const treemap::ScanStats &s) { progress.update(s); };
        ok = treemap::scan_tree(opt.path, root, stats, error, report);
    }
    if (!ok) return fail(EXIT_FAIL, error);
    if (stats.unreadable > 0)
        fprintf(stderr, "%s: skipped %llu %s that could not be read\n", PROGRAM,
                (unsigned long long)stats.unreadable, stats.unreadable == 1 ? "entry" : "entries");

    treemap::LayoutOptions layout;
    layout.width = width;
    layout.height = height;
    layout.frames = opt.outlines;
    const treemap::Scene scene = treemap::build_scene(root, layout);
    if (scene.tiles.size() > size_t(INT32_MAX) || scene.outlines.size() > size_t(INT32_MAX))
        return fail(EXIT_FAIL, "the tree has more entries than one picture can hold");

    if (!render_bands(scene, width, height, opt, pixels))
        return fail(EXIT_FAIL, "the renderer refused the picture");

    if (!treemap::write_png(out.file(), pixels.data(), uint32_t(width), uint32_t(height), error))
        return fail(EXIT_FAIL, "cannot write '" + opt.output + "': " + error);
    if (!out.commit(error)) return fail(EXIT_FAIL, error);
    printf("%s: wrote %s (%dx%d, %llu files, %s)\n", PROGRAM, opt.output.c_str(), width, height,
           (unsigned long long)stats.files, human_bytes(stats.bytes).c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    Options opt;
    const int code = parse_args(argc, argv, opt);
    if (code >= 0) return code;
    try {
        return run(opt);
    } catch (const std::bad_alloc &) {
        return fail(EXIT_FAIL, "out of memory");
    }
}
