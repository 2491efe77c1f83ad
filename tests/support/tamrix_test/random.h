// SPDX-License-Identifier: MIT
// The one random source of the tests, the fuzz checks' helpers and the
// scene builders, and the values that break careless code. Splitmix64 and
// only integer arithmetic, +, * and / on doubles: the same seed gives the
// same values on every platform and standard library, so a scene built
// from it can have a committed digest.
#ifndef TAMRIX_TEST_RANDOM_H
#define TAMRIX_TEST_RANDOM_H

#include <stdint.h>
#include <string.h>

#include <iterator>
#include <limits>

namespace tamrix_test {

// NaN of both signs, infinities, signed zeros, subnormals, the int32 and .5
// boundaries, squares that overflow or vanish, and a few small coordinates
// and colour factors, so that drawn records also land on a canvas.
inline constexpr double HOSTILE_VALUES[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    -0.5,
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    std::numeric_limits<double>::min(),
    -std::numeric_limits<double>::min(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min() / 3,
    1e-300,
    1e300,
    -1e300,
    std::numeric_limits<double>::max(),
    -std::numeric_limits<double>::max(),
    1e154,
    -1.5e154,
    2147483648.0,
    -2147483648.0,
    2147483647.0,
    2147483647.5,
    -2147483648.5,
    2147483646.5,
    -2147483649.0,
    4294967296.0,
    1e-8,
    1e-12,
    -1e-12,
    0.1,
    -0.1,
    2.5,
    -1.5,
    3.0,
    3.5,
    -2.5,
    7.0,
    9.5,
    12.75,
    31.0,
    64.0,
    255.0,
    1.0 / 255.0,
    0.9999999999999999,
};
inline constexpr int HOSTILE_COUNT = int(std::size(HOSTILE_VALUES));

class Random {
   public:
    // Usable wherever the standard library wants a source of random bits.
    using result_type = uint64_t;
    static constexpr uint64_t min() { return 0; }
    static constexpr uint64_t max() { return ~uint64_t(0); }

    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {  // splitmix64
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t operator()() { return next(); }

    // Uniform in [0, 1) from the top 53 bits.
    double unit() { return double(next() >> 11) / 9007199254740992.0; }
    uint8_t byte() { return uint8_t(next() >> 56); }
    // 0 to n - 1 (n > 0).
    int below(int n) { return int(next() % uint64_t(n)); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }

    double hostile() { return HOSTILE_VALUES[below(HOSTILE_COUNT)]; }
    // Any bit pattern at all: NaNs with payloads, subnormals, anything.
    double raw_double() {
        const uint64_t bits = next();
        double d;
        memcpy(&d, &bits, sizeof d);
        return d;
    }
    // Mostly ordinary values, often a hostile one, now and then raw bits.
    double any(double lo, double hi) {
        const int r = below(10);
        if (r < 5) return uniform(lo, hi);
        if (r < 9) return hostile();
        return raw_double();
    }

   private:
    uint64_t state_;
};

}  // namespace tamrix_test

#endif
