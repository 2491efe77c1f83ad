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
#include <cmath>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "html_report.h"
#include "layout.h"
#include "legend.h"
#include "output_file.h"
#include "parallel.h"
#include "png_io.h"
#include "progress.h"
#include "scan.h"
#include "tamrix_renderer.h"
#include "tree.h"

#ifndef TAMRIX_TREEMAP_VERSION
#define TAMRIX_TREEMAP_VERSION "unknown"
#endif

namespace {

const char PROGRAM[] = "tamrix-treemap";

const char USAGE[] =
    "Usage: tamrix-treemap [OPTION]... [PATH]\n"
    "Render the directory PATH (default: the current directory) as a cushion\n"
    "treemap PNG: one lit cushion per file, sized by the bytes it takes on disk\n"
    "and coloured by its extension, with a frame around every directory.\n"
    "\n"
    "Output:\n"
    "  -o, --output=FILE         write the picture to FILE; '-' is standard output\n"
    "                            (default: treemap.png, unless only --html is given)\n"
    "      --html=FILE           write an interactive HTML report to FILE: the picture\n"
    "                            with the path and size of every tile on hover\n"
    "      --legend[=WHERE]      the colour key: 'text' (the default) prints it on\n"
    "                            standard output, 'picture' draws it along the bottom\n"
    "      --compression=LEVEL   fast, default or best (default: default)\n"
    "Picture:\n"
    "  -s, --size=WIDTHxHEIGHT   picture size in pixels (default: 1920x1080)\n"
    "  -a, --ambient=A           ambient light, usually 0 to 1 (default: 0.2)\n"
    "      --no-outlines         no directory frames; the cushions alone show nesting\n"
    "      --overlay-on=FILE     draw over the PNG picture FILE, whose size is used\n"
    "Sizes and scanning:\n"
    "      --apparent-size       size files by their length, not the space they take\n"
    "  -x, --one-file-system     skip directories on other file systems\n"
    "      --exclude=PATTERN     leave out entries whose name matches the glob\n"
    "                            PATTERN (the path below PATH if PATTERN has a '/');\n"
    "                            may be given more than once\n"
    "  -j, --threads=N           render and encode with N threads\n"
    "                            (default: the number of processors)\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the versions of the tool and the library\n"
    "\n"
    "Sizes are counted as du counts them: the blocks each file takes on disk, every\n"
    "file with several hard links once. Symbolic links are never followed below\n"
    "PATH. Entries that cannot be read are skipped and counted by reason on\n"
    "standard error. Progress is shown on standard error when it is a terminal.\n"
    "\n"
    "Exit status: 0 on success, 1 when the tree cannot be read or a file cannot be\n"
    "written, 2 for invalid options.\n";

enum { EXIT_FAIL = 1, EXIT_USAGE = 2 };

// Pictures above this many pixels show the progress of drawing and encoding.
constexpr uint64_t PROGRESS_PIXELS = 4000000;

struct Options {
    std::string path = ".";
    std::string output;
    bool output_given = false;
    std::string html;
    int32_t width = 1920, height = 1080;
    bool size_given = false;
    double ambient = 0.2;
    bool outlines = true;
    std::string overlay_on;
    int32_t threads = 0;  // 0: one per processor
    bool apparent_size = false;
    bool one_file_system = false;
    std::vector<std::string> excludes;
    bool legend_text = false, legend_picture = false;
    treemap::Compression compression = treemap::Compression::standard;
};

int fail(int code, const std::string &message) {
    fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    return code;
}

int usage_error(const std::string &message) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", PROGRAM, message.c_str(), PROGRAM);
    return EXIT_USAGE;
}

void note(const std::string &message) {
    fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
}

