// SPDX-License-Identifier: MIT
#include "palette.h"

#include <stdio.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "parallel.h"

namespace treemap {

// Colours files by extension. The constructor sums the tree's files per lower-cased extension,
// ranks the sums by weight and gives the leading ones a fixed colour each, folding what is left
// into one shared entry. It fills two views of the result: a ranked list for the colour key and a
// table sorted by extension, which color_for searches. Both sides derive the extension through
// extension_of, so a file is looked up under the key it was counted under.
std::string extension_of(std::string_view file_name) {
    // From the end, parts that are all digits are versions (libfoo.so.13),
    // not extensions; the part before them is the extension.
    size_t end = file_name.size();
    for (;;) {
        const size_t dot = end == 0 ? std::string_view::npos : file_name.rfind('.', end - 1);
        // No extension results from "README", ".bashrc" or "name."; "report.2024" also ends here,
        // once its digits are skipped and no dot is left.
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == end) return "";
        const std::string_view part = file_name.substr(dot + 1, end - dot - 1);
        if (part.find_first_not_of("0123456789") == std::string_view::npos) {
            end = dot;
            continue;
        }
        std::string ext(part);
        for (char &ch : ext)
            if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        return ext;
    }
}

namespace {

// The one table of kinds: a hue each, around the colour wheel so that
// neighbours in a picture tell apart, and the extensions of the kind, the
// commonest first (each takes the next shade of the hue). `names` are whole
// file names, in lower case, that say their kind without an extension.
// An extension appears once: the first kind that lists it has it.
struct KindRow {
    const char *name;
    Color color;
    const char *extensions;
    const char *names;
};

constexpr KindRow KINDS[] = {
    {"images",
     {74, 137, 224},
     "png svg jpg jpeg gif webp ico xpm bmp tif tiff svgz icns xbm pbm pgm ppm pnm psd xcf heic "
     "avif eps cur ani jxl exr hdr dds tga",
     ""},
    {"video", {142, 99, 217}, "mp4 mkv webm avi mov m4v mpg mpeg ogv wmv flv 3gp vob", ""},
    {"audio",
     {211, 95, 183},
     "mp3 ogg oga flac wav opus m4a aac wma mid midi aiff aif au snd sf2 mod xm it s3m",
     ""},
    {"archives",
     {217, 83, 79},
     "gz xz zst bz2 zip tar deb rpm jar 7z rar tgz txz tbz tbz2 lz lzma lz4 zstd br z cab cpio "
     "iso img qcow2 vmdk vdi dmg apk whl egg snap xpi crx war ear gem crate squashfs sfs",
     ""},
    {"documents",
     {230, 180, 60},
     "txt md pdf html htm rst tex texi info doc docx odt ods odp xls xlsx ppt pptx rtf epub djvu "
     "ps dvi xhtml org adoc man page chm mht",
     "readme license licence copying authors news changelog changes install thanks todo notice "
     "copyright contributors maintainers"},
    {"source",
     {76, 175, 80},
     "c cpp cc cxx py js rs go java ts mjs cjs tsx jsx kt kts scala cs fs vb swift rb pl pm php "
     "lua tcl el lisp scm clj hs ml mli erl ex exs dart r jl f f90 f95 for asm s cmake mk am in "
     "m4 ac css scss sass less vue zig nim d pas ada adb ads v sv vhd awk sed vim qml glsl hlsl "
     "cu cl y l rake gradle sbt groovy cabal nix bzl ipynb m mm",
     "makefile gnumakefile dockerfile cmakelists.txt meson.build kconfig kbuild rakefile gemfile "
     "pkgbuild sconstruct build.gradle"},
    {"headers", {38, 166, 154}, "h hpp hh hxx h++ inl inc ipp tcc tpp pxd pyi hrl", ""},
    {"libraries",
     {232, 131, 58},
     "so a o obj lib dll dylib ko pyc pyo class rlib elc beam wasm node gch pch cmi cmo cmx cmxa "
     "hi bc dwo debug pdb la lo def",
     ""},
    {"programs",
     {212, 204, 58},
     "sh exe bash zsh fish csh ksh bat cmd ps1 com run appimage out elf bin msi desktop service "
     "timer socket",
     "configure"},
    {"data",
     {47, 181, 208},
     "json xml yaml yml toml csv tsv ini cfg conf db sqlite sqlite3 dat sql dump npy npz h5 hdf5 "
     "parquet pkl pickle proto pb mdb ldb properties plist json5 jsonl ndjson xsd dtd rdf ttl "
     "arrow feather msgpack bson cbor idx cache gob lock rules pem crt key cer gpg asc sig "
     "xsl xslt kdb hwdb map",
     ""},
    {"fonts",
     {232, 111, 150},
     "ttf otf woff woff2 pfb pfa pcf bdf afm ttc fon eot fnt psf pfm",
     ""},
    {"logs", {156, 191, 58}, "log journal err trace", ""},
    {"translations", {166, 124, 82}, "mo po pot gmo qm xliff xlf", ""},
};

// Extensions the table does not know take one of these greys, chosen by a
// hash of the extension; names with none take the warmer grey after them.
constexpr Color UNKNOWN_GREYS[] = {
    {112, 117, 124}, {134, 139, 146}, {156, 161, 168}, {178, 183, 190}, {200, 204, 210},
};
constexpr Color NO_EXTENSION_GREY = {160, 150, 138};

constexpr int KIND_COUNT = int(sizeof KINDS / sizeof KINDS[0]);

// The shades a kind's extensions take in turn: lighter for a positive step,
// darker for a negative one, a share of the way to white or black.
constexpr double SHADE_STEPS[] = {0, -0.18, 0.25, -0.3, 0.42, 0.12, -0.1, 0.33};

Color shade(Color c, size_t index) {
    const double t = SHADE_STEPS[index % (sizeof SHADE_STEPS / sizeof SHADE_STEPS[0])];
    const auto one = [t](uint8_t v) {
        const double x = t >= 0 ? v + (255 - v) * t : v * (1 + t);
        return uint8_t(std::min(255.0, x + 0.5));
    };
    return {one(c.r), one(c.g), one(c.b)};
}

struct Entry {
    int kind;
    Color color;
};

struct Lookup {
    std::unordered_map<std::string, Entry> extensions, names;
    size_t longest_name = 0;  // no longer name is looked up whole
};

void add_words(std::unordered_map<std::string, Entry> &to, const char *list, int kind,
               size_t &index) {
    const std::string_view words(list);
    for (size_t at = 0; at < words.size();) {
        size_t end = words.find(' ', at);
        if (end == std::string_view::npos) end = words.size();
        if (end > at)
            to.emplace(std::string(words.substr(at, end - at)),
                       Entry{kind, shade(KINDS[kind].color, index++)});
        at = end + 1;
    }
}

// The table read into maps from an extension, and from a whole name, to
// its kind and shade.
const Lookup &lookup() {
    static const Lookup table = [] {
        Lookup t;
        for (int k = 0; k < KIND_COUNT; ++k) {
            size_t index = 0;
            add_words(t.extensions, KINDS[k].extensions, k, index);
            add_words(t.names, KINDS[k].names, k, index);
        }
        for (const auto &n : t.names) t.longest_name = std::max(t.longest_name, n.first.size());
        return t;
    }();
    return table;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char &ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    return out;
}

// FNV-1a, for the grey of an unknown extension.
uint32_t hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace

NameKey name_key(std::string_view file_name) {
    const Lookup &t = lookup();
    if (file_name.size() <= t.longest_name) {
        std::string whole = lower(file_name);
        const auto it = t.names.find(whole);
        if (it != t.names.end()) return {std::move(whole), it->second.kind, it->second.color};
    }
    std::string ext = extension_of(file_name);
    if (ext.empty()) return {"", NO_EXTENSION_KIND, NO_EXTENSION_GREY};
    const auto it = t.extensions.find(ext);
    if (it != t.extensions.end()) return {std::move(ext), it->second.kind, it->second.color};
    const Color grey = UNKNOWN_GREYS[hash(ext) % (sizeof UNKNOWN_GREYS / sizeof UNKNOWN_GREYS[0])];
    return {std::move(ext), UNKNOWN_KIND, grey};
}

const int UNKNOWN_KIND = KIND_COUNT, NO_EXTENSION_KIND = KIND_COUNT + 1;

const std::vector<FileKind> &file_kinds() {
    static const std::vector<FileKind> kinds = [] {
        std::vector<FileKind> v;
        for (const KindRow &k : KINDS) v.push_back(FileKind{k.name, k.color});
        v.push_back(FileKind{"(other)", UNKNOWN_GREYS[2]});
        v.push_back(FileKind{"(none)", NO_EXTENSION_GREY});
        return v;
    }();
    return kinds;
}

std::vector<std::string> kind_extensions(int k) {
    std::vector<std::string> out;
    if (k < 0 || k >= KIND_COUNT) return out;
    for (const char *list : {KINDS[k].extensions, KINDS[k].names}) {
        const std::string_view words(list);
        for (size_t at = 0; at < words.size();) {
            size_t end = words.find(' ', at);
            if (end == std::string_view::npos) end = words.size();
            if (end > at) out.emplace_back(words.substr(at, end - at));
            at = end + 1;
        }
    }
    return out;
}

int kind_of(std::string_view file_name) {
    return name_key(file_name).kind;
}

Color file_color(std::string_view file_name) {
    return name_key(file_name).color;
}

namespace {

// What a share of a tree's files hold of one key (and kind and colour: a
// whole name and an extension may be the same word).
struct KeyCount {
    NameKey key;
    std::string id;  // the key, its kind and its colour
    uint32_t first;  // the first file that has it
    uint64_t files = 0, bytes = 0, weight = 0;
};

// The keys of the files `begin` to `end`; each file's index among them
// into `index_of`.
std::vector<KeyCount> count_keys(const Tree &tree, const std::vector<uint64_t> &weight,
                                 uint32_t begin, uint32_t end, std::vector<uint32_t> &index_of) {
    std::vector<KeyCount> counts;
    std::unordered_map<std::string, uint32_t> index;
    std::string id;
    for (uint32_t i = begin; i < end; ++i) {
        if (tree[i].is_dir) continue;
        NameKey k = name_key(tree.name(i));
        id = k.key;
        id += '\0';
        id += char(k.kind);
        id.append({char(k.color.r), char(k.color.g), char(k.color.b)});
        const auto [it, added] = index.emplace(id, uint32_t(counts.size()));
        if (added) counts.push_back(KeyCount{std::move(k), id, i});
        index_of[i] = it->second;
        KeyCount &c = counts[it->second];
        ++c.files;
        c.bytes = add_saturating(c.bytes, tree[i].size);
        c.weight = add_saturating(c.weight, weight[i]);
    }
    return counts;
}

}  // namespace

Palette::Palette(const Tree &tree, const std::vector<uint64_t> &weight, unsigned threads) {
    // Each file's name is read once, in blocks on the threads; the blocks'
    // counts are then merged in the order of their first file, so that the
    // key is what one pass over the files in order gives.
    constexpr uint32_t BLOCK = 16384;
    key_index_.resize(tree.size());
    const size_t blocks = (size_t(tree.size()) + BLOCK - 1) / BLOCK;
    const auto block_begin = [&](size_t b) { return uint32_t(b * BLOCK); };
    const auto block_end = [&](size_t b) {
        return uint32_t(std::min<size_t>(tree.size(), (b + 1) * size_t(BLOCK)));
    };
    std::vector<std::vector<KeyCount>> counted(blocks);
    parallel_for(blocks, threads, [&](size_t b) {
        counted[b] = count_keys(tree, weight, block_begin(b), block_end(b), key_index_);
    });
    // Every file's key among those of the whole tree.
    std::unordered_map<std::string, uint32_t> key_ids;
    std::vector<std::vector<uint32_t>> global(blocks);
    for (size_t b = 0; b < blocks; ++b) {
        for (const KeyCount &c : counted[b]) {
            const auto [it, added] = key_ids.emplace(c.id, uint32_t(keys_.size()));
            if (added) keys_.push_back(c.key);
            global[b].push_back(it->second);
        }
    }
    parallel_for(blocks, threads, [&](size_t b) {
        for (uint32_t i = block_begin(b); i < block_end(b); ++i)
            if (!tree[i].is_dir) key_index_[i] = global[b][key_index_[i]];
    });
    std::vector<const KeyCount *> all;
    for (const auto &block : counted)
        for (const KeyCount &c : block) all.push_back(&c);
    std::stable_sort(all.begin(), all.end(),
                     [](const KeyCount *x, const KeyCount *y) { return x->first < y->first; });
    // Counted by key first: a tree has few extensions and many files.
    std::map<std::string, ExtensionShare> by_key;
    std::map<std::string, int> kind_of_key;
    for (const KeyCount *c : all) {
        const NameKey &k = c->key;
        ExtensionShare &e = by_key[k.key];
        if (e.files == 0) {
            e.extension = k.key;
            e.color = k.color;
            kind_of_key[k.key] = k.kind;
        }
        e.files += c->files;
        e.bytes = add_saturating(e.bytes, c->bytes);
        e.weight = add_saturating(e.weight, c->weight);
        total_ = add_saturating(total_, c->weight);
    }
    std::vector<PaletteEntry> kinds(file_kinds().size());
    for (size_t k = 0; k < kinds.size(); ++k) {
        kinds[k].kind = int(k);
        kinds[k].color = file_kinds()[k].color;
    }
    for (auto &kv : by_key) {
        PaletteEntry &p = kinds[size_t(kind_of_key[kv.first])];
        p.files += kv.second.files;
        p.bytes = add_saturating(p.bytes, kv.second.bytes);
        p.weight = add_saturating(p.weight, kv.second.weight);
        p.extensions.push_back(std::move(kv.second));
    }
    for (PaletteEntry &p : kinds) {
        if (p.files == 0) continue;
        std::stable_sort(p.extensions.begin(), p.extensions.end(),
                         [](const auto &a, const auto &b) { return a.weight > b.weight; });
        entries_.push_back(std::move(p));
    }
    // By weight; ties, and the neutral kinds, in the table's order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const auto &a, const auto &b) { return a.weight > b.weight; });
}

std::string hex_color(const Color &c) {
    // Seven characters and the terminating null.
    char buf[8];
    snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    return buf;
}

std::string kind_label(int kind) {
    return file_kinds()[size_t(kind)].name;
}

std::string extension_label(const std::string &extension) {
    return extension.empty() ? "(none)" : extension;
}

std::string share_text(uint64_t weight, uint64_t total) {
    const double percent = total ? 100.0 * double(weight) / double(total) : 0.0;
    // A kind that holds something never reads as nothing.
    if (weight > 0 && percent < 0.05) return "<0.1%";
    char buf[16];
    snprintf(buf, sizeof buf, "%.1f%%", percent);
    return buf;
}

}  // namespace treemap
