// SPDX-License-Identifier: MIT
// Tests run once per kernel, each instance named by its kernel
// (Kernels/Digest.ReproducesTheCommittedBytes/AVX2), so
// `--gtest_filter='*/AVX2'` runs one path and a failure says which.
// Instances exist for every built kernel: one the processor cannot run is
// skipped by name, or fails when the build requires it
// (TAMRIX_REQUIRE_KERNELS, e.g. "SSE2,AVX2", what the machine running the
// tests is known to have). Instantiating asks nothing of the processor, so
// a test's first call can still be the one that detects it.
#ifndef TAMRIX_TEST_KERNEL_TEST_H
#define TAMRIX_TEST_KERNEL_TEST_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "internal.h"
#include "tamrix_test/kernels.h"

#ifndef TAMRIX_REQUIRE_KERNELS
#define TAMRIX_REQUIRE_KERNELS ""
#endif

namespace tamrix_test {

// The kernels the build says must run here, from a list like "SSE2,AVX2".
inline std::vector<std::string> required_kernels() {
    std::vector<std::string> names;
    std::string list = TAMRIX_REQUIRE_KERNELS, name;
    for (char ch : list + ",") {
        if (ch == ',' || ch == ';' || ch == ' ') {
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else {
            name += ch;
        }
    }
    return names;
}

inline bool kernel_required(const std::string &name) {
    for (const std::string &r : required_kernels())
        if (r == name) return true;
    return false;
}

class KernelTest : public ::testing::TestWithParam<tamrix::KernelId> {
   protected:
    void SetUp() override {
        if (tamrix::kernel_supported(kernel())) return;
        const std::string name = tamrix::kernel_name(kernel());
        if (kernel_required(name))
            FAIL() << name << " is required but this processor cannot run it";
        GTEST_SKIP() << "this processor cannot run " << name;
    }
    tamrix::KernelId kernel() const { return GetParam(); }
    const char *kernel_name() const { return tamrix::kernel_name(kernel()); }
};

struct KernelParamName {
    std::string operator()(const ::testing::TestParamInfo<tamrix::KernelId> &info) const {
        return tamrix::kernel_name(info.param);
    }
};

}  // namespace tamrix_test

namespace tamrix {
// Test listings and failures show the kernel's name, not its number.
inline void PrintTo(KernelId k, std::ostream *os) {
    *os << kernel_name(k);
}
}  // namespace tamrix

// The suite's tests once per built kernel.
#define TAMRIX_FOR_EACH_KERNEL(suite)                                                             \
    INSTANTIATE_TEST_SUITE_P(Kernels, suite, ::testing::ValuesIn(::tamrix_test::built_kernels()), \
                             ::tamrix_test::KernelParamName())

// Once per built kernel other than the reference, for tests that compare
// a kernel with it; a build with the reference alone has none.
#define TAMRIX_FOR_EACH_VECTOR_KERNEL(suite)                                                       \
    GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(suite);                                          \
    INSTANTIATE_TEST_SUITE_P(Kernels, suite, ::testing::ValuesIn(::tamrix_test::vector_kernels()), \
                             ::tamrix_test::KernelParamName())

#endif
