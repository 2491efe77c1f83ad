// SPDX-License-Identifier: MIT
// Concurrent calls: many threads render at once, and each result must be the
// bytes of the same call made alone. Run under ThreadSanitizer by the tsan
// preset, where any shared mutable state in the library shows up as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "guarded_buffer.h"
#include "internal.h"
#include "scenes.h"

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 3;  // scenes per thread

struct Job {
    Scene scene;
    bool overlay;
    std::unique_ptr<GuardedBuffer> buffer;  // canvas ends at a guard page
};

size_t canvas_bytes(const Scene &s) {
    return size_t(s.width) * size_t(s.height) * 4;
}

void prefill(uint8_t *p, size_t n, uint8_t seed) {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i * 7u + seed);
}

bool draw(const Scene &s, bool overlay, uint8_t *pixels) {
    const auto entry = overlay ? tamrix_render_overlay : tamrix_render_scene;
    return entry(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                 int32_t(s.outlines.size()), s.width, s.height, s.ambient, 1, pixels,
                 canvas_bytes(s));
}

// Releases all threads at once, so that their calls overlap as much as
// possible (including the very first call, which detects the processor).
class StartLine {
   public:
    explicit StartLine(int n) : waiting_(n) {}
    void arrive_and_wait() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) std::this_thread::yield();
    }

   private:
    std::atomic<int> waiting_;
};

TEST(Threads, ConcurrentCallsMatchTheSameCallsMadeAlone) {
    std::vector<Job> jobs;
    for (int i = 0; i < THREADS * ROUNDS; ++i) {
        // Different sizes and scenes per job, both entry points.
        Scene s = nested_scene(1000 + uint64_t(i), 40 + 13 * (i % 5), 30 + 11 * (i % 4));
        Job job{std::move(s), i % 3 == 2, nullptr};
        job.buffer = std::make_unique<GuardedBuffer>(canvas_bytes(job.scene));
        jobs.push_back(std::move(job));
    }

    StartLine start(THREADS);
    std::vector<std::thread> threads;
    std::vector<int> results(jobs.size(), -1);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int r = 0; r < ROUNDS; ++r) {
                const size_t j = size_t(t * ROUNDS + r);
                Job &job = jobs[j];
                prefill(job.buffer->data(), job.buffer->size(), uint8_t(j));
                results[j] = draw(job.scene, job.overlay, job.buffer->data());
            }
        });
    }
    for (auto &th : threads) th.join();

    for (size_t j = 0; j < jobs.size(); ++j) {
        const Job &job = jobs[j];
        std::vector<uint8_t> alone(job.buffer->size());
        prefill(alone.data(), alone.size(), uint8_t(j));
        ASSERT_TRUE(draw(job.scene, job.overlay, alone.data()));
        EXPECT_EQ(results[j], 1) << "job " << j;
        EXPECT_EQ(0, memcmp(alone.data(), job.buffer->data(), alone.size())) << "job " << j;
    }
}

// Threads drawing disjoint bands of one buffer, each with a different
// kernel where the processor has several, together give the whole render.
TEST(Threads, DisjointRegionsOfOneBufferMakeTheWholeRender) {
    const Scene s = nested_scene(77, 150, 97, 7);
    std::vector<tamrix::KernelId> kernels;
    for (int k = 0; k < tamrix::KERNEL_COUNT; ++k)
        if (tamrix::kernel_supported(tamrix::KernelId(k))) kernels.push_back(tamrix::KernelId(k));

    for (const bool overlay : {false, true}) {
        tamrix::RenderArgs args{s.tiles.data(),    int32_t(s.tiles.size()),
                                s.outlines.data(), int32_t(s.outlines.size()),
                                s.width,           s.height,
                                s.ambient,         1,
                                nullptr,           canvas_bytes(s)};
        std::vector<uint8_t> whole(canvas_bytes(s));
        prefill(whole.data(), whole.size(), 3);
        args.pixels = whole.data();
        ASSERT_TRUE(tamrix::render(args, !overlay, tamrix::KERNEL_C));

        GuardedBuffer shared(canvas_bytes(s));
        prefill(shared.data(), shared.size(), 3);
        args.pixels = shared.data();
        // Uneven bands, one per thread, covering every row exactly once.
        const int bands = THREADS;
        StartLine start(bands);
        std::vector<std::thread> threads;
        std::vector<int> results(bands, -1);
        for (int b = 0; b < bands; ++b) {
            const int32_t y0 = s.height * b / bands, y1 = s.height * (b + 1) / bands;
            threads.emplace_back([&, b, y0, y1] {
                start.arrive_and_wait();
                results[size_t(b)] = tamrix::render(args, !overlay, 0, y0, s.width, y1 - y0,
                                                    kernels[size_t(b) % kernels.size()]);
            });
        }
        for (auto &th : threads) th.join();
        for (int b = 0; b < bands; ++b) EXPECT_EQ(results[size_t(b)], 1) << "band " << b;
        EXPECT_EQ(0, memcmp(whole.data(), shared.data(), whole.size())) << "overlay " << overlay;
    }
}

}  // namespace
