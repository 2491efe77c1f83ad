// SPDX-License-Identifier: MIT
// The command line of the tamrix-treemap tool: the options a run is given,
// read by getopt_long from one table that also writes the usage text.
#ifndef TAMRIX_TREEMAP_CLI_H
#define TAMRIX_TREEMAP_CLI_H

#include <stdint.h>

#include <string>
#include <vector>

#include "html_report.h"
#include "png_io.h"
#include "sizes.h"

namespace treemap {

extern const char PROGRAM[];
extern const char VERSION[];  // the tool's

// Exit statuses besides 0.
enum { EXIT_FAIL = 1, EXIT_USAGE = 2 };

struct Options {
    std::vector<std::string> paths;  // the operands; "." when none is given
    std::string output;              // the picture's file; "" for none
    std::string html;
    uint32_t html_max_entries = DEFAULT_HTML_MAX_ENTRIES;  // 0: no limit
    std::string zoom;  // the directory of the scan to draw; "" for all of it
    int32_t width = 1920, height = 1080;
    bool size_given = false;
    double ambient = 0.2;
    bool outlines = true;
    std::string overlay_on;
    int32_t threads = 0;  // 0: one per processor
    bool apparent_size = false;
    bool one_file_system = false;
    bool follow_links = false;  // -L
    bool exclude_caches = false;
    bool kernel_file_systems = false;  // scan /proc, /sys and the like too
    std::vector<std::string> excludes;
    std::vector<std::string> exclude_files;  // --exclude-from, read before the scan
    bool ignore_errors = false;              // exit 0 after a partial scan
    std::string export_to;                   // --export: the saved scan's file
    bool extended = false;                   // -e: times, modes and owners in it
    std::string import_from;                 // --import: a saved scan drawn instead of PATHs
    bool legend_text = false, legend_picture = false;
    uint32_t top = 0;  // entries to list, 0 for no listing
    SizeUnits units = SizeUnits::binary;
    Compression compression = Compression::standard;
    bool quiet = false;  // no progress, no summary, no notes: errors and warnings alone
    bool help = false, version = false;
};

// Reads the command line into `options`. Returns true when the run should go
// on; otherwise the run is over with exit status `status`: 0 after --help or
// --version (printed on standard output), EXIT_USAGE after a usage error
// (printed on standard error).
bool parse_command_line(int argc, char **argv, Options &options, int &status);

// What --help prints.
std::string usage_text();

// Prints "tamrix-treemap: MESSAGE" and where to look for help on standard
// error, as coreutils do for a usage error; returns EXIT_USAGE.
int usage_error(const std::string &message);

}  // namespace treemap

#endif
