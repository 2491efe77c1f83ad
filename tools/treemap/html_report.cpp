// SPDX-License-Identifier: MIT
#include "html_report.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>
#ifdef TAMRIX_TREEMAP_LIBDEFLATE
#include <libdeflate.h>
#endif

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>

#include "compare.h"
#include "quote.h"
#include "report_page.h"

namespace treemap {

namespace {

// Each three bytes make a 24-bit value that is cut into four 6-bit indexes into the table; a last
// group of one or two bytes is filled up with '='. The single byte "M" is 0x4D, so v is 0x4D0000,
// its top two indexes are 19 and 16, and the result is "TQ==".
std::string base64(std::string_view data) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The step through uint8_t matters where char is signed: a byte of 0x80 or more would
    // otherwise widen with its high bits set and spoil its neighbours in v.
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(data[i])); };
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size, since size - 2 would wrap round for an input shorter than two
    // bytes.
    for (; i + 2 < data.size(); i += 3) {
        const uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    if (i < data.size()) {
        const uint32_t v = byte(i) << 16 | (i + 1 < data.size() ? byte(i + 1) << 8 : 0);
        out += table[v >> 18];
        out += table[(v >> 12) & 63];
        out += i + 1 < data.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Little-endian binary, whatever the machine: the page reads it through
// typed arrays, which are little-endian in every browser.
struct Writer {
    std::vector<uint8_t> bytes;
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes.insert(bytes.end(), b, b + 4);
    }
    // The double's bits are copied into an integer, and shifting that gives the low byte first on
    // any machine. memcpy does it without breaking the aliasing rules, as a pointer cast would.
    void f64(double d) {
        uint64_t v;
        memcpy(&v, &d, sizeof v);
        uint8_t b[8];
        for (int k = 0; k < 8; ++k) b[k] = uint8_t(v >> (8 * k));
        bytes.insert(bytes.end(), b, b + 8);
    }
    void text(std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    // Typed arrays of 8-byte values must start on a multiple of 8.
    void align() {
        while (bytes.size() % 8 != 0) bytes.push_back(0);
    }
};

// Seventeen significant digits are enough to read back exactly the same double, and the longest
// such text fits in the 32 bytes. The value must be finite: printf's "nan" and "inf" are not JSON.
std::string number(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Either branch leaves a zlib stream in `out` and its length in `size`. The buffer starts at the
// library's upper bound for this input and is cut to the real length at the end.
std::vector<uint8_t> deflate_bytes(const std::vector<uint8_t> &raw) {
#ifdef TAMRIX_TREEMAP_LIBDEFLATE
    // zlib's format and about its level 6's size, in a third of the time.
    const std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor *)> c(
        libdeflate_alloc_compressor(6), libdeflate_free_compressor);
    if (c == nullptr) throw std::bad_alloc();
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c.get(), raw.size()));
    const size_t size =
        libdeflate_zlib_compress(c.get(), raw.data(), raw.size(), out.data(), out.size());
    if (size == 0) throw std::bad_alloc();  // cannot be, with room for the bound
#else
    // In and out: compress2 is given the room in `out` through it and leaves the compressed length
    // there.
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<uint8_t> out(size);
    // With the bound as room and a valid level, running out of memory is the failure left to
    // report.
    if (compress2(out.data(), &size, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw std::bad_alloc();
#endif
    out.resize(size);
    return out;
}

}  // namespace

// To be asked before html_report, which puts the module into the page without looking whether
// there is one.
bool html_report_supported() {
    return !REPORT_MODULE.empty();
}

namespace {

// The smallest files of a directory, folded into one entry.
struct Fold {
    // An index into the Tree, not into the report; report_tree turns it into the directory's place
    // there.
    uint32_t dir;
    uint64_t size = 0, weight = 0, other = 0, before = 0, before_other = 0;
    // The latest time among the files, or NO_TIME if none of them has one.
    int64_t mtime = NO_TIME;
    uint32_t files = 0;
};

// Sizes before that are new (NO_SIZE) count as none in a sum.
uint64_t add_before(uint64_t sum, uint64_t v) {
    // A fold made up of new files alone thus has 0 before, and is not itself marked as new.
    return v == UINT64_MAX ? sum : add_saturating(sum, v);
}

// The folds of the directories of more than `max_entries` entries; the
// files they hold are marked in `folded`.
std::vector<Fold> fold_small_files(const Tree &tree, const std::vector<uint64_t> &weight,
                                   uint32_t max_entries, std::vector<char> &folded,
                                   uint64_t &folded_files, const std::vector<uint64_t> *before,
                                   const std::vector<uint64_t> *before_other) {
    std::vector<Fold> folds;
    std::vector<uint32_t> files;
    // In each directory over the limit the heaviest files keep their own entries and the rest go
    // into one Fold. Subdirectories are counted but never folded, so a node marked in `folded` is
    // never another node's parent.
    for (uint32_t d = 0; d < tree.size(); ++d) {
        const Node &dir = tree[d];
        // A limit of 0 turns folding off; stopping here also keeps max_entries - 1 below from
        // wrapping round.
        if (!dir.is_dir || max_entries == 0 || dir.child_count <= max_entries) continue;
        files.clear();
        uint32_t dirs = 0;
        // A directory's children lie one after the other in the tree, so first_child and
        // child_count are enough to reach them.
        for (uint32_t k = dir.first_child; k < dir.first_child + dir.child_count; ++k)
            tree[k].is_dir ? ++dirs : (files.push_back(k), 0u);
        // Heaviest first. Equal weights go by name, so that which files fold does not depend on
        // how std::sort happens to leave ties.
        std::sort(files.begin(), files.end(), [&](uint32_t a, uint32_t b) {
            return weight[a] != weight[b] ? weight[a] > weight[b] : tree.name(a) < tree.name(b);
        });
        // One entry is set aside for the fold itself. With a limit of 10, 4 subdirectories and 20
        // files, room is 5: five files stay, fifteen fold, and 4 + 5 + 1 makes 10. If the
        // subdirectories alone fill the limit, room is 0, and the directory may still end up with
        // more entries than the limit.
        const size_t room = max_entries - 1 > dirs ? size_t(max_entries - 1 - dirs) : 0;
        if (files.size() < room + 2) continue;  // one file alone is not worth an entry
        Fold f{d};
        for (size_t k = room; k < files.size(); ++k) {
            folded[files[k]] = 1;
            f.size = add_saturating(f.size, tree[files[k]].size);
            f.weight = add_saturating(f.weight, weight[files[k]]);
            f.other = add_saturating(f.other, tree.other_size(files[k]));
            f.mtime = std::max(f.mtime, tree.mtime(files[k]));
            if (before) f.before = add_before(f.before, (*before)[files[k]]);
            if (before_other)
                f.before_other = add_before(f.before_other, (*before_other)[files[k]]);
            ++f.files;
        }
        folded_files += f.files;
        folds.push_back(f);
    }
    return folds;
}

}  // namespace

// Turns the tree into parallel columns, one element for each entry of the report. `weight`,
// `before`, `before_other` and `state` are indexed by tree node; the last three may be null, and
// their columns then stay empty.
ReportTree report_tree(const Tree &tree, const std::vector<uint64_t> &weight, uint32_t max_entries,
                       const std::vector<uint64_t> *before,
                       const std::vector<uint64_t> *before_other,
                       const std::vector<uint8_t> *state) {
    ReportTree r;
    if (tree.empty()) return r;
    const uint32_t n = tree.size();
    // Which nodes fold into their directory's one entry.
    std::vector<char> folded(n, 0);
    const std::vector<Fold> folds =
        fold_small_files(tree, weight, max_entries, folded, r.folded_files, before, before_other);
    r.folded_dirs = uint32_t(folds.size());

    // Files at or below every node, the folded ones included.
    const std::vector<uint32_t> below = file_counts(tree);
    // The order the layout is given the tree, so that the page gives it the
    // same.
    std::vector<int32_t> place(n, -1);
    // `place` maps a tree node to its entry. A parent's place is read as soon as its child comes
    // up, so this order has to give parents before their children. Folded files keep -1, which
    // nothing reads.
    for (uint32_t i : name_order(tree)) {
        if (folded[i]) continue;
        place[i] = int32_t(r.node.size());
        r.node.push_back(i);
        r.parent.push_back(i == 0 ? -1 : place[tree[i].parent]);
        r.size.push_back(tree[i].size);
        r.weight.push_back(weight[i]);
        r.other.push_back(tree.other_size(i));
        r.mtime.push_back(tree.mtime(i));
        if (before) r.before.push_back((*before)[i]);
        if (before_other) r.before_other.push_back((*before_other)[i]);
        if (state) r.state.push_back((*state)[i]);
        r.files.push_back(below[i]);
    }
    // Folds come after the ordinary entries. Their directories have been placed by now, since
    // directories never fold.
    for (const Fold &f : folds) {
        // NO_NODE says that no tree node stands behind the entry: check for it before using the
        // value as an index into the tree.
        r.node.push_back(NO_NODE);
        r.parent.push_back(place[f.dir]);
        r.size.push_back(f.size);
        r.weight.push_back(f.weight);
        r.other.push_back(f.other);
        r.mtime.push_back(f.mtime);
        if (before) r.before.push_back(f.before);
        if (before_other) r.before_other.push_back(f.before_other);
        if (state) r.state.push_back(MERGED_BOTH);  // of all kinds
        r.files.push_back(f.files);
        // The plural is right for any fold, as it takes at least two files to make one.
        r.fold_name.push_back(std::to_string(f.files) + " small files");
    }
    return r;
}

namespace {

// Names once each, and extensions once each (a whole name the table knows
// counts as one) with their colour and the colour key's entry they are
// counted in.
struct NameTable {
    // Views of text owned by the tree and by the ReportTree's fold_name: both must outlive this
    // table, and fold_name must not change meanwhile.
    std::vector<std::string_view> names;
    std::vector<uint32_t> name_of;  // each entry's name
    std::vector<int32_t> kind;      // extension, or -1 directory, -2 folded files
    std::vector<std::string> ext_label;
    // An index into file_kinds(), by which report_meta looks up the colour key's entry.
    std::vector<int> ext_kind;
    std::vector<Color> ext_color;
};

NameTable name_table(const Tree &tree, const Palette &palette, const ReportTree &r) {
    const uint32_t count = uint32_t(r.node.size());
    NameTable t;
    t.name_of.resize(count);
    t.kind.resize(count);
    std::unordered_map<std::string_view, uint32_t> name_id;
    std::map<std::string, uint32_t> ext_id;
    // Counts through fold_name, which has elements for folds only. The nth NO_NODE entry belongs
    // to the nth name because report_tree adds the two together.
    size_t fold = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t node = r.node[i];
        const std::string_view name = node == NO_NODE ? r.fold_name[fold++] : tree.name(node);
        // An id is the name's position in `names`, and emplace leaves a known name's id alone.
        // Entries named a, b, a get 0, 1, 0.
        const auto [it, added] = name_id.emplace(name, uint32_t(t.names.size()));
        if (added) t.names.push_back(name);
        t.name_of[i] = it->second;
        if (node == NO_NODE) {
            t.kind[i] = -2;
        } else if (tree[node].is_dir) {
            t.kind[i] = -1;
        } else {
            // The palette has read each file's key already.
            const NameKey *known = palette.key_of(tree, node);
            // Kept in a variable of its own so that `k` has something to refer to when the palette
            // has no key for the file.
            const NameKey key = known ? NameKey{} : name_key(name);
            const NameKey &k = known ? *known : key;
            // The first file with a key settles the label, kind and colour of its extension; later
            // ones only take its index.
            auto e = ext_id.find(k.key);
            if (e == ext_id.end()) {
                e = ext_id.emplace(k.key, uint32_t(t.ext_label.size())).first;
                t.ext_label.push_back(extension_of(name));
                t.ext_kind.push_back(k.kind);
                t.ext_color.push_back(k.color);
            }
            t.kind[i] = int32_t(e->second);
        }
    }
    return t;
}

// The colour key's entries, as JSON array elements.
std::string key_json(const Palette &palette) {
    // The fields of an element are told apart by position alone: label, colour, files, bytes,
    // share of the weight, extensions. Changing their order changes what the page reads.
    std::string key;
    const auto &entries = palette.entries();
    for (size_t k = 0; k < entries.size(); ++k) {
        const PaletteEntry &e = entries[k];
        key += std::string(k ? "," : "") + "[" + json_string(kind_label(e.kind)) + "," +
               json_string(hex_color(e.color)) + "," + std::to_string(e.files) + "," +
               std::to_string(e.bytes) + "," +
               json_string(share_text(e.weight, palette.total_weight())) + ",[";
        // Its commonest extensions, as the table lists them.
        for (size_t x = 0; x < e.extensions.size() && x < KEY_EXTENSIONS; ++x)
            key +=
                std::string(x ? "," : "") + json_string(extension_label(e.extensions[x].extension));
        key += "]]";
    }
    return key;
}

// The report's settings, its colour key and its extensions, as JSON.
std::string report_meta(const Tree &tree, const Palette &palette, const ReportOptions &options,
                        const ReportTree &r, const NameTable &t) {
    // Each extension's kind is an entry of the key; its colour is its own
    // shade of the kind's.
    const auto &entries = palette.entries();
    // From a file kind to its place in the colour key, -1 for a kind the key leaves out. If the
    // key's entries have kinds 4 and 0, key_of[4] is 0 and key_of[0] is 1.
    std::vector<int32_t> key_of(file_kinds().size(), -1);
    for (size_t k = 0; k < entries.size(); ++k) key_of[size_t(entries[k].kind)] = int32_t(k);

    const LayoutOptions &lo = options.layout;
    // Free text goes through json_string and doubles through number, so that neither can break the
    // JSON. The version is the same 2 that report_data writes in its header.
    std::string meta = "{\"version\":2,\"root\":" + json_string(tree.empty() ? "" : tree.name(0)) +
                       ",\"summary\":" + json_string(options.summary) +
                       ",\"frames\":" + (lo.frames ? "true" : "false") +
                       ",\"ambient\":" + number(options.ambient) + ",\"units\":\"" +
                       (options.units == SizeUnits::si      ? "si"
                        : options.units == SizeUnits::bytes ? "bytes"
                                                            : "binary") +
                       "\"" + ",\"ridgeHeight\":" + number(lo.ridge_height) +
                       ",\"ridgeFalloff\":" + number(lo.ridge_falloff) +
                       ",\"inheritedSlopeLimit\":" + number(lo.inherited_slope_limit) +
                       ",\"labels\":" + json_string(options.labels) +
                       ",\"fontSize\":" + std::to_string(options.font_size) +
                       ",\"maxEntries\":" + std::to_string(options.max_entries) +
                       ",\"foldedDirs\":" + std::to_string(r.folded_dirs) +
                       ",\"foldedFiles\":" + std::to_string(r.folded_files) +
                       ",\"foldColor\":" + json_string(hex_color(OTHER_COLOR)) +
                       ",\"names\":" + std::to_string(t.names.size()) + ",\"key\":[";
    // The bracket opened above is closed by the next piece; key_json gives the elements alone.
    meta += key_json(palette);
    // What the page's controls switch between.
    meta += "],\"apparent\":" + std::string(tree.apparent_size ? "true" : "false") +
            ",\"colour\":" + json_string(options.colour) +
            ",\"area\":" + json_string(options.area) + ",\"measure\":" +
            json_string(options.measure.empty() ? (tree.apparent_size ? "apparent" : "disk")
                                                : options.measure) +
            ",\"now\":" + std::to_string(options.now) +
            ",\"compared\":" + (options.before ? "true" : "false") + ",\"ageBands\":[";
    for (int b = 0; b < AGE_BANDS; ++b)
        meta += std::string(b ? "," : "") + "[" + json_string(age_label(b)) + "," +
                json_string(hex_color(age_color(b))) + "," + std::to_string(age_limit(b)) + "]";
    meta += "],\"changeBands\":[";
    // The counter is cast to Change, so that enum's values must run from 0 to CHANGE_BANDS - 1
    // without gaps.
    for (int b = 0; b < CHANGE_BANDS; ++b)
        meta += std::string(b ? "," : "") + "[" + json_string(change_label(Change(b))) + "," +
                json_string(hex_color(change_color(Change(b)))) + "]";
    meta += "],\"extensions\":[";
    // In the order of ext_label, since an entry's `kind`, when not negative, is a position in this
    // array.
    for (size_t k = 0; k < t.ext_label.size(); ++k)
        meta += std::string(k ? "," : "") + "[" + json_string(t.ext_label[k]) + "," +
                std::to_string(key_of[size_t(t.ext_kind[k])]) + "," +
                json_string(hex_color(t.ext_color[k])) + "]";
    meta += "]}";
    return meta;
}

}  // namespace

