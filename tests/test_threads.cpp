// SPDX-License-Identifier: MIT
// Concurrent calls: many threads render at once, and each result must be the
// bytes of the same call made alone. Run under ThreadSanitizer by the tsan
// preset, where any shared mutable state in the library shows up as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "internal.h"
#include "tamrix_test/guarded_buffer.h"
#include "tamrix_test/kernel_test.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

using namespace tamrix_test;

namespace {

constexpr int THREADS = 8;
constexpr int ROUNDS = 3;  // scenes per thread

struct Job {
    Scene scene;
    bool overlay;
    std::unique_ptr<GuardedBuffer> buffer;  // canvas ends at a guard page
};

void prefill(uint8_t *p, size_t n, uint8_t seed) {
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(i * 7u + seed);
}

// Different sizes and scenes per job, scene and overlay calls.
std::vector<Job> make_jobs() {
    std::vector<Job> jobs;
    for (int i = 0; i < THREADS * ROUNDS; ++i) {
        Scene s = nested_scene(1000 + uint64_t(i), 40 + 13 * (i % 5), 30 + 11 * (i % 4));
        Job job{std::move(s), i % 3 == 2, nullptr};
        job.buffer = std::make_unique<GuardedBuffer>(job.scene.canvas_bytes());
        jobs.push_back(std::move(job));
    }
    return jobs;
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

// Every job drawn by `draw` on THREADS threads at once, then again alone:
// each result must be the same call's bytes.
template <typename Draw>
void expect_concurrent_calls_match_alone(Draw draw) {
    std::vector<Job> jobs = make_jobs();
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

// Through the exported entry points, as a host calls them; the first of
// these calls in the process detects the processor.
TEST(ThreadsEntryPoints, ConcurrentCallsMatchTheSameCallsMadeAlone) {
    expect_concurrent_calls_match_alone([](const Scene &s, bool overlay, uint8_t *pixels) {
        const auto entry = overlay ? tamrix_render_overlay : tamrix_render_scene;
        return entry(s.tiles.data(), int32_t(s.tiles.size()), s.outlines.data(),
                     int32_t(s.outlines.size()), s.width, s.height, s.ambient, 1, pixels,
                     s.canvas_bytes());
    });
}

class Threads : public KernelTest {};
TAMRIX_FOR_EACH_KERNEL(Threads);

TEST_P(Threads, ConcurrentCallsMatchTheSameCallsMadeAlone) {
    const tamrix::KernelId k = kernel();
    expect_concurrent_calls_match_alone([k](const Scene &s, bool overlay, uint8_t *pixels) {
        return tamrix::render(s.args(pixels), !overlay, k);
    });
}

// Threads drawing disjoint bands of one buffer together give the whole
// render: every band through this kernel, or every other band through the
// reference, so that two kernels share the buffer.
TEST_P(Threads, DisjointRegionsOfOneBufferMakeTheWholeRender) {
    const Scene s = nested_scene(77, 150, 97, 7);
    for (const bool overlay : {false, true})
        for (const bool mixed : {false, true}) {
            std::vector<uint8_t> whole(s.canvas_bytes());
            prefill(whole.data(), whole.size(), 3);
            ASSERT_TRUE(tamrix::render(s.args(whole.data()), !overlay, tamrix::REFERENCE_KERNEL));

            GuardedBuffer shared(s.canvas_bytes());
            prefill(shared.data(), shared.size(), 3);
            const tamrix::RenderArgs args = s.args(shared.data());
            // Uneven bands, one per thread, covering every row exactly once.
            const int bands = THREADS;
            StartLine start(bands);
            std::vector<std::thread> threads;
            std::vector<int> results(bands, -1);
            for (int b = 0; b < bands; ++b) {
                const int32_t y0 = s.height * b / bands, y1 = s.height * (b + 1) / bands;
                const tamrix::KernelId k = mixed && b % 2 ? tamrix::REFERENCE_KERNEL : kernel();
                threads.emplace_back([&, b, y0, y1, k] {
                    start.arrive_and_wait();
                    results[size_t(b)] = tamrix::render(args, !overlay, 0, y0, s.width, y1 - y0, k);
                });
            }
            for (auto &th : threads) th.join();
            for (int b = 0; b < bands; ++b) EXPECT_EQ(results[size_t(b)], 1) << "band " << b;
            EXPECT_EQ(0, memcmp(whole.data(), shared.data(), whole.size()))
                << "overlay " << overlay << ", mixed " << mixed;
        }
}

}  // namespace