std::string plural(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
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
            if (path_given) return usage_error("more than one PATH given: '" + arg + "'");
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
                                 name == "--overlay-on" || name == "--html" ||
                                 name == "--exclude" || name == "--compression";
        const bool may_take_value = name == "--legend";
        const bool known = takes_value || may_take_value || is("-h", "--help") ||
                           is("-V", "--version") || is("-x", "--one-file-system") ||
                           name == "--no-outlines" || name == "--apparent-size";
        if (!known || (has_value && name.size() == 2 && !takes_value))
            return usage_error("unknown option '" + (name.size() == 2 ? arg : name) + "'");
        if (takes_value && !has_value) {
            if (i + 1 >= argc) return usage_error("option '" + name + "' needs a value");
            value = argv[++i];
        } else if (!takes_value && !may_take_value && has_value) {
            return usage_error("option '" + name + "' takes no value");
        }
        if (is("-h", "--help")) {
            fputs(USAGE, stdout);
            return 0;
        } else if (is("-V", "--version")) {
            printf("%s %s (renderer library %s)\n", PROGRAM, TAMRIX_TREEMAP_VERSION,
                   tamrix_renderer_version());
            return 0;
        } else if (is("-o", "--output")) {
            if (value.empty()) return usage_error("the output file name is empty");
            opt.output = value;
            opt.output_given = true;
        } else if (name == "--html") {
            if (value.empty()) return usage_error("the HTML file name is empty");
            opt.html = value;
        } else if (is("-s", "--size")) {
            if (!parse_size(value, opt.width, opt.height))
                return usage_error("invalid size '" + value +
                                   "': expected WIDTHxHEIGHT, each a whole number from 1 up");
            if (!treemap::within_limit(uint64_t(opt.width), uint64_t(opt.height)))
                return usage_error("invalid size '" + value + "': at most " +
                                   std::to_string(treemap::MAX_PIXELS) +
                                   " pixels in all, such as 32768x32768");
            opt.size_given = true;
        } else if (is("-a", "--ambient")) {
            if (!parse_number(value, opt.ambient))
                return usage_error("invalid ambient '" + value + "': expected a number");
        } else if (is("-j", "--threads")) {
            if (!parse_dimension(value.c_str(), value.size(), opt.threads))
                return usage_error("invalid thread count '" + value +
                                   "': expected a whole number from 1 up");
        } else if (name == "--no-outlines") {
            opt.outlines = false;
        } else if (name == "--overlay-on") {
            if (value.empty()) return usage_error("the overlay file name is empty");
            opt.overlay_on = value;
        } else if (name == "--apparent-size") {
            opt.apparent_size = true;
        } else if (is("-x", "--one-file-system")) {
            opt.one_file_system = true;
        } else if (name == "--exclude") {
            if (value.empty()) return usage_error("the exclude pattern is empty");
            opt.excludes.push_back(value);
        } else if (name == "--legend") {
            if (!has_value || value == "text")
                opt.legend_text = true;
            else if (value == "picture")
                opt.legend_picture = true;
            else
                return usage_error("invalid legend '" + value + "': expected text or picture");
        } else if (name == "--compression") {
            if (value == "fast")
                opt.compression = treemap::Compression::fast;
            else if (value == "default")
                opt.compression = treemap::Compression::standard;
            else if (value == "best")
                opt.compression = treemap::Compression::best;
            else
                return usage_error("invalid compression '" + value +
                                   "': expected fast, default or best");
        }
    }
    if (!opt.output_given && opt.html.empty()) opt.output = "treemap.png";
    return -1;
}

std::string human_bytes(uint64_t n) {
    static const char *units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    double v = double(n);
    int u = 0;
    while (v >= 1024 && u < 6) v /= 1024, ++u;
    char buf[64];
    if (u == 0)
        snprintf(buf, sizeof buf, "%llu %s", (unsigned long long)n, n == 1 ? "byte" : "bytes");
    else
        snprintf(buf, sizeof buf, "%.1f %s", v, units[u]);
    return buf;
}

// Renders the picture in strips of rows spread over the threads. Each strip
// is a region call, which writes exactly the bytes the whole-canvas call
// would write there, so the picture does not depend on the number of
// threads.
bool render(const treemap::Scene &scene, treemap::Canvas &canvas, bool overlay, const Options &opt,
            unsigned threads, treemap::Progress &progress) {
    const int32_t strip = 64;
    const size_t strips = size_t((canvas.height + strip - 1) / strip);
    const auto draw = overlay ? tamrix_render_overlay_region : tamrix_render_scene_region;
    std::vector<char> ok(strips, 0);
    std::function<void(size_t)> report;
    if (progress.enabled() && uint64_t(canvas.width) * uint64_t(canvas.height) > PROGRESS_PIXELS)
        report = [&](size_t done) { progress.percent("drawing", double(done) / double(strips)); };
    treemap::parallel_for(
        strips, threads,
        [&](size_t k) {
            const int32_t y0 = int32_t(k) * strip, y1 = std::min(canvas.height, y0 + strip);
            ok[k] = draw(scene.tiles.data(), int32_t(scene.tiles.size()), scene.outlines.data(),
                         int32_t(scene.outlines.size()), canvas.width, canvas.height, opt.ambient,
                         opt.outlines ? 1 : 0, canvas.pixels.get(), canvas.bytes(), 0, y0,
                         canvas.width, y1 - y0);
        },
        report);
    progress.clear();
    return std::all_of(ok.begin(), ok.end(), [](char b) { return b != 0; });
}

