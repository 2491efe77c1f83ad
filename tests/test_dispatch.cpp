// SPDX-License-Identifier: MIT
// The kernel table and the choice from it. Every kernel gives the scalar
// kernel's bytes, so a detection that always answered "no" would pass every
// other test: here the library's detection is held against the compiler's,
// and a build configured with TAMRIX_REQUIRE_KERNELS (say "SSE2;AVX2", what
// the machine running the tests is known to have) fails where a kernel it
// names cannot run, instead of skipping it.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "tamrix_test/kernel_test.h"
#include "tamrix_test/records.h"
#include "tamrix_test/scenes.h"

#if TAMRIX_HAVE_NEON_KERNEL
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

using namespace tamrix;
using tamrix_test::required_kernels;

// What the compiler's own detection says about the instructions each
// kernel needs. A new kernel says here what it needs, or this fails.
bool compiler_says_supported(const std::string &name) {
    if (name == "C") return true;
#if TAMRIX_HAVE_X86_KERNELS
    __builtin_cpu_init();
    if (name == "SSE2") return __builtin_cpu_supports("sse2");
    if (name == "AVX2") return __builtin_cpu_supports("avx2");
    if (name == "AVX512")
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#endif
#if TAMRIX_HAVE_NEON_KERNEL
    // The kernel assumes Advanced SIMD without asking; the kernel's word
    // for it must match.
    if (name == "NEON") return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#endif
    ADD_FAILURE() << "no expectation for kernel " << name;
    return false;
}

TEST(KernelTable, ReferenceFirstNamesUnique) {
    ASSERT_GE(KERNEL_COUNT, 1);
    EXPECT_EQ(KERNELS[REFERENCE_KERNEL], &KERNEL_C);
    EXPECT_STREQ(KERNEL_C.name, "C");
    EXPECT_EQ(KERNEL_C.row, shade_row_C);
    std::set<std::string> names;
    for (int k = 0; k < KERNEL_COUNT; ++k) {
        ASSERT_NE(KERNELS[k], nullptr);
        EXPECT_TRUE(names.insert(KERNELS[k]->name).second) << KERNELS[k]->name;
        EXPECT_EQ(kernel_by_name(KERNELS[k]->name), k);
        EXPECT_NE(KERNELS[k]->row, nullptr);
        EXPECT_NE(KERNELS[k]->stream, nullptr);
    }
    EXPECT_EQ(kernel_by_name("no such kernel"), -1);
    EXPECT_FALSE(kernel_supported(KernelId(-1)));
    EXPECT_FALSE(kernel_supported(KernelId(KERNEL_COUNT)));
}

TEST(KernelTable, SupportAgreesWithTheCompilersDetection) {
    for (int k = 0; k < KERNEL_COUNT; ++k)
        EXPECT_EQ(kernel_supported(KernelId(k)), compiler_says_supported(KERNELS[k]->name))
            << KERNELS[k]->name;
}

TEST(KernelTable, TheChosenKernelIsTheBestSupported) {
    int best = REFERENCE_KERNEL;
    for (int k = 0; k < KERNEL_COUNT; ++k)
        if (compiler_says_supported(KERNELS[k]->name)) best = k;
    EXPECT_EQ(best_kernel(), best)
        << "chose " << kernel_name(best_kernel()) << ", expected " << kernel_name(KernelId(best));
}

TEST(KernelTable, RequiredKernelsAreBuilt) {
    for (const std::string &name : required_kernels())
        EXPECT_GE(kernel_by_name(name.c_str()), 0)
            << name << " is required (TAMRIX_REQUIRE_KERNELS) but not built";
}

// One test per kernel: it runs here, or is skipped by name, or, when the
// build requires it, fails (the fixture decides; every per-kernel suite
// does the same).
class EachKernel : public tamrix_test::KernelTest {};
TAMRIX_FOR_EACH_KERNEL(EachKernel);

TEST_P(EachKernel, RunsHereOrIsSkipped) {
    const tamrix_test::Scene s = tamrix_test::nested_scene(9, 97, 61);
    std::vector<uint8_t> want(s.canvas_bytes()), got(want.size());
    ASSERT_TRUE(render(s.args(want.data()), true, REFERENCE_KERNEL));
    ASSERT_TRUE(render(s.args(got.data()), true, kernel()));
    EXPECT_EQ(want, got);
}

}  // namespace
