// SPDX-License-Identifier: MIT
// The terminal browser of the tamrix-treemap tool (-i): the entries of one
// directory at a time, as ncdu lists them, beside the cushion treemap of
// that directory, with ncdu's keys, and deleting that checks each entry.
#ifndef TAMRIX_TREEMAP_TUI_H
#define TAMRIX_TREEMAP_TUI_H

#include <string>
#include <vector>

#include "cli.h"
#include "scan.h"
#include "tree.h"

namespace treemap {

// Whether this build has the browser (it needs ncurses); otherwise `why`
// says so.
bool browser_built(std::string &why);

// Whether the browser can run: standard output a terminal. Otherwise
// `error` says why.
bool can_browse(std::string &error);

// Browses `tree`, as scanned for `options` (`scan` is how to scan a
// directory again), until the user quits. Returns the exit status. The
// terminal is given back as it was however the browser ends.
int browse(Tree &tree, const Options &options, const ScanOptions &scan);

}  // namespace treemap

#endif
