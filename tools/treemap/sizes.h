// SPDX-License-Identifier: MIT
// How the tamrix-treemap tool writes a number of bytes: in binary units
// (KiB, MiB: powers of 1024, the default), in SI units (kB, MB: powers of
// 1000, --si) or as the plain number (--bytes).
#ifndef TAMRIX_TREEMAP_SIZES_H
#define TAMRIX_TREEMAP_SIZES_H

#include <stdint.h>

#include <string>

namespace treemap {

enum class SizeUnits { binary, si, bytes };

// As du -h (or du --si) writes it: "0", "999", "1.0K", "10K", "997M", "16E"
// (SI: "1.0k"), rounded up, so that a size is never shown smaller than it
// is; with SizeUnits::bytes the plain number.
std::string short_size(uint64_t n, SizeUnits units);

// As the summary writes it: "1 byte", "512 bytes", "996.6 MiB" (SI:
// "1.0 GB"), rounded to the nearest tenth; with SizeUnits::bytes
// "1044987904 bytes".
std::string long_size(uint64_t n, SizeUnits units);

}  // namespace treemap

#endif
