// SPDX-License-Identifier: MIT
#include "outputs.h"

#include "html_report.h"
#include "legend.h"
#include "listing.h"
#include "quote.h"
#include "saved_scan.h"
#include "scan.h"

namespace treemap {

namespace {

// The report and the key are built whole in memory and go out through here in one call, unlike the
// saved scan and the listing, which hand over their data through a callback.
bool write_text(OutputFile &out, const std::string &text, std::string &error) {
    return out.write(text.data(), text.size(), error);
}

bool write_picture(const Made &made, OutputFile &out, std::string &error) {
    return out.write(made.png.data(), made.png.size(), error);
}

// A value other than age or change falls through to "kind".
const char *colour_name(Options::Colouring c) {
    return c == Options::Colouring::age      ? "age"
           : c == Options::Colouring::change ? "change"
                                             : "kind";
}

bool write_report(const Made &made, OutputFile &out, std::string &error) {
    ReportOptions report;
    report.colour = colour_name(made.opt.colour);
    report.area = made.opt.weight == Options::Weight::files ? "files" : "size";
    report.now = made.now;
    // The measure is named only when --weight asks for one of the two; for counted and files it
    // keeps the default of ReportOptions.
    if (made.opt.weight == Options::Weight::apparent) report.measure = "apparent";
    if (made.opt.weight == Options::Weight::disk) report.measure = "disk";
    report.summary = made.summary;
    report.layout = made.layout;
    report.ambient = made.opt.ambient;
    report.units = made.opt.units;
    report.max_entries = made.opt.html_max_entries;
    report.labels = made.opt.labels == Options::Labels::none   ? "none"
                    : made.opt.labels == Options::Labels::dirs ? "dirs"
                                                               : "all";
    report.font_size = made.opt.font_size;
    if (!made.comparison)
        return write_text(out, html_report(made.tree, made.palette, made.weight, report), error);
    // Both states in one tree, the entries gone taking no room now.
    const MergedTrees both = merge_trees(made.tree, *made.before, *made.comparison);
    // The merged tree numbers its own nodes, so made.weight and made.palette, which go by the
    // nodes of made.tree, cannot serve here; both are made again from the merged tree. The report
    // keeps pointers into `both`, which must therefore outlive the call to html_report.
    const TileWeights w = tile_weights(made.opt, both.tree);
    report.before = &both.before;
    report.before_other = &both.before_other;
    report.state = &both.state;
    return write_text(out, html_report(both.tree, Palette(both.tree, w.weight), w.weight, report),
                      error);
}

bool write_saved(const Made &made, OutputFile &out, std::string &error) {
    // ncdu names the root by its absolute path; a saved scan read again
    // keeps the name it had.
    const std::string root = made.opt.import_from.empty()
                                 ? absolute_path(std::string(made.tree.name(0)))
                                 : std::string(made.tree.name(0));
    // The callback captures `error` by reference, so a failed write leaves its reason with the
    // caller.
    return write_saved_scan(
        made.tree, root, VERSION,
        [&](const char *data, size_t n) { return out.write(data, n, error); }, made.opt.extended);
}

// Works on a copy of the listing options, filling in what other options decide. The inner call has
// different arguments, so it reaches the listing's own writer of the same name and does not
// recurse.
bool write_listing(const Made &made, OutputFile &out, std::string &error) {
    ListingOptions listing = made.opt.listing;
    listing.count = made.opt.top;
    listing.root = made.layout.root;  // --zoom's directory
    listing.units = made.opt.units;
    // Sorting by time turns the times column on even if it was not asked for; with another sort
    // order the option stands as given.
    listing.times = listing.times || listing.sort == SortKey::mtime;
    // By the tiles' weight when it is not what is counted and no order is given.
    if (made.opt.weight != Options::Weight::counted && listing.by_change)
        listing.weight = &made.weight;
    listing.before = made.before;
    listing.comparison = made.comparison;
    return write_listing(made.tree, listing,
                         [&](const char *data, size_t n) { return out.write(data, n, error); });
}

// What the key says of the tiles' areas when they are not the sizes counted.
std::string weight_note(const Options &opt) {
    switch (opt.weight) {
    case Options::Weight::counted: return "";
    case Options::Weight::disk: return "tile areas and shares: disk use\n";
    case Options::Weight::apparent: return "tile areas and shares: apparent size\n";
    case Options::Weight::files: return "tile areas and shares: number of files\n";
    }
    return "";
}

bool write_legend(const Made &made, OutputFile &out, std::string &error) {
    std::string key;
    // Colouring by change needs both `before` and `comparison` to be set, since they are
    // dereferenced here; they are null without --compare.
    if (made.opt.colour == Options::Colouring::change)
        key = change_key(made.tree, *made.before, *made.comparison, made.weight, made.opt.units);
    else if (made.opt.colour == Options::Colouring::age)
        key = age_key(made.tree, made.weight, made.now, made.opt.units);
    else
        key = legend_table(made.palette, made.opt.units);
    return write_text(out, key + weight_note(made.opt), error);
}

const char *report_missing() {
    return html_report_supported()
               ? nullptr
               : "this build of tamrix-treemap has no --html (it was built without the "
                 "WebAssembly toolchain the report draws with: clang, lld-14, wasi-libc and "
                 "libclang-rt-14-dev-wasm32 on Debian)";
}

}  // namespace

// `other` is set when the measure asked for is not the one the tree's sizes hold: with
// apparent_size true, --weight=disk gives true and --weight=apparent gives false. It must be
// settled first, because the total below is taken in that measure.
TileWeights tile_weights(const Options &opt, const Tree &tree) {
    TileWeights w;
    w.other = opt.weight == Options::Weight::apparent ? !tree.apparent_size
              : opt.weight == Options::Weight::disk   ? tree.apparent_size
                                                      : false;
    // Node 0 is the root, whose size stands for the whole tree; an empty tree has no node to read,
    // so its total is 0.
    const uint64_t total = tree.empty() ? 0 : w.other ? tree.other_size(0) : tree[0].size;
    // With a total of 0 every weight would be nothing, so a tree of empty files is laid out with
    // files alike, just as --weight=files does.
    w.equal = opt.weight == Options::Weight::files || total == 0;
    w.weight = layout_weights(tree, w.equal, w.other);
    return w;
}

// Built once, on first use, and never changed, so the pointers to rows that Outputs keeps stay
// valid. For the listing and the key, "-" only marks the row as asked for. Their order here is the
// order they are printed in.
const std::vector<OutputKind> &output_kinds() {
    static const std::vector<OutputKind> kinds = {
        {"the picture", [](const Options &o) { return o.output; }, false, "-o",
         "the picture to standard output",
         "not writing a PNG picture to a terminal; give -o FILE or send standard output to a "
         "file or a pipe",
         nullptr, write_picture},
        {"the HTML report", [](const Options &o) { return o.html; }, false, "--html",
         "the report to standard output", nullptr, report_missing, write_report},
        {"the saved scan", [](const Options &o) { return o.export_to; }, false, "--export",
         "the scan to standard output", nullptr, nullptr, write_saved},
        {"the listing", [](const Options &o) { return std::string(o.top > 0 ? "-" : ""); }, true,
         "--top", nullptr, nullptr, nullptr, write_listing},
        {"the colour key", [](const Options &o) { return std::string(o.legend_text ? "-" : ""); },
         true, "--legend", nullptr, nullptr, nullptr, write_legend},
    };
    return kinds;
}

int Outputs::open(const Options &opt, std::string &error) {
    // A pass of its own, so that an output this build cannot write is refused before any file is
    // opened.
    for (const OutputKind &kind : output_kinds())
        if (!kind.file(opt).empty() && kind.missing && kind.missing()) {
            error = kind.missing();
            return EXIT_FAIL;
        }
    for (const OutputKind &kind : output_kinds()) {
        const std::string name = kind.file(opt);
        if (name.empty()) continue;
        if (kind.stdout_only) {
            on_stdout_.push_back(&kind);
            continue;
        }
        // Each OutputFile is on the heap, so the reference taken below stays good when files_
        // grows and moves its elements.
        files_.push_back(Open{&kind, std::make_unique<OutputFile>()});
        OutputFile &file = *files_.back().file;
        if (!file.open(name, error)) return EXIT_FAIL;
        // Only a row with a message is refused on a terminal; the report and the scan have null
        // here and may be shown on one.
        if (kind.not_to_terminal && file.is_terminal()) {
            error = kind.not_to_terminal;
            return EXIT_FAIL;
        }
        set_.add(kind.what, file);
    }
    // No two outputs may be one file, however named ('-', /dev/stdout,
    // links), or one would overwrite the other.
    if (!set_.distinct(error)) return EXIT_USAGE;
    if (on_stdout_.empty()) return 0;
    // For example, -o - with --top 5 ends as "--top prints on standard output, which the picture
    // takes".
    for (const Open &o : files_)
        if (o.file->is_stdout()) {
            // Named by the last of them, as the tool always has (--legend
            // before --top).
            error = std::string(on_stdout_.back()->option) + " prints on standard output, which " +
                    o.kind->what + " takes";
            return EXIT_USAGE;
        }
    // Standard output sent to a file that another output replaces would
    // lose what it was given.
    if (!stdout_.open("-", error)) return EXIT_FAIL;
    // One stream serves all the rows on standard output, so it joins the set once, under the first
    // row's name. The check is then repeated, as the earlier one ran without it.
    set_.add(on_stdout_[0]->what, stdout_);
    return set_.distinct(error) ? 0 : EXIT_USAGE;
}

std::vector<FileId> Outputs::identities() const {
    std::vector<FileId> ids;
    for (const Open &o : files_)
        for (const FileId &id : o.file->identities()) ids.push_back(id);
    return ids;
}

// Needs a successful open first. The rows in on_stdout_ write one after another to the same
// stream, and the commit is reached only when every write has succeeded.
bool Outputs::write(const Made &made, std::string &error) {
    for (const Open &o : files_)
        if (!o.kind->write(made, *o.file, error)) return false;
    for (const OutputKind *kind : on_stdout_)
        if (!kind->write(made, stdout_, error)) return false;
    return set_.commit(error);
}

std::vector<std::string> Outputs::notes() const {
    std::vector<std::string> notes;
    for (const Open &o : files_) {
        // A count of 0 gives no note; 1 reads "had 1 other name (hard link), which keeps", and 2
        // reads "had 2 other names (hard links), which keep".
        const nlink_t links = o.file->other_links();
        if (links > 0)
            notes.push_back(quote(o.file->name(), Quoting::always) + " had " +
                            std::to_string(links) +
                            (links == 1 ? " other name (hard link), which keeps"
                                        : " other names (hard links), which keep") +
                            " the previous contents");
    }
    return notes;
}

std::string Outputs::written() const {
    std::string text;
    for (size_t i = 0; i < files_.size(); ++i) {
        const OutputFile &file = *files_[i].file;
        // Three files read "A, B and C": the last gets " and ", the one before it ", ". Testing
        // for the first file first keeps a single one without a separator. to_stdout is null only
        // in rows for standard output alone, which never enter files_.
        text += (i == 0                   ? ""
                 : i + 1 == files_.size() ? " and "
                                          : ", ") +
                (file.is_stdout() ? std::string(files_[i].kind->to_stdout) : quote(file.name()));
    }
    return text;
}

}  // namespace treemap