// How du words an entry it could not read.
std::string scan_error_text(const treemap::ScanError &e) {
    const char *what = e.kind == treemap::ScanError::read_directory ? "cannot read directory"
                       : e.kind == treemap::ScanError::access       ? "cannot access"
                                                                    : "cannot draw";
    return std::string(what) + " '" + e.path + "': " + e.reason;
}

int run(const Options &opt) {
    // Everything that can be refused is checked before the scan, which may be
    // long: the outputs, the overlay picture and the canvas memory.
    std::string error;
    treemap::OutputFile picture_out, html_out;
    const bool want_picture = !opt.output.empty();
    if (want_picture) {
        if (!picture_out.open(opt.output, error)) return fail(EXIT_FAIL, error);
        if (picture_out.is_terminal())
            return fail(EXIT_FAIL,
                        "not writing a PNG picture to a terminal; give -o FILE or "
                        "send standard output to a file or a pipe");
    }
    if (!opt.html.empty() && !html_out.open(opt.html, error)) return fail(EXIT_FAIL, error);
    // However standard output is named ('-', /dev/stdout, /dev/fd/1), one
    // thing at a time goes there.
    if (picture_out.is_stdout() && html_out.is_stdout())
        return usage_error("the picture and the HTML report cannot both go to standard output");
    if (opt.legend_text && (picture_out.is_stdout() || html_out.is_stdout()))
        return usage_error("--legend prints on standard output, which the " +
                           std::string(picture_out.is_stdout() ? "picture" : "HTML report") +
                           " takes");

    treemap::Canvas canvas;
    const bool overlay = !opt.overlay_on.empty();
    if (overlay) {
        if (!treemap::read_png(opt.overlay_on, canvas, error)) return fail(EXIT_FAIL, error);
        if (opt.size_given && (canvas.width != opt.width || canvas.height != opt.height))
            return usage_error("--size " + std::to_string(opt.width) + "x" +
                               std::to_string(opt.height) + " differs from the " +
                               std::to_string(canvas.width) + "x" + std::to_string(canvas.height) +
                               " of '" + opt.overlay_on + "'");
    } else if (!canvas.allocate(opt.width, opt.height)) {
        return fail(EXIT_FAIL, "a " + std::to_string(opt.width) + "x" + std::to_string(opt.height) +
                                   " picture needs " +
                                   human_bytes(uint64_t(opt.width) * uint64_t(opt.height) * 4) +
                                   ", more memory than can be had");
    }

    const int32_t picture_width = canvas.width, picture_height = canvas.height;
    treemap::Tree tree;
    treemap::ScanStats stats;
    treemap::Progress progress;
    {
        treemap::ScanOptions scan;
        scan.apparent_size = opt.apparent_size;
        scan.one_file_system = opt.one_file_system;
        scan.excludes = opt.excludes;
        for (const treemap::OutputFile *out : {&picture_out, &html_out})
            for (const treemap::FileId &id : out->identities()) scan.leave_out.push_back(id);
        if (progress.enabled())
            scan.progress = [&](const treemap::ScanStats &s) {
                progress.show("scanning: " + plural(s.files, "file", "files") + ", " +
                              human_bytes(s.bytes));
            };
        scan.threads = unsigned(opt.threads);
        const bool ok = treemap::scan_paths({opt.path}, scan, tree, stats);
        progress.clear();
        for (const treemap::ScanError &e : stats.errors) note(scan_error_text(e));
        if (!ok) return EXIT_FAIL;
    }
    const bool equal_weight = stats.files > 0 && tree[0].size == 0;
    if (stats.files == 0)
        note("'" + opt.path + "' holds no files: the picture has nothing to show");
    else if (equal_weight)
        note(std::string(stats.files == 1 ? "the only file holds" : "every file holds") +
             " no bytes" + (opt.apparent_size ? "" : " on disk") +
             ": files are drawn with equal weight");

    const std::vector<uint64_t> weight = treemap::layout_weights(tree, equal_weight);
    const treemap::Palette palette(tree, weight);
    treemap::LegendStrip strip;
    if (opt.legend_picture && !strip.prepare(palette, canvas.width, canvas.height, error))
        return fail(EXIT_FAIL, error);

    treemap::LayoutOptions layout;
    layout.width = canvas.width;
    layout.height = canvas.height - strip.height();
    layout.frames = opt.outlines;
    layout.equal_weight = equal_weight;
    const treemap::Scene scene = treemap::build_scene(tree, palette, weight, layout);
    if (scene.tiles.size() > size_t(INT32_MAX) || scene.outlines.size() > size_t(INT32_MAX))
        return fail(EXIT_FAIL, "the tree has more entries than one picture can hold");

    const unsigned threads =
        opt.threads > 0 ? unsigned(opt.threads) : std::max(1u, std::thread::hardware_concurrency());
    if (!render(scene, canvas, overlay, opt, threads, progress))
        return fail(EXIT_FAIL, "the renderer refused the picture");
    if (opt.legend_picture) strip.draw(canvas);

    std::vector<uint8_t> png;
    {
        treemap::WorkProgress report;
        if (progress.enabled() &&
            uint64_t(canvas.width) * uint64_t(canvas.height) > PROGRESS_PIXELS)
            report = [&](double share) { progress.percent("encoding", share); };
        const bool ok = treemap::encode_png(canvas, opt.compression, threads, png, error, report);
        progress.clear();
        if (!ok) return fail(EXIT_FAIL, "cannot encode the picture: " + error);
    }
    canvas = treemap::Canvas{};  // the memory is better given back before writing

    const std::string summary = plural(stats.files, "file", "files") + ", " +
                                human_bytes(stats.bytes) +
                                (opt.apparent_size ? " in apparent size" : " on disk");
    if (want_picture) {
        if (!picture_out.write(png.data(), png.size(), error) || !picture_out.commit(error))
            return fail(EXIT_FAIL, error);
    }
    if (!opt.html.empty()) {
        treemap::ReportInfo info;
        info.summary = summary;
        info.width = picture_width;
        info.height = picture_height;
        const std::string html = treemap::html_report(tree, scene, palette, png, info);
        if (!html_out.write(html.data(), html.size(), error) || !html_out.commit(error))
            return fail(EXIT_FAIL, error);
    }
    for (const treemap::OutputFile *out : {&picture_out, &html_out})
        if (out->other_links() > 0)
            note("'" + out->name() + "' had " +
                 plural(out->other_links(), "other name (hard link), which keeps",
                        "other names (hard links), which keep") +
                 " the previous contents");

    std::string wrote;
    if (want_picture)
        wrote = picture_out.is_stdout() ? "the picture to standard output" : opt.output;
    if (!opt.html.empty())
        wrote += (wrote.empty() ? "" : " and ") +
                 (html_out.is_stdout() ? std::string("the report to standard output") : opt.html);
    const bool stdout_taken = picture_out.is_stdout() || html_out.is_stdout();
    fprintf(stdout_taken ? stderr : stdout, "%s: wrote %s (%dx%d, %s)\n", PROGRAM, wrote.c_str(),
            picture_width, picture_height, summary.c_str());
    if (opt.legend_text) fputs(treemap::legend_table(palette).c_str(), stdout);
    if (fflush(stdout) != 0 || ferror(stdout))
        return fail(EXIT_FAIL, std::string("cannot write to standard output: ") + strerror(errno));
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    treemap::install_signal_cleanup();
    Options opt;
    const int code = parse_args(argc, argv, opt);
    if (code >= 0) return code;
    try {
        return run(opt);
    } catch (const std::bad_alloc &) {
        return fail(EXIT_FAIL, "out of memory");
    } catch (const std::length_error &) {
        return fail(EXIT_FAIL, "the tree has more entries than the tool can hold");
    }
}
