// SPDX-License-Identifier: MIT
// Linked into test modules beside the library's objects: names the kernels
// the objects hold and the one every render takes.
#include "internal.h"

#define PROBE_EXPORT(name) extern "C" __attribute__((export_name(name)))

PROBE_EXPORT("probe_kernel_count") int probe_kernel_count() {
    return tamrix::KERNEL_COUNT;
}

// A NUL-terminated name in the module's memory.
PROBE_EXPORT("probe_kernel_name") const char *probe_kernel_name(int k) {
    return tamrix::kernel_name(tamrix::KernelId(k));
}

PROBE_EXPORT("probe_best_kernel") int probe_best_kernel() {
    return tamrix::best_kernel();
}
