// SPDX-License-Identifier: MIT
// The reporter both benchmarks run with: Google Benchmark's own display
// reporter, the one --benchmark_format (or BENCHMARK_FORMAT) asks for, and
// after it a program's table of medians and targets. The table follows the
// console output on standard output; after JSON or CSV, which programs read
// and which must stay whole, it goes to standard error. --benchmark_out is
// Google Benchmark's own, untouched.
#ifndef TAMRIX_BENCH_TARGETS_REPORTER_H
#define TAMRIX_BENCH_TARGETS_REPORTER_H

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <iostream>
#include <memory>
#include <vector>

namespace tamrix_bench {

class TargetsReporter : public benchmark::BenchmarkReporter {
   public:
    TargetsReporter()
        : display_(benchmark::CreateDefaultDisplayReporter()),
          console_(dynamic_cast<benchmark::ConsoleReporter *>(display_.get()) != nullptr) {}

    bool ReportContext(const Context &context) override { return display_->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override {
        display_->ReportRuns(runs);
        runs_seen(runs);
    }
    void Finalize() override {
        display_->Finalize();
        display_->GetOutputStream().flush();
        FILE *out = console_ ? stdout : stderr;
        print_targets(out);
        fflush(out);
    }

   protected:
    // Every run as it is reported, aggregates included.
    virtual void runs_seen(const std::vector<Run> &runs) = 0;
    // The table, at the end.
    virtual void print_targets(FILE *out) = 0;
    // Whether the display is the console table.
    bool console() const { return console_; }
    benchmark::BenchmarkReporter &display() { return *display_; }

   private:
    std::unique_ptr<benchmark::BenchmarkReporter> display_;
    bool console_;
};

}  // namespace tamrix_bench

#endif
