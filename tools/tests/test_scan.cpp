// SPDX-License-Identifier: MIT
// A scan of several PATHs: each a group under one root, named so that
// joining names gives a true path; PATHs that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scan.h"
#include "tree.h"
#include "unit_testing.h"

namespace {

// Scans lists of PATHs over a small scratch tree of real files, mixing relative, absolute and
// missing ones, and compares the root's name, its groups in the order given, the total size and
// the recorded errors. The working directory is moved into the scratch tree, since the relative
// PATHs only resolve there. The last scan has nothing to read and must return false.
class Scan : public ScratchDir {};

TEST_F(Scan, SeveralPathsAreGroupsUnderOneRoot) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(mkdirat(fd, "one", 0755), 0);
    ASSERT_EQ(mkdirat(fd, "two", 0755), 0);
    file_at(fd, "one/a.bin", 100);
    file_at(fd, "two/b.bin", 20);
    file_at(fd, "loose.bin", 3);
    // A second name in another group for the same 100 bytes, which count once: 100 + 20 + 3 = 123
    // with loose.bin, 120 without it.
    ASSERT_EQ(linkat(fd, "one/a.bin", fd, "two/a-again.bin", 0), 0);
    close(fd);
    ASSERT_EQ(chdir(root.c_str()), 0);
    const struct {
        std::vector<std::string> paths;
        std::string root_name;
        std::vector<std::string> groups;
        uint64_t size;
        size_t errors;
    } cases[] = {
        {{"one", "./two/", "loose.bin"}, ".", {"one", "two", "loose.bin"}, 123, 0},
        {{"one", root + "/two"}, "/", {root.substr(1) + "/one", root.substr(1) + "/two"}, 120, 0},
        {{"one", "missing", "one"}, ".", {"one", "one"}, 100, 1},  // the second "one" holds nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.paths[1]);
        treemap::ScanOptions opt;
        opt.apparent_size = true;
        treemap::Tree tree;
        treemap::ScanStats stats;
        ASSERT_TRUE(treemap::scan_paths(c.paths, opt, tree, stats));
        EXPECT_EQ(tree.name(0), c.root_name);
        // Fatal on a mismatch, as the loop below indexes the children by group number.
        ASSERT_EQ(tree[0].child_count, c.groups.size());
        for (size_t g = 0; g < c.groups.size(); ++g)
            EXPECT_EQ(tree.name(tree[0].first_child + uint32_t(g)), c.groups[g]);
        EXPECT_EQ(tree[0].size, c.size);
        EXPECT_EQ(stats.errors.size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(stats.errors[0].path, "missing");
            EXPECT_EQ(stats.errors[0].kind, treemap::ScanError::access);
        }
    }
    // None of them readable: no tree.
    treemap::Tree tree;
    treemap::ScanStats stats;
    EXPECT_FALSE(treemap::scan_paths({"missing", "gone"}, treemap::ScanOptions{}, tree, stats));
    // A failed scan still reports one error for each PATH.
    EXPECT_EQ(stats.errors.size(), 2u);
    ASSERT_EQ(chdir("/"), 0);
}

}  // namespace
