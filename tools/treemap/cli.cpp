// SPDX-License-Identifier: MIT
#include "cli.h"

#include <ctype.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "canvas.h"
#include "html_report.h"
#include "png_io.h"
#include "quote.h"
#include "tamrix_renderer.h"

#ifndef TAMRIX_TREEMAP_VERSION
// Stands in when the build defines no version. A build that does define it must give a string
// literal, since it initialises the array VERSION and is passed to printf for a %s.
#define TAMRIX_TREEMAP_VERSION "unknown"
#endif

namespace treemap {

const char PROGRAM[] = "tamrix-treemap";
const char VERSION[] = TAMRIX_TREEMAP_VERSION;

Options::Options()
    : html_max_entries(DEFAULT_HTML_MAX_ENTRIES), compression(Compression::standard) {}

namespace {

// A whole number of n digits, any past 2^32 read as 2^32, so that a number
// too large is told apart from what is no number.
bool parse_whole(const char *s, size_t n, uint64_t &out) {
    // An empty run of digits is no number. This is what refuses "x600" and "1920x" in parse_size,
    // and an option given an empty value, such as "--top=".
    if (n == 0) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        // Cutting at every step keeps v at 2^32 or less before it is multiplied, so v * 10 + 9
        // stays far inside 64 bits however long the text is. For "99999999999" the tenth digit
        // gives 9999999999, which is cut to 4294967296, and the eleventh is cut to the same. The
        // loop still runs to the end, so that a letter after many digits is refused.
        v = std::min<uint64_t>(v * 10 + uint64_t(s[i] - '0'), uint64_t(1) << 32);
    }
    // Written only when all the text was digits, so a caller's value keeps what it had when the
    // text is refused.
    out = v;
    return true;
}

// Splits at the first 'x' or 'X' and needs a whole number above zero on each side. In "800x600x2"
// the second part is "600x2", which parse_whole refuses for its letter. Nothing is said here of
// sizes too large: a side read as 2^32 passes, and the caller holds it to the limit. When this
// fails, w may already have been written.
bool parse_size(const std::string &s, uint64_t &w, uint64_t &h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    return parse_whole(s.c_str(), x, w) && parse_whole(s.c_str() + x + 1, s.size() - x - 1, h) &&
           w > 0 && h > 0;
}

// A count of entries: a whole number, any larger one read as the largest,
// since no scan holds more (as head -n reads a count past its limit).
bool parse_count(const char *s, uint32_t &out) {
    // Read in 64 bits because parse_whole can give 2^32, which a uint32_t would turn into 0. Cut
    // to UINT32_MAX it becomes 4294967295, so a huge count stays huge.
    uint64_t v = 0;
    if (!parse_whole(s, strlen(s), v)) return false;
    out = uint32_t(std::min<uint64_t>(v, UINT32_MAX));
    return true;
}

// Accepts text that strtod reads to its very end as a finite number. strtod skips leading blanks
// and would leave an empty string at its terminator as a valid 0, so both are refused beforehand.
// "0.2x" stops at the 'x', and "inf", "nan" and an overflowing "1e999" are read but are not
// finite.
bool parse_number(const std::string &s, double &out) {
    if (s.empty() || isspace((unsigned char)s[0])) return false;
    char *end = nullptr;
    const double v = strtod(s.c_str(), &end);
    if (*end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// getopt_table turns these into the constants of getopt_long, and usage_text into "=VALUE" or
// "[=VALUE]".
enum class Arg { none, required, optional };

// What an option has to do with the others, checked once the whole command
// line is read.
struct Rules {
    // Checked by scope_rules: an option of scope disk is refused with --import, and one of scope
    // one_path is refused with --import or with more than one PATH.
    Scope scope = Scope::any;
    // The whole spelling with its dashes, such as "-x" or "--legend=picture", since called() adds
    // nothing to it.
    const char *called = nullptr;  // how messages name the option, if not "--NAME"
    // The flag that says the option draws on the picture, which the run
    // must then write (or the report, which draws its own).
    bool Options::*draws_on_picture = nullptr;
    // The count of the listing the option orders or limits, which must
    // then be given.
    uint32_t Options::*orders_listing = nullptr;
    // It writes an output of its own, which the browser (-i) does not.
    bool output = false;
    // The file of the output the option changes, which must then be asked
    // for, and what the option does to that output.
    std::string Options::*needs_file = nullptr;
    // Must be set wherever needs_file is: output_rules appends it after the option's name without
    // looking for null. It therefore reads as the rest of a sentence that begins with the option.
    const char *needs_why = nullptr;
};

// One option: how getopt_long reads it, what --help says of it, what it
// does, and its rules. A row with no name is a heading of the usage text.
struct OptionRow {
    // Code that goes over the table must skip rows where this is null. The loops that check rules
    // do so through `given`, which is never set for a heading.
    const char *name;  // the long name, without "--"
    // Letters must differ between rows, because row_of takes the first row that matches. '?'
    // cannot be one, since getopt_long returns it for what it refuses.
    char letter;       // the short name, or 0
    Arg arg;
    // May be null only where the option takes no argument, as usage_text appends it to a string in
    // the other cases.
    const char *value;  // what the help calls the argument, such as "FILE"
    // Continuation lines carry no indentation of their own: usage_text puts in the spaces after
    // each newline. In a heading row this is the heading itself.
    const char *help;   // '\n' starts a continuation line
    // Applies the option (`value` is null for an optional argument left
    // out); returns what is wrong with it, or "".
    std::string (*apply)(Options &, const char *value);
    // A row that leaves this out gets the defaults above: it applies everywhere, needs no other
    // option, and counts as no output, so -i accepts it.
    Rules rules;
};

// Rows leave out the rules they have none of.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const OptionRow OPTIONS[] = {
    {nullptr, 0, Arg::none, nullptr, "Output:", nullptr},
    {"output",
     'o',
     Arg::required,
     "FILE",
     "write the picture to FILE; '-' is standard output\n"
     "(default: treemap.png; none when --html, --top or\n"
     "--export is given)",
     [](Options &o, const char *v) -> std::string {
         // An empty name has to be refused here, because output_rules takes an empty `output` to
         // mean that the option was not given and would quietly put treemap.png in its place.
         if (!*v) return "the output file name is empty";
         o.output = v;
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"html",
     0,
     Arg::required,
     "FILE",
     "write an interactive HTML report to FILE: the whole\n"
     "tree, drawn in the page, to walk into any directory",
     [](Options &o, const char *v) -> std::string {
         // As with --output, an empty string later means that no report was asked for.
         if (!*v) return "the HTML file name is empty";
         o.html = v;
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"html-max-entries",
     0,
     Arg::required,
     "N",
     "in the report, show the smallest files of a\n"
     "directory of more than N entries as one\n"
     "(default: 20000; 0: keep every entry)",
     [](Options &o, const char *v) -> std::string {
         if (!parse_count(v, o.html_max_entries))
             return "invalid entry limit " + quote(v, Quoting::always) +
                    ": expected a whole number from 0 up";
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"legend",
     0,
     Arg::optional,
     "WHERE",
     "the colour key: 'text' (the default) prints it on\n"
     "standard output, 'picture' draws it along the\n"
     "bottom of the picture (as a picture has it by\n"
     "default), 'none' nowhere; a value goes after '='\n"
     "('picture' alone is a PATH)",
     [](Options &o, const char *v) -> std::string {
         // A bare --legend arrives with a null value, which must not reach the string's
         // constructor.
         const std::string where = v ? v : "text";
         if (where == "text") {
             // Leaves the picture's setting alone, so --legend=text and --legend=picture add up
             // when both are given. After --legend=none, it brings back the printed table while
             // legend_none stays set.
             o.legend_text = true;
         } else if (where == "picture") {
             o.legend_picture = true;
             o.legend_none = false;
         } else if (where == "none") {
             // Undoes whatever earlier --legend options asked for. With legend_picture cleared,
             // the rule that a legend needs a picture to be drawn on no longer applies, as
             // output_rules tests that flag and not whether the option was used.
             o.legend_text = o.legend_picture = false;
             o.legend_none = true;
         } else {
             return "invalid legend " + quote(where, Quoting::always) +
                    ": expected text, picture or none";
         }
         return "";
     },
     {Scope::any, "--legend=picture", &Options::legend_picture, nullptr, true}},
    {"top",
     0,
     Arg::required,
     "N",
     "list the N largest entries, directories and files,\n"
     "on standard output; alone, it writes no picture",
     [](Options &o, const char *v) -> std::string {
         // Zero is refused because a `top` of 0 is how the rest of the code tells that no listing
         // was asked for.
         if (!parse_count(v, o.top) || o.top == 0)
             return "invalid count " + quote(v, Quoting::always) +
                    ": expected a whole number from 1 up";
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"max-depth",
     'd',
     Arg::required,
     "N",
     "list entries at most N levels below PATH (or\n"
     "--zoom's DIR), as du -d N",
     [](Options &o, const char *v) -> std::string {
         // Read into a local first, so that the listing's own setting is touched only by a valid
         // number.
         uint32_t depth = 0;
         if (!parse_count(v, depth))
             return "invalid depth " + quote(v, Quoting::always) +
                    ": expected a whole number from 0 up";
         o.listing.max_depth = depth;
         return "";
     },
     {Scope::any, nullptr, nullptr, &Options::top}},
    {"sort",
     0,
     Arg::required,
     "KEY",
     "list in the order of KEY: size (the default,\n"
     "largest first), name, files (most first) or mtime\n"
     "(newest first)",
     [](Options &o, const char *v) -> std::string {
         if (!parse_sort_key(v, o.listing.sort))
             return "invalid sort key " + quote(v, Quoting::always) +
                    ": expected size, name, files or mtime";
         o.listing.by_change = false;
         return "";
     },
     {Scope::any, nullptr, nullptr, &Options::top}},
    {"reverse",
     'r',
     Arg::none,
     nullptr,
     "list in the opposite order",
     [](Options &o, const char *) -> std::string {
         // Without -i this turns the listing round. With -i, browser_rules clears it again and
         // sets read_only instead, so its meaning is settled only after the whole command line is
         // read.
         o.listing.reverse = true;
         return "";
     },
     {Scope::any, nullptr, nullptr, &Options::top}},
    {"time",
     0,
     Arg::none,
     nullptr,
     "list each entry's modification time too, as\n"
     "du --time does",
     [](Options &o, const char *) -> std::string {
         o.listing.times = true;
         return "";
     },
     {Scope::any, nullptr, nullptr, &Options::top}},
    {"compare",
     0,
     Arg::required,
     "FILE",
     "compare with the scan saved in FILE ('-' is\n"
     "standard input): list what changed most (--top),\n"
     "colour tiles by their change",
     [](Options &o, const char *v) -> std::string {
         // output_rules takes an empty name to mean that there is no comparison, so "--compare="
         // would otherwise be ignored without a word.
         if (!*v) return "the file to compare with is empty";
         o.compare_with = v;
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"colour", 0, Arg::required, "BY",
     "colour files by 'kind' (the default), 'age' (newest\n"
     "warm, oldest cool) or 'change' (the default with\n"
     "--compare: grown warm, shrunk cool)",
     [](Options &o, const char *v) -> std::string {
         const std::string by = v;
         if (by == "kind")
             o.colour = Options::Colouring::kind;
         else if (by == "age")
             o.colour = Options::Colouring::age;
         else if (by == "change")
             o.colour = Options::Colouring::change;
         else
             return "invalid colouring " + quote(by, Quoting::always) +
                    ": expected kind, age or change";
         // Keeps an explicit choice apart from the default. With --compare, output_rules switches
         // to colouring by change only if this is false, so --compare=FILE --colour=kind still
         // colours by kind, in whichever order the two are given.
         o.colour_given = true;
         return "";
     }},
    {"weight", 0, Arg::required, "BY",
     "size tiles by 'disk' use, 'apparent' size or number\n"
     "of 'files' (default: what is counted, disk use\n"
     "unless --apparent-size); the listing's order too",
     [](Options &o, const char *v) -> std::string {
         const std::string by = v;
         if (by == "disk")
             o.weight = Options::Weight::disk;
         else if (by == "apparent")
             o.weight = Options::Weight::apparent;
         else if (by == "files")
             o.weight = Options::Weight::files;
         else
             return "invalid weight " + quote(by, Quoting::always) +
                    ": expected disk, apparent or files";
         return "";
     }},
    {"compression",
     0,
     Arg::required,
     "LEVEL",
     "fast, default or best (default: default)",
     [](Options &o, const char *v) -> std::string {
         const std::string level = v;
         if (level == "fast")
             o.compression = Compression::fast;
         else if (level == "default")
             o.compression = Compression::standard;
         else if (level == "best")
             o.compression = Compression::best;
         else
             return "invalid compression " + quote(level, Quoting::always) +
                    ": expected fast, default or best";
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {nullptr, 0, Arg::none, nullptr, "Picture:", nullptr},
    {"size",
     's',
     Arg::required,
     "WIDTHxHEIGHT",
     "picture size in pixels (default: 1920x1080)",
     [](Options &o, const char *v) -> std::string {
         uint64_t w = 0, h = 0;
         if (!parse_size(v, w, h))
             return "invalid size " + quote(v, Quoting::always) +
                    ": expected WIDTHxHEIGHT, each a whole number from 1 up";
         // This test must come before the narrowing below. within_limit holds each side to 2^30
         // before it multiplies, so the product is at most 2^60 and cannot wrap, and both sides
         // then fit an int32_t. 32768x32768 is exactly 2^30 pixels and passes; 65536x65536 is 2^32
         // and is refused, as is a side that parse_whole cut to 2^32.
         if (!within_limit(w, h))
             return "invalid size " + quote(v, Quoting::always) + ": at most " +
                    std::to_string(MAX_PIXELS) + " pixels in all, such as 32768x32768";
         o.width = int32_t(w), o.height = int32_t(h);
         o.size_given = true;
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"ambient", 'a', Arg::required, "A", "ambient light, usually 0 to 1 (default: 0.2)",
     [](Options &o, const char *v) -> std::string {
         // The range in the help is only advice: negative numbers and numbers above 1 are
         // accepted, and only text that is no finite number is refused.
         if (!parse_number(v, o.ambient))
             return "invalid ambient " + quote(v, Quoting::always) + ": expected a finite number";
         return "";
     }},
    {"zoom",
     0,
     Arg::required,
     "DIR",
     "draw only the directory DIR inside PATH, with the\n"
     "colours of the whole scan (the report's view of DIR)",
     [](Options &o, const char *v) -> std::string {
         if (!*v) return "the directory to zoom into is empty";
         o.zoom = v;
         return "";
     },
     {Scope::one_path, nullptr, nullptr, nullptr, true}},
    {"labels", 0, Arg::required, "WHICH",
     "names on the picture: 'all' (the default: each\n"
     "directory's in a band at its top, and each file's\n"
     "whose tile holds a line), 'dirs', or 'none' (no\n"
     "bands either)",
     [](Options &o, const char *v) -> std::string {
         const std::string which = v;
         if (which == "all")
             o.labels = Options::Labels::all;
         else if (which == "dirs")
             o.labels = Options::Labels::dirs;
         else if (which == "none")
             o.labels = Options::Labels::none;
         else
             return "invalid labels " + quote(which, Quoting::always) +
                    ": expected all, dirs or none";
         return "";
     }},
    {"font-size", 0, Arg::required, "PX",
     "the names' size in pixels, 6 to 200 (default: 12 on\n"
     "1920x1080, larger on larger pictures)",
     [](Options &o, const char *v) -> std::string {
         // A number too large for 32 bits comes back from parse_count as 4294967295, which fails
         // the test against 200 like any other large one, so the cast below only ever sees 6 to
         // 200.
         uint32_t px = 0;
         if (!parse_count(v, px) || px < 6 || px > 200)
             return "invalid font size " + quote(v, Quoting::always) +
                    ": expected a whole number of pixels from 6 to 200";
         o.font_size = int32_t(px);
         return "";
     }},
    {"no-outlines", 0, Arg::none, nullptr, "no directory frames; the cushions alone show nesting",
     [](Options &o, const char *) -> std::string {
         o.outlines = false;
         return "";
     }},
    {"overlay-on",
     0,
     Arg::required,
     "FILE",
     "draw over the PNG picture FILE, whose size is used",
     [](Options &o, const char *v) -> std::string {
         if (!*v) return "the overlay file name is empty";
         o.overlay_on = v;
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {nullptr, 0, Arg::none, nullptr, "Sizes and scanning:", nullptr},
    {"apparent-size", 0, Arg::none, nullptr, "size files by their length, not the space they take",
     [](Options &o, const char *) -> std::string {
         o.scan.apparent_size = true;
         return "";
     }},
    {"si", 0, Arg::none, nullptr, "sizes in powers of 1000 (kB, MB), not of 1024 (KiB)",
     [](Options &o, const char *) -> std::string {
         o.units = SizeUnits::si;
         // Shares one field with --bytes, so the later of the two on the command line wins.
         return "";
     }},
    {"bytes", 'b', Arg::none, nullptr, "sizes as whole numbers of bytes",
     [](Options &o, const char *) -> std::string {
         o.units = SizeUnits::bytes;
         return "";
     }},
    {"one-file-system",
     'x',
     Arg::none,
     nullptr,
     "skip directories on other file systems",
     [](Options &o, const char *) -> std::string {
         o.scan.one_file_system = true;
         return "";
     },
     {Scope::disk, "-x"}},
    {"dereference",
     'L',
     Arg::none,
     nullptr,
     "follow symbolic links below PATH, counting each\n"
     "file and directory once",
     [](Options &o, const char *) -> std::string {
         o.scan.follow_links = true;
         return "";
     },
     {Scope::disk, "-L"}},
    {"exclude",
     0,
     Arg::required,
     "PATTERN",
     "leave out entries whose name matches the glob\n"
     "PATTERN (the path below PATH if PATTERN has a '/';\n"
     "directories alone if it ends in '/'); may be\n"
     "given more than once",
     [](Options &o, const char *v) -> std::string {
         if (!*v) return "the exclude pattern is empty";
         // True when the pattern is nothing but slashes, such as "/" or "//", which leaves no name
         // to match. The empty pattern would pass this test too, and is caught above to get a
         // message of its own.
         if (strspn(v, "/") == strlen(v))
             return "invalid exclude pattern " + quote(v, Quoting::always) +
                    ": it matches no entry";
         // Patterns pile up in the order given, unlike the options that hold one value and keep
         // the last.
         o.scan.excludes.push_back(v);
         return "";
     },
     {Scope::disk}},
    {"exclude-from",
     'X',
     Arg::required,
     "FILE",
     "leave out entries matching any pattern in FILE,\n"
     "one a line ('-' is standard input)",
     [](Options &o, const char *v) -> std::string {
         if (!*v) return "the exclude file name is empty";
         o.exclude_files.push_back(v);
         return "";
     },
     {Scope::disk}},
    {"exclude-caches",
     0,
     Arg::none,
     nullptr,
     "leave out directories holding a CACHEDIR.TAG",
     [](Options &o, const char *) -> std::string {
         o.scan.exclude_caches = true;
         return "";
     },
     {Scope::disk}},
    {"include-kernfs",
     0,
     Arg::none,
     nullptr,
     "scan kernel file systems below PATH too, such as\n"
     "/proc and /sys, which are left out by default",
     [](Options &o, const char *) -> std::string {
         o.scan.kernel_file_systems = true;
         return "";
     },
     {Scope::disk}},
    {"ignore-errors", 0, Arg::none, nullptr,
     "exit with status 0 even when entries could not\n"
     "be read (they are still named)",
     [](Options &o, const char *) -> std::string {
         o.ignore_errors = true;
         return "";
     }},
    {nullptr, 0, Arg::none, nullptr, "Saved scans (the JSON format of ncdu and gdu):", nullptr},
    {"export",
     0,
     Arg::required,
     "FILE",
     "save the scan to FILE; '-' is standard output\n"
     "(alone, it writes no picture)",
     [](Options &o, const char *v) -> std::string {
         if (!*v) return "the export file name is empty";
         o.export_to = v;
         return "";
     },
     {Scope::any, nullptr, nullptr, nullptr, true}},
    {"extended",
     'e',
     Arg::none,
     nullptr,
     "with --export, save every entry's modification\n"
     "time, mode and owner too (as ncdu -e does)",
     [](Options &o, const char *) -> std::string {
         // Sets the flag only. That --export is given too is checked by output_rules through
         // needs_file, since --export may come later on the command line. The browser's rules do
         // not ask for it, so -e goes with -i alone.
         o.extended = true;
         return "";
     },
     {Scope::any, "-e", nullptr, nullptr, false, &Options::export_to,
      "saves more of each entry in the saved scan: give --export=FILE too"}},
    {"import", 'f', Arg::required, "FILE",
     "draw the scan saved in FILE instead of scanning;\n"
     "'-' is standard input",
     [](Options &o, const char *v) -> std::string {
         if (!*v) return "the import file name is empty";
         o.import_from = v;
         return "";
     }},
    {nullptr, 0, Arg::none, nullptr, "Browsing on the terminal:", nullptr},
    {"interactive", 'i', Arg::none, nullptr,
     "browse the scan on the terminal, as ncdu does,\n"
     "beside the picture of the directory in view\n"
     "(? lists the keys)",
     [](Options &o, const char *) -> std::string {
         // Decides which checks parse_command_line runs at the end: browser_rules in place of
         // output_rules, so that no default picture is filled in.
         o.interactive = true;
         return "";
     }},
    {"read-only", 0, Arg::none, nullptr,
     "with -i, delete nothing (so does -r there, as in\n"
     "ncdu; a saved scan is always read-only)",
     [](Options &o, const char *) -> std::string {
         o.read_only = true;
         return "";
     }},
    {nullptr, 0, Arg::none, nullptr, "Other:", nullptr},
    {"quiet", 'q', Arg::none, nullptr,
     "print no progress, summary or notes; errors and\nwarnings still go to standard error",
     [](Options &o, const char *) -> std::string {
         o.quiet = true;
         return "";
     }},
    {"threads", 'j', Arg::required, "N",
     "scan, render and encode with N threads\n"
     "(default: the number of processors)",
     [](Options &o, const char *v) -> std::string {
         // Wider than the field it ends in: parse_whole gives up to 2^32, which is cut to
         // 2147483647 before the cast, so a huge number cannot turn into zero or a negative count.
         uint64_t n = 0;
         if (!parse_whole(v, strlen(v), n) || n == 0)
             return "invalid thread count " + quote(v, Quoting::always) +
                    ": expected a whole number from 1 up";
         // Threads past the work to be had are never started.
         o.threads = int32_t(std::min<uint64_t>(n, INT32_MAX));
         return "";
     }},
    {"help", 'h', Arg::none, nullptr, "show this help and exit",
     [](Options &o, const char *) -> std::string {
         // Only a flag here; read_options has acts_at_once print the text straight after this
         // returns, and reads no further words.
         o.help = true;
         return "";
     }},
    {"version", 'V', Arg::none, nullptr, "show the versions of the tool and the library",
     [](Options &o, const char *) -> std::string {
         o.version = true;
         return "";
     }},
};

#pragma GCC diagnostic pop

const char USAGE_HEAD[] =
    "Usage: tamrix-treemap [OPTION]... [PATH]...\n"
    "  or:  tamrix-treemap [OPTION]... --import=FILE\n"
    "Render the directory PATH (default: the current directory) as a cushion\n"
    "treemap PNG: one lit cushion per file, sized by the bytes it takes on disk\n"
    "and coloured by its kind of file, with a frame around every directory; or\n"
    "list its largest entries (--top). Several PATHs are drawn side by side, each\n"
    "a directory of the picture.\n";

// Opens with a newline to set it apart from the last option, whose help ends with one newline
// only.
const char USAGE_TAIL[] =
    "\n"
    "Sizes are counted as du counts them: the blocks each file takes on disk, every\n"
    "file with several hard links once. Symbolic links below PATH are not followed\n"
    "unless -L is given. Kernel file systems below PATH (/proc, /sys and the like)\n"
    "are left out unless --include-kernfs is given. Each entry that cannot be read\n"
    "is named on standard error, with the reason. Standard output carries only\n"
    "data: the picture with -o -, the report with --html=-, the saved scan with\n"
    "--export=-, the --legend table or the --top listing; progress (when standard\n"
    "error is a terminal) and the summary go to standard error.\n"
    "\n"
    "Exit status: 0 on success, 1 when some entries could not be read (unless\n"
    "--ignore-errors), when no PATH can be read or a file cannot be written, 2 for\n"
    "invalid options.\n";

// Where the help text of every option starts.
constexpr size_t HELP_COLUMN = 28;

// getopt_long returns a short option's letter, and FIRST_LONG plus its row
// for an option that has none.
constexpr int FIRST_LONG = 256;

}  // namespace

// Builds the help from OPTIONS in the order of its rows, between the fixed head and tail, so a new
// row shows up here without further work.
std::string usage_text() {
    std::string text = USAGE_HEAD;
    for (const OptionRow &o : OPTIONS) {
        if (!o.name) {
            text += "\n" + std::string(o.help) + "\n";
            continue;
        }
        // Both forms are eight characters long up to the end of the dashes, "  -o, --" and "
        // --", so the long names line up whether or not there is a letter.
        std::string label = o.letter ? std::string("  -") + o.letter + ", --" : "      --";
        label += o.name;
        if (o.arg == Arg::required) label += std::string("=") + o.value;
        if (o.arg == Arg::optional) label += std::string("[=") + o.value + "]";
        // Keeps at least two spaces between the label and its help. "  -o, --output=FILE" is 19
        // long and gets 9 spaces; "      --html-max-entries=N" is 26 long and just fits with 2. A
        // longer label has its help start on the next line, and the test also keeps the unsigned
        // subtraction from wrapping.
        label += label.size() + 2 <= HELP_COLUMN ? std::string(HELP_COLUMN - label.size(), ' ')
                                                 : "\n" + std::string(HELP_COLUMN, ' ');
        text += label;
        for (const char *p = o.help; *p; ++p) {
            text += *p;
            if (*p == '\n') text += std::string(HELP_COLUMN, ' ');
        }
        text += '\n';
    }
    return text + USAGE_TAIL;
}

// Prints the message, if there is one, and the hint, and returns the exit status for the caller to
// hand on. An empty message is for the case where getopt_long has already printed its own.
int usage_error(const std::string &message) {
    if (!message.empty()) fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    fprintf(stderr, "Try '%s --help' for more information.\n", PROGRAM);
    return EXIT_USAGE;
}

std::vector<OptionFacts> option_facts() {
    std::vector<OptionFacts> facts;
    // Headings are left out. An option with an optional argument is reported as taking one, just
    // like an option that requires it.
    for (const OptionRow &o : OPTIONS)
        if (o.name) facts.push_back(OptionFacts{o.name, o.arg != Arg::none, o.rules.scope});
    return facts;
}

namespace {

// The table as getopt_long reads it.
struct Getopt {
    // The names point at the literals in OPTIONS, so the entries own nothing and stay valid for
    // the whole run.
    std::vector<option> longs;
    std::string shorts;
};

Getopt getopt_table() {
    Getopt g;
    for (size_t i = 0; i < std::size(OPTIONS); ++i) {
        const OptionRow &o = OPTIONS[i];
        if (!o.name) continue;
        const int has_arg = o.arg == Arg::none       ? no_argument
                            : o.arg == Arg::required ? required_argument
                                                     : optional_argument;
        // With a null flag pointer getopt_long returns the last field. Adding the row to 256 keeps
        // it clear of every letter: --html is row 2, counting the heading at row 0, and comes back
        // as 258.
        g.longs.push_back(
            option{o.name, has_arg, nullptr, o.letter ? o.letter : FIRST_LONG + int(i)});
        // no_argument is 0, so the colon goes to options with an argument. One colon makes that
        // argument required; --legend, the only option with an optional one, has no letter. A
        // letter for such an option would need two colons.
        if (o.letter) g.shorts += std::string(1, o.letter) + (has_arg ? ":" : "");
    }
    // getopt_long finds the end of the array by this entry of nulls.
    g.longs.push_back(option{nullptr, 0, nullptr, 0});
    return g;
}

// The words of the command line, the program named as the tool's own
// messages name it: getopt_long names it by argv[0], however it was started.
struct Words {
    // Copies the pointers, not the text, so getopt_long reorders this vector and leaves the
    // caller's argv as it was. The null put into an empty vector makes sure there is an args[0] to
    // replace. The last null ends the list as in argv and is not counted: three words give a
    // vector of four and a count of 3.
    Words(int argc, char **argv) : args(argv, argv + argc) {
        if (args.empty()) args.push_back(nullptr);
        memcpy(program, PROGRAM, sizeof PROGRAM);
        args[0] = program;
        args.push_back(nullptr);
        count = int(args.size()) - 1;
    }
    // args[0] points into this array, so a Words must not be copied or moved: the copy would still
    // point into the first one. parse_command_line keeps one in place and passes it by reference.
    char program[sizeof PROGRAM];
    std::vector<char *> args;
    int count;
};

// Turns what getopt_long returned back into an index into OPTIONS, undoing the numbering of
// getopt_table. The '?' it returns for a refused word matches no letter and gives SIZE_MAX.
size_t row_of(int c) {
    if (c >= FIRST_LONG) return size_t(c - FIRST_LONG);
    for (size_t i = 0; i < std::size(OPTIONS); ++i)
        if (OPTIONS[i].name && OPTIONS[i].letter == c) return i;
    return SIZE_MAX;
}

// --help and --version act where they stand, as in coreutils.
bool acts_at_once(const Options &options) {
    // Called after each option, so the first of the two on the line is the only one to act:
    // --version --help prints the versions alone. A wrong option before them is still an error,
    // while one after them is never read.
    if (options.help) fputs(usage_text().c_str(), stdout);
    if (options.version)
        printf("%s %s (renderer library %s)\n", PROGRAM, TAMRIX_TREEMAP_VERSION,
               tamrix_renderer_version());
    return options.help || options.version;
}

// Applies every option, marking in `given` the rows used; the words left
// are the PATHs. False when the run is over (status set).
bool read_options(Words &w, Options &options, std::vector<bool> &given, int &status) {
    // Must live as long as the loop, which hands getopt_long pointers into its string and vector.
    const Getopt g = getopt_table();
    optind = 0;  // a fresh start, should the command line be read again
    opterr = 1;  // getopt's own messages for what it refuses
    for (int c; (c = getopt_long(w.count, w.args.data(), g.shorts.c_str(), g.longs.data(),
                                 nullptr)) != -1;) {
        const size_t i = row_of(c);
        if (i == SIZE_MAX) {  // getopt_long has said what is wrong
            status = usage_error("");
            return false;
        }
        const OptionRow &row = OPTIONS[i];
        // Marked by row and not by what was typed, so the short name, the long name and an
        // abbreviation that getopt_long accepts all fall under the same rules later.
        given[i] = true;
        // An optional value is only ever the text after '=', as getopt
        // reads it: the next word is a PATH, even one named "picture".
        const std::string wrong = row.apply(options, optarg);
        if (!wrong.empty()) {
            status = usage_error(wrong);
            return false;
        }
        if (acts_at_once(options)) {
            status = 0;
            return false;
        }
    }
    // By now getopt_long has usually moved the words that are no options behind the others, so
    // PATHs written between options are found here too.
    for (int i = optind; i < w.count; ++i) options.paths.push_back(w.args[size_t(i)]);
    return true;
}

// Needs a named row. The callers see to that by asking only for rows that were given or that have
// a rule set.
std::string called(const OptionRow &o) {
    return o.rules.called ? o.rules.called : std::string("--") + o.name;
}

// What the options given say of where they apply: a saved scan stands for
// PATHs and for everything that reads them. "" when all is well.
std::string scope_rules(const Options &options, const std::vector<bool> &given) {
    const bool imports = !options.import_from.empty();
    if (imports && !options.paths.empty())
        return "--import draws a saved scan: no PATH goes with it, such as " +
               quote(options.paths[0], Quoting::always);
    // Goes in the order of the table, not of the command line, so of several misplaced options the
    // one listed first in the help is named.
    for (size_t i = 0; i < std::size(OPTIONS); ++i)
        if (given[i] && imports && OPTIONS[i].rules.scope == Scope::disk)
            return called(OPTIONS[i]) + " applies to a scan of the disk, not to --import";
    // No PATH at all is fine here, as it stands for the current directory. --zoom=src a b is
    // refused, and so is --zoom with --import.
    for (size_t i = 0; i < std::size(OPTIONS); ++i)
        if (given[i] && OPTIONS[i].rules.scope == Scope::one_path &&
            (imports || options.paths.size() > 1))
            return called(OPTIONS[i]) + " goes with a single PATH, not with " +
                   (imports ? "--import" : "several");
    return "";
}

// The browser writes nothing but the saved scan it is asked for (E); -r
// there is ncdu's: read-only, which is the safe reading of it.
std::string browser_rules(Options &options, const std::vector<bool> &given) {
    // Has to clear `reverse` as well as set read_only, so that the browser does not start with a
    // listing turned round.
    if (options.listing.reverse) {
        options.listing.reverse = false;
        options.read_only = true;
    }
    // Refuses options that write an output or shape the --top listing, such as --top or --sort.
    // --reverse carries the listing rule too and would be refused with them, so it is passed over
    // by name, having been given its other meaning above.
    for (size_t i = 0; i < std::size(OPTIONS); ++i) {
        const OptionRow &o = OPTIONS[i];
        if (given[i] && o.name && strcmp(o.name, "reverse") != 0 &&
            (o.rules.output || o.rules.orders_listing))
            return "-i browses on the terminal; it does not go with " + called(o);
    }
    return "";
}

// The outputs the options need. The picture is the default output; a
// listing, a report or a saved scan alone is what was asked for.
std::string output_rules(Options &options, const std::vector<bool> &given) {
    // Reached only without -i, so read_only can have been set by nothing but --read-only itself;
    // the -r of the browser is turned into it in browser_rules alone.
    if (options.read_only) return "--read-only goes with -i: only the browser deletes";
    // Must run before the check of what draws on the picture, which takes an empty `output` to
    // mean that no picture is written.
    if (options.output.empty() && options.html.empty() && options.top == 0 &&
        options.export_to.empty())
        options.output = "treemap.png";
    // An option that changes a file needs that file asked for: -e without --export ends here with
    // "-e saves more of each entry in the saved scan: give --export=FILE too".
    for (size_t i = 0; i < std::size(OPTIONS); ++i)
        if (given[i] && OPTIONS[i].rules.needs_file &&
            (options.*OPTIONS[i].rules.needs_file).empty())
            return called(OPTIONS[i]) + " " + OPTIONS[i].rules.needs_why;
    if (options.colour == Options::Colouring::change && options.compare_with.empty())
        return "--colour=change colours what changed since another scan: give --compare=FILE too";
    // Standard input can be read through only once, so it cannot supply both scans.
    if (options.compare_with == "-" && options.import_from == "-")
        return "--compare and --import cannot both read standard input";
    if (!options.compare_with.empty() && !options.colour_given)
        options.colour = Options::Colouring::change;

    // The default picture does not help here: --sort=name alone has treemap.png filled in above
    // and is still refused, since there is no listing to put in order.
    for (size_t i = 0; i < std::size(OPTIONS); ++i)
        if (given[i] && OPTIONS[i].rules.orders_listing &&
            options.*OPTIONS[i].rules.orders_listing == 0)
            return called(OPTIONS[i]) + " orders the listing: give --top=N too";
    // A picture or a report is enough for the options that draw. Past this line neither is
    // written, and so --top or --export must have been given, or the default picture would have
    // been filled in.
    if (!options.output.empty() || !options.html.empty()) return "";
    // Looks at the flag and not at `given`, since a later option can take the wish back: --top=5
    // --legend=picture is refused, but with --legend=none after it there is nothing left to draw.
    for (const OptionRow &o : OPTIONS) {
        if (!o.rules.draws_on_picture || !(options.*o.rules.draws_on_picture)) continue;
        const char *alone = options.top == 0            ? "--export alone does"
                            : options.export_to.empty() ? "--top alone does"
                                                        : "--top and --export alone do";
        return called(o) + " draws on the picture, which " + alone + " not write; give -o FILE too";
    }
    return "";
}

}  // namespace

// Applies the options one by one through their rows in OPTIONS, then checks them against each
// other, as no rule can be judged before the last word is read. Returns true when the run should
// go on with `options`. On false `status` is the exit status: 0 after --help or --version, and
// that of usage_error otherwise. On true `status` is left untouched.
bool parse_command_line(int argc, char **argv, Options &options, int &status) {
    Words words(argc, argv);
    // One mark for each row of OPTIONS, headings included, so that the same index serves both.
    std::vector<bool> given(std::size(OPTIONS));
    if (!read_options(words, options, given, status)) return false;
    std::string wrong = scope_rules(options, given);
    // Must come after scope_rules: with "." already filled in, --import on its own would look as
    // if a PATH had been given with it and be refused.
    if (options.paths.empty()) options.paths.push_back(".");
    // Only the first complaint is reported, so the later rules, which also fill in defaults, run
    // only on options whose scope is right.
    if (wrong.empty())
        wrong = options.interactive ? browser_rules(options, given) : output_rules(options, given);
    if (!wrong.empty()) {
        status = usage_error(wrong);
        return false;
    }
    return true;
}

}  // namespace treemap
