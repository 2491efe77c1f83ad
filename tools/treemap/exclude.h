// SPDX-License-Identifier: MIT
// What a scan leaves out on purpose, besides what it cannot read: entries
// that match an --exclude pattern, directories tagged as caches, and the
// file systems the kernel makes up.
#ifndef TAMRIX_TREEMAP_EXCLUDE_H
#define TAMRIX_TREEMAP_EXCLUDE_H

#include <stddef.h>
#include <stdint.h>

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

// The patterns that name paths, matched a byte at a time: a state stands
// for how far each pattern has come along a path, so the walk keeps one
// small state for each directory instead of its path, and matching an
// entry costs its name's length whatever the depth. Matches exactly what
// fnmatch(3) matches with no flags ('*' and '?' take '/' too). The rare
// pattern whose brackets fnmatch reads in a way that depends on the text
// (quoting backslashes, collating elements, no closing ']') is matched by
// fnmatch against the whole path instead.
class PathPatterns {
   public:
    explicit PathPatterns(const std::vector<ExcludePattern> &patterns);  // those by_path

    bool empty() const { return positions_ == 0 && whole_.empty(); }
    size_t state_words() const { return words_; }
    // Whether `matched` needs the entry's path.
    bool needs_path() const { return !whole_.empty(); }

    // The state at PATH itself: nothing read yet.
    void start(uint64_t *state) const;
    // `from` advanced over `n` bytes, into `to` (which may be `from`).
    void advance(const uint64_t *from, const char *bytes, size_t n, uint64_t *to) const;
    // Whether a pattern that applies matches the entry at `path` (used only
    // if `needs_path`), where `state` stands at its end: with `dir_known`,
    // those that end in '/' (and only for a directory); without, the others.
    bool matched(const uint64_t *state, const std::string &path, bool is_dir, bool dir_known) const;

   private:
    void close_over_stars(uint64_t *state) const;

    size_t positions_ = 0, words_ = 0;
    std::vector<uint64_t> takes_;  // for each byte, the positions whose atom takes it
    std::vector<uint64_t> star_, start_, accept_any_, accept_dir_;
    std::vector<ExcludePattern> whole_;  // matched on the whole path
};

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
