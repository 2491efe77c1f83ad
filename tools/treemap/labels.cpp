// SPDX-License-Identifier: MIT
#include "labels.h"

#include <math.h>

#include <algorithm>

namespace treemap {

int32_t label_font_size(int32_t width, int32_t height) {
    // 12 px on 1920x1080, about 19 on 3840x2160; never below 9.
    const double area = double(width) * double(height) / (1920.0 * 1080.0);
    return int32_t(std::clamp(lround(12.0 * pow(area, 0.33)), 9L, 96L));
}

int32_t label_band(int32_t font_px) {
    return (3 * font_px + 1) / 2;
}

namespace {

// The relative luminance of a channel value, from the sRGB curve.
double linear(uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

struct Luminance {
    double of_channel[256];
    Luminance() {
        for (int v = 0; v < 256; ++v) of_channel[v] = linear(uint8_t(v));
    }
    // Of a pixel stored blue, green, red.
    double pixel(const uint8_t *p) const {
        return 0.2126 * of_channel[p[2]] + 0.7152 * of_channel[p[1]] + 0.0722 * of_channel[p[0]];
    }
    double color(Color c) const {
        return 0.2126 * of_channel[c.r] + 0.7152 * of_channel[c.g] + 0.0722 * of_channel[c.b];
    }
};

const Luminance &luminance() {
    static const Luminance table;
    return table;
}

double ratio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

PixelBox intersect(const PixelBox &a, const PixelBox &b) {
    return PixelBox{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1),
                    std::min(a.y1, b.y1)};
}

}  // namespace

double contrast_ratio(Color a, Color b) {
    return ratio(luminance().color(a), luminance().color(b));
}

bool Labeller::prepare(int32_t font_px, std::string &error) {
    if (!face_.load(font_px, error)) return false;
    band_ = label_band(font_px);
    pad_ = std::max(2, font_px / 4);
    return true;
}

std::vector<Label> Labeller::place(const Tree &tree, const std::vector<LabelBox> &boxes,
                                   bool files_too, SizeUnits units) {
    std::vector<Label> out;
    for (const LabelBox &b : boxes) {
        const bool dir = tree[b.node].is_dir;
        if (!files_too && !dir) continue;
        Label l;
        l.node = b.node;
        l.box = PixelBox{b.x0, b.y0, b.x1, b.y1};
        const int32_t room = l.box.width() - 2 * pad_;
        // The line at the top of the box, as in a directory's band.
        const int32_t line = std::min(band_, l.box.height());
        if (room <= 0 || line < face_.ascent() + face_.descent()) continue;
        const std::u32string name = shown_text(tree.name(b.node));
        // A directory's size follows its name where both fit.
        std::u32string text = name;
        if (dir) {
            const std::u32string sized =
                name + U"  " + shown_text(short_size(tree[b.node].size, units));
            text = face_.width(sized) <= room ? sized : name;
        }
        l.text = face_.fit(text, room);
        if (l.text.empty()) continue;
        l.x = l.box.x0 + pad_;
        l.baseline = l.box.y0 + (line - face_.ascent() - face_.descent()) / 2 + face_.ascent();
        l.extent = intersect(face_.extent(l.text, l.x, l.baseline), l.box);
        if (l.extent.empty()) continue;
        out.push_back(std::move(l));
    }
    return out;
}

void Labeller::draw(Canvas &canvas, std::vector<Label> &labels) {
    const Luminance &lum = luminance();
    const double dark = lum.color(DARK_INK), light = lum.color(LIGHT_INK);
    for (Label &l : labels) {
        // The pixels the text and its halo would lie on.
        const PixelBox under = intersect(
            PixelBox{l.extent.x0 - 1, l.extent.y0 - 1, l.extent.x1 + 1, l.extent.y1 + 1}, l.box);
        double lo = 1, hi = 0;
        for (int32_t y = under.y0; y < under.y1; ++y) {
            const uint8_t *row = canvas.row(y);
            for (int32_t x = under.x0; x < under.x1; ++x) {
                const double v = lum.pixel(row + size_t(x) * 4);
                lo = std::min(lo, v), hi = std::max(hi, v);
            }
        }
        // The ink whose worst contrast with the pixels beneath is higher;
        // a halo of the other where even that is too low.
        const double on_dark = ratio(light, hi), on_light = ratio(dark, lo);
        const bool use_light = on_dark >= on_light;
        l.ink = use_light ? LIGHT_INK : DARK_INK;
        l.halo = (use_light ? on_dark : on_light) < MIN_CONTRAST;
        const Color other = use_light ? DARK_INK : LIGHT_INK;
        face_.draw(canvas, l.text, l.x, l.baseline, l.box, l.ink, l.halo ? &other : nullptr);
    }
}

}  // namespace treemap
