// SPDX-License-Identifier: MIT
// The layout when its scratch memory cannot be had. This program is linked
// with malloc and free wrapped (-Wl,--wrap), so each of the layout's
// allocations can be made to fail in turn: the call must say so, write
// nothing, and give back whatever it had taken.
#include <gtest/gtest.h>
#include <stddef.h>

#include "layout_records.h"

extern "C" {
void *__real_malloc(size_t bytes);
void __real_free(void *p);
}

namespace {

// Counted only while a call under test runs, so that whatever else in this
// program allocates is left alone.
bool armed = false;
int calls = 0, fail_at = -1, live = 0;

}  // namespace

extern "C" void *__wrap_malloc(size_t bytes) {
    if (!armed) return __real_malloc(bytes);
    if (calls++ == fail_at) return nullptr;
    void *const p = __real_malloc(bytes);
    if (p) ++live;
    return p;
}

extern "C" void __wrap_free(void *p) {
    if (armed && p) --live;
    __real_free(p);
}

namespace {

using layout_test::options;
using tamrix_test::group;
using tamrix_test::leaf;

TEST(LayoutMemory, EachFailedAllocationIsReportedAndNothingIsKept) {
    const layout_test::Tree t = {group(-1),  group(0),   leaf(1, 3),
                                 leaf(1, 2), leaf(1, 1), leaf(0, 4)};
    const tamrix_layout_options opt = options(64, 48);
    const size_t n = t.size();

    // How many allocations a call makes, from one that succeeds.
    std::vector<tamrix_tile> tiles(n);
    std::vector<tamrix_outline> outlines(n);
    std::vector<tamrix_layout_rect> rects(n);
    tamrix_layout_result r{};
    armed = true, calls = 0, fail_at = -1, live = 0;
    int32_t status = tamrix_layout(t.data(), int32_t(n), &opt, tiles.data(), nullptr, int32_t(n),
                                   outlines.data(), nullptr, int32_t(n), rects.data(), &r);
    armed = false;
    ASSERT_EQ(status, TAMRIX_LAYOUT_OK);
    EXPECT_EQ(live, 0) << "a successful call keeps nothing";
    const int made = calls;
    ASSERT_GE(made, 1);

    for (int k = 0; k < made; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(made) + " fails");
        memset(tiles.data(), 0xAB, n * sizeof(tamrix_tile));
        memset(outlines.data(), 0xAB, n * sizeof(tamrix_outline));
        memset(rects.data(), 0xAB, n * sizeof(tamrix_layout_rect));
        r = tamrix_layout_result{-7, -7, -7};
        armed = true, calls = 0, fail_at = k, live = 0;
        status = tamrix_layout(t.data(), int32_t(n), &opt, tiles.data(), nullptr, int32_t(n),
                               outlines.data(), nullptr, int32_t(n), rects.data(), &r);
        armed = false;
        EXPECT_EQ(status, TAMRIX_LAYOUT_ERROR_MEMORY) << tamrix_layout_status_string(status);
        EXPECT_EQ(calls, k + 1) << "no allocation is tried after one fails";
        EXPECT_EQ(live, 0) << "what was had is given back";
        EXPECT_EQ(r.tile_count, 0);
        EXPECT_EQ(r.outline_count, 0);
        EXPECT_EQ(r.error_node, -1);
        const auto untouched = [](const void *p, size_t bytes) {
            const unsigned char *b = static_cast<const unsigned char *>(p);
            for (size_t i = 0; i < bytes; ++i)
                if (b[i] != 0xAB) return false;
            return true;
        };
        EXPECT_TRUE(untouched(tiles.data(), n * sizeof(tamrix_tile)));
        EXPECT_TRUE(untouched(outlines.data(), n * sizeof(tamrix_outline)));
        EXPECT_TRUE(untouched(rects.data(), n * sizeof(tamrix_layout_rect)));
    }
}

}  // namespace
