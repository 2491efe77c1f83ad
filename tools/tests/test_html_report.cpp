// SPDX-License-Identifier: MIT
// The colour key table and the HTML report's data.
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>

#include <cmath>
#include <string>

#include "html_report.h"
#include "legend.h"
#include "scene.h"
#include "tree.h"

namespace {

TEST(Report, JsonStringsAreSafeInsideAScript) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain.txt", "\"plain.txt\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
        {"tab\tnl\n\x01", "\"tab\\tnl\\n\\u0001\""},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Not UTF-8: a stray continuation byte, a cut sequence, an overlong
        // slash, a surrogate.
        {"a\x80z", "\"a\\ufffdz\""},
        {"\xE2\x82", "\"\\ufffd\\ufffd\""},
        {"\xC0\xAF", "\"\\ufffd\\ufffd\""},
        {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},
        // Line separators end a line in older JavaScript.
        {"\xE2\x80\xA8", "\"\\u2028\""},
    };
    for (const auto &c : cases) EXPECT_EQ(treemap::json_string(c.first), c.second) << c.first;
}

TEST(Report, LegendTableAndPage) {
    treemap::Tree t;
    t.set_root("r", true);
    t.add_child(0, "a.txt", false, 3000);
    t.add_child(0, "b.TXT", false, 1000);
    t.add_child(0, "<img src=x onerror=alert(1)>.png", false, 4000);
    t.add_child(0, "README", false, 2000);
    t.sum_sizes();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette p(t, w);
    // Kinds by weight, each extension in its own shade; sizes as the
    // listing writes them, or in bytes.
    EXPECT_EQ(treemap::legend_table(p, treemap::SizeUnits::binary),
              "kind       extension  colour   files  size  share\n"
              "documents  txt        #e6b43c      2  4.0K  40.0%\n"
              "documents  readme     #cfa236      1  2.0K  20.0%\n"
              "images     png        #4a89e0      1  4.0K  40.0%\n");
    EXPECT_EQ(treemap::legend_table(p, treemap::SizeUnits::bytes),
              "kind       extension  colour   files  size  share\n"
              "documents  txt        #e6b43c      2  4000  40.0%\n"
              "documents  readme     #cfa236      1  2000  20.0%\n"
              "images     png        #4a89e0      1  4000  40.0%\n");

    // Past eight extensions a kind's rest is summed in one row.
    treemap::Tree many;
    many.set_root("r", true);
    for (int i = 0; i < 10; ++i)
        many.add_child(0, "f.q" + std::to_string(i), false, uint64_t(100 - i));
    many.sum_sizes();
    const std::vector<uint64_t> mw = treemap::layout_weights(many, false);
    const std::string table =
        treemap::legend_table(treemap::Palette(many, mw), treemap::SizeUnits::bytes);
    const size_t last = table.rfind('\n', table.size() - 2);
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 10);
    EXPECT_EQ(table.substr(last + 1), "(other)  +2         #9ca1a8      2   183  19.2%\n");
}

// The data the page reads, inflated: the header, the options and key as
// JSON, then the arrays.
struct Data {
    std::string meta;
    uint32_t count = 0;
    std::vector<double> size, weight, other, mtime, before, before_other;
    std::vector<int32_t> parent, kind;
    std::vector<uint32_t> state;
    std::vector<uint32_t> name, files;
    std::vector<std::string> names;
};

