// SPDX-License-Identifier: MIT
// Stack use. Hosts call from threads with small stacks (musl's default is
// 128 KiB, some embedders give 64 KiB), so a render call, staging chunk
// included, must stay under 16 KiB of stack, with every kernel.
#include <gtest/gtest.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "internal.h"
#include "tamrix_test/kernel_test.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAMRIX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMRIX_SANITIZED 1
#endif

namespace {

using namespace tamrix;
using tamrix_test::nested_scene;
using tamrix_test::Scene;

[[maybe_unused]] constexpr size_t LIMIT = 16 * 1024;  // not checked under sanitizers
constexpr size_t PROBE = 48 * 1024;
constexpr uint8_t MARK = 0xA5;

// Marks (paint) or measures (!paint) the stack below the caller: the same
// function both times, so its buffer lies at the same addresses. Returns
// how many bytes, from the deepest end up, still hold the mark. Measuring
// reads what the calls in between left in the buffer, on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((noinline)) size_t probe_stack(bool paint) {
    volatile uint8_t area[PROBE];
    if (paint) {
        for (size_t i = 0; i < PROBE; ++i) area[i] = MARK;
        return 0;
    }
    size_t n = 0;
    while (n < PROBE && area[n] == MARK) ++n;
    return n;
}

struct Job {
    KernelId kernel;
    const Scene *scene;
    std::vector<uint8_t> pixels;
    size_t used = 0;
    bool ok = false;
};

// The nested treemap, whole and as a band, through one kernel; `used` is
// the deepest the calls reached below this function's frame.
void render_measured(Job &job) {
    const Scene &s = *job.scene;
    const RenderArgs a = s.args(job.pixels.data(), job.pixels.size());
    probe_stack(true);
    job.ok = render(a, true, job.kernel) &&
             render(a, false, 0, s.height / 3, s.width, s.height / 3, job.kernel);
    job.used = PROBE - probe_stack(false);
}

void *thread_main(void *arg) {
    render_measured(*static_cast<Job *>(arg));
    return nullptr;
}

// A big scene: every path (chunks filled and flushed, wide tiles row by
// row, frames) runs many times.
const Scene &treemap() {
    static const Scene s = nested_scene(3, 1200, 700, 9);
    return s;
}

// 64 KiB, or the smallest stack a thread may have where that is more
// (128 KiB with glibc on aarch64, whose pages may be 64 KiB).
size_t thread_stack() {
    size_t size = 64 * 1024;
#ifdef PTHREAD_STACK_MIN
    if (size < size_t(PTHREAD_STACK_MIN)) size = size_t(PTHREAD_STACK_MIN);
#endif
    return size;
}

class Stack : public tamrix_test::KernelTest {};
TAMRIX_FOR_EACH_KERNEL(Stack);

TEST_P(Stack, RendersOnA64KiBThread) {
    const Scene &s = treemap();
    Job alone{kernel(), &s, std::vector<uint8_t>(s.canvas_bytes())};
    render_measured(alone);
    ASSERT_TRUE(alone.ok);

    Job job{kernel(), &s, std::vector<uint8_t>(s.canvas_bytes())};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, thread_stack()), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, thread_main, &job), 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(job.ok) << thread_stack() << " bytes";
    EXPECT_EQ(job.pixels, alone.pixels);
}

TEST_P(Stack, ACallUsesLessThan16KiB) {
    const Scene &s = treemap();
    Job job{kernel(), &s, std::vector<uint8_t>(s.canvas_bytes())};
    render_measured(job);
    ASSERT_TRUE(job.ok);
    RecordProperty(std::string("stack_") + kernel_name(), int(job.used));
    std::printf("%s: %zu bytes of stack\n", kernel_name(), job.used);
#if TAMRIX_SANITIZED
    // Sanitizers pad every frame and run their own code on the stack: the
    // figure is only reported there.
#else
    EXPECT_LT(job.used, LIMIT) << "used " << job.used;
#endif
    EXPECT_GT(job.used, 0u) << "the probe saw no stack use at all";
}

}  // namespace
