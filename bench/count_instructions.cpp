// SPDX-License-Identifier: MIT
// Renders one scene's tiles once through one kernel, for counting the
// instructions that takes, under an emulator where no timing means anything
// or under valgrind (scripts/count-instructions.sh). The scenes are three
// small ones an emulator runs quickly, and the benchmark's. "none" builds
// the scene and renders nothing: the count to subtract.
#include <stdio.h>
#include <string.h>

#include <vector>

#include "bench_scenes.h"
#include "internal.h"
#include "tamrix_test/scenes.h"

namespace {

using tamrix_test::Cushion;
using tamrix_test::Random;
using tamrix_test::Scene;

tamrix_tile dome_tile(double x0, double y0, double x1, double y1, Random &rng) {
    Cushion c;
    c.add_ridge(x0, y0, x1, y1, 0.5);
    const uint8_t r = rng.byte(), g = rng.byte(), b = rng.byte();
    return tamrix_test::cushion_tile(x0, y0, x1, y1, c, r, g, b);
}

// One dome tile over the canvas; a nested treemap of about 1000 tiles;
// 10,000 tiles of 3 x 3 at random places; or a benchmark scene.
Scene make_scene(const char *name) {
    Scene s;
    Random rng(7);
    if (strcmp(name, "dome") == 0) {
        s.width = s.height = 512;
        s.tiles.push_back(dome_tile(0, 0, s.width, s.height, rng));
    } else if (strcmp(name, "treemap") == 0) {
        s.width = 480;
        s.height = 270;
        tamrix_test::scene_detail::split(s, rng, Cushion{}, 0, 0, s.width, s.height, 10, 0.5);
    } else if (strcmp(name, "tiles3x3") == 0) {
        s.width = s.height = 300;
        for (int i = 0; i < 10000; ++i) {
            const double x = double(rng.next() % 297), y = double(rng.next() % 297);
            s.tiles.push_back(dome_tile(x, y, x + 3, y + 3, rng));
        }
    } else {
        tamrix_bench::BenchScene b;
        if (tamrix_bench::build_scene(name, b)) s = b;
    }
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s KERNEL|none dome|treemap|tiles3x3|BENCH-SCENE\n", argv[0]);
        return 2;
    }
    const Scene s = make_scene(argv[2]);
    const int kernel = strcmp(argv[1], "none") == 0 ? -1 : tamrix::kernel_by_name(argv[1]);
    if (s.tiles.empty() || (kernel < 0 && strcmp(argv[1], "none") != 0)) {
        fprintf(stderr, "unknown kernel or scene\n");
        return 2;
    }
    std::vector<uint8_t> pixels(size_t(s.width) * size_t(s.height) * 4);
    if (kernel >= 0) {
        // The tiles alone: no background fill, no outlines.
        const tamrix::RenderArgs args{s.tiles.data(),
                                      int32_t(s.tiles.size()),
                                      nullptr,
                                      0,
                                      s.width,
                                      s.height,
                                      0.2,
                                      0,
                                      pixels.data(),
                                      pixels.size()};
        if (!tamrix::render(args, false, tamrix::KernelId(kernel))) return 1;
    }
    printf("%s %s %zu tiles %d pixels\n", argv[1], argv[2], s.tiles.size(), s.width * s.height);
    return 0;
}
