// SPDX-License-Identifier: MIT
// Sizes as du -h and du --si write them (du and numfmt --round=up gave the
// expected strings), and as the summary writes them.
#include <gtest/gtest.h>
#include <stdint.h>

#include "sizes.h"

namespace {

using treemap::long_size;
using treemap::short_size;
using treemap::SizeUnits;

// Compares the exact strings that short_size and long_size give for byte counts in binary, SI and
// plain byte units. The short form rounds up and keeps one decimal only below 10, so 10241 becomes
// 11K; the long form rounds to the nearest tenth and spells out its unit.
TEST(Sizes, ShortAsDuWritesThem) {
    struct Case {
        uint64_t n;
        const char *binary, *si;
    };
    // The counts sit on both sides of each change of form: the first unit at 1000 or 1024, the
    // loss of the decimal at 10, and the step to the next unit.
    const Case cases[] = {
        {0, "0", "0"},
        {1, "1", "1"},
        {999, "999", "999"},
        {1000, "1000", "1.0k"},
        {1001, "1001", "1.1k"},
        {1023, "1023", "1.1k"},
        {1024, "1.0K", "1.1k"},
        {1025, "1.1K", "1.1k"},
        {9999, "9.8K", "10k"},
        {10239, "10K", "11k"},  // 9.99 rounds up to a whole 10
        {10240, "10K", "11k"},
        {10241, "11K", "11k"},
        {99999, "98K", "100k"},
        {102399, "100K", "103k"},
        {999999, "977K", "1.0M"},
        {1048575, "1.0M", "1.1M"},  // 1023.999 KiB is shown as the next unit
        {1048576, "1.0M", "1.1M"},
        {999999999, "954M", "1.0G"},
        {1073741823, "1.0G", "1.1G"},
        {1099511627775, "1.0T", "1.1T"},
        {1125899906842623, "1.0P", "1.2P"},
        {UINT64_MAX, "16E", "19E"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(short_size(c.n, SizeUnits::binary), c.binary) << c.n;
        EXPECT_EQ(short_size(c.n, SizeUnits::si), c.si) << c.n;
        EXPECT_EQ(short_size(c.n, SizeUnits::bytes), std::to_string(c.n));
    }
}

TEST(Sizes, LongAsTheSummaryWritesThem) {
    EXPECT_EQ(long_size(1, SizeUnits::binary), "1 byte");
    EXPECT_EQ(long_size(1023, SizeUnits::binary), "1023 bytes");
    EXPECT_EQ(long_size(1024, SizeUnits::binary), "1.0 KiB");
    EXPECT_EQ(long_size(1044987904, SizeUnits::binary), "996.6 MiB");
    EXPECT_EQ(long_size(UINT64_MAX, SizeUnits::binary), "16.0 EiB");
    EXPECT_EQ(long_size(999, SizeUnits::si), "999 bytes");
    // 1.045 goes down to 1.0 here, where the short form's rounding up would make it 1.1.
    EXPECT_EQ(long_size(1044987904, SizeUnits::si), "1.0 GB");
    EXPECT_EQ(long_size(UINT64_MAX, SizeUnits::si), "18.4 EB");
    EXPECT_EQ(long_size(1044987904, SizeUnits::bytes), "1044987904 bytes");
}

}  // namespace
