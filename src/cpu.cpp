// SPDX-License-Identifier: MIT
// Processor feature detection and kernel dispatch. Built without any vector
// flags, so nothing here can use an instruction the processor lacks.
#include "internal.h"

#if TAMRIX_HAVE_X86_KERNELS
#include <cpuid.h>
#endif

namespace tamrix {

namespace {

enum : int { FEATURES_UNKNOWN = -1, FEATURE_AVX2 = 1 };

#if TAMRIX_HAVE_X86_KERNELS
int detect_features() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    const bool osxsave = (c >> 27) & 1, avx = (c >> 28) & 1;
    if (!osxsave || !avx) return 0;
    unsigned xcr0_lo, xcr0_hi;
    __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
    if ((xcr0_lo & 6u) != 6u) return 0;  // the OS must save XMM and YMM state
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return 0;
    return ((b >> 5) & 1) ? FEATURE_AVX2 : 0;
}

// The one piece of state the library keeps: what the processor offers.
// Racing first calls compute the same value, so relaxed order suffices.
int features() {
    static int cached = FEATURES_UNKNOWN;
    int f = __atomic_load_n(&cached, __ATOMIC_RELAXED);
    if (f == FEATURES_UNKNOWN) {
        f = detect_features();
        __atomic_store_n(&cached, f, __ATOMIC_RELAXED);
    }
    return f;
}
#endif  // TAMRIX_HAVE_X86_KERNELS: elsewhere there is nothing to detect

}  // namespace

bool kernel_supported(KernelId id) {
    switch (id) {
    case KERNEL_C: return true;
#if TAMRIX_HAVE_X86_KERNELS
    case KERNEL_SSE2: return true;  // part of x86-64 itself
    case KERNEL_AVX2: return (features() & FEATURE_AVX2) != 0;
#endif
    default: return false;
    }
}

KernelId best_kernel() {
#if TAMRIX_HAVE_X86_KERNELS
    return kernel_supported(KERNEL_AVX2) ? KERNEL_AVX2 : KERNEL_SSE2;
#else
    return KERNEL_C;
#endif
}

RowKernel kernel_function(KernelId id) {
    switch (id) {
#if TAMRIX_HAVE_X86_KERNELS
    case KERNEL_SSE2: return shade_row_SSE2;
    case KERNEL_AVX2: return shade_row_AVX2;
#endif
    default: return shade_row_C;
    }
}

const char *kernel_name(KernelId id) {
    switch (id) {
    case KERNEL_C: return "C";
    case KERNEL_SSE2: return "SSE2";
    case KERNEL_AVX2: return "AVX2";
    default: return "unknown";
    }
}

}  // namespace tamrix
