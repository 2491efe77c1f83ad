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
#include "tamrix_test/stack_probe.h"

namespace {

using namespace tamrix;
using tamrix_test::nested_scene;
using tamrix_test::Scene;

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
    job.used = tamrix_test::stack_used([&] {
        job.ok = render(a, true, job.kernel) &&
                 render(a, false, 0, s.height / 3, s.width, s.height / 3, job.kernel);
    });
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
#if !TAMRIX_SANITIZED
    EXPECT_LT(job.used, tamrix_test::STACK_LIMIT) << "used " << job.used;
#endif
    EXPECT_GT(job.used, 0u) << "the probe saw no stack use at all";
}

}  // namespace