// The bytes, field by field, are those docs/report-format.md describes, which
// the page's reader (report/data.mjs) follows too.
std::vector<uint8_t> report_data(const Tree &tree, const Palette &palette,
                                 const std::vector<uint64_t> &weight,
                                 const ReportOptions &options) {
    // The data goes out as a 16-byte header, the JSON, then one whole column after another, each
    // `count` long and in the same entry order, and last the names. The whole is then compressed.
    const ReportTree r = report_tree(tree, weight, options.max_entries, options.before,
                                     options.before_other, options.state);
    const uint32_t count = uint32_t(r.node.size());
    const NameTable t = name_table(tree, palette, r);
    const std::string meta = report_meta(tree, palette, options, r, t);
    Writer w;
    size_t name_bytes = 0;
    for (const std::string_view n : t.names) name_bytes += n.size() + 1;
    // 24 covers the 16-byte header and up to 7 bytes of padding. An entry takes four doubles and
    // four 32-bit values, 48 bytes; a comparison adds two doubles and one 32-bit value, making 68.
    w.bytes.reserve(24 + meta.size() + size_t(count) * (options.before ? 68 : 48) + name_bytes);
    w.text("TMXR");
    w.u32(2);
    w.u32(uint32_t(meta.size()));
    w.u32(count);
    w.text(meta);
    // After 101 bytes of JSON the length is 117, and three zeros bring it to 120, where the first
    // column of doubles starts.
    w.align();
    // A double holds whole numbers exactly up to 2^53; larger sizes are rounded.
    for (uint32_t i = 0; i < count; ++i) w.f64(double(r.size[i]));
    for (uint32_t i = 0; i < count; ++i) w.f64(double(r.weight[i]));
    // The root's -1 is written as 0xFFFFFFFF, which reads as -1 again in a signed 32-bit array; so
    // do the negative kinds below.
    for (uint32_t i = 0; i < count; ++i) w.u32(uint32_t(r.parent[i]));
    for (uint32_t i = 0; i < count; ++i) w.u32(t.name_of[i]);
    for (uint32_t i = 0; i < count; ++i) w.u32(uint32_t(t.kind[i]));
    for (uint32_t i = 0; i < count; ++i) w.u32(r.files[i]);
    // Unknown times as NaN; sizes before of entries that are new as -1.
    const auto time_value = [](int64_t s) { return s == NO_TIME ? NAN : double(s); };
    const auto before_value = [](uint64_t v) { return v == UINT64_MAX ? -1.0 : double(v); };
    // No padding is needed here: the four 32-bit columns before take 16 bytes an entry, so doubles
    // stay aligned for any count. An odd number of such columns would need an align().
    for (uint32_t i = 0; i < count; ++i) w.f64(double(r.other[i]));
    for (uint32_t i = 0; i < count; ++i) w.f64(time_value(r.mtime[i]));
    if (options.before) {
        // `before` alone decides on these three columns, so before_other and state must be given
        // whenever it is.
        for (uint32_t i = 0; i < count; ++i) w.f64(before_value(r.before[i]));
        for (uint32_t i = 0; i < count; ++i) w.f64(before_value(r.before_other[i]));
        // Last of the columns, as an odd count of 32-bit values may end off a multiple of 8; the
        // names after it are bytes and need no alignment.
        for (uint32_t i = 0; i < count; ++i) w.u32(r.state[i]);
    }
    // A zero byte stands between names, with none after the last. A file name cannot contain one,
    // so the split is unambiguous.
    for (size_t k = 0; k < t.names.size(); ++k) {
        if (k) w.bytes.push_back(0);
        w.text(t.names[k]);
    }
    return deflate_bytes(w.bytes);
}