Data read_data(const std::vector<uint8_t> &deflated) {
    std::vector<uint8_t> raw(1 << 20);
    uLongf length = uLongf(raw.size());
    EXPECT_EQ(uncompress(raw.data(), &length, deflated.data(), uLong(deflated.size())), Z_OK);
    raw.resize(length);
    const auto u32 = [&](size_t at) {
        return uint32_t(raw[at]) | uint32_t(raw[at + 1]) << 8 | uint32_t(raw[at + 2]) << 16 |
               uint32_t(raw[at + 3]) << 24;
    };
    Data d;
    EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "TMXR");
    EXPECT_EQ(u32(4), 2u);
    d.meta.assign(raw.begin() + 16, raw.begin() + 16 + u32(8));
    d.count = u32(12);
    size_t at = (16 + d.meta.size() + 7) / 8 * 8;
    for (auto *v : {&d.size, &d.weight}) {
        for (uint32_t i = 0; i < d.count; ++i, at += 8) {
            double x;
            memcpy(&x, &raw[at], 8);  // little-endian, as the page reads it
            v->push_back(x);
        }
    }
    for (uint32_t i = 0; i < d.count; ++i, at += 4) d.parent.push_back(int32_t(u32(at)));
    for (uint32_t i = 0; i < d.count; ++i, at += 4) d.name.push_back(u32(at));
    for (uint32_t i = 0; i < d.count; ++i, at += 4) d.kind.push_back(int32_t(u32(at)));
    for (uint32_t i = 0; i < d.count; ++i, at += 4) d.files.push_back(u32(at));
    const bool compared = d.meta.find("\"compared\":true") != std::string::npos;
    for (auto *v : {&d.other, &d.mtime, &d.before, &d.before_other}) {
        if (!compared && (v == &d.before || v == &d.before_other)) continue;
        for (uint32_t i = 0; i < d.count; ++i, at += 8) {
            double x;
            memcpy(&x, &raw[at], 8);
            v->push_back(x);
        }
    }
    if (compared)
        for (uint32_t i = 0; i < d.count; ++i, at += 4) d.state.push_back(u32(at));
    std::string names(raw.begin() + long(at), raw.end());
    for (size_t from = 0;;) {
        const size_t to = names.find('\0', from);
        d.names.push_back(names.substr(from, to - from));
        if (to == std::string::npos) break;
        from = to + 1;
    }
    return d;
}

TEST(Report, DataHoldsTheWholeTreeNamesOnce) {
    treemap::Tree t;
    t.set_root("r", true);
    const uint32_t a = t.add_child(0, "a", true);
    t.add_child(0, "x.TXT", false, 100, 4096);
    const uint32_t b = t.add_child(0, "b", true);
    t.add_child(a, "x.TXT", false, 10, 4096);
    const uint32_t y = t.add_child(a, "y.c", false, 1, 512);
    t.add_child(b, "x.TXT", false, 0);  // a second name of a hard link
    t.sum_sizes();
    t.set_mtime(y, 1700000000);
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette p(t, w);
    treemap::ReportOptions opt;
    opt.summary = "4 files";
    opt.ambient = 0.3;
    opt.layout.frames = false;
    const Data d = read_data(treemap::report_data(t, p, w, opt));
    // In the order the layout takes: breadth first, each directory's
    // entries by name (r, a, b, x.TXT, then a's, then b's).
    ASSERT_EQ(d.count, 7u);
    EXPECT_EQ(d.names, (std::vector<std::string>{"r", "a", "b", "x.TXT", "y.c"}));
    EXPECT_EQ(d.name, (std::vector<uint32_t>{0, 1, 2, 3, 3, 4, 3}));
    EXPECT_EQ(d.parent, (std::vector<int32_t>{-1, 0, 0, 0, 1, 1, 2}));
    EXPECT_EQ(d.size, (std::vector<double>{111, 11, 0, 100, 10, 1, 0}));
    EXPECT_EQ(d.weight, d.size);
    // The other measure of each, and the times known (NaN elsewhere).
    EXPECT_EQ(d.other, (std::vector<double>{8704, 4608, 0, 4096, 4096, 512, 0}));
    EXPECT_EQ(d.mtime[5], 1700000000);
    EXPECT_TRUE(std::isnan(d.mtime[0]) && std::isnan(d.mtime[3]));
    EXPECT_NE(d.meta.find(
                  "\"apparent\":false,\"colour\":\"kind\",\"area\":\"size\",\"measure\":\"disk\""),
              std::string::npos)
        << d.meta;
    EXPECT_EQ(d.kind, (std::vector<int32_t>{-1, -1, -1, 0, 0, 1, 0}));  // txt 0, c 1
    EXPECT_EQ(d.files, (std::vector<uint32_t>{4, 2, 1, 1, 1, 1, 1}));
    for (const char *part :
         {"\"root\":\"r\"", "\"summary\":\"4 files\"", "\"frames\":false",
          "\"ambient\":0.29999999999999999",
          "\"key\":[[\"documents\",\"#e6b43c\",3,110,\"99.1%\",[\"txt\"]],[\"source\",\"#4caf50\","
          "1,"
          "1,\"0.9%\",[\"c\"]]]",
          // Each extension with the key's entry it counts in and its shade.
          "\"extensions\":[[\"txt\",0,\"#e6b43c\"],[\"c\",1,\"#4caf50\"]]", "\"foldedDirs\":0"})
        EXPECT_NE(d.meta.find(part), std::string::npos) << part << " in " << d.meta;
}

