// SPDX-License-Identifier: MIT
// The listing of the tamrix-treemap tool (--top): the largest entries of the
// tree, directories and files alike, one line each, for a terminal or a pipe.
#ifndef TAMRIX_TREEMAP_LISTING_H
#define TAMRIX_TREEMAP_LISTING_H

#include <stddef.h>

#include <string>

#include "sizes.h"
#include "tree.h"

namespace treemap {

// The `count` largest entries of `tree`, largest first (entries of one size
// in the order of the scan), one line each: the size, the share of the root's
// size, the number of files below a directory, and the path from the root,
// quoted as ls quotes names, with a '/' after a directory. The columns are
// lined up; an empty tree gives "".
std::string top_listing(const Tree &tree, size_t count, SizeUnits units);

}  // namespace treemap

#endif
