// SPDX-License-Identifier: MIT
// The kernels as the tests, the benchmark and the fuzz target see them,
// all taken from the library's one table, so a kernel added there runs
// through every one of them by name.
#ifndef TAMRIX_TEST_KERNELS_H
#define TAMRIX_TEST_KERNELS_H

#include <vector>

#include "internal.h"

namespace tamrix_test {

// Every kernel built into the library, in the table's order: the
// reference first. Asks nothing of the processor.
inline std::vector<tamrix::KernelId> built_kernels() {
    std::vector<tamrix::KernelId> ids;
    for (int k = 0; k < tamrix::KERNEL_COUNT; ++k) ids.push_back(tamrix::KernelId(k));
    return ids;
}

// The built kernels other than the reference: those compared with it.
inline std::vector<tamrix::KernelId> vector_kernels() {
    std::vector<tamrix::KernelId> ids = built_kernels();
    ids.erase(ids.begin());
    return ids;
}

// Every kernel this processor can run, the reference first.
inline std::vector<tamrix::KernelId> supported_kernels() {
    std::vector<tamrix::KernelId> ids;
    for (tamrix::KernelId k : built_kernels())
        if (tamrix::kernel_supported(k)) ids.push_back(k);
    return ids;
}

}  // namespace tamrix_test

#endif
