// SPDX-License-Identifier: MIT
// What a scan leaves out on purpose, besides what it cannot read: entries
// that match an --exclude pattern, directories tagged as caches, and the
// file systems the kernel makes up.
#ifndef TAMRIX_TREEMAP_EXCLUDE_H
#define TAMRIX_TREEMAP_EXCLUDE_H

#include <string>
#include <vector>

namespace treemap {

// An --exclude pattern, read: a pattern with a '/' is matched against the
// path below the scanned PATH (a leading '/' anchors it at PATH), any other
// against the name, and one that ends in '/' matches directories only.
struct ExcludePattern {
    std::string glob;
    bool dir_only = false;
    bool by_path = false;
};

ExcludePattern parse_pattern(const std::string &text);

// Whether the entry `name`, at `relative_path` below PATH, matches `p`.
bool matches(const ExcludePattern &p, const char *name, const std::string &relative_path,
             bool is_dir);

// The same for a pattern not yet read.
bool excluded_by(const std::string &pattern, const std::string &name,
                 const std::string &relative_path, bool is_dir);

// Appends the patterns in `file` ("-" for standard input), one a line,
// empty lines aside, to `patterns`.
bool read_patterns(const std::string &file, std::vector<std::string> &patterns, std::string &error);

// Whether the directory open as `fd` holds a valid CACHEDIR.TAG.
bool has_cache_tag(int fd);

// Whether the file system of `fd` is one the kernel makes up (/proc, /sys
// and their kin), told by its type number.
bool is_kernel_file_system(int fd);

}  // namespace treemap

#endif
