// SPDX-License-Identifier: MIT
// The outputs of the tamrix-treemap tool as one table: each kind of output
// (the picture, the report, the saved scan, the listing, the colour key) is
// a row that says which option names its file, whether it may go to
// standard output, and how it is made and written. Opening, the checks
// that no two are one file, writing, putting in place and the summary all
// loop over the rows.
#ifndef TAMRIX_TREEMAP_OUTPUTS_H
#define TAMRIX_TREEMAP_OUTPUTS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "compare.h"
#include "file_id.h"
#include "output_file.h"
#include "palette.h"
#include "scene.h"
#include "tree.h"

namespace treemap {

// What the run has made by the time it writes: what every output is made of.
struct Made {
    const Options &opt;
    const Tree &tree;
    const Palette &palette;
    const std::vector<uint64_t> &weight;
    const LayoutOptions &layout;
    const std::vector<uint8_t> &png;  // the picture, encoded (empty if none is drawn)
    std::string summary;              // of the scan, as the report heads it
    const Tree *before = nullptr;     // with --compare, the scan of before
    const Comparison *comparison = nullptr;
    int64_t now = 0;  // the time of the run, which --colour=age measures from
};

struct OutputKind {
    const char *what;  // in messages: "the picture"
    // The file the options name for it ("-" is standard output), "" when
    // it is not asked for.
    std::string (*file)(const Options &);
    // An output that goes to standard output alone shares it with the
    // others of its kind, written in the order of the table; `option`
    // names it in messages.
    bool stdout_only;
    const char *option;
    const char *to_stdout;        // the summary's words when sent to standard output
    const char *not_to_terminal;  // why it is refused on a terminal, or null
    const char *(*missing)();     // why this build cannot write it, or null
    bool (*write)(const Made &, OutputFile &, std::string &error);
};

// The weight each node is laid out by, as --weight asks: the measure
// counted, the other one (`other`), or files alike (`equal`, also when no
// file has any of the measure).
struct TileWeights {
    std::vector<uint64_t> weight;
    bool equal = false, other = false;
};
TileWeights tile_weights(const Options &opt, const Tree &tree);

// The rows, in the order messages and the summary name them.
const std::vector<OutputKind> &output_kinds();

// The outputs of one run.
class Outputs {
   public:
    // Opens every output the options ask for, before the scan, which may
    // be long, so that whatever can be refused is refused first. Returns 0,
    // or EXIT_FAIL or EXIT_USAGE with `error` saying why.
    int open(const Options &opt, std::string &error);
    // The files written, to keep out of the scan (standard output, when it
    // carries only a listing or a key, is left in: du counts it too).
    std::vector<FileId> identities() const;
    // Writes every output, those on standard output last, then puts the
    // files in place: a failure anywhere leaves every old file as it was.
    bool write(const Made &made, std::string &error);
    // What the run should say of the files it replaced (their hard links
    // keep the old bytes), once written.
    std::vector<std::string> notes() const;
    // The files written, for the summary ("'a.png' and the report to
    // standard output"), or "" when none but standard output's data.
    std::string written() const;

   private:
    struct Open {
        const OutputKind *kind;
        std::unique_ptr<OutputFile> file;
    };
    std::vector<Open> files_;                    // the rows with a file of their own
    std::vector<const OutputKind *> on_stdout_;  // the rows on standard output alone
    OutputFile stdout_;
    OutputSet set_;
};

}  // namespace treemap

#endif
