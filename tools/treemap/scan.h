// SPDX-License-Identifier: MIT
// Directory scanning for the tamrix-treemap tool.
#ifndef TAMRIX_TREEMAP_SCAN_H
#define TAMRIX_TREEMAP_SCAN_H

#include <stdint.h>

#include <functional>
#include <string>

#include "layout.h"

namespace treemap {

struct ScanStats {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t directories = 0;
    uint64_t unreadable = 0;  // entries skipped because they could not be read
};

// Called now and then during a scan with the counts so far.
using ScanProgress = std::function<void(const ScanStats &)>;

// Scans `path` into `root`. Symbolic links below `path` are never followed
// (nor counted), and neither are sockets, pipes or devices; a symbolic link
// given as `path` itself is followed. Entries that cannot be read are counted
// in `stats.unreadable` and skipped. Returns false, with `error` set, only
// when `path` itself cannot be examined.
bool scan_tree(const std::string &path, Node &root, ScanStats &stats, std::string &error,
               const ScanProgress &progress = nullptr);

}  // namespace treemap

#endif