// Goes through the text one UTF-8 sequence at a time, so the result is valid UTF-8 whatever bytes
// a file name holds.
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        uint32_t cp;
        const size_t n = utf8_sequence(text, i, cp);
        if (n == 0) {
            // Only the one bad byte is replaced and skipped, so a good sequence right after it is
            // still read.
            out += "\\ufffd";
            ++i;
            continue;
        }
        const unsigned char c = (unsigned char)text[i];
        if (n == 1) {
            char buf[8];
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '<':
            case '>':
            case '&':
                // To a JSON reader the escape means the same character, but the text can no longer
                // form a tag or an entity if it is placed in HTML.
                snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
                break;
            default:
                // JSON forbids bare control characters below 0x20; DEL is allowed but is escaped
                // as well. The six characters and the final zero fit in buf.
                if (c < 0x20 || c == 0x7F) {
                    snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += char(c);
                }
            }
        } else if (n == 3 && c == 0xE2 && (unsigned char)text[i + 1] == 0x80 &&
                   ((unsigned char)text[i + 2] == 0xA8 || (unsigned char)text[i + 2] == 0xA9)) {
            // U+2028 and U+2029 are legal in JSON, but older JavaScript takes them as line ends
            // inside a string literal.
            out += (unsigned char)text[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
    return out + "\"";
}

std::string html_report(const Tree &tree, const Palette &palette,
                        const std::vector<uint64_t> &weight, const ReportOptions &options) {
    // Escaping '<' and '&' is enough for text between tags; it would not do inside a quoted
    // attribute.
    std::string title;
    for (char c : tree.empty() ? std::string_view() : tree.name(0))
        title += c == '<'   ? std::string("&lt;")
                 : c == '&' ? std::string("&amp;")
                            : std::string(1, c);
    const std::vector<uint8_t> data = report_data(tree, palette, weight, options);
    // The page's fixed pieces alternate with the title, the module and the data, so the order of
    // these appends has to follow the gaps in REPORT_PAGE.
    std::string html(REPORT_PAGE[0]);
    html += title;
    html += REPORT_PAGE[1];
    // Base64 has no '<', '&' or quotes, so neither the module nor the data needs escaping in the
    // page.
    html += base64(REPORT_MODULE);
    html += REPORT_PAGE[2];
    html += base64(std::string_view(reinterpret_cast<const char *>(data.data()), data.size()));
    html += REPORT_PAGE[3];
    return html;
}

}  // namespace treemap
