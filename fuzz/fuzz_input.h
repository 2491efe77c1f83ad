// SPDX-License-Identifier: MIT
// What the fuzz targets share: a failed check ends the run with its reason
// (libFuzzer then saves the input), and the readers of an input whose
// missing bytes read as zero, so that every input is a call.
#ifndef TAMRIX_FUZZ_INPUT_H
#define TAMRIX_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace tamrix_fuzz {

[[noreturn]] inline void fail(const char *what) {
    fprintf(stderr, "tamrix fuzz check failed: %s\n", what);
    abort();
}

inline void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

inline int8_t byte_at(const uint8_t *data, size_t size, size_t i) {
    return i < size ? int8_t(data[i]) : 0;
}

template <typename T>
T read_le(const uint8_t *data, size_t size, size_t at) {
    uint8_t raw[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T); ++i)
        if (at + i < size) raw[i] = data[at + i];
    // Records and fields are little-endian on every target we build for.
    T v;
    memcpy(&v, raw, sizeof v);
    return v;
}

}  // namespace tamrix_fuzz

#endif
