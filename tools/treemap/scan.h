// SPDX-License-Identifier: MIT
// Directory scanning for the tamrix-treemap tool, with sizes counted the way
// du counts them.
#ifndef TAMRIX_TREEMAP_SCAN_H
#define TAMRIX_TREEMAP_SCAN_H

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "file_id.h"
#include "tree.h"

namespace treemap {

struct ScanStats {
    uint64_t files = 0;                       // regular files, every name of a hard-linked one
    uint64_t bytes = 0;                       // each inode once, saturating
    uint64_t directories = 0;                 // directories read
    uint64_t unreadable = 0;                  // entries skipped because they could not be read...
    std::map<std::string, uint64_t> reasons;  // ...by reason, such as "permission denied"
    uint64_t excluded = 0;                    // entries left out by --exclude
    uint64_t extra_links = 0;                 // names of files already counted
    uint32_t most_open_directories = 0;       // for the record: the bound held
};

// Called now and then during a scan with the counts so far.
using ScanProgress = std::function<void(const ScanStats &)>;

struct ScanOptions {
    bool apparent_size = false;         // st_size instead of the blocks allocated
    bool one_file_system = false;       // stay on the file system of the root
    std::vector<std::string> excludes;  // glob patterns of entries to leave out
    std::vector<FileId> leave_out;      // files that are never part of the scan
    ScanProgress progress;
    // Directories held open at once; deeper ones are reached again through
    // "..". Shrinks by itself when the process runs out of descriptors.
    uint32_t max_open_directories = 32;
};

// Whether `name` (an entry's name) or `relative_path` (its path below the
// scanned root) matches `pattern`: a pattern with a '/' is matched against
// the path, any other against the name.
bool excluded_by(const std::string &pattern, const std::string &name,
                 const std::string &relative_path);

// Scans `path` into `tree`. Symbolic links below `path` are never followed
// (nor counted), and neither are sockets, pipes or devices; a symbolic link
// given as `path` itself is followed. Entries that cannot be read are
// skipped and counted by reason. Returns false, with `error` set, only when
// `path` itself cannot be examined.
bool scan_tree(const std::string &path, const ScanOptions &options, Tree &tree, ScanStats &stats,
               std::string &error);

}  // namespace treemap

#endif
