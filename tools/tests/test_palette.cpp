// SPDX-License-Identifier: MIT
// The colour key of a tree read on several threads: the same key as on
// one, whatever the blocks the files fall in, and each file's colour the
// one its name gives.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "palette.h"
#include "scene.h"
#include "tree.h"

namespace {

TEST(Palette, AnyNumberOfThreadsGivesTheOneKey) {
    // Some 70,000 files over several blocks, in directories of up to 3,000
    // entries, with names whose key is a whole name ("README") and also an
    // extension of the same word ("x.readme"), unknown extensions, names
    // without one, and files of no size.
    std::mt19937 random(20270103);
    const char *names[] = {"README", "x.readme", "a.png",   "b.PNG",    "lib.so.13", "Makefile",
                           "c.zz9",  "noext",    ".hidden", "d.tar.gz", "e.c",       "f.qqq"};
    treemap::Tree t;
    t.set_root("r", true);
    std::vector<uint32_t> dirs;
    for (int d = 0; d < 30; ++d) dirs.push_back(t.add_child(0, "d" + std::to_string(d), true));
    for (uint32_t dir : dirs) {
        for (unsigned f = random() % 3000; f-- > 0;) {
            const std::string name = std::to_string(f) + names[random() % 12];
            t.add_child(dir, random() % 9 ? name : names[random() % 12], false, random() % 5000);
        }
    }
    t.sum_sizes();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette one(t, w, 1);
    for (const unsigned threads : {2u, 7u, 32u}) {
        SCOPED_TRACE(threads);
        const treemap::Palette many(t, w, threads);
        EXPECT_EQ(many.total_weight(), one.total_weight());
        ASSERT_EQ(many.entries().size(), one.entries().size());
        for (size_t k = 0; k < one.entries().size(); ++k) {
            const treemap::PaletteEntry &a = one.entries()[k], &b = many.entries()[k];
            EXPECT_EQ(a.kind, b.kind);
            EXPECT_EQ(a.files, b.files);
            EXPECT_EQ(a.bytes, b.bytes);
            EXPECT_EQ(a.weight, b.weight);
            ASSERT_EQ(a.extensions.size(), b.extensions.size());
            for (size_t x = 0; x < a.extensions.size(); ++x) {
                EXPECT_EQ(a.extensions[x].extension, b.extensions[x].extension);
                EXPECT_EQ(a.extensions[x].color, b.extensions[x].color);
                EXPECT_EQ(a.extensions[x].files, b.extensions[x].files);
                EXPECT_EQ(a.extensions[x].weight, b.extensions[x].weight);
            }
        }
        for (uint32_t i = 0; i < t.size(); ++i) {
            if (t[i].is_dir) continue;
            ASSERT_EQ(many.color_of(t, i), treemap::file_color(t.name(i))) << i;
        }
    }
    // And what one pass over the files in order counts: each key's files
    // and weight, its colour the first file's.
    std::map<std::string, treemap::ExtensionShare> by_key;
    for (uint32_t i = 0; i < t.size(); ++i) {
        if (t[i].is_dir) continue;
        const treemap::NameKey k = treemap::name_key(t.name(i));
        treemap::ExtensionShare &e = by_key[k.key];
        if (e.files++ == 0) e.color = k.color;
        e.weight += w[i];
    }
    size_t keys = 0;
    for (const treemap::PaletteEntry &p : one.entries()) {
        for (const treemap::ExtensionShare &e : p.extensions) {
            SCOPED_TRACE(e.extension);
            ++keys;
            ASSERT_EQ(by_key.count(e.extension), 1u);
            EXPECT_EQ(e.files, by_key[e.extension].files);
            EXPECT_EQ(e.weight, by_key[e.extension].weight);
            EXPECT_EQ(e.color, by_key[e.extension].color);
        }
    }
    EXPECT_EQ(keys, by_key.size());
}

}  // namespace

// Shares as the key prints them: a kind that holds anything never shows as
// nothing, and an empty one does.
TEST(Palette, SharesReadAsTheKeyPrintsThem) {
    const struct {
        uint64_t weight, total;
        const char *text;
    } cases[] = {
        {0, 1000, "0.0%"},      {1, 1000000, "<0.1%"}, {499, 1000000, "<0.1%"},
        {500, 1000000, "0.1%"}, {451, 1000, "45.1%"},  {1000, 1000, "100.0%"},
        {0, 0, "0.0%"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(treemap::share_text(c.weight, c.total), c.text) << c.weight;
}
