// SPDX-License-Identifier: MIT
#include "sizes.h"

#include <stdio.h>

namespace treemap {

namespace {

std::string bytes_text(uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

}  // namespace

std::string short_size(uint64_t n, SizeUnits units) {
    const unsigned base = units == SizeUnits::si ? 1000 : 1024;
    if (units == SizeUnits::bytes || n < base) return std::to_string(n);
    const char *prefixes = units == SizeUnits::si ? "kMGTPE" : "KMGTPE";
    // Exact in 128 bits: base^6 and 10 * n both fit.
    unsigned __int128 unit = base;
    // Index into `prefixes`; it must move together with `unit`, which is the base to the power k +
    // 1.
    int k = 0;
    while (n / unit >= base) unit *= base, ++k;
    char buf[32];
    for (;;) {
        // Adding unit - 1 rounds up to whole tenths: 1025 in binary units gives (10250 + 1023) /
        // 1024 = 11, shown as "1.1K".
        const auto tenths = unsigned((n * (unsigned __int128)10 + unit - 1) / unit);
        if (tenths < 100) {
            snprintf(buf, sizeof buf, "%u.%u%c", tenths / 10, tenths % 10, prefixes[k]);
            break;
        }
        // From ten units on there is no decimal, and the size is rounded up afresh from n. 1048575
        // gives 1024 whole K, so the loop runs again with the next unit and ends at "1.0M".
        const auto whole = unsigned((n + unit - 1) / unit);
        // Rounded up to a whole `base` of this unit, it is 1.0 of the next.
        if (whole >= base && k < 5) {
            unit *= base, ++k;
            continue;
        }
        snprintf(buf, sizeof buf, "%u%c", whole, prefixes[k]);
        break;
    }
    return buf;
}

std::string long_size(uint64_t n, SizeUnits units) {
    const double base = units == SizeUnits::si ? 1000 : 1024;
    if (units == SizeUnits::bytes || double(n) < base) return bytes_text(n);
    static const char *binary[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    static const char *si[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double v = double(n) / base;
    // Counts the divisions after the first: 1044987904 takes one more, leaving 996.578 and k = 1,
    // hence "996.6 MiB".
    int k = 0;
    while (v >= base && k < 5) v /= base, ++k;
    char buf[32];
    snprintf(buf, sizeof buf, "%.1f %s", v, (units == SizeUnits::si ? si : binary)[k]);
    return buf;
}

}  // namespace treemap
