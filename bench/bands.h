// SPDX-License-Identifier: MIT
// A host's picture drawn in horizontal bands, one region call per band:
// the records each band can touch, sorted out once per picture, and a pool
// of threads that draws the bands of a frame at once.
#ifndef TAMRIX_BENCH_BANDS_H
#define TAMRIX_BENCH_BANDS_H

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tamrix_test/records.h"

namespace tamrix_bench {

// The one-thread banded renders: the bands' height, and the scenes drawn so.
inline constexpr int32_t STRIP_ROWS = 64;
inline constexpr const char *STRIP_SCENES[] = {"Nested", "Squarified1080"};

// Rows first_row .. first_row + rows - 1 of a picture, and the records, in
// their order, whose rows can reach them: a region call with these draws
// the band's bytes exactly as a call with all the records does.
struct Band {
    int32_t first_row, rows;
    std::vector<tamrix_tile> tiles;
    std::vector<tamrix_outline> outlines;
};

// The picture in bands of `rows` rows (the last one shorter), each with its
// records. A record goes to every band between its top and bottom edges,
// rounded outward (a NaN edge reaching the canvas border).
std::vector<Band> split_into_bands(const tamrix_test::Scene &s, int32_t rows);

// Runs a job once per band of a frame, each band on its own thread, band 0
// on the calling one. The workers live across frames, as in a host, so
// thread start-up is not what is measured.
class BandPool {
   public:
    explicit BandPool(int threads);
    ~BandPool();
    BandPool(const BandPool &) = delete;
    BandPool &operator=(const BandPool &) = delete;
    void run(std::function<void(int)> job);

   private:
    void work(int band);
    const int threads_;
    std::vector<std::thread> workers_;
    std::mutex m_;
    std::condition_variable start_, done_;
    std::function<void(int)> job_;
    uint64_t generation_ = 0;
    int pending_ = 0;
    bool stop_ = false;
};

}  // namespace tamrix_bench

#endif
