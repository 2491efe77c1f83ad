// SPDX-License-Identifier: MIT
#include "summary.h"

#include <stdio.h>

#include <algorithm>
#include <sstream>

#include "bands.h"
#include "bench_scenes.h"

namespace tamrix_bench {

namespace {

// How much more than one call the one-thread banded renders may cost.
constexpr double STRIP_TARGET = 0.05;
constexpr double FILL_TARGET = 1.15;  // times memset

const char *mark(bool missed) {
    return missed ? "  * missed" : "";
}

}  // namespace

SummaryReporter::SummaryReporter(std::vector<std::string> columns, std::string chosen)
    : columns_(std::move(columns)), chosen_(std::move(chosen)) {}

bool SummaryReporter::ReportContext(const Context &context) {
    // Google Benchmark ends its description of the machine with "Library
    // was built as DEBUG" when the libbenchmark it runs with was built
    // without NDEBUG, as Debian's is. That code of its own runs only around
    // the timed batches; the timed loops are this program's, built with the
    // project's flags. So the line gives way to one that says so.
    // The console's description only: JSON and CSV carry it in their own
    // fields.
    if (!console()) return TargetsReporter::ReportContext(context);
    std::ostringstream text;
    std::ostream &err = display().GetErrorStream();
    display().SetErrorStream(&text);
    const bool ok = TargetsReporter::ReportContext(context);
    display().SetErrorStream(&err);
    std::istringstream lines(text.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("Library was built as DEBUG") != std::string::npos)
            line =
                "(libbenchmark was built with its assertions on; they run around the timed "
                "batches, not in them: the timed loops are built with this project's flags)";
        err << line << '\n';
    }
    return ok;
}

void SummaryReporter::runs_seen(const std::vector<Run> &runs) {
    for (const Run &r : runs) {
        if (r.error_occurred) continue;
        // The time under the benchmark's name, each counter under the name
        // and its own ("Strips/Nested#own").
        const std::string name = r.run_name.function_name;
        std::vector<std::pair<std::string, double>> values = {{name, r.GetAdjustedRealTime()}};
        for (const auto &c : r.counters) values.push_back({name + "#" + c.first, c.second});
        for (const auto &v : values) {
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median") median_[v.first] = v.second;
            } else {
                single_[v.first].push_back(v.second);
            }
        }
    }
}

// The median of a time or a counter; 0 if it did not run.
double SummaryReporter::time(const std::string &name) const {
    auto m = median_.find(name);
    if (m != median_.end()) return m->second;
    auto s = single_.find(name);
    if (s == single_.end() || s->second.empty()) return 0;
    std::vector<double> v = s->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void SummaryReporter::print_scenes(FILE *out) const {
    const bool before_after =
        std::find(columns_.begin(), columns_.end(), "baseline") != columns_.end();
    // Before and after: the baseline against this build's shared library,
    // or, without one, against the chosen kernel.
    const std::string after =
        std::find(columns_.begin(), columns_.end(), "shared") != columns_.end() ? "shared"
                                                                                : chosen_;
    fprintf(out, "\nMedians (ms) and ratios to the plain host loop; targets for %s:\n",
            chosen_.c_str());
    fprintf(out, "%-34s %9s", "scene", "plain");
    for (const std::string &c : columns_) fprintf(out, " %9s %7s", c.c_str(), "ratio");
    if (before_after) fprintf(out, " %9s", "speed-up");
    fprintf(out, "  target\n");
    for (const BenchScene &s : scenes()) {
        const double plain = time(s.name + "/plain");
        if (plain <= 0) continue;
        // Scenes without tiles have one library column, the chosen kernel's.
        const auto column_time = [&](const std::string &c) {
            const double t = time(s.name + "/" + c);
            return t <= 0 && s.tiles.empty() && c == chosen_ ? time(s.name + "/library") : t;
        };
        fprintf(out, "%-34s %9.3f", s.title.c_str(), plain);
        for (const std::string &c : columns_) {
            const double t = column_time(c);
            if (t > 0)
                fprintf(out, " %9.3f %6.2fx", t, plain / t);
            else
                fprintf(out, " %9s %7s", "-", "-");
        }
        if (before_after) {
            // The pairs' median where they ran, else the medians' ratio.
            const double pairs = time(s.name + "/speed-up#speed-up");
            const double base = column_time("baseline"), now = column_time(after);
            if (pairs > 0)
                fprintf(out, " %8.2fx", pairs);
            else if (base > 0 && now > 0)
                fprintf(out, " %8.2fx", base / now);
            else
                fprintf(out, " %9s", "-");
        }
        const double chosen = column_time(chosen_);
        if (s.target > 0)
            fprintf(out, "  >= %.1fx%s", s.target, mark(chosen > 0 && plain / chosen < s.target));
        fprintf(out, "\n");
    }
    if (before_after)
        fprintf(out,
                "(speed-up: the baseline's time over %s's, the median of calls in turn where "
                "they ran)\n",
                after.c_str());
}

void SummaryReporter::print_floors(FILE *out) const {
    const double fill = time("Fill/library"), memset_time = time("Fill/memset");
    if (fill > 0 && memset_time > 0)
        fprintf(out, "%-34s %9.3f (memset %.3f, fill/memset %.2f; target <= %.2f)%s\n",
                "background fill 3840x2160", fill, memset_time, fill / memset_time, FILL_TARGET,
                mark(fill / memset_time > FILL_TARGET));
    const double stores = time("Outlines/stores"), outlines = time("Outlines/library");
    if (stores > 0 && outlines > 0)
        fprintf(out, "%-34s %9.3f (library %.2f times it)\n", "outline frames' line fills alone",
                stores, outlines / stores);
    // The floor of the kernel's own vector width.
    const bool wide = chosen_ == "AVX512";
    const double floor_time = time(wide ? "Dome4K/sqrt+div512" : "Dome4K/sqrt+div"),
                 dome = time("Dome4K/" + chosen_);
    if (floor_time > 0 && dome > 0)
        fprintf(out, "%-34s %9.3f (dome %.2f times it)\n",
                wide ? "dome sqrt + div alone (AVX-512)" : "dome sqrt + div alone (AVX2)",
                floor_time, dome / floor_time);
}

void SummaryReporter::print_strips(FILE *out) const {
    bool header = false;
    for (const char *name : STRIP_SCENES) {
        const std::string base = std::string("Strips/") + name;
        if (time(base) <= 0) continue;
        const double all = time(base + "#all"), own = time(base + "#own"),
                     split = time(base + "/split");
        if (!header)
            fprintf(out,
                    "\nBands of %d rows on one thread, over one call, the medians of calls "
                    "in turn (target: own records <= +%.0f %%):\n",
                    int(STRIP_ROWS), STRIP_TARGET * 100);
        header = true;
        fprintf(out, "%-34s every record %+6.1f %%   own records %+6.1f %%%s",
                scene(name).title.c_str(), all * 100, own * 100, mark(own > STRIP_TARGET));
        if (split > 0) fprintf(out, "   (sorting them out: %.3f ms)", split);
        fprintf(out, "\n");
    }
}

void SummaryReporter::print_targets(FILE *out) {
    print_scenes(out);
    print_floors(out);
    print_strips(out);
}

}  // namespace tamrix_bench
