// SPDX-License-Identifier: MIT
// The tool's side of the layout (its tree to the library's nodes and back),
// its colours and its tree.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <map>
#include <numeric>
#include <set>
#include <string>

#include "scene.h"
#include "tree.h"

using treemap::Rect;
using treemap::Tree;

namespace {

double area(const Rect &r) {
    return r.empty() ? 0 : r.width() * r.height();
}

bool inside(const Rect &in, const Rect &out) {
    return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

// The legend's swatch: one leaf laid out alone, a ridge over the pixel
// squares of [2, 6) x [1, 11), slope +-4h at their outer edges; the colour
// stored blue, green, red.
TEST(Tile, SwatchIsOneRidgeOverItsPixels) {
    const tamrix_tile t = treemap::make_tile(Rect{2, 1, 6, 11}, 0.5, treemap::Color{10, 20, 30});
    EXPECT_EQ(std::vector<double>({t.x0, t.y0, t.x1, t.y1}), std::vector<double>({2, 1, 6, 11}));
    // quad = -4h / w, lin = 4h (lo + hi) / w over [1.5, 5.5] and [0.5, 10.5].
    EXPECT_DOUBLE_EQ(t.quad_x, -0.5);
    EXPECT_DOUBLE_EQ(t.lin_x, 3.5);
    EXPECT_DOUBLE_EQ(t.quad_y, -0.2);
    EXPECT_DOUBLE_EQ(t.lin_y, 2.2);
    EXPECT_DOUBLE_EQ(2 * t.quad_x * 1.5 + t.lin_x, 2);
    EXPECT_EQ(std::vector<int>({t.color[0], t.color[1], t.color[2]}),
              std::vector<int>({30, 20, 10}));
}

// A tree described by hand, turned into the tool's flat tree.
struct Sketch {
    std::string name;
    uint64_t size = 0;
    bool is_dir = false;
    std::vector<Sketch> children;
};

Sketch file(const std::string &name, uint64_t size) {
    return Sketch{name, size, false, {}};
}

Sketch dir(const std::string &name, std::vector<Sketch> kids) {
    return Sketch{name, 0, true, std::move(kids)};
}

Tree make_tree(const Sketch &root) {
    Tree t;
    t.set_root(root.name, root.is_dir, root.size);
    // Breadth first: every directory's children are added together.
    std::deque<std::pair<const Sketch *, uint32_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        const auto [sketch, node] = todo.front();
        todo.pop_front();
        for (const Sketch &k : sketch->children)
            todo.emplace_back(&k, t.add_child(node, k.name, k.is_dir, k.size));
    }
    t.sum_sizes();
    return t;
}

// A scene and where its records came from, read as one.
struct Laid : treemap::Scene, treemap::SceneNodes {};

Laid scene_of(const Tree &t, const treemap::LayoutOptions &opt) {
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette palette(t, w);
    Laid l;
    static_cast<treemap::Scene &>(l) = treemap::build_scene(t, palette, w, opt, &l);
    // Asked for or not, where the records came from changes none of them.
    const treemap::Scene alone = treemap::build_scene(t, palette, w, opt);
    const auto bytes = [](const auto &v) {
        const char *p = reinterpret_cast<const char *>(v.data());
        return std::string(p, p + v.size() * sizeof(v[0]));
    };
    EXPECT_TRUE(bytes(alone.tiles) == bytes(l.tiles));
    EXPECT_TRUE(bytes(alone.outlines) == bytes(l.outlines));
    return l;
}

// Files of equal size go in name order, whatever order the tree lists
// them in.
TEST(Scene, TiesGoByName) {
    const Tree t = make_tree(dir(
        "r", {file("c.txt", 5), file("a.txt", 5), dir("d", {}), file("b.txt", 5), file("big", 9)}));
    treemap::LayoutOptions opt;
    opt.width = 90, opt.height = 40;
    const Laid s = scene_of(t, opt);
    std::vector<std::string> names;
    for (uint32_t n : s.tile_node) names.emplace_back(t.name(n));
    EXPECT_EQ(names, std::vector<std::string>({"big", "a.txt", "b.txt", "c.txt"}));
    // Every entry drawn, parents before their children, in the tree's order.
    ASSERT_EQ(s.placed.size(), 5u);
    EXPECT_EQ(s.placed[0].node, 0u);
    for (size_t i = 1; i < s.placed.size(); ++i) EXPECT_LT(s.placed[i - 1].node, s.placed[i].node);
}

// A tree with the awkward cases: empty directories, zero-byte files, a
// directory of only zero-byte files, deep nesting and many small files.
Sketch awkward_tree() {
    std::vector<Sketch> many;
    for (int i = 1; i <= 150; ++i) many.push_back(file("m" + std::to_string(i) + ".dat", i));
    Sketch deep = file("bottom.bin", 5000);
    for (int d = 0; d < 7; ++d) deep = dir("d" + std::to_string(d), {deep, file("x.c", 700)});
    return dir("root",
               {file("big.iso", 40000), file("empty.txt", 0), dir("hollow", {}),
                dir("zeros", {file("a", 0), file("b", 0)}), dir("many", many), deep,
                dir("pair", {file("p.png", 3000), file("q.png", 3000)}), file("odd.tar.GZ", 1234)});
}

TEST(Scene, EveryPixelBelongsToExactlyOneTileOrFrame) {
    const Tree root = make_tree(awkward_tree());
    for (bool frames : {true, false}) {
        SCOPED_TRACE(frames ? "frames" : "no frames");
        treemap::LayoutOptions opt;
        opt.width = 301, opt.height = 199;
        opt.frames = frames;
        const Laid s = scene_of(root, opt);
        ASSERT_EQ(s.tiles.size(), s.tile_parent.size());
        std::vector<int> owners(size_t(opt.width) * opt.height, 0);
        auto paint = [&](double x0, double y0, double x1, double y1, const Rect *hole) {
            for (int y = int(y0); y < int(y1); ++y)
                for (int x = int(x0); x < int(x1); ++x)
                    if (!hole || !(x >= hole->x0 && x < hole->x1 && y >= hole->y0 && y < hole->y1))
                        ++owners[size_t(y) * opt.width + x];
        };
        // A directory's frame ring, and the area inside it its children fill.
        std::vector<Rect> inner;
        for (const tamrix_outline &o : s.outlines) {
            const double t = o.level < 2 ? 2 : 1;
            Rect in{o.x0 + t, o.y0 + t, o.x1 - t, o.y1 - t};
            if (in.empty()) in = Rect{};
            paint(o.x0, o.y0, o.x1, o.y1, &in);
            inner.push_back(in);
        }
        for (size_t i = 0; i < s.outline_parent.size(); ++i) {
            if (s.outline_parent[i] < 0) continue;
            const tamrix_outline &o = s.outlines[i];
            EXPECT_TRUE(inside({o.x0, o.y0, o.x1, o.y1}, inner[s.outline_parent[i]])) << i;
        }
        for (size_t i = 0; i < s.tiles.size(); ++i) {
            const tamrix_tile &t = s.tiles[i];
            for (double e : {t.x0, t.y0, t.x1, t.y1}) EXPECT_EQ(e, std::floor(e));
            EXPECT_GT(root[s.tile_node[i]].size, 0u);
            if (s.tile_parent[i] >= 0) {
                EXPECT_TRUE(inside({t.x0, t.y0, t.x1, t.y1}, inner[s.tile_parent[i]])) << i;
            }
            paint(t.x0, t.y0, t.x1, t.y1, nullptr);
        }
        EXPECT_EQ(std::count(owners.begin(), owners.end(), 1), int64_t(owners.size()))
            << "gaps: " << std::count(owners.begin(), owners.end(), 0) << ", overlaps: "
            << std::count_if(owners.begin(), owners.end(), [](int n) { return n > 1; });
        // Snapping moves each edge by at most half a pixel, so a sibling's
        // area stays within its half perimeter of the exact share.
        for (size_t i = 0; i < s.tiles.size(); ++i) {
            if (s.tile_parent[i] < 0 || !frames) continue;
            const treemap::Node *parent = &root[s.outline_node[s.tile_parent[i]]];
            const Rect &in = inner[s.tile_parent[i]];
            const tamrix_tile &t = s.tiles[i];
            const double exact =
                double(root[s.tile_node[i]].size) / double(parent->size) * area(in);
            const double got = (t.x1 - t.x0) * (t.y1 - t.y0);
            EXPECT_NEAR(got, exact, (t.x1 - t.x0) + (t.y1 - t.y0) + 1) << i;
        }
        // Empty directories and zero-byte files take no room.
        for (uint32_t n : s.tile_node) EXPECT_NE(root.name(n), "empty.txt");
        for (uint32_t n : s.outline_node)
            EXPECT_TRUE(root.name(n) != "hollow" && root.name(n) != "zeros");
    }
}

TEST(Palette, RanksExtensionsByBytes) {
    const std::pair<const char *, const char *> names[] = {
        {"a.TXT", "txt"},
        {".bashrc", ""},
        {"x.tar.gz", "gz"},
        {"noext", ""},
        {"trailing.", ""},
        // Versions are not extensions: the part before them is.
        {"libfoo.so.13", "so"},
        {"libpython3.11.so.1.0", "so"},
        {"archive.7z", "7z"},
        {"python3.11", ""},
        {"x.13", ""},
        {".13", ""},
        {"a..13", ""},
        {"log.txt.1", "txt"},
    };
    for (const auto &n : names) EXPECT_EQ(treemap::extension_of(n.first), n.second) << n.first;
}

std::vector<int> rgb(treemap::Color c) {
    return {c.r, c.g, c.b};
}

TEST(Palette, KindsByNameAlone) {
    const std::pair<const char *, const char *> names[] = {
        {"photo.JPG", "images"},    {"icon.svg", "images"},       {"clip.mkv", "video"},
        {"song.flac", "audio"},     {"x.tar.gz", "archives"},     {"pkg.deb", "archives"},
        {"paper.pdf", "documents"}, {"README", "documents"},      {"main.c", "source"},
        {"Makefile", "source"},     {"CMakeLists.txt", "source"}, {"stdio.h", "headers"},
        {"libc.so.6", "libraries"}, {"x.o", "libraries"},         {"run.sh", "programs"},
        {"a.json", "data"},         {"DejaVuSans.ttf", "fonts"},  {"syslog.log", "logs"},
        {"de.po", "translations"},  {"x.mo", "translations"},     {"blob.qqq", "(other)"},
        {"noext", "(none)"},        {".bashrc", "(none)"},        {"python3.11", "(none)"},
    };
    for (const auto &n : names)
        EXPECT_EQ(treemap::kind_label(treemap::kind_of(n.first)), n.second) << n.first;
}

TEST(Palette, TheTableGivesEachExtensionOneKindAndDistinctShades) {
    const auto &kinds = treemap::file_kinds();
    std::map<std::string, std::string> seen;
    for (int k = 0; k < int(kinds.size()); ++k) {
        const std::vector<std::string> exts = treemap::kind_extensions(k);
        if (k == treemap::UNKNOWN_KIND || k == treemap::NO_EXTENSION_KIND) {
            EXPECT_TRUE(exts.empty());
            continue;
        }
        ASSERT_FALSE(exts.empty()) << kinds[size_t(k)].name;
        std::set<std::vector<int>> shades;
        for (size_t e = 0; e < exts.size(); ++e) {
            const auto [at, added] = seen.emplace(exts[e], kinds[size_t(k)].name);
            EXPECT_TRUE(added) << exts[e] << " in " << at->second << " and "
                               << kinds[size_t(k)].name;
            // A whole name (makefile) is its own key, an extension is looked
            // up in any name that ends in it.
            const std::string probe =
                treemap::name_key(exts[e]).key == exts[e] ? exts[e] : "x." + exts[e];
            EXPECT_EQ(treemap::kind_of(probe), k) << probe;
            if (e < 8) shades.insert(rgb(treemap::file_color(probe)));
        }
        // The commonest extensions of a kind are told apart by their shade.
        EXPECT_EQ(shades.size(), std::min<size_t>(exts.size(), 8)) << kinds[size_t(k)].name;
    }
    // Hues far apart, and the neutral kinds grey.
    for (size_t a = 0; a < kinds.size(); ++a)
        for (size_t b = a + 1; b < kinds.size(); ++b) {
            const treemap::Color x = kinds[a].color, y = kinds[b].color;
            const int d = std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
            EXPECT_GE(d, 40) << kinds[a].name << " and " << kinds[b].name;
        }
    for (const char *grey : {"a.qqq", "b.zzzz", "c.unknown-ext", "noext"}) {
        const treemap::Color c = treemap::file_color(grey);
        EXPECT_LE(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 24) << grey;
    }
}

// The point of a fixed table: what a colour means carries from one picture
// to the next, whichever extensions hold the most in each.
TEST(Palette, AnExtensionKeepsItsColourInEveryTree) {
    const Tree images = make_tree(
        dir("r", {file("a.png", 9000), file("b.txt", 10), file("c.qqq", 5), file("Makefile", 1)}));
    std::vector<Sketch> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(file("f.e" + std::to_string(i), uint64_t(1000 + i)));
    many.push_back(file("x.txt", 50000));
    many.push_back(file("y.PNG", 1));
    many.push_back(file("d.qqq", 70000));
    const Tree text = make_tree(dir("r", {dir("sub", many), file("noext", 3)}));
    const treemap::Palette p(images, treemap::layout_weights(images, false));
    const treemap::Palette q(text, treemap::layout_weights(text, false));
    for (const char *name : {"z.png", "z.PNG", "z.txt", "z.qqq", "Makefile", "noext", "z.e3"})
        EXPECT_EQ(rgb(p.color_for(name)), rgb(q.color_for(name))) << name;
    EXPECT_NE(rgb(p.color_for("z.png")), rgb(p.color_for("z.txt")));

    // The key: kinds by weight, each with its extensions by weight.
    const auto &k = p.entries();
    ASSERT_EQ(k.size(), 4u);
    EXPECT_EQ(treemap::kind_label(k[0].kind), "images");
    EXPECT_EQ(rgb(k[0].extensions[0].color), rgb(treemap::file_color("q.png")));
    EXPECT_EQ(rgb(k[0].color), rgb(treemap::file_color("q.png")));  // the first shade
    EXPECT_EQ(treemap::kind_label(k[1].kind), "documents");
    EXPECT_EQ(treemap::kind_label(k[2].kind), "(other)");
    EXPECT_EQ(treemap::kind_label(k[3].kind), "source");
    EXPECT_EQ(k[3].extensions[0].extension, "makefile");
    const auto &r = q.entries();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(treemap::kind_label(r[0].kind), "(other)");
    EXPECT_EQ(r[0].files, 21u);
    EXPECT_EQ(r[0].extensions.size(), 21u);
    EXPECT_EQ(r[0].extensions[0].extension, "qqq");
    EXPECT_EQ(r[0].bytes, 70000u + 20 * 1000 + 190);
    EXPECT_EQ(treemap::kind_label(r[1].kind), "documents");
    EXPECT_EQ(treemap::kind_label(r[2].kind), "(none)");
    EXPECT_EQ(treemap::kind_label(r[3].kind), "images");
    EXPECT_EQ(q.total_weight(), 70000u + 20 * 1000 + 190 + 50000 + 1 + 3);
}

TEST(Tree, SumsSaturateAndPathsJoinNames) {
    const uint64_t big = (uint64_t(1) << 63) - 1;
    const Tree t = make_tree(
        dir("top/", {dir("d", {file("a", big), file("b", big), file("c", big)}), file("x", 5)}));
    EXPECT_EQ(t[0].size, UINT64_MAX);
    EXPECT_EQ(t[1].size, UINT64_MAX);
    EXPECT_EQ(t.path(0), "top/");
    EXPECT_EQ(t.path(t.size() - 1), "top/d/c");
    EXPECT_EQ(treemap::add_saturating(UINT64_MAX - 1, 1), UINT64_MAX);
    EXPECT_EQ(treemap::add_saturating(UINT64_MAX, UINT64_MAX), UINT64_MAX);
    // The three huge files still share their directory's area evenly.
    treemap::LayoutOptions opt;
    opt.width = 300, opt.height = 100, opt.frames = false;
    const Laid s = scene_of(t, opt);
    ASSERT_EQ(s.tiles.size(), 3u);
    for (const tamrix_tile &tile : s.tiles)
        EXPECT_NEAR((tile.x1 - tile.x0) * (tile.y1 - tile.y0), 10000, 200);
}

TEST(Scene, DeepChainsNeedNoRecursion) {
    // 100,000 directories one inside the other, drawn without frames so that
    // every level keeps the whole canvas.
    Tree t;
    t.set_root("root", true);
    uint32_t at = 0;
    for (int i = 0; i < 100000; ++i) at = t.add_child(at, "d", true);
    t.add_child(at, "bottom.txt", false, 7);
    t.sum_sizes();
    treemap::LayoutOptions opt;
    opt.width = 16, opt.height = 9, opt.frames = false;
    const Laid s = scene_of(t, opt);
    ASSERT_EQ(s.tiles.size(), 1u);
    EXPECT_EQ(s.placed.size(), 100002u);
    EXPECT_EQ(std::vector<double>({s.tiles[0].x0, s.tiles[0].y0, s.tiles[0].x1, s.tiles[0].y1}),
              std::vector<double>({0, 0, 16, 9}));
    // With frames, the levels stop where a frame leaves no room inside.
    opt.frames = true;
    EXPECT_LT(scene_of(t, opt).outlines.size(), 10u);
}

// A tree whose files all hold nothing is drawn with every file at the same
// weight.
TEST(Scene, EmptyFilesDrawWithEqualWeight) {
    const Tree t =
        make_tree(dir("r", {file("a", 0), file("b", 0), dir("d", {file("c", 0), file("e", 0)})}));
    treemap::LayoutOptions opt;
    opt.width = 40, opt.height = 40, opt.frames = false;
    const Laid s = scene_of(t, opt);
    ASSERT_EQ(s.tiles.size(), 4u);
    for (const tamrix_tile &tile : s.tiles)
        EXPECT_NEAR((tile.x1 - tile.x0) * (tile.y1 - tile.y0), 400, 40);
}

}  // namespace
