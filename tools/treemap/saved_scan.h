// SPDX-License-Identifier: MIT
// Saved scans in the JSON export format that ncdu and gdu write and read:
// [1, 2, {metadata}, [{root}, entries...]], where a directory is an array
// of its own info object and its entries, and anything else is an info
// object. Names are file-system bytes, written as they are (as ncdu writes
// them) whether or not they are UTF-8.
#ifndef TAMRIX_TREEMAP_SAVED_SCAN_H
#define TAMRIX_TREEMAP_SAVED_SCAN_H

#include <stddef.h>

#include <functional>
#include <string>

#include "assemble.h"
#include "tree.h"

namespace treemap {

// Where the text goes, a piece at a time; false stops the writing.
using TextSink = std::function<bool(const char *data, size_t size)>;

// Writes `tree` as a saved scan whose root is named `root_name` (ncdu
// writes the absolute path), with `version` as the writer's. A file's sizes
// are written in both measures; a directory's own blocks, which the tree
// does not count, are not. Links, devices, pipes and sockets are written
// with their own sizes and marked `notreg`, as ncdu writes them. With
// `extended`, every entry's mode, owner and time where known (ncdu's -e).
// The root must be a directory, as the format's is. Returns false as soon
// as `sink` does.
bool write_saved_scan(const Tree &tree, const std::string &root_name, const std::string &version,
                      const TextSink &sink, bool extended = false);

// Reads a saved scan from the descriptor `fd`, the file `name` ("-" for
// standard input), into `tree`, sizing files by
// their apparent size or by their blocks. Directories' own sizes are not
// counted, nor entries marked as excluded; those marked as neither files
// nor directories are kept as taking no room; a file with several names
// counts once, by device and inode. Times, modes and owners are kept.
// Memory grows with the entries, never with the nesting or the white space
// between them. On failure `error` says why, and where: "FILE:LINE:COLUMN: ...".
bool read_saved_scan(int fd, const std::string &name, bool apparent_size, Tree &tree,
                     ScanStats &stats, std::string &error);

}  // namespace treemap

#endif
