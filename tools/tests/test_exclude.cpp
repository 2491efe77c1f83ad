// SPDX-License-Identifier: MIT
// What --exclude patterns match: names, paths and directories, and the
// patterns that name paths matched a byte at a time, held to fnmatch on
// a table of hard cases and on random patterns and paths.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "exclude.h"

namespace {

TEST(Exclude, NamesPathsAndDirectories) {
    struct Case {
        const char *pattern, *name, *path;
        bool is_dir, excluded;
    };
    const Case cases[] = {
        {"*.o", "main.o", "src/main.o", false, true},
        {"*.o", "main.c", "src/main.c", false, false},
        {"build", "build", "a/build", true, true},
        {"build", "builds", "builds", true, false},
        {"src/gen", "gen", "src/gen", true, true},
        {"src/gen", "gen", "lib/src/gen", true, false},
        {"*/cache", "cache", "a/b/cache", true, true},
        {"*/cache", "cache", "cache", true, false},
        {"[ab]?.txt", "a1.txt", "a1.txt", false, true},
        {"[ab]?.txt", "c1.txt", "c1.txt", false, false},
        // A trailing '/' matches directories alone, by name or by path.
        {"a/", "a", "x/a", true, true},
        {"a/", "a", "x/a", false, false},
        {"a//", "a", "a", true, true},
        {"src/gen/", "gen", "src/gen", true, true},
        {"src/gen/", "gen", "src/gen", false, false},
        // A leading '/' anchors the pattern at PATH.
        {"/build", "build", "build", true, true},
        {"/build", "build", "a/build", true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(treemap::excluded_by(c.pattern, c.name, c.path, c.is_dir), c.excluded)
            << c.pattern << " " << c.path << (c.is_dir ? "/" : "");
}

// Whether `patterns` (all naming paths) leave out `path`, asked of
// PathPatterns as the walk asks it: through each directory of the path.
bool stepped(const std::vector<treemap::ExcludePattern> &patterns, const std::string &path,
             bool is_dir, bool dir_known) {
    const treemap::PathPatterns pp(patterns);
    std::vector<uint64_t> state(pp.state_words());
    pp.start(state.data());
    size_t at = 0;
    for (size_t slash; (slash = path.find('/', at)) != std::string::npos; at = slash + 1)
        pp.advance(state.data(), path.data() + at, slash + 1 - at, state.data());
    pp.advance(state.data(), path.data() + at, path.size() - at, state.data());
    return pp.matched(state.data(), path, is_dir, dir_known);
}

bool by_fnmatch(const std::vector<treemap::ExcludePattern> &patterns, const std::string &path,
                bool is_dir, bool dir_known) {
    for (const treemap::ExcludePattern &p : patterns)
        if (p.dir_only == dir_known && (!p.dir_only || is_dir) &&
            fnmatch(p.glob.c_str(), path.c_str(), 0) == 0)
            return true;
    return false;
}

TEST(PathPatterns, MatchWhatFnmatchMatches) {
    // Each glob as if it named paths.
    struct Case {
        const char *pattern, *path;
    };
    const Case cases[] = {
        {"*/cache", "a/b/cache"},
        {"*/cache", "cache"},
        {"src/*.o", "src/a/b.o"},  // '*' takes '/' too
        {"a?b", "a/b"},
        {"**/x", "a/x"},
        {"*a*a*a*", "aXaYa"},
        {"[!a]/x", "//x"},
        {"[]a]/x", "]/x"},
        {"[a-]x", "-x"},
        {"[[:digit:]x]", "7"},
        {"[^a]", "^"},
        {"\\*x", "*x"},
        {"\\*x", "ax"},
        {"x\\", "x"},  // a trailing backslash matches nothing
        // Read by fnmatch against the whole path: quoting inside brackets,
        // collating elements, equivalence classes, no closing ']'.
        {"*/[\\]]", "a/]"},
        {"*/[[.a.]]", "a/a"},
        {"*/[[=b=]]", "a/b"},
        {"a/[x", "a/[x"},
        {"[[a", "[[a"},
        // Long enough for a state of several words.
        {"*/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa*",
         "x/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"},
    };
    for (const Case &c : cases) {
        const std::vector<treemap::ExcludePattern> p{{c.pattern, false, true}};
        EXPECT_EQ(stepped(p, c.path, false, false), by_fnmatch(p, c.path, false, false))
            << c.pattern << " " << c.path;
    }
    EXPECT_TRUE(stepped({treemap::parse_pattern("*/cache")}, "a/b/cache", false, false));
    EXPECT_TRUE(stepped({treemap::parse_pattern("*/[\\]]")}, "a/]", false, false));

    // Random patterns of one to four, some for directories alone, from
    // pieces that make plain sets and the other kinds, against random paths.
    const char *pieces[] = {"a",     "b",       "/",           "*",      "?",
                            "-",     "!",       "^",           "]",      ":",
                            "\\",    "[",       "[a-c]",       "[!a]",   "[^b/]",
                            "[]a]",  "[a-]",    "[[:alpha:]]", "[!]-a]", "[[:digit:]-]",
                            "[\\]]", "[[.a.]]", "[[:foo:]]",   "[a"};
    const char bytes[] = "ab/-]:[!^c1";
    std::mt19937 random(20270103);
    for (int t = 0; t < 20000; ++t) {
        std::vector<treemap::ExcludePattern> patterns;
        for (unsigned k = 1 + random() % 4; k-- > 0;) {
            std::string glob = random() % 2 ? "*/" : "";
            for (unsigned n = random() % 6; n-- > 0;)
                glob += pieces[random() % (sizeof pieces / sizeof *pieces)];
            if (glob.find('/') == std::string::npos) glob += "/a";
            treemap::ExcludePattern p = treemap::parse_pattern(glob + (random() % 4 ? "" : "/"));
            if (p.by_path) patterns.push_back(p);
        }
        if (patterns.empty()) continue;
        std::string path;
        for (unsigned n = random() % 8; n-- > 0;) path += bytes[random() % (sizeof bytes - 1)];
        for (const bool dir_known : {false, true})
            for (const bool is_dir : {false, true})
                ASSERT_EQ(stepped(patterns, path, is_dir, dir_known),
                          by_fnmatch(patterns, path, is_dir, dir_known))
                    << patterns[0].glob << (patterns.size() > 1 ? " ..." : "") << " " << path;
    }
}

}  // namespace
