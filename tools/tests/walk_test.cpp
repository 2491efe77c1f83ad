// SPDX-License-Identifier: MIT
// The directory walk on trees made here: the bound on open directories,
// the way back up through "..", hard links, excludes and left-out files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scan.h"
#include "tree.h"

namespace {

// Builds real directory trees under /tmp, scans them with scan_paths and checks both the counters
// in ScanStats and the shape of the Tree. The fixture gives each walk test its own root, file_at
// fills it through directory descriptors, and child then looks up the resulting nodes by name. The
// pattern test at the end needs no files and calls excluded_by directly.
class Walk : public testing::Test {
   protected:
    std::string root;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char name[] = "/tmp/tamrix-walk-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + root).c_str()), 0); }

    // A failed ASSERT here returns from this helper only; the calling test records the failure but
    // runs on.
    static void file_at(int dir, const char *name, size_t size) {
        const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing data, so the tests compare apparent sizes, not allocated
        // blocks.
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        close(fd);
    }
};

uint32_t child(const treemap::Tree &t, uint32_t dir, const std::string &name) {
    // The children of a directory have consecutive indices, so first_child and child_count are
    // enough to visit them.
    for (uint32_t i = t[dir].first_child; i < t[dir].first_child + t[dir].child_count; ++i)
        if (t.name(i) == name) return i;
    return treemap::NO_NODE;
}

TEST_F(Walk, HoldsFewDirectoriesOpenAndClimbsBack) {
    // A comb 400 levels deep: every level holds a file and two directories,
    // one leading on and one leaf, visited after the way down has come back,
    // through the directories whose descriptors were closed.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Going down by descriptor keeps each path one name long, however deep the comb gets.
    for (int level = 0; level < 400; ++level) {
        file_at(fd, "f.dat", 10);
        ASSERT_EQ(mkdirat(fd, "a", 0755), 0);
        ASSERT_EQ(mkdirat(fd, "z", 0755), 0);
        const int leaf = openat(fd, "z", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        file_at(leaf, "leaf.dat", 1);
        close(leaf);
        const int next = openat(fd, "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(fd);
        fd = next;
    }
    close(fd);
    // Both bounds are far below the 400 levels, so the walk can't keep the whole way down open.
    for (uint32_t bound : {3u, 32u}) {
        SCOPED_TRACE(bound);
        treemap::ScanOptions opt;
        opt.apparent_size = true;
        opt.max_open_directories = bound;
        treemap::Tree tree;
        treemap::ScanStats stats;
        ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
        // The streamed message is evaluated only on failure, when errors[0] exists.
        EXPECT_TRUE(stats.errors.empty()) << stats.errors[0].path << ": " << stats.errors[0].reason;
        EXPECT_EQ(stats.files, 800u);
        EXPECT_EQ(tree[0].size, 400u * 11);
        // The root, 400 "a" and 400 "z"; the last "a" is empty.
        EXPECT_EQ(stats.directories, 801u);
        EXPECT_LE(stats.most_open_directories, bound);
        // The deepest leaf is where it belongs.
        uint32_t at = 0;
        // The root is level 0, so 399 steps reach the last directory that has a "z".
        for (int level = 0; level < 399; ++level) at = child(tree, at, "a");
        ASSERT_NE(at, treemap::NO_NODE);
        EXPECT_NE(child(tree, child(tree, at, "z"), "leaf.dat"), treemap::NO_NODE);
    }
}

TEST_F(Walk, CountsLinksOnceAndLeavesOutWhatIsAsked) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    file_at(fd, "a.bin", 1000);
    ASSERT_EQ(linkat(fd, "a.bin", fd, "b.bin", 0), 0);
    file_at(fd, "keep.txt", 50);
    file_at(fd, "drop.o", 70);
    file_at(fd, "picture.png", 90);
    struct stat st;
    ASSERT_EQ(fstatat(fd, "picture.png", &st, 0), 0);
    close(fd);
    treemap::ScanOptions opt;
    opt.apparent_size = true;
    opt.excludes = {"*.o"};
    // Matched by device and inode, not by name, and not counted in stats.excluded, which stays at
    // 1 for drop.o.
    opt.leave_out = {treemap::FileId{st.st_dev, st.st_ino}};
    treemap::Tree tree;
    treemap::ScanStats stats;
    ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
    EXPECT_EQ(stats.files, 3u);  // a.bin, b.bin, keep.txt
    EXPECT_EQ(stats.extra_links, 1u);
    EXPECT_EQ(stats.excluded, 1u);
    // 1000 for the linked inode, counted once, plus 50 for keep.txt.
    EXPECT_EQ(tree[0].size, 1050u);
    // The first name in name order holds the bytes.
    EXPECT_EQ(tree[child(tree, 0, "a.bin")].size, 1000u);
    // The second name keeps its node and counts as a file, but adds no bytes.
    EXPECT_EQ(tree[child(tree, 0, "b.bin")].size, 0u);
    EXPECT_EQ(child(tree, 0, "picture.png"), treemap::NO_NODE);
}

TEST(Exclude, NamesAndPaths) {
    struct Case {
        const char *pattern, *name, *path;
        bool excluded;
    };
    const Case cases[] = {
        {"*.o", "main.o", "src/main.o", true},   {"*.o", "main.c", "src/main.c", false},
        {"build", "build", "a/build", true},     {"build", "builds", "builds", false},
        {"src/gen", "gen", "src/gen", true},     {"src/gen", "gen", "lib/src/gen", false},
        {"*/cache", "cache", "a/b/cache", true}, {"*/cache", "cache", "cache", false},
        {"[ab]?.txt", "a1.txt", "a1.txt", true}, {"[ab]?.txt", "c1.txt", "c1.txt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(treemap::excluded_by(c.pattern, c.name, c.path, false), c.excluded)
            << c.pattern << " " << c.path;
}

}  // namespace
