// SPDX-License-Identifier: MIT
// tamrix-treemap: draws directory trees (or a saved scan) as cushion treemaps
// through the tamrix_layout and tamrix_renderer libraries, as any outside
// host would, and lists, saves or reports them. A run is a row of phases:
// open the outputs, prepare the canvas, scan, lay out, draw, encode, write,
// report.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "canvas.h"
#include "cli.h"
#include "compare.h"
#include "exclude.h"
#include "html_report.h"
#include "labels.h"
#include "legend.h"
#include "listing.h"
#include "output_file.h"
#include "outputs.h"
#include "parallel.h"
#include "png_io.h"
#include "progress.h"
#include "quote.h"
#include "saved_scan.h"
#include "scan.h"
#include "scene.h"
#include "sizes.h"
#include "tamrix_renderer.h"
#include "tree.h"
#include "tui.h"

namespace {

using namespace treemap;

// Ends a run early: the message goes to standard error, and a usage error
// points at --help.
struct Stop {
    int status;
    std::string message;
};

[[noreturn]] void fail(const std::string &message) {
    throw Stop{EXIT_FAIL, message};
}

[[noreturn]] void refuse(const std::string &message) {
    throw Stop{EXIT_USAGE, message};
}

// A warning or an error, on standard error whatever -q says.
void warn(const std::string &message) {
    fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
}

// What the run did or noticed, on standard error unless -q.
void inform(const Options &opt, const std::string &message) {
    if (!opt.quiet) warn(message);
}

std::string plural(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Pictures above this many pixels show the progress of drawing and encoding.
constexpr uint64_t PROGRESS_PIXELS = 4000000;

bool shows_work_progress(const Progress &progress, const Canvas &canvas) {
    return progress.enabled() && uint64_t(canvas.width) * uint64_t(canvas.height) > PROGRESS_PIXELS;
}

unsigned thread_count(const Options &opt) {
    return opt.threads > 0 ? unsigned(opt.threads)
                           : std::max(1u, std::thread::hardware_concurrency());
}

// Whether the run draws a picture (for -o; the report draws in the page),
// and whether it writes the tree at all.
bool draws_picture(const Options &opt) {
    return !opt.output.empty();
}

bool writes_tree(const Options &opt) {
    return !opt.output.empty() || !opt.html.empty();
}

// The canvas, read from the overlay picture or allocated at the size asked
// for, before the scan.
void prepare_canvas(const Options &opt, Canvas &canvas) {
    std::string error;
    if (!opt.overlay_on.empty()) {
        // The header alone settles the size, before a byte is decoded.
        PngReader reader;
        if (!reader.open(opt.overlay_on, error)) fail(error);
        if (opt.size_given && (reader.width() != opt.width || reader.height() != opt.height))
            refuse("--size " + std::to_string(opt.width) + "x" + std::to_string(opt.height) +
                   " differs from the " + std::to_string(reader.width()) + "x" +
                   std::to_string(reader.height()) + " of " +
                   quote(opt.overlay_on, Quoting::always));
        if (!reader.read(canvas, error)) fail(error);
    } else if (!canvas.allocate(opt.width, opt.height)) {
        fail("a " + std::to_string(opt.width) + "x" + std::to_string(opt.height) +
             " picture needs " +
             long_size(uint64_t(opt.width) * uint64_t(opt.height) * 4, SizeUnits::binary) +
             ", more memory than can be had");
    }
}

struct Scanned {
    Tree tree;
    ScanStats stats;
    // With --compare: the scan of before, and how the two match.
    Tree before;
    Comparison comparison;
    int64_t now = int64_t(time(nullptr));  // what --colour=age measures ages from
};

// How du words an entry it could not read.
std::string scan_error_text(const ScanError &e) {
    const char *what = e.kind == ScanError::read_directory ? "cannot read directory"
                       : e.kind == ScanError::access       ? "cannot access"
                                                           : "cannot draw";
    return std::string(what) + " " + quote(e.path, Quoting::always) + ": " + e.reason;
}

// On a terminal, this many entries that could not be read are named, and
// the rest counted; elsewhere, as du does, every one is named.
constexpr size_t ERRORS_ON_TERMINAL = 20;

void name_errors(const ScanStats &stats) {
    const size_t shown =
        isatty(STDERR_FILENO) ? std::min(stats.errors.size(), ERRORS_ON_TERMINAL) : SIZE_MAX;
    size_t k = 0;
    for (; k < stats.errors.size() && k < shown; ++k) warn(scan_error_text(stats.errors[k]));
    if (k < stats.errors.size())
        warn("and " + plural(stats.errors.size() - k, "more entry", "more entries") +
             " that could not be read");
}

// What the scan left out or counted once, which is no error.
void scan_notes(const Options &opt, const ScanStats &stats) {
    if (stats.kernel_file_systems > 0)
        inform(opt,
               "left out " +
                   plural(stats.kernel_file_systems, "kernel file system", "kernel file systems") +
                   " such as /proc (--include-kernfs scans them)");
    if (stats.already_counted > 0)
        inform(opt, plural(stats.already_counted, "directory was", "directories were") +
                        " reached a second time, as another PATH or through another mount or a "
                        "link, and counted once");
    if (stats.loops > 0)
        inform(opt, plural(stats.loops, "link leads", "links lead") +
                        " back to a directory above it: not followed again");
    if (stats.marked_errors > 0)
        inform(opt, "the saved scan marks " + plural(stats.marked_errors, "entry", "entries") +
                        " as not read wholly");
}

// What the picture is of, for messages.
std::string scanned_text(const Options &opt) {
    if (!opt.import_from.empty()) return "the scan in " + quote(opt.import_from, Quoting::always);
    if (opt.paths.size() == 1) return quote(opt.paths[0], Quoting::always);
    return "the " + std::to_string(opt.paths.size()) + " PATHs";
}

void read_saved(const Options &opt, const std::string &file, Tree &tree, ScanStats &stats) {
    const bool from_stdin = file == "-";
    const int fd = from_stdin ? STDIN_FILENO : open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot read " + quote(file, Quoting::always) + ": " + strerror(errno));
    std::string error;
    const bool ok = read_saved_scan(fd, file, opt.scan.apparent_size, tree, stats, error);
    if (!from_stdin) close(fd);
    if (!ok) fail(error);
}

// How the disk is scanned: as the options say, with the patterns of
// --exclude-from read.
ScanOptions scan_options(const Options &opt) {
    ScanOptions scan = opt.scan;
    // What a saved scan keeps besides: what ncdu keeps.
    scan.special_files = !opt.export_to.empty();
    scan.owners = opt.extended;
    std::string error;
    for (const std::string &file : opt.exclude_files)
        if (!read_patterns(file, scan.excludes, error)) fail(error);
    scan.threads = thread_count(opt);
    return scan;
}

// The scan --compare names, read after the new one and matched with it.
void read_before(const Options &opt, Scanned &scanned) {
    if (opt.compare_with.empty()) return;
    ScanStats stats;
    read_saved(opt, opt.compare_with, scanned.before, stats);
    scanned.comparison = compare_trees(scanned.tree, scanned.before);
}

void scan(const Options &opt, const Outputs &out, Progress &progress, Scanned &scanned) {
    if (!opt.import_from.empty()) {
        read_saved(opt, opt.import_from, scanned.tree, scanned.stats);
        // A saved scan's ages are those it had when it was made.
        if (scanned.stats.timestamp != NO_TIME) scanned.now = scanned.stats.timestamp;
    } else {
        ScanOptions scan = scan_options(opt);
        scan.leave_out = out.identities();
        if (progress.enabled())
            scan.progress = [&](const ScanStats &s) {
                progress.show("scanning: " + plural(s.files, "file", "files") + ", " +
                              long_size(s.bytes, opt.units));
            };
        const bool ok = scan_paths(opt.paths, scan, scanned.tree, scanned.stats);
        progress.clear();
        name_errors(scanned.stats);
        if (!ok) throw Stop{EXIT_FAIL, ""};
    }
    scan_notes(opt, scanned.stats);
    if (!opt.export_to.empty() && !scanned.tree[0].is_dir)
        fail("cannot save the scan of " + scanned_text(opt) +
             ": a saved scan is of a directory, not of a single file");
}

// The part of `dir` below `root`, both resolved, or false when `dir` is not
// inside `root`.
bool path_below(const std::string &root, const std::string &dir, std::string &rest) {
    if (dir == root) {
        rest.clear();
        return true;
    }
    const std::string prefix = root == "/" ? root : root + "/";
    if (dir.compare(0, prefix.size(), prefix) != 0) return false;
    rest = dir.substr(prefix.size());
    return true;
}

std::string resolved(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    if (!real) fail("cannot zoom into " + quote(path, Quoting::always) + ": " + strerror(errno));
    std::string out(real);
    free(real);
    return out;
}

// Where --zoom points below PATH ("" for PATH itself), checked before the
// scan; found in the scanned tree after it.
std::string zoom_below(const Options &opt) {
    if (opt.zoom.empty()) return "";
    const std::string dir = resolved(opt.zoom);
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        refuse("--zoom: " + quote(opt.zoom, Quoting::always) + " is not a directory");
    std::string rest;
    if (!path_below(resolved(opt.paths[0]), dir, rest))
        refuse("--zoom: " + quote(opt.zoom, Quoting::always) + " is not inside " +
               quote(opt.paths[0], Quoting::always));
    return rest;
}

uint32_t zoom_node(const Options &opt, const Tree &tree, const std::string &below) {
    if (opt.zoom.empty() || tree.empty()) return 0;
    uint32_t at = 0;
    for (size_t from = 0; from < below.size();) {
        size_t to = below.find('/', from);
        if (to == std::string::npos) to = below.size();
        const std::string_view part = std::string_view(below).substr(from, to - from);
        const Node &n = tree[at];
        uint32_t next = NO_NODE;
        for (uint32_t k = n.first_child; n.is_dir && k < n.first_child + n.child_count; ++k)
            if (tree.name(k) == part) next = k;
        if (next == NO_NODE)
            fail("--zoom: " + quote(opt.zoom, Quoting::always) +
                 " is not in the scan (left out by --exclude or -x, or unreadable)");
        at = next;
        from = to + 1;
    }
    if (!tree[at].is_dir)
        refuse("--zoom: " + quote(opt.zoom, Quoting::always) + " is not a directory");
    return at;
}

struct Layout {
    std::vector<uint64_t> weight;
    Palette palette;
    LegendStrip strip;
    bool has_strip = false;
    Labeller labeller;
    bool has_labels = false;
    std::vector<LabelBox> label_boxes;
    LayoutOptions options;
    Scene scene;
};

// The strip of the key along the picture: the kinds of file, or the bands
// of age or change that are drawn, each with its share.
bool key_strip(const Options &opt, const Scanned &scanned, Layout &layout, const Canvas &canvas,
               std::string &error) {
    if (opt.colour == Options::Colouring::kind)
        return layout.strip.prepare(layout.palette, canvas.width, canvas.height, error);
    const std::vector<KeyRow> rows =
        opt.colour == Options::Colouring::change
            ? change_key_rows(scanned.tree, scanned.before, scanned.comparison, layout.weight)
            : age_key_rows(scanned.tree, layout.weight, scanned.now);
    const uint64_t total = scanned.tree.empty() ? 0 : layout.weight[0];
    std::vector<LegendStrip::Entry> entries;
    for (const KeyRow &r : rows)
        if (r.drawn && r.files > 0)
            entries.push_back(
                LegendStrip::Entry{r.color, r.label + " " + share_text(r.weight, total)});
    return layout.strip.prepare(entries, canvas.width, canvas.height, error);
}

// The key along the bottom: asked for, or by default where the build draws
// text and the picture has room for it.
void prepare_strip(const Options &opt, const Scanned &scanned, const Canvas &canvas,
                   Layout &layout) {
    if (opt.legend_none || (!opt.legend_picture && !text_supported())) return;
    std::string error;
    layout.has_strip = key_strip(opt, scanned, layout, canvas, error);
    if (!layout.has_strip && opt.legend_picture) fail(error);
}

// The names: a font sized for the picture, and the bands the layout keeps
// for directories' names.
void prepare_labels(const Options &opt, const Canvas &canvas, Layout &layout) {
    if (opt.labels == Options::Labels::none || !text_supported()) return;
    const int32_t px = opt.font_size > 0
                           ? opt.font_size
                           : label_font_size(canvas.width, canvas.height - layout.strip.height());
    std::string error;
    layout.has_labels = layout.labeller.prepare(px, error);
    // Names are drawn by default: a font that cannot be read leaves them
    // out, as the picture is still worth having.
    if (!layout.has_labels) {
        warn(error + ": the picture has no names");
        return;
    }
    layout.options.header_height = layout.labeller.band();
}

Layout lay_out(const Options &opt, const Scanned &scanned, const Canvas &canvas, uint32_t root) {
    const Tree &tree = scanned.tree;
    const uint64_t files = scanned.stats.files;
    TileWeights weights = tile_weights(opt, tree);
    const bool other = weights.other;
    const bool by_files = opt.weight == Options::Weight::files;
    const bool equal_weight = files > 0 && weights.equal;
    std::vector<uint64_t> weight = std::move(weights.weight);
    Palette palette(tree, weight, thread_count(opt));
    Layout layout{std::move(weight), std::move(palette), {}, false, {}, false, {}, {}, {}};
    LayoutOptions &options = layout.options;
    options.frames = opt.outlines;
    options.root = root;
    if (opt.colour == Options::Colouring::change) {
        options.tile_color = [&scanned](uint32_t i) {
            const uint32_t old = scanned.comparison.old_of[i];
            return change_color(change_of(old == NO_NODE ? 0 : scanned.before[old].size,
                                          scanned.tree[i].size, old == NO_NODE));
        };
    } else if (opt.colour == Options::Colouring::age) {
        const int64_t now = scanned.now;
        options.tile_color = [&tree, now](uint32_t i) {
            return age_color(age_band(tree.mtime(i), now));
        };
    }
    if (!writes_tree(opt)) return layout;  // the palette for --legend alone
    if (files == 0)
        inform(opt, scanned_text(opt) +
                        (opt.paths.size() > 1 && opt.import_from.empty() ? " hold no files"
                                                                         : " holds no files") +
                        ": the picture has nothing to show");
    else if (equal_weight && !by_files)
        inform(opt, std::string(files == 1 ? "the only file holds" : "every file holds") +
                        " no bytes" +
                        ((other ? !tree.apparent_size : opt.scan.apparent_size) ? "" : " on disk") +
                        ": files are drawn with equal weight");
    if (!draws_picture(opt)) return layout;  // the report lays out in the page
    prepare_strip(opt, scanned, canvas, layout);
    prepare_labels(opt, canvas, layout);
    options.width = canvas.width;
    options.height = canvas.height - layout.strip.height();
    layout.scene = build_scene(tree, layout.palette, layout.weight, options, nullptr,
                               layout.has_labels ? &layout.label_boxes : nullptr);
    if (layout.scene.tiles.size() > size_t(INT32_MAX) ||
        layout.scene.outlines.size() > size_t(INT32_MAX))
        fail("the tree has more entries than one picture can hold");
    return layout;
}

// Renders the picture in regions spread over the threads. Each is a region
// call, which writes exactly the bytes the whole-canvas call would write
// there, so the picture does not depend on the number of threads.
void draw(const Options &opt, const Tree &tree, Layout &layout, Progress &progress,
          Canvas &canvas) {
    const Scene &scene = layout.scene;
    const std::vector<Region> regions = draw_regions(canvas.width, canvas.height);
    const auto render =
        opt.overlay_on.empty() ? tamrix_render_scene_region : tamrix_render_overlay_region;
    std::vector<char> ok(regions.size(), 0);
    std::function<void(size_t)> report;
    if (shows_work_progress(progress, canvas))
        report = [&](size_t done) {
            progress.percent("drawing", double(done) / double(regions.size()));
        };
    parallel_for(
        regions.size(), thread_count(opt),
        [&](size_t k) {
            const Region &r = regions[k];
            ok[k] = render(scene.tiles.data(), int32_t(scene.tiles.size()), scene.outlines.data(),
                           int32_t(scene.outlines.size()), canvas.width, canvas.height, opt.ambient,
                           opt.outlines ? 1 : 0, canvas.pixels.get(), canvas.bytes(), r.x, r.y,
                           r.width, r.height);
        },
        report);
    progress.clear();
    if (!std::all_of(ok.begin(), ok.end(), [](char b) { return b != 0; }))
        fail("the renderer refused the picture");
    if (layout.has_labels) {
        std::vector<Label> labels = layout.labeller.place(
            tree, layout.label_boxes, opt.labels == Options::Labels::all, opt.units);
        layout.labeller.draw(canvas, labels);
    }
    std::string error;
    if (layout.has_strip && !layout.strip.draw(canvas, error)) fail(error);
}

std::vector<uint8_t> encode(const Options &opt, const Canvas &canvas, Progress &progress) {
    std::vector<uint8_t> png;
    WorkProgress report;
    if (shows_work_progress(progress, canvas))
        report = [&](double share) { progress.percent("encoding", share); };
    std::string error;
    const bool ok = encode_png(canvas, opt.compression, thread_count(opt), png, error, report);
    progress.clear();
    if (!ok) fail("cannot encode the picture: " + error);
    return png;
}

std::string summary_text(const Options &opt, uint64_t files, uint64_t bytes) {
    return plural(files, "file", "files") + ", " + long_size(bytes, opt.units) +
           (opt.scan.apparent_size ? " in apparent size" : " on disk");
}

std::string summary_text(const Options &opt, const ScanStats &stats) {
    return summary_text(opt, stats.files, stats.bytes);
}

// What the picture shows: the whole scan, or with --zoom the directory and
// what it holds (the report holds the whole scan all the same).
std::string picture_summary(const Options &opt, const Scanned &scanned, uint32_t root) {
    if (root == 0 || !draws_picture(opt)) return summary_text(opt, scanned.stats);
    const Tree &tree = scanned.tree;
    return quote(tree.path(root)) + ": " +
           summary_text(opt, file_counts(tree)[root], tree[root].size);
}

// The size of the picture drawn, which the canvas no longer holds once
// encoded.
struct PictureSize {
    int32_t width, height;
};

void write_outputs(const Options &opt, Outputs &out, const Scanned &scanned, const Layout &layout,
                   const std::vector<uint8_t> &png) {
    const Made made{opt,
                    scanned.tree,
                    layout.palette,
                    layout.weight,
                    layout.options,
                    png,
                    summary_text(opt, scanned.stats),
                    opt.compare_with.empty() ? nullptr : &scanned.before,
                    opt.compare_with.empty() ? nullptr : &scanned.comparison,
                    scanned.now};
    std::string error;
    if (!out.write(made, error)) fail(error);
}

void report(const Options &opt, const Outputs &out, const Scanned &scanned, const Layout &layout,
            PictureSize size) {
    for (const std::string &note : out.notes()) inform(opt, note);
    const std::string written = out.written();
    if (written.empty()) return;
    const std::string picture =
        draws_picture(opt) ? std::to_string(size.width) + "x" + std::to_string(size.height) + ", "
                           : "";
    inform(opt, "wrote " + written + " (" + picture +
                    picture_summary(opt, scanned, layout.options.root) + ")");
}

// -i: the scan browsed on the terminal, which must be there before it starts.
int interactive(const Options &opt) {
    std::string error;
    if (!browser_built(error)) fail(error);
    if (!can_browse(error)) refuse(error);
    const Outputs none;
    Progress progress(!opt.quiet);
    Scanned scanned;
    scanned.tree.keep_inodes(true);  // checked before anything is deleted
    scan(opt, none, progress, scanned);
    if (!scanned.tree[0].is_dir) refuse(scanned_text(opt) + " is a file: -i browses a directory");
    return browse(scanned.tree, opt, opt.import_from.empty() ? scan_options(opt) : ScanOptions{});
}

int run(const Options &opt) {
    if (opt.interactive) return interactive(opt);
    Outputs outputs;
    std::string error;
    const int refused = outputs.open(opt, error);
    if (refused != 0) throw Stop{refused, error};
    Canvas canvas;
    if (draws_picture(opt)) prepare_canvas(opt, canvas);
    Progress progress(!opt.quiet);
    const std::string zoom = zoom_below(opt);
    Scanned scanned;
    scan(opt, outputs, progress, scanned);
    read_before(opt, scanned);
    Layout layout = lay_out(opt, scanned, canvas, zoom_node(opt, scanned.tree, zoom));
    const PictureSize size{canvas.width, canvas.height};
    std::vector<uint8_t> png;
    if (draws_picture(opt)) {
        draw(opt, scanned.tree, layout, progress, canvas);
        png = encode(opt, canvas, progress);
        canvas = Canvas{};  // the memory is better given back before writing
    }
    write_outputs(opt, outputs, scanned, layout, png);
    report(opt, outputs, scanned, layout, size);
    // Like du, a scan that missed entries ends in failure, whatever it drew.
    return scanned.stats.errors.empty() || opt.ignore_errors ? 0 : EXIT_FAIL;
}

}  // namespace

int main(int argc, char **argv) {
    install_signal_cleanup();
    Options opt;
    int status = 0;
    if (!parse_command_line(argc, argv, opt, status)) return status;
    try {
        return run(opt);
    } catch (const Stop &stop) {
        if (stop.status == EXIT_USAGE) return usage_error(stop.message);
        if (!stop.message.empty()) warn(stop.message);
        return stop.status;
    } catch (const std::bad_alloc &) {
        warn("out of memory");
    } catch (const std::length_error &) {
        warn("the tree has more entries than the tool can hold");
    }
    return EXIT_FAIL;
}
