// SPDX-License-Identifier: MIT
// How the tool cuts a picture into regions for its drawing threads, and
// how those threads run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "canvas.h"
#include "parallel.h"

namespace {

TEST(DrawRegions, CoverThePictureInPiecesOfBoundedSize) {
    struct Case {
        int32_t w, h;
    };
    // Small, usual, square at the limit, and the extremes of shape at the
    // limit's pixel count, where rows of 64 once made a million calls of 64
    // pixels, or one call of 2^30.
    const Case cases[] = {{1, 1},       {3, 5},       {1920, 1080}, {32768, 32768}, {1 << 30, 1},
                          {1, 1 << 30}, {3000001, 3}, {5, 1 << 26}, {100000, 10000}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + "x" + std::to_string(k.h));
        const std::vector<treemap::Region> regions = treemap::draw_regions(k.w, k.h);
        const uint64_t pixels = uint64_t(k.w) * uint64_t(k.h);
        // Row by row, each region starts where the one before it ended.
        int64_t x = 0, y = 0, band = 0;
        uint64_t covered = 0, largest = 0;
        for (const treemap::Region &r : regions) {
            ASSERT_EQ(r.x, x);
            ASSERT_EQ(r.y, y);
            ASSERT_GT(r.width, 0);
            ASSERT_GT(r.height, 0);
            if (x == 0) band = r.height;
            ASSERT_EQ(r.height, band);  // one band, one height
            ASSERT_LE(int64_t(r.x) + r.width, k.w);
            ASSERT_LE(int64_t(r.y) + r.height, k.h);
            const uint64_t n = uint64_t(r.width) * uint64_t(r.height);
            covered += n;
            largest = std::max(largest, n);
            x += r.width;
            if (x == k.w) x = 0, y += r.height;
        }
        EXPECT_EQ(y, k.h);
        EXPECT_EQ(covered, pixels);
        EXPECT_LE(largest, uint64_t(1) << 21);
        // Few enough calls: pieces of at least 2^17 pixels, save one at the
        // end of each band and the last band.
        EXPECT_LE(regions.size(), pixels / (uint64_t(1) << 17) + 2 * (uint64_t(k.w) >> 21) + 2);
    }
}

// Every task runs once; what a task throws on any thread, or the progress
// report on the calling one, stops the tasks not yet begun and comes out of
// the call once every thread has ended, rather than ending the process.
TEST(ParallelFor, RunsEachTaskOnceAndPassesOnWhatOneThrows) {
    for (const bool report : {false, true}) {
        SCOPED_TRACE(report ? "with progress" : "without progress");
        std::vector<std::atomic<int>> runs(1000);
        treemap::parallel_for(
            runs.size(), 4, [&](size_t k) { ++runs[k]; },
            report ? std::function<void(size_t)>([](size_t) {}) : nullptr);
        EXPECT_TRUE(std::all_of(runs.begin(), runs.end(), [](const auto &n) { return n == 1; }));

        for (const size_t failing : {size_t(0), size_t(1), size_t(500), size_t(999)}) {
            EXPECT_THROW(treemap::parallel_for(
                             1000, 4,
                             [&](size_t k) {
                                 if (k == failing) throw std::bad_alloc();
                             },
                             report ? std::function<void(size_t)>([](size_t) {}) : nullptr),
                         std::bad_alloc)
                << failing;
        }
    }
    // The other threads hold their tasks until the progress report has run,
    // so it surely runs while they are busy and they must still be joined.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> reported{false};
    EXPECT_THROW(treemap::parallel_for(
                     1000, 4,
                     [&](size_t) {
                         while (std::this_thread::get_id() != caller && !reported)
                             std::this_thread::yield();
                     },
                     [&](size_t) {
                         reported = true;
                         throw std::bad_alloc();
                     }),
                 std::bad_alloc);
}

}  // namespace