TEST(Report, FoldsTheSmallestFilesOfLargeDirectories) {
    // A directory of two subdirectories and six files, 60 to 10 bytes (two
    // of 30 bytes: by name after size, as the layout places them).
    treemap::Tree t;
    t.set_root("r", true);
    t.add_child(0, "d1", true);
    t.add_child(0, "d2", true);
    const uint64_t sizes[] = {60, 50, 30, 30, 20, 10};
    const char *names[] = {"f", "e", "c", "d", "b", "a"};
    for (int k = 0; k < 6; ++k) t.add_child(0, names[k], false, sizes[k]);
    t.add_child(1, "inner", false, 5);
    t.sum_sizes();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const struct {
        uint32_t limit;
        std::vector<std::string> kept;  // the files of r that stay, by name
        uint32_t folded;                // files in r's one entry
    } cases[] = {
        {0, {"a", "b", "c", "d", "e", "f"}, 0},  // no limit
        {8, {"a", "b", "c", "d", "e", "f"}, 0},  // eight entries fit
        {7, {"c", "d", "e", "f"}, 2},
        {6, {"c", "e", "f"}, 3},  // d1 and d2, three files, one entry
        {3, {}, 6},               // the directories stay whatever the limit
        {1, {}, 6},
    };
    for (const auto &c : cases) {
        const treemap::ReportTree r = treemap::report_tree(t, w, c.limit);
        std::vector<std::string> kept;
        for (size_t i = 0; i < r.node.size(); ++i)
            if (r.node[i] != treemap::NO_NODE && r.parent[i] == 0 && !t[r.node[i]].is_dir)
                kept.push_back(std::string(t.name(r.node[i])));
        EXPECT_EQ(kept, c.kept) << "limit " << c.limit;
        EXPECT_EQ(r.folded_files, c.folded) << "limit " << c.limit;
        if (c.folded == 0) {
            EXPECT_EQ(r.node.size(), t.size());
            continue;
        }
        // The one entry comes last, after the tree's own, in r.
        EXPECT_EQ(r.node.back(), treemap::NO_NODE);
        EXPECT_EQ(r.parent.back(), 0);
        EXPECT_EQ(r.fold_name.back(), std::to_string(c.folded) + " small files");
        uint64_t bytes = 0;
        for (int k = 6 - int(c.folded); k < 6; ++k) bytes += sizes[k];
        EXPECT_EQ(r.size.back(), bytes);
        EXPECT_EQ(r.files.back(), c.folded);
        EXPECT_EQ(r.files[0], 7u) << "the root counts the folded files";
        EXPECT_EQ(r.folded_dirs, 1u);
    }
}

TEST(Report, PageLoadsNothingAndEscapesItsTitle) {
    treemap::Tree t;
    t.set_root("<b>&", true);
    t.add_child(0, "<img src=x onerror=alert(1)>.png", false, 4000);
    t.sum_sizes();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const std::string html = treemap::html_report(t, treemap::Palette(t, w), w, {});
    EXPECT_NE(html.find("<title>&lt;b>&amp; - tamrix-treemap</title>"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("://"), std::string::npos) << "no address of any kind";
    EXPECT_EQ(html.find("unsafe-inline"), std::string::npos);
    EXPECT_NE(html.find("script-src 'sha256-"), std::string::npos);
    EXPECT_EQ(html.find("@TITLE@"), std::string::npos);
    EXPECT_EQ(html.find("@DATA@"), std::string::npos);
}

}  // namespace
