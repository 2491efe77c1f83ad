// SPDX-License-Identifier: MIT
#include "bands.h"

#include <math.h>

namespace tamrix_bench {

namespace {

// The rows [first, end) a record's edges can reach on a canvas `height`
// rows high: the span rules never go past the edges rounded outward, and a
// NaN edge is the canvas border. Empty when first >= end.
void reach(double y0, double y1, int32_t height, int64_t &first, int64_t &end) {
    // Comparing before the cast keeps infinities and huge values out of the integer conversion. A
    // NaN fails `y0 > 0` and gives 0, while in the next line it fails `y1 < height` and gives
    // `height`.
    first = y0 > 0 ? (y0 < height ? int64_t(floor(y0)) : height) : 0;
    end = y1 < height ? (y1 > 0 ? int64_t(ceil(y1)) : 0) : height;
}

template <class Record>
void deal(const std::vector<Record> &records, int32_t height, int32_t rows,
          std::vector<Band> &bands, std::vector<Record> Band::*list) {
    for (const Record &r : records) {
        int64_t first, end;
        reach(r.y0, r.y1, height, first, end);
        // Rounding the end up keeps a partly reached band: with 64 rows, edges 63.2 and 64.2 give
        // first 63 and end 65, so b runs over bands 0 and 1. As end is at most `height`, b stays
        // below the number of bands.
        for (int64_t b = first / rows; b < (end + rows - 1) / rows; ++b)
            (bands[size_t(b)].*list).push_back(r);
    }
}

}  // namespace

std::vector<Band> split_into_bands(const tamrix_test::Scene &s, int32_t rows) {
    std::vector<Band> bands;
    // For 1080 rows in bands of 64 this makes 17 bands, the last starting at 1024 with 56 rows.
    // `rows` must be positive or the loop does not advance.
    for (int32_t y = 0; y < s.height; y += rows)
        bands.push_back({y, y + rows <= s.height ? rows : s.height - y, {}, {}});
    deal(s.tiles, s.height, rows, bands, &Band::tiles);
    deal(s.outlines, s.height, rows, bands, &Band::outlines);
    return bands;
}

BandPool::BandPool(int threads) : threads_(threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
}

BandPool::~BandPool() {
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        ++generation_;
    }
    start_.notify_all();
    for (auto &w : workers_) w.join();
}

void BandPool::run(std::function<void(int)> job) {
    {
        std::lock_guard<std::mutex> lock(m_);
        job_ = std::move(job);
        // Set under the same lock as the new generation, so a worker that wakes finds both the job
        // and the full count.
        pending_ = threads_ - 1;
        ++generation_;
    }
    start_.notify_all();
    job_(0);
    std::unique_lock<std::mutex> lock(m_);
    // Workers call `job_` without the lock, so it must not be replaced, nor what it refers to go
    // away, until the last one has counted down.
    done_.wait(lock, [this] { return pending_ == 0; });
}

void BandPool::work(int band) {
    uint64_t seen = 0;
    for (;;) {
        std::unique_lock<std::mutex> lock(m_);
        // Comparing generations, not just waiting for a signal, lets a worker that was late to
        // wait still see the frame, and makes it run each job once.
        start_.wait(lock, [&] { return generation_ != seen; });
        seen = generation_;
        if (stop_) return;
        lock.unlock();
        job_(band);
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

}  // namespace tamrix_bench
