// SPDX-License-Identifier: MIT
// Names on the picture: names as shown (UTF-8, U+FFFD), cut with an
// ellipsis at a character, placed inside their boxes without overlapping,
// and legible on the pixels they are drawn over.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "labels.h"
#include "palette.h"
#include "scene.h"
#include "tamrix_renderer.h"
#include "text.h"
#include "tree.h"

using treemap::Color;
using treemap::Label;
using treemap::PixelBox;

namespace {

#define NEEDS_TEXT() \
    if (!treemap::text_supported()) GTEST_SKIP() << "built without FreeType or the font"

TEST(Text, NamesAsShown) {
    const std::pair<std::string, std::u32string> cases[] = {
        {"plain.txt", U"plain.txt"},
        {"caf\xc3\xa9", U"caf\u00e9"},
        {"caf\xe9", U"caf\uFFFD"},        // Latin-1, not UTF-8
        {"\xff\xfe", U"\uFFFD\uFFFD"},    // each stray byte alone
        {"a\nb\x1b", U"a\uFFFDb\uFFFD"},  // controls show as no line break
        {"\xe6\x97\xa5\xe6\x9c\xac", U"\u65e5\u672c"},
        {"\xe6\x97", U"\uFFFD\uFFFD"},  // a sequence cut short
        {"\xf0\x9f\x93\x81 d", U"\U0001F4C1 d"},
    };
    for (const auto &c : cases) EXPECT_EQ(treemap::shown_text(c.first), c.second) << c.first;
}

TEST(Text, CutWithAnEllipsisAtACharacter) {
    NEEDS_TEXT();
    treemap::Typeface face;
    std::string error;
    ASSERT_TRUE(face.load(12, error)) << error;
    const std::u32string names[] = {
        U"a-rather-long-directory-name", U"\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c",
        U"caf\u00e9 cr\u00e8me br\u00fbl\u00e9e", U"\uFFFD\uFFFD\uFFFD\uFFFDxyz"};
    for (const std::u32string &name : names) {
        const int32_t whole = face.width(name);
        EXPECT_EQ(face.fit(name, whole), name);
        for (int32_t room = 0; room < whole; room += 3) {
            const std::u32string cut = face.fit(name, room);
            if (cut.empty()) {
                // Not even one character and the ellipsis fit.
                EXPECT_GT(face.width(name.substr(0, 1) + treemap::ELLIPSIS), room);
                continue;
            }
            EXPECT_LE(face.width(cut), room);
            ASSERT_EQ(cut.back(), treemap::ELLIPSIS);
            // Whole characters of the name, the longest start that fits.
            const std::u32string kept = cut.substr(0, cut.size() - 1);
            EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
            if (kept.size() + 1 < name.size() && name[kept.size()] != U' ') {
                EXPECT_GT(face.width(name.substr(0, kept.size() + 1) + treemap::ELLIPSIS), room);
            }
        }
    }
}

// Relative luminance contrast of a drawn pixel (blue, green, red) and a
// colour.
double contrast(const uint8_t *p, Color c) {
    return treemap::contrast_ratio(Color{p[2], p[1], p[0]}, c);
}

bool inside(const PixelBox &in, const PixelBox &out) {
    return in.x0 >= out.x0 && in.y0 >= out.y0 && in.x1 <= out.x1 && in.y1 <= out.y1;
}

bool overlap(const PixelBox &a, const PixelBox &b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// A pixel that lies between two colours, as a blend of them does.
bool between(const uint8_t *p, Color a, Color b) {
    const int pa[3] = {a.b, a.g, a.r}, pb[3] = {b.b, b.g, b.r};
    for (int k = 0; k < 3; ++k)
        if (p[k] + 1 < std::min(pa[k], pb[k]) || p[k] > std::max(pa[k], pb[k]) + 1) return false;
    return true;
}

// Every promise about labels, checked on the pixels: each label's glyphs
// inside its box and apart from every other label; nothing drawn outside
// the boxes; the ink readable against every untouched pixel around the
// text (4.5:1), or, with a halo, every pixel next to the solid ink a blend
// of ink and halo, which are far apart.
void check_drawn(const treemap::Canvas &before, const treemap::Canvas &after,
                 const std::vector<Label> &labels, int32_t font_px) {
    // Where each glyph covers its pixel whole: the text drawn alone, white
    // on black.
    treemap::Typeface face;
    std::string error;
    ASSERT_TRUE(face.load(font_px, error)) << error;
    treemap::Canvas mask;
    ASSERT_TRUE(mask.allocate(after.width, after.height));
    memset(mask.pixels.get(), 0, mask.bytes());
    for (const Label &l : labels)
        face.draw(mask, l.text, l.x, l.baseline, l.box, Color{255, 255, 255});
    for (size_t a = 0; a < labels.size(); ++a) {
        EXPECT_TRUE(inside(labels[a].extent, labels[a].box)) << a;
        for (size_t b = a + 1; b < labels.size(); ++b) {
            EXPECT_FALSE(overlap(labels[a].box, labels[b].box)) << a << " " << b;
        }
    }
    for (int32_t y = 0; y < after.height; ++y)
        for (int32_t x = 0; x < after.width; ++x) {
            if (memcmp(before.row(y) + 4 * x, after.row(y) + 4 * x, 3) == 0) continue;
            const bool in_a_box = std::any_of(labels.begin(), labels.end(), [&](const Label &l) {
                return x >= l.box.x0 && x < l.box.x1 && y >= l.box.y0 && y < l.box.y1;
            });
            ASSERT_TRUE(in_a_box) << x << "," << y;
        }
    for (const Label &l : labels) {
        const Color halo = l.ink == treemap::DARK_INK ? treemap::LIGHT_INK : treemap::DARK_INK;
        int solid = 0;
        for (int32_t y = l.extent.y0; y < l.extent.y1; ++y)
            for (int32_t x = l.extent.x0; x < l.extent.x1; ++x) {
                if (mask.row(y)[4 * x] != 255) continue;
                const uint8_t *p = after.row(y) + 4 * x;
                EXPECT_TRUE(p[0] == l.ink.b && p[1] == l.ink.g && p[2] == l.ink.r);
                ++solid;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t nx = x + dx, ny = y + dy;
                        if (nx < l.box.x0 || ny < l.box.y0 || nx >= l.box.x1 || ny >= l.box.y1)
                            continue;
                        const uint8_t *q = after.row(ny) + 4 * nx;
                        const uint8_t *was = before.row(ny) + 4 * nx;
                        if (l.halo) {
                            EXPECT_TRUE(between(q, l.ink, halo))
                                << nx << "," << ny << ": " << int(q[0]) << " " << int(q[1]) << " "
                                << int(q[2]) << " from " << x << "," << y;
                        } else if (memcmp(q, was, 3) == 0) {
                            EXPECT_GE(contrast(q, l.ink), treemap::MIN_CONTRAST) << nx << "," << ny;
                        }
                    }
            }
        EXPECT_GT(solid, 0) << "no pixel of the label is covered whole";
        if (l.halo) {
            EXPECT_GE(treemap::contrast_ratio(l.ink, halo), treemap::MIN_CONTRAST);
        }
    }
}

treemap::Canvas filled(int32_t w, int32_t h, const std::function<Color(int32_t, int32_t)> &at) {
    treemap::Canvas c;
    EXPECT_TRUE(c.allocate(w, h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Color v = at(x, y);
            uint8_t *p = c.row(y) + 4 * x;
            p[0] = v.b, p[1] = v.g, p[2] = v.r, p[3] = 0xFF;
        }
    return c;
}

treemap::Canvas copy(const treemap::Canvas &c) {
    treemap::Canvas out;
    EXPECT_TRUE(out.allocate(c.width, c.height));
    memcpy(out.pixels.get(), c.pixels.get(), c.bytes());
    return out;
}

// On backgrounds where one ink reads and where neither does: the ink is
// chosen for them, and the grey and the stripes get a halo.
TEST(Labels, LegibleOnAnyBackground) {
    NEEDS_TEXT();
    treemap::Tree t;
    t.set_root("root", true);
    t.add_child(0, "Quarterly reports", true);
    t.add_child(0, "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-notes.txt", false, 10);
    t.add_child(1, "q1.pdf", false, 2048);
    t.sum_sizes();
    struct Case {
        const char *name;
        std::function<Color(int32_t, int32_t)> at;
        Color ink;
        bool halo;
    };
    const Case cases[] = {
        {"white",
         [](int32_t, int32_t) {
             return Color{255, 255, 255};
         },
         treemap::DARK_INK, false},
        {"black",
         [](int32_t, int32_t) {
             return Color{0, 0, 0};
         },
         treemap::LIGHT_INK, false},
        {"amber",
         [](int32_t, int32_t) {
             return Color{230, 180, 60};
         },
         treemap::DARK_INK, false},
        {"navy",
         [](int32_t, int32_t) {
             return Color{26, 26, 46};
         },
         treemap::LIGHT_INK, false},
        {"mid grey",
         [](int32_t, int32_t) {
             return Color{118, 118, 118};
         },
         {},
         true},
        {"stripes",
         [](int32_t x, int32_t) {
             return x % 6 < 3 ? Color{0, 0, 0} : Color{255, 255, 255};
         },
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const treemap::Canvas before = filled(300, 80, c.at);
        treemap::Canvas after = copy(before);
        treemap::Labeller labeller;
        std::string error;
        ASSERT_TRUE(labeller.prepare(12, error)) << error;
        const int32_t band = labeller.band();
        // A directory's band and a file's tile, side by side.
        const std::vector<treemap::LabelBox> boxes = {{1, 0, 0, 150, band}, {2, 150, 0, 300, 80}};
        std::vector<Label> labels = labeller.place(t, boxes, true, treemap::SizeUnits::binary);
        ASSERT_EQ(labels.size(), 2u);
        labeller.draw(after, labels);
        for (const Label &l : labels) {
            EXPECT_EQ(l.halo, c.halo);
            if (!c.halo) {
                EXPECT_TRUE(l.ink == c.ink);
            }
        }
        check_drawn(before, after, labels, 12);
        // The directory's size follows its name where both fit.
        EXPECT_EQ(labels[0].text, U"Quarterly reports  2.0K");
    }
}

// A real picture: the layout's bands and tiles, the renderer's pixels.
TEST(Labels, OnAPictureEachInItsBoxAndApart) {
    NEEDS_TEXT();
    treemap::Tree t;
    t.set_root("top", true);
    const char *dirs[] = {
        "alpha", "beta-with-a-name-far-too-long-to-fit-in-the-band-of-its-own-directory-at-all",
        "gamma", "d\xe9j\xe0"};
    uint32_t dir_node[4];
    for (int d = 0; d < 4; ++d) dir_node[d] = t.add_child(0, dirs[d], true);
    for (int d = 0; d < 4; ++d)
        for (int f = 0; f < 12; ++f)
            t.add_child(dir_node[d], "file-" + std::to_string(f) + (f % 3 ? ".png" : ".c"), false,
                        uint64_t(1000 * (d + 1) + 400 * (12 - f)));
    t.sum_sizes();
    const std::vector<uint64_t> w = treemap::layout_weights(t, false);
    const treemap::Palette palette(t, w);
    treemap::Labeller labeller;
    std::string error;
    ASSERT_TRUE(labeller.prepare(12, error)) << error;
    treemap::LayoutOptions opt;
    opt.width = 640, opt.height = 400;
    opt.header_height = labeller.band();
    std::vector<treemap::LabelBox> boxes;
    treemap::SceneNodes where;
    const treemap::Scene scene = treemap::build_scene(t, palette, w, opt, &where, &boxes);
    treemap::Canvas before;
    ASSERT_TRUE(before.allocate(opt.width, opt.height));
    ASSERT_TRUE(tamrix_render_scene(scene.tiles.data(), int32_t(scene.tiles.size()),
                                    scene.outlines.data(), int32_t(scene.outlines.size()),
                                    opt.width, opt.height, 0.2, 1, before.pixels.get(),
                                    before.bytes()));
    treemap::Canvas after = copy(before);
    std::vector<Label> labels = labeller.place(t, boxes, true, treemap::SizeUnits::binary);
    labeller.draw(after, labels);
    check_drawn(before, after, labels, 12);

    // Every directory is named, in its band (the root too), the long name
    // cut; files whose tiles hold a line are named.
    std::vector<std::u32string> dir_texts;
    size_t files = 0;
    for (const Label &l : labels) {
        if (t[l.node].is_dir)
            dir_texts.push_back(l.text);
        else
            ++files;
    }
    ASSERT_EQ(dir_texts.size(), 5u);
    EXPECT_EQ(dir_texts[0].substr(0, 5), U"top  ");
    EXPECT_NE(std::find_if(dir_texts.begin(), dir_texts.end(),
                           [](const std::u32string &s) {
                               return s.substr(0, 6) == U"beta-w" && s.back() == treemap::ELLIPSIS;
                           }),
              dir_texts.end());
    EXPECT_NE(
        std::find_if(dir_texts.begin(), dir_texts.end(),
                     [](const std::u32string &s) { return s.substr(0, 4) == U"d\uFFFDj\uFFFD"; }),
        dir_texts.end());
    EXPECT_GT(files, 8u);
    // Directories alone.
    EXPECT_EQ(labeller.place(t, boxes, false, treemap::SizeUnits::binary).size(), 5u);
}

}  // namespace
