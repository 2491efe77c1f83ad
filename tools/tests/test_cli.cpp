// SPDX-License-Identifier: MIT
// The rules of the option table: where each option applies is read from
// its row, so an option of the disk's scan cannot be accepted with --import
// by an oversight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

using treemap::Options;
using treemap::Scope;

struct Parsed {
    bool go;
    int status;
    std::string error;
    Options options;
};

Parsed parse(std::vector<std::string> words) {
    words.insert(words.begin(), "tamrix-treemap");
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    Parsed p{false, -1, "", Options()};
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    p.go = treemap::parse_command_line(int(argv.size()), argv.data(), p.options, p.status);
    testing::internal::GetCapturedStdout();
    p.error = testing::internal::GetCapturedStderr();
    return p;
}

std::string word_of(const treemap::OptionFacts &f) {
    return "--" + std::string(f.name) + (f.takes_value ? "=x" : "");
}

TEST(OptionTable, EveryOptionOfTheDiskScanIsRefusedWithImport) {
    size_t refused = 0;
    for (const treemap::OptionFacts &f : treemap::option_facts()) {
        if (f.scope == Scope::any) continue;
        SCOPED_TRACE(f.name);
        ++refused;
        EXPECT_TRUE(parse({word_of(f), "dir"}).go) << "a scan of one PATH takes it";
        const std::string why = f.scope == Scope::disk
                                    ? " applies to a scan of the disk, not to --import"
                                    : " goes with a single PATH, not with --import";
        // Wherever it stands on the command line.
        for (const auto &words : {std::vector<std::string>{"--import=s.json", word_of(f)},
                                  std::vector<std::string>{word_of(f), "--import=s.json"}}) {
            const Parsed p = parse(words);
            EXPECT_FALSE(p.go);
            EXPECT_EQ(p.status, treemap::EXIT_USAGE);
            EXPECT_NE(p.error.find(why), std::string::npos) << p.error;
        }
    }
    EXPECT_GT(refused, 0u) << "the table marks no option as the disk's";
}

// The converse: an option that reaches the walk's own settings (anything
// but the measure of sizes, which a saved scan has too) is marked as the
// disk's, or --import would take it and ignore it.
TEST(OptionTable, OptionsThatSetTheWalkAreMarkedAsTheDisks) {
    const Options plain;
    for (const treemap::OptionFacts &f : treemap::option_facts()) {
        if (f.scope != Scope::any) continue;
        SCOPED_TRACE(f.name);
        const Parsed p = parse({word_of(f), "dir"});
        if (!p.go) continue;  // refused "x" as its value, or --help: it set nothing
        const treemap::ScanOptions &a = p.options.scan, &b = plain.scan;
        EXPECT_EQ(a.one_file_system, b.one_file_system);
        EXPECT_EQ(a.follow_links, b.follow_links);
        EXPECT_EQ(a.exclude_caches, b.exclude_caches);
        EXPECT_EQ(a.kernel_file_systems, b.kernel_file_systems);
        EXPECT_EQ(a.excludes, b.excludes);
        EXPECT_EQ(p.options.exclude_files, plain.exclude_files);
    }
}

}  // namespace
