// SPDX-License-Identifier: MIT
// What the tests of the tool's units share: a scratch directory for those
// that make files, and looking into trees.
#ifndef TAMRIX_TREEMAP_TESTS_UNIT_TESTING_H
#define TAMRIX_TREEMAP_TESTS_UNIT_TESTING_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tree.h"

// A fixture with a directory of its own, removed with all it holds after
// each test.
class ScratchDir : public testing::Test {
   protected:
    std::string root;
    void SetUp() override {
        char name[] = "/tmp/tamrix-treemap-unit-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
    }
    // rm copes with trees of any depth.
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + root).c_str()), 0); }

    // A file of `size` bytes (sparse) at `name` below the directory `dir`.
    static void file_at(int dir, const char *name, size_t size) {
        const int fd = openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        close(fd);
    }
};

// The child of `dir` called `name`, or NO_NODE.
inline uint32_t child(const treemap::Tree &t, uint32_t dir, const std::string &name) {
    for (uint32_t i = t[dir].first_child; i < t[dir].first_child + t[dir].child_count; ++i)
        if (t.name(i) == name) return i;
    return treemap::NO_NODE;
}

// Every node of two trees alike: names, kinds, sizes in both measures,
// order, marks and files counted once.
inline void expect_same_tree(const treemap::Tree &a, const treemap::Tree &b) {
    ASSERT_EQ(a.size(), b.size());
    for (uint32_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(a.path(i));
        ASSERT_EQ(a.name(i), b.name(i));
        EXPECT_EQ(a[i].is_dir, b[i].is_dir);
        EXPECT_EQ(a[i].size, b[i].size);
        EXPECT_EQ(a.other_size(i), b.other_size(i));
        EXPECT_EQ(a[i].parent, b[i].parent);
        EXPECT_EQ(a[i].read_error, b[i].read_error);
        EXPECT_EQ(a.link(i) != nullptr, b.link(i) != nullptr);
    }
}

#endif
