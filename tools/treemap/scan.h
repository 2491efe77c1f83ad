// SPDX-License-Identifier: MIT
// Directory scanning for the tamrix-treemap tool, with sizes counted the way
// du counts them, spread over threads.
#ifndef TAMRIX_TREEMAP_SCAN_H
#define TAMRIX_TREEMAP_SCAN_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "assemble.h"
#include "tree.h"

namespace treemap {

// Called now and then during a scan, on the calling thread, with the files
// and bytes seen so far (before links are told apart).
using ScanProgress = std::function<void(const ScanStats &)>;

struct ScanOptions {
    bool apparent_size = false;         // st_size instead of the blocks allocated
    bool one_file_system = false;       // stay on the file system of each PATH
    bool follow_links = false;          // follow symbolic links below each PATH
    bool exclude_caches = false;        // leave out directories tagged CACHEDIR.TAG
    bool kernel_file_systems = false;   // scan /proc, /sys and the like too
    bool special_files = false;         // keep links, devices, pipes and sockets, as taking no room
    bool owners = false;                // keep every entry's mode and owner
    std::vector<std::string> excludes;  // glob patterns of entries to leave out
    std::vector<FileId> leave_out;      // files that are never part of the scan
    ScanProgress progress;
    unsigned threads = 1;  // 0: one per processor
    // Directories held open at once, 0 for 16 a thread; deeper ones are
    // reached again through "..". Shrinks to what the process may open.
    uint32_t max_open_directories = 0;
};

// `path` made absolute against the working directory, as far as it can be
// without resolving links ("." and leading "./" folded in).
std::string absolute_path(const std::string &path);

// Scans `paths` into `tree`. One PATH is the tree's root; several are the
// children of a root named "/" (if any of them is absolute, each then
// named by its absolute path) or ".". Symbolic links below a PATH are not
// followed (nor counted) unless `follow_links`, and neither are sockets,
// pipes or devices; a symbolic link given as a PATH is followed. Entries
// that cannot be read are skipped and listed in `stats.errors`. The tree,
// its order and its sizes do not depend on the number of threads. Returns
// false when no PATH could be read.
bool scan_paths(const std::vector<std::string> &paths, const ScanOptions &options, Tree &tree,
                ScanStats &stats);

}  // namespace treemap

#endif
