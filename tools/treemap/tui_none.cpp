// SPDX-License-Identifier: MIT
// The terminal browser in a build without ncurses: there is none, and -i
// says why.
#include "tui.h"

namespace treemap {

bool browser_built(std::string &why) {
    why =
        "this build of tamrix-treemap has no -i (it was built without ncurses: libncurses-dev on "
        "Debian)";
    return false;
}

bool can_browse(std::string &error) {
    return browser_built(error);
}

int browse(Tree &, const Options &, const ScanOptions &) {
    return EXIT_FAIL;
}

}  // namespace treemap
