// SPDX-License-Identifier: MIT
// The command line of the tamrix-treemap tool: the options a run is given,
// read by getopt_long from one table that also writes the usage text.
#ifndef TAMRIX_TREEMAP_CLI_H
#define TAMRIX_TREEMAP_CLI_H

#include <stdint.h>

#include <string>
#include <vector>

#include "listing.h"
#include "scan.h"
#include "sizes.h"

namespace treemap {

extern const char PROGRAM[];
extern const char VERSION[];  // the tool's

// Exit statuses besides 0.
enum { EXIT_FAIL = 1, EXIT_USAGE = 2 };

enum class Compression;  // png_io.h

// The run as the command line asks for it. The defaults that other units
// own (the report's entry limit, the compression) are set by the
// constructor, so that this header needs none of theirs.
struct Options {
    Options();
    std::vector<std::string> paths;  // the operands; "." when none is given
    std::string output;              // the picture's file; "" for none
    std::string html;
    uint32_t html_max_entries;  // 0: no limit
    std::string zoom;           // the directory of the scan to draw; "" for all of it
    int32_t width = 1920, height = 1080;
    bool size_given = false;
    double ambient = 0.2;
    bool outlines = true;
    std::string overlay_on;
    int32_t threads = 0;  // 0: one per processor
    // What the walk is given as it is (apparent_size applies to --import
    // too); the patterns of --exclude-from join its excludes before the scan.
    ScanOptions scan;
    std::vector<std::string> exclude_files;  // --exclude-from, read before the scan
    bool ignore_errors = false;              // exit 0 after a partial scan
    std::string export_to;                   // --export: the saved scan's file
    bool extended = false;                   // -e: times, modes and owners in it
    std::string import_from;                 // --import: a saved scan drawn instead of PATHs
    bool legend_text = false, legend_picture = false;
    bool legend_none = false;  // --legend=none: no key on the picture, not even by default
    // Names drawn on the picture: of every entry whose box holds one, of
    // directories alone, or none (and no bands kept for them).
    enum class Labels { all, dirs, none } labels = Labels::all;
    int32_t font_size = 0;  // of the names, in pixels; 0: sized for the picture
    uint32_t top = 0;       // entries to list, 0 for no listing
    // How the listing is ordered and limited; its count, root and units
    // are set from the rest when it is written.
    ListingOptions listing;
    std::string compare_with;  // --compare: the saved scan of before
    // What a file's tile is coloured by: its kind (by name), its age, or
    // its change since --compare's scan (the default with --compare).
    enum class Colouring { kind, age, change };
    Colouring colour = Colouring::kind;
    bool colour_given = false;
    // What a tile's area stands for: by default the measure counted.
    enum class Weight { counted, disk, apparent, files };
    Weight weight = Weight::counted;
    SizeUnits units = SizeUnits::binary;
    Compression compression;
    bool interactive = false;  // -i: browse the scan on the terminal
    bool read_only = false;    // --read-only: the browser deletes nothing
    bool quiet = false;        // no progress, no summary, no notes: errors and warnings alone
    bool help = false, version = false;
};

// Reads the command line into `options`. Returns true when the run should go
// on; otherwise the run is over with exit status `status`: 0 after --help or
// --version (printed on standard output), EXIT_USAGE after a usage error
// (printed on standard error).
bool parse_command_line(int argc, char **argv, Options &options, int &status);

// What --help prints.
std::string usage_text();

// Where an option applies, checked once the whole command line is read.
enum class Scope {
    any,
    disk,      // a scan of the disk: refused with --import
    one_path,  // one PATH on the disk: refused with --import and with several PATHs
};

// What the tests learn of an option from the table: its long name, whether
// it takes a value, and where it applies.
struct OptionFacts {
    const char *name;
    bool takes_value;
    Scope scope;
};
std::vector<OptionFacts> option_facts();

// Prints "tamrix-treemap: MESSAGE" and where to look for help on standard
// error, as coreutils do for a usage error; returns EXIT_USAGE.
int usage_error(const std::string &message);

}  // namespace treemap

#endif
