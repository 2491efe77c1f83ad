// SPDX-License-Identifier: MIT
// Layout, cushion, colour and tree tests of the treemap tool.
#include "layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <numeric>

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

TEST(Squarify, TilesTheAreaInProportionToSizes) {
    struct Case {
        std::vector<uint64_t> sizes;
        Rect area;
    };
    const Case cases[] = {
        {{6, 6, 4, 3, 2, 2, 1}, {0, 0, 6, 4}},       // the classic example
        {{1, 9, 0, 3, 27, 0, 81}, {3, 5, 103, 22}},  // unsorted, zeros, wide
        {{5}, {0, 0, 7, 300}},
        {{1000000000000ull, 1, 1, 1}, {0, 0, 1920, 1080}},
        {std::vector<uint64_t>(500, 7), {10, 10, 50, 410}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sizes.size() << " sizes");
        const std::vector<Rect> rects = treemap::squarify(c.sizes, c.area);
        ASSERT_EQ(rects.size(), c.sizes.size());
        const double total = std::accumulate(c.sizes.begin(), c.sizes.end(), 0.0);
        const double whole = area(c.area);
        double sum = 0;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(inside(rects[i], c.area)) << i;
            EXPECT_NEAR(area(rects[i]), double(c.sizes[i]) / total * whole, whole * 1e-9) << i;
            if (c.sizes[i] == 0) {
                EXPECT_TRUE(rects[i].empty()) << i;
            }
            sum += area(rects[i]);
            for (size_t j = 0; j < i; ++j) {
                const Rect &a = rects[i], &b = rects[j];
                const double ox = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
                const double oy = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
                EXPECT_FALSE(ox > 1e-9 && oy > 1e-9) << i << " overlaps " << j;
            }
        }
        EXPECT_NEAR(sum, whole, whole * 1e-12);
    }
    // Nothing to place, or nowhere to place it.
    for (const auto &r : treemap::squarify({0, 0}, {0, 0, 10, 10})) EXPECT_TRUE(r.empty());
    for (const auto &r : treemap::squarify({1, 2}, {5, 5, 5, 10})) EXPECT_TRUE(r.empty());
}

TEST(Squarify, KeepsTilesSquare) {
    // The classic example lays out with no tile worse than 3:1.
    const auto rects = treemap::squarify({6, 6, 4, 3, 2, 2, 1}, {0, 0, 6, 4});
    for (const Rect &r : rects)
        EXPECT_LE(std::max(r.width() / r.height(), r.height() / r.width()), 3.0);
}

