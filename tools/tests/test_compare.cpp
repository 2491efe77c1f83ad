// SPDX-License-Identifier: MIT
// Two scans compared: which entries match, the bands of change and of age
// the picture is coloured by, the listing of what changed, and the colour
// and area of every tile.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compare.h"
#include "listing.h"
#include "scene.h"
#include "tree.h"

namespace {

using treemap::NO_NODE;
using treemap::Tree;

// A tree from the paths of its files ("a/b.txt") and sizes; a path ending
// in '/' is an empty directory.
Tree tree_of(const std::vector<std::pair<std::string, uint64_t>> &files) {
    struct Dir {
        std::map<std::string, std::unique_ptr<Dir>> dirs;
        std::map<std::string, uint64_t> files;
    } root;
    for (const auto &[path, size] : files) {
        Dir *d = &root;
        size_t from = 0;
        for (size_t slash; (slash = path.find('/', from)) != std::string::npos; from = slash + 1) {
            auto &sub = d->dirs[path.substr(from, slash - from)];
            if (!sub) sub = std::make_unique<Dir>();
            d = sub.get();
        }
        if (from < path.size()) d->files[path.substr(from)] = size;
    }
    Tree t;
    t.set_root("r", true);
    std::vector<std::pair<const Dir *, uint32_t>> todo{{&root, 0}};
    for (size_t k = 0; k < todo.size(); ++k) {
        const auto [d, node] = todo[k];
        // In name order, as a scan gives them: files and directories mixed.
        std::map<std::string, std::pair<const Dir *, uint64_t>> all;
        for (const auto &[name, sub] : d->dirs) all[name] = {sub.get(), 0};
        for (const auto &[name, size] : d->files) all[name] = {nullptr, size};
        for (const auto &[name, e] : all) {
            const uint32_t c = t.add_child(node, name, e.first != nullptr, e.second);
            if (e.first) todo.emplace_back(e.first, c);
        }
    }
    t.sum_sizes();
    return t;
}

uint32_t at(const Tree &t, const std::string &path) {
    for (uint32_t i = 0; i < t.size(); ++i)
        if (t.path(i) == "r/" + path || (path.empty() && i == 0)) return i;
    return NO_NODE;
}

// The hand-made pair: grown, shrunk, unchanged, new, gone, a directory
// renamed, a file turned directory, and a file of two names (hard links)
// whose first name went, so that its bytes now count at the second.
const Tree BEFORE = tree_of({{"keep/same.txt", 100},
                             {"grow.dat", 100},
                             {"shrink.dat", 400},
                             {"gone.txt", 50},
                             {"old-name/f.c", 30},
                             {"turn", 10},
                             {"h1", 1000},
                             {"h2", 0},
                             {"empty/", 0}});
const Tree NOW = tree_of({{"keep/same.txt", 100},
                          {"grow.dat", 500},
                          {"shrink.dat", 50},
                          {"new-name/f.c", 30},
                          {"turn/x", 10},
                          {"fresh.txt", 70},
                          {"h2", 1000},
                          {"empty/", 0}});

TEST(Compare, MatchesByPathAndKind) {
    const treemap::Comparison c = treemap::compare_trees(NOW, BEFORE);
    const struct {
        const char *path;
        bool matched;
    } now[] = {{"", true},
               {"keep/", true},
               {"keep/same.txt", true},
               {"grow.dat", true},
               {"shrink.dat", true},
               {"new-name/", false},
               {"new-name/f.c", false},
               {"turn/", false},
               {"turn/x", false},
               {"fresh.txt", false},
               {"h2", true},
               {"empty/", true}};
    for (const auto &e : now) {
        std::string path = e.path;
        if (!path.empty() && path.back() == '/') path.pop_back();
        const uint32_t n = at(NOW, path);
        ASSERT_NE(n, NO_NODE) << e.path;
        EXPECT_EQ(c.old_of[n] != NO_NODE, e.matched) << e.path;
        if (e.matched) {
            EXPECT_EQ(BEFORE.path(c.old_of[n]), NOW.path(n));
        }
    }
    for (const char *gone : {"gone.txt", "old-name", "old-name/f.c", "turn", "h1"})
        EXPECT_EQ(c.new_of[at(BEFORE, gone)], NO_NODE) << gone;
    EXPECT_EQ(c.new_of[at(BEFORE, "h2")], at(NOW, "h2"));
}

// The report's tree: both scans as one, in name order, with each entry's
// sizes before and what became of it.
TEST(Compare, MergesBothTreesForTheReport) {
    const treemap::Comparison c = treemap::compare_trees(NOW, BEFORE);
    const treemap::MergedTrees m = treemap::merge_trees(NOW, BEFORE, c);
    const Tree &t = m.tree;
    std::vector<std::string> root;
    for (uint32_t k = t[0].first_child; k < t[0].first_child + t[0].child_count; ++k)
        root.push_back(std::string(t.name(k)) + (t[k].is_dir ? "/" : ""));
    EXPECT_EQ(root, (std::vector<std::string>{"empty/", "fresh.txt", "gone.txt", "grow.dat", "h1",
                                              "h2", "keep/", "new-name/", "old-name/", "shrink.dat",
                                              "turn/", "turn"}));  // of one name, the new first
    const struct {
        const char *path;
        uint64_t now, before;
        uint8_t state;
    } rows[] = {
        {"", 1760, 1690, treemap::MERGED_BOTH},
        {"grow.dat", 500, 100, treemap::MERGED_BOTH},
        {"gone.txt", 0, 50, treemap::MERGED_GONE},
        {"old-name/f.c", 0, 30, treemap::MERGED_GONE},
        {"new-name/f.c", 30, treemap::NO_SIZE, treemap::MERGED_NEW},
        {"h1", 0, 1000, treemap::MERGED_GONE},
        {"h2", 1000, 0, treemap::MERGED_BOTH},
    };
    for (const auto &r : rows) {
        const uint32_t i = at(t, r.path);
        ASSERT_NE(i, NO_NODE) << r.path;
        EXPECT_EQ(t[i].size, r.now) << r.path;
        EXPECT_EQ(m.before[i], r.before) << r.path;
        EXPECT_EQ(m.state[i], r.state) << r.path;
    }
    // The file turned directory is there twice, one of each kind.
    size_t turns = 0;
    for (uint32_t i = 0; i < t.size(); ++i) turns += t.name(i) == "turn";
    EXPECT_EQ(turns, 2u);
    EXPECT_EQ(t.size(), NOW.size() + 5);  // gone.txt, old-name and its f.c, turn, h1
}

TEST(Compare, BandsOfChange) {
    using treemap::Change;
    const uint64_t big = UINT64_MAX / 2;
    const struct {
        uint64_t before, now;
        bool is_new;
        Change change;
    } cases[] = {
        {100, 100, false, Change::unchanged},
        {0, 0, false, Change::unchanged},
        {100, 124, false, Change::grown_little},
        {100, 125, false, Change::grown},
        {100, 399, false, Change::grown},
        {100, 400, false, Change::grown_much},
        {0, 1, false, Change::grown_much},
        {100, 81, false, Change::shrunk_little},
        {100, 80, false, Change::shrunk},
        {100, 26, false, Change::shrunk},
        {100, 25, false, Change::shrunk_much},
        {100, 0, false, Change::shrunk_much},
        {big, 2 * big, false, Change::grown},
        {2 * big, big, false, Change::shrunk},
        {0, 5, true, Change::is_new},
    };
    for (const auto &k : cases)
        EXPECT_EQ(int(treemap::change_of(k.before, k.now, k.is_new)), int(k.change))
            << k.before << " -> " << k.now;
    // Every band its own colour.
    for (int a = 0; a < treemap::CHANGE_BANDS; ++a)
        for (int b = a + 1; b < treemap::CHANGE_BANDS; ++b)
            EXPECT_NE(treemap::change_color(Change(a)), treemap::change_color(Change(b)));
}

TEST(Compare, BandsOfAge) {
    const int64_t now = 1800000000, day = 86400;
    const struct {
        int64_t mtime;
        int band;
    } cases[] = {
        {now + 1000, 0},           {now, 0},
        {now - day + 1, 0},        {now - day, 1},
        {now - 30 * day, 2},       {now - 200 * day, 3},
        {now - 2 * 365 * day, 4},  {now - 5 * 365 * day, 5},
        {now - 20 * 365 * day, 6}, {-5 * 365 * day, 6},
        {INT64_MIN + 1, 6},        {treemap::NO_TIME, 7},
    };
    for (const auto &k : cases) EXPECT_EQ(treemap::age_band(k.mtime, now), k.band) << k.mtime;
}

TEST(Compare, ListsWhatChangedMostWithBothSizes) {
    const treemap::Comparison c = treemap::compare_trees(NOW, BEFORE);
    treemap::ListingOptions opt;
    opt.count = 100;
    opt.units = treemap::SizeUnits::bytes;
    opt.before = &BEFORE;
    opt.comparison = &c;
    // By the size of the change; alike, new entries in the order of the
    // scan before old ones.
    const std::vector<std::string> lines = {"   0  1000  +1000  r/h2",
                                            "1000     -   gone  r/h1",
                                            " 100   500   +400  r/grow.dat",
                                            " 400    50   -350  r/shrink.dat",
                                            "1690  1760    +70  r/",
                                            "   -    70    new  r/fresh.txt",
                                            "  50     -   gone  r/gone.txt",
                                            "   -    30    new  r/new-name/",
                                            "   -    30    new  r/new-name/f.c",
                                            "  30     -   gone  r/old-name/",
                                            "  30     -   gone  r/old-name/f.c",
                                            "   -    10    new  r/turn/",
                                            "   -    10    new  r/turn/x",
                                            "  10     -   gone  r/turn"};
    std::string expected;
    for (const std::string &l : lines) expected += l + "\n";
    EXPECT_EQ(treemap::top_listing(NOW, opt), expected);
    // --top=3, and in the order of names, reversed.
    opt.count = 3;
    EXPECT_EQ(treemap::top_listing(NOW, opt),
              "   0  1000  +1000  r/h2\n1000     -   gone  r/h1\n 100   500   +400  r/grow.dat\n");
    opt.count = 100;
    opt.by_change = false;
    opt.sort = treemap::SortKey::name;
    opt.reverse = true;
    const std::string names = treemap::top_listing(NOW, opt);
    std::vector<std::string> paths;
    for (size_t from = 0, nl; (nl = names.find('\n', from)) != std::string::npos; from = nl + 1) {
        const std::string line = names.substr(from, nl - from);
        paths.push_back(line.substr(line.rfind(' ') + 1));
    }
    std::vector<std::string> sorted = paths;
    std::sort(sorted.rbegin(), sorted.rend());
    EXPECT_EQ(paths, sorted);
    EXPECT_EQ(paths.size(), lines.size());
    // -d 0: the root alone.
    opt.max_depth = 0;
    EXPECT_EQ(treemap::top_listing(NOW, opt), "1690  1760  +70  r/\n");
    // A change of nothing is no change: a listing of the tree with itself is empty.
    const treemap::Comparison same = treemap::compare_trees(NOW, NOW);
    opt.max_depth = -1;
    opt.before = &NOW;
    opt.comparison = &same;
    EXPECT_EQ(treemap::top_listing(NOW, opt), "");
}

// Every tile of the picture takes the colour of its change, laid out by the
// new sizes; by --weight=files every file takes the same area.
TEST(Compare, EveryTileIsColouredByItsChangeAndSizedByItsWeight) {
    const treemap::Comparison c = treemap::compare_trees(NOW, BEFORE);
    treemap::LayoutOptions opt;
    opt.width = 400;
    opt.height = 300;
    opt.tile_color = [&](uint32_t i) {
        const uint32_t o = c.old_of[i];
        return treemap::change_color(
            treemap::change_of(o == NO_NODE ? 0 : BEFORE[o].size, NOW[i].size, o == NO_NODE));
    };
    for (const bool by_files : {false, true}) {
        SCOPED_TRACE(by_files);
        const std::vector<uint64_t> w = treemap::layout_weights(NOW, by_files);
        const treemap::Palette palette(NOW, w);
        treemap::SceneNodes where;
        const treemap::Scene s = treemap::build_scene(NOW, palette, w, opt, &where);
        ASSERT_EQ(s.tiles.size(), 7u);
        const std::map<std::string, treemap::Change> expected = {
            {"r/keep/same.txt", treemap::Change::unchanged},
            {"r/grow.dat", treemap::Change::grown_much},
            {"r/shrink.dat", treemap::Change::shrunk_much},
            {"r/new-name/f.c", treemap::Change::is_new},
            {"r/turn/x", treemap::Change::is_new},
            {"r/fresh.txt", treemap::Change::is_new},
            {"r/h2", treemap::Change::grown_much}};
        double areas[2] = {1e18, 0};  // the smallest and largest tile
        for (size_t t = 0; t < s.tiles.size(); ++t) {
            const uint32_t node = where.tile_node[t];
            const treemap::Color want = treemap::change_color(expected.at(NOW.path(node)));
            EXPECT_EQ(
                std::vector<int>({s.tiles[t].color[2], s.tiles[t].color[1], s.tiles[t].color[0]}),
                std::vector<int>({want.r, want.g, want.b}))
                << NOW.path(node);
            const double a = (s.tiles[t].x1 - s.tiles[t].x0) * (s.tiles[t].y1 - s.tiles[t].y0);
            areas[0] = std::min(areas[0], a);
            areas[1] = std::max(areas[1], a);
        }
        // Areas: by bytes, h2 takes 1000 of 1760; by files, each of 7 alike
        // (frames and whole pixels aside).
        if (by_files) {
            EXPECT_LT(areas[1] / areas[0], 1.6);
        } else {
            EXPECT_GT(areas[1] / areas[0], 20);
        }
    }
}

// By --weight=files a directory's area follows the files it holds, not
// its bytes: one of a single large file against one of nine small ones.
TEST(Compare, AreasByFilesFollowFileCounts) {
    const Tree t = tree_of({{"big/one.iso", 9000000},
                            {"small/a", 1},
                            {"small/b", 1},
                            {"small/c", 1},
                            {"small/d", 1},
                            {"small/e", 1},
                            {"small/f", 1},
                            {"small/g", 1},
                            {"small/h", 1},
                            {"small/i", 1}});
    treemap::LayoutOptions opt;
    opt.width = 400;
    opt.height = 300;
    for (const bool by_files : {false, true}) {
        SCOPED_TRACE(by_files);
        const std::vector<uint64_t> w = treemap::layout_weights(t, by_files);
        treemap::SceneNodes where;
        treemap::build_scene(t, treemap::Palette(t, w), w, opt, &where);
        double area[2] = {0, 0};  // big, small
        for (const treemap::Placed &p : where.placed)
            for (int k = 0; k < 2; ++k)
                if (p.node == at(t, k == 0 ? "big" : "small"))
                    area[k] = double(p.x1 - p.x0) * double(p.y1 - p.y0);
        if (by_files) {
            EXPECT_NEAR(area[1] / area[0], 9.0, 1.5);
        } else {
            EXPECT_EQ(area[1], 0);  // nine bytes of nine million take no whole pixel
        }
    }
}

// Every tile of --colour=age takes its band's colour, newest warm to
// oldest cool, grey where the time is unknown.
TEST(Compare, EveryTileIsColouredByItsAge) {
    const int64_t now = 1800000000, day = 86400;
    const struct {
        const char *name;
        int64_t age;  // seconds, or -1 for a time unknown
        treemap::Color color;
    } files[] = {
        {"hour", 3600, {214, 40, 32}},
        {"days", 3 * day, {240, 120, 40}},
        {"weeks", 20 * day, {236, 200, 60}},
        {"months", 100 * day, {140, 200, 80}},
        {"years", 2 * 365 * day, {60, 170, 160}},
        {"decade", 5 * 365 * day, {60, 110, 210}},
        {"ancient", 20 * 365 * day, {60, 50, 150}},
        {"unknown", -1, {168, 168, 168}},
    };
    Tree t;
    t.set_root("r", true);
    for (const auto &f : files) {
        const uint32_t i = t.add_child(0, f.name, false, 1000);
        if (f.age >= 0) t.set_mtime(i, now - f.age);
    }
    t.sum_sizes();
    treemap::LayoutOptions opt;
    opt.width = 320;
    opt.height = 200;
    opt.tile_color = [&](uint32_t i) {
        return treemap::age_color(treemap::age_band(t.mtime(i), now));
    };
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    treemap::SceneNodes where;
    const treemap::Scene s = treemap::build_scene(t, treemap::Palette(t, w), w, opt, &where);
    ASSERT_EQ(s.tiles.size(), std::size(files));
    for (size_t k = 0; k < s.tiles.size(); ++k) {
        const std::string name(t.name(where.tile_node[k]));
        for (const auto &f : files) {
            if (name != f.name) continue;
            EXPECT_EQ(
                std::vector<int>({s.tiles[k].color[2], s.tiles[k].color[1], s.tiles[k].color[0]}),
                std::vector<int>({f.color.r, f.color.g, f.color.b}))
                << name;
        }
    }
}

}  // namespace
