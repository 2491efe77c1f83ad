// SPDX-License-Identifier: MIT
// How much stack a call takes: a call of either library must stay under
// STACK_LIMIT (tests/test_stack.cpp says why).
#ifndef TAMRIX_TEST_STACK_PROBE_H
#define TAMRIX_TEST_STACK_PROBE_H

#include <stddef.h>
#include <stdint.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAMRIX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAMRIX_SANITIZED 1
#endif

namespace tamrix_test {

// Sanitizers pad every frame and run their own code on the stack: there
// the figure is only reported, not held to the limit.
[[maybe_unused]] constexpr size_t STACK_LIMIT = 16 * 1024;
constexpr size_t STACK_PROBE = 48 * 1024;
constexpr uint8_t STACK_MARK = 0xA5;

// Marks (paint) or measures (!paint) the stack below the caller: the same
// function both times, so its buffer lies at the same addresses. Returns
// how many bytes, from the deepest end up, still hold the mark. Measuring
// reads what the calls in between left in the buffer, on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((noinline)) inline size_t probe_stack(bool paint) {
    volatile uint8_t area[STACK_PROBE];
    if (paint) {
        for (size_t i = 0; i < STACK_PROBE; ++i) area[i] = STACK_MARK;
        return 0;
    }
    size_t n = 0;
    while (n < STACK_PROBE && area[n] == STACK_MARK) ++n;
    return n;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// The bytes of stack `call()` reaches below this function's frame.
template <class Call>
__attribute__((noinline)) size_t stack_used(const Call &call) {
    probe_stack(true);
    call();
    return STACK_PROBE - probe_stack(false);
}

}  // namespace tamrix_test

#endif