TEST(Cushion, RidgeMatchesHandComputedParabola) {
    struct Case {
        double lo, hi, h, quad, lin;
    };
    // quad = -4h / w, lin = 4h (lo + hi) / w.
    const Case cases[] = {
        {2, 6, 0.5, -0.5, 4},
        {-0.5, 9.5, 0.5, -0.2, 1.8},
        {1.5, 17.5, 0.25, -0.0625, 1.1875},
        {3, 3, 0.5, 0, 0},  // degenerate: nothing added
    };
    for (const Case &c : cases) {
        double quad = 0, lin = 0;
        treemap::add_ridge(c.lo, c.hi, c.h, quad, lin);
        EXPECT_DOUBLE_EQ(quad, c.quad) << c.lo << ".." << c.hi;
        EXPECT_DOUBLE_EQ(lin, c.lin) << c.lo << ".." << c.hi;
        if (c.hi > c.lo) {
            // Slope 4h rising from the low edge, 0 at the middle, -4h at the high edge.
            EXPECT_DOUBLE_EQ(2 * quad * c.lo + lin, 4 * c.h);
            EXPECT_NEAR(2 * quad * (c.lo + c.hi) / 2 + lin, 0, 1e-12);
            EXPECT_DOUBLE_EQ(2 * quad * c.hi + lin, -4 * c.h);
        }
    }
    // Ridges add up.
    double quad = -1, lin = 2;
    treemap::add_ridge(2, 6, 0.5, quad, lin);
    EXPECT_DOUBLE_EQ(quad, -1.5);
    EXPECT_DOUBLE_EQ(lin, 6);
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

treemap::Scene scene_of(const Tree &t, const treemap::LayoutOptions &opt) {
    const std::vector<uint64_t> w = treemap::layout_weights(t, opt.equal_weight);
    return treemap::build_scene(t, treemap::Palette(t, w), w, opt);
}

TEST(Scene, NestedCushionSumsOneRidgePerLevel) {
    // Root (2-pixel frame) > directory (2-pixel frame) > one file, on 20 x 12.
    const Tree root = make_tree(dir("root", {dir("a", {file("f.txt", 10)})}));
    treemap::LayoutOptions opt;
    opt.width = 20, opt.height = 12;
    opt.ridge_height = 0.5, opt.ridge_falloff = 0.75;
    const treemap::Scene s = scene_of(root, opt);
    ASSERT_EQ(s.outlines.size(), 2u);
    ASSERT_EQ(s.tiles.size(), 1u);
    const tamrix_outline &o0 = s.outlines[0], &o1 = s.outlines[1];
    EXPECT_EQ(std::vector<double>({o0.x0, o0.y0, o0.x1, o0.y1}),
              std::vector<double>({0, 0, 20, 12}));
    EXPECT_EQ(std::vector<double>({o1.x0, o1.y0, o1.x1, o1.y1}),
              std::vector<double>({2, 2, 18, 10}));
    EXPECT_EQ(o0.level, 0);
    EXPECT_EQ(o1.level, 1);
    const tamrix_tile &t = s.tiles[0];
    EXPECT_EQ(std::vector<double>({t.x0, t.y0, t.x1, t.y1}), std::vector<double>({4, 4, 16, 8}));
    // Ridges over the pixel centres of each level's area, heights 0.5, 0.375
    // and 0.28125: root x in [1.5, 17.5], directory and file x in [3.5, 15.5],
    // y likewise in [1.5, 9.5] and [3.5, 7.5].
    EXPECT_DOUBLE_EQ(t.quad_x, -0.125 - 0.125 - 0.09375);
    EXPECT_DOUBLE_EQ(t.lin_x, 2.375 + 2.375 + 1.78125);
    EXPECT_DOUBLE_EQ(t.quad_y, -0.25 - 0.375 - 0.28125);
    EXPECT_DOUBLE_EQ(t.lin_y, 2.75 + 4.125 + 3.09375);
    // The only extension has the most bytes: the first palette colour, stored
    // blue, green, red.
    EXPECT_EQ(std::vector<int>({t.color[0], t.color[1], t.color[2]}),
              std::vector<int>({244, 133, 66}));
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
        const treemap::Scene s = scene_of(root, opt);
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

    std::vector<Sketch> files;
    for (int i = 0; i < 14; ++i)  // .e0 holds the most bytes, .e13 the least
        files.push_back(file("f." + std::string("e") + std::to_string(i), uint64_t(100 - i)));
    const Tree t = make_tree(dir("r", files));
    const treemap::Palette p(t, treemap::layout_weights(t, false));
    const treemap::Color first = p.color_for("x.E0"), second = p.color_for("y.e1");
    EXPECT_EQ(std::vector<int>({first.r, first.g, first.b}), std::vector<int>({66, 133, 244}));
    EXPECT_NE(std::vector<int>({first.r, first.g, first.b}),
              std::vector<int>({second.r, second.g, second.b}));
    const treemap::Color rest = p.color_for("z.e13"), unknown = p.color_for("w.never");
    EXPECT_EQ(std::vector<int>({rest.r, rest.g, rest.b}),
              std::vector<int>({unknown.r, unknown.g, unknown.b}));
    // The key: twelve colours by rank, then the shared one for the rest.
    const auto &e = p.entries();
    ASSERT_EQ(e.size(), 13u);
    EXPECT_EQ(e[0].extension, "e0");
    EXPECT_EQ(e[0].bytes, 100u);
    EXPECT_EQ(e[11].extension, "e11");
    EXPECT_TRUE(e[12].other);
    EXPECT_EQ(e[12].files, 2u);
    EXPECT_EQ(e[12].bytes, 88u + 87u);
    EXPECT_EQ(p.total_weight(), uint64_t(14 * 100 - 91));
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
    const treemap::Scene s = scene_of(t, opt);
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
    const treemap::Scene s = scene_of(t, opt);
    ASSERT_EQ(s.tiles.size(), 1u);
    EXPECT_EQ(s.placed.size(), 100002u);
    EXPECT_EQ(std::vector<double>({s.tiles[0].x0, s.tiles[0].y0, s.tiles[0].x1, s.tiles[0].y1}),
              std::vector<double>({0, 0, 16, 9}));
    // With frames, the levels stop where a frame leaves no room inside.
    opt.frames = true;
    EXPECT_LT(scene_of(t, opt).outlines.size(), 10u);
}

TEST(Scene, EqualWeightDrawsEmptyFiles) {
    const Tree t =
        make_tree(dir("r", {file("a", 0), file("b", 0), dir("d", {file("c", 0), file("e", 0)})}));
    treemap::LayoutOptions opt;
    opt.width = 40, opt.height = 40, opt.frames = false;
    EXPECT_TRUE(scene_of(t, opt).tiles.empty());
    opt.equal_weight = true;
    const treemap::Scene s = scene_of(t, opt);
    ASSERT_EQ(s.tiles.size(), 4u);
    for (const tamrix_tile &tile : s.tiles)
        EXPECT_NEAR((tile.x1 - tile.x0) * (tile.y1 - tile.y0), 400, 40);
}

}  // namespace
