// SPDX-License-Identifier: MIT
// Deleting from the disk what the browser shows: exactly the entry chosen,
// never what has replaced it since the scan, never through a symbolic
// link, never what the scan did not see; and the tree afterwards the tree
// a new scan gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "removal.h"
#include "scan.h"
#include "tree.h"
#include "unit_testing.h"

namespace {

using namespace treemap;

class Removing : public ScratchDir {
   protected:
    void make(const std::string &rel, size_t bytes = 100) {
        const std::string p = root + "/" + rel;
        for (size_t k = p.find('/', root.size() + 1); k != std::string::npos;
             k = p.find('/', k + 1))
            mkdir(p.substr(0, k).c_str(), 0755);
        FILE *f = fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr) << p;
        const std::string data(bytes, 'x');
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
    void make_dir(const std::string &rel) { ASSERT_EQ(mkdir((root + "/" + rel).c_str(), 0755), 0); }
    bool exists(const std::string &rel) const {
        struct stat st;
        return lstat((root + "/" + rel).c_str(), &st) == 0;
    }
    Tree scan(const std::string &rel = "t") const {
        Tree tree;
        tree.keep_inodes(true);
        ScanStats stats;
        ScanOptions opt;
        opt.apparent_size = true;
        EXPECT_TRUE(scan_paths({root + "/" + rel}, opt, tree, stats));
        return tree;
    }
    // The node at `rel` below the root, such as "d/x".
    static uint32_t at(const Tree &t, const std::string &rel) {
        uint32_t n = 0;
        for (size_t from = 0; from <= rel.size();) {
            size_t to = rel.find('/', from);
            if (to == std::string::npos) to = rel.size();
            n = child(t, n, rel.substr(from, to - from));
            if (n == NO_NODE) return n;
            from = to + 1;
        }
        return n;
    }
    Removal remove(const Tree &t, const std::string &rel) const {
        return remove_from_disk(t, at(t, rel), removal_roots(t, {root + "/t"}));
    }
};

// Every entry of a tree by its path: kind and both sizes.
std::map<std::string, std::tuple<bool, uint64_t, uint64_t>> contents(const Tree &t) {
    std::map<std::string, std::tuple<bool, uint64_t, uint64_t>> out;
    for (uint32_t i = 0; i < t.size(); ++i)
        out[t.path(i)] = std::make_tuple(t[i].is_dir, t[i].size, t.other_size(i));
    return out;
}

TEST_F(Removing, RemovesExactlyTheEntryAndTheTreeIsThenANewScans) {
    const char *files[] = {"t/a.txt",       "t/d/x.bin", "t/d/y.bin", "t/d/e/z.bin",
                           "t/d/e/f/w.bin", "t/g/q.txt", "t/h.txt"};
    for (const char *entry : {"d/x.bin", "d/e", "d", "g/q.txt", "h.txt"}) {
        SCOPED_TRACE(entry);
        ASSERT_EQ(system(("rm -rf " + root + "/t").c_str()), 0);
        size_t n = 0;
        for (const char *f : files) make(f, 1000 * ++n);
        Tree tree = scan();
        const uint32_t node = at(tree, entry);
        ASSERT_NE(node, NO_NODE);
        const Removal r = remove(tree, entry);
        EXPECT_TRUE(r.failures.empty()) << r.failures[0].path << ": " << r.failures[0].reason;
        EXPECT_FALSE(exists(std::string("t/") + entry));
        // Everything else is still there.
        for (const char *f : files) {
            const std::string rel = std::string(f).substr(2);
            if (rel.compare(0, strlen(entry), entry) != 0) {
                EXPECT_TRUE(exists(f)) << f;
            }
        }
        const uint64_t size = tree[node].size, before = tree[0].size;
        tree.remove(r.removed);
        EXPECT_EQ(tree[0].size, before - size);
        const Tree fresh = scan();
        expect_same_tree(fresh, tree);
        EXPECT_EQ(contents(fresh), contents(tree));
    }
}

TEST_F(Removing, RefusesWhatIsNoLongerTheEntryScanned) {
    make("outside/precious.txt");
    // Each change made after the scan, and the entries that must still be
    // there after the attempt.
    struct Case {
        const char *name;
        const char *entry;
        const char *refused;  // the entry named as not removed
        std::vector<std::string> change;
        std::vector<std::string> kept;
    } cases[] = {
        {"a file replaced by another",
         "d/x.bin",
         "d/x.bin",
         {"mv t/d/other.bin t/d/x.bin"},
         {"t/d/x.bin"}},
        {"a file replaced by a link to one outside",
         "d/x.bin",
         "d/x.bin",
         {"rm t/d/x.bin", "ln -s ../../outside/precious.txt t/d/x.bin"},
         {"t/d/x.bin", "outside/precious.txt"}},
        {"a directory replaced by another",
         "d",
         "d",
         {"mv t/d t/d.old", "mkdir t/d", "cp t/d.old/x.bin t/d/x.bin"},
         {"t/d/x.bin"}},
        {"a directory on the way replaced",
         "d/x.bin",
         "d",
         {"mv t/d t/d.old", "mkdir t/d", "cp t/d.old/x.bin t/d/x.bin"},
         {"t/d/x.bin"}},
        {"a directory on the way replaced by a link",
         "d/x.bin",
         "d",
         {"mkdir outside/d", "cp t/d/x.bin outside/d/x.bin", "mv t/d t/d.old",
          "ln -s ../outside/d t/d"},
         {"outside/d/x.bin", "t/d.old/x.bin"}},
        {"a directory replaced by a link",
         "d",
         "d",
         {"mkdir outside/d2", "cp t/d/x.bin outside/d2/x.bin", "mv t/d t/d.old",
          "ln -s ../outside/d2 t/d"},
         {"outside/d2/x.bin", "t/d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(
            system(
                ("rm -rf " + root + "/t " + root + "/outside/d " + root + "/outside/d2").c_str()),
            0);
        make("t/d/x.bin");
        Tree tree = scan();
        make("t/d/other.bin", 7);
        for (const std::string &cmd : c.change)
            ASSERT_EQ(system(("cd " + root + " && " + cmd).c_str()), 0) << cmd;
        const Removal r = remove(tree, c.entry);
        ASSERT_EQ(r.failures.size(), 1u);
        EXPECT_TRUE(r.removed.empty());
        EXPECT_EQ(r.failures[0].path, tree.path(at(tree, c.refused)));
        for (const std::string &k : c.kept) EXPECT_TRUE(exists(k)) << k;
        EXPECT_TRUE(exists("outside/precious.txt"));
    }
}

TEST_F(Removing, KeepsWhatTheScanDidNotSeeAndRemovesWhatItNeverCounts) {
    make("outside/precious.txt");
    make("t/d/x.bin");
    make("t/d/e/y.bin");
    Tree tree = scan();
    // Made after the scan: a file and a directory are kept, with the
    // directories above them; a link, a pipe are not the scan's to count
    // and go with the directory.
    make("t/d/e/new.txt");
    ASSERT_EQ(symlink((root + "/outside").c_str(), (root + "/t/d/link").c_str()), 0);
    ASSERT_EQ(mkfifo((root + "/t/d/pipe").c_str(), 0644), 0);
    Removal r = remove(tree, "d");
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].path, tree.path(at(tree, "d/e")));
    EXPECT_NE(r.failures[0].reason.find("1 entry the scan did not count"), std::string::npos);
    EXPECT_TRUE(exists("t/d/e/new.txt"));
    EXPECT_FALSE(exists("t/d/e/y.bin"));
    EXPECT_FALSE(exists("t/d/x.bin"));
    EXPECT_TRUE(exists("outside/precious.txt"));
    // The link and the pipe stay: the directory holding them keeps what
    // the scan did not see, so it is not emptied of the rest either.
    EXPECT_TRUE(exists("t/d/link"));
    tree.remove(r.removed);
    EXPECT_NE(at(tree, "d/e"), NO_NODE);
    EXPECT_EQ(at(tree, "d/x.bin"), NO_NODE);
    EXPECT_EQ(at(tree, "d/e/y.bin"), NO_NODE);
    // Once the new file is gone, a new scan's entry goes whole, the link and
    // pipe with it, and nothing it led to.
    ASSERT_EQ(unlink((root + "/t/d/e/new.txt").c_str()), 0);
    tree = scan();
    r = remove(tree, "d");
    EXPECT_TRUE(r.failures.empty()) << r.failures[0].path << ": " << r.failures[0].reason;
    EXPECT_FALSE(exists("t/d"));
    EXPECT_TRUE(exists("outside/precious.txt"));
}

TEST_F(Removing, OnlyBelowTheScannedDirectory) {
    make("t/a.txt");
    make("u/b.txt");
    const Tree tree = scan();
    Removal r = remove_from_disk(tree, 0, removal_roots(tree, {root + "/t"}));
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_TRUE(exists("t"));
    // Without the roots (a saved scan, or a tree without inodes) nothing is removed.
    r = remove_from_disk(tree, at(tree, "a.txt"), {});
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_TRUE(exists("t/a.txt"));
    Tree plain;
    ScanStats stats;
    ASSERT_TRUE(scan_paths({root + "/t"}, ScanOptions{}, plain, stats));
    EXPECT_TRUE(removal_roots(plain, {root + "/t"}).empty());
    // Several PATHs: each is a root of its own, found by its identity.
    Tree both;
    both.keep_inodes(true);
    ASSERT_TRUE(scan_paths({root + "/t", root + "/u"}, ScanOptions{}, both, stats));
    const std::vector<RemovalRoot> roots = removal_roots(both, {root + "/t", root + "/u"});
    ASSERT_EQ(roots.size(), 2u);
    const uint32_t u = roots[1].node;
    EXPECT_EQ(roots[1].path, root + "/u");
    r = remove_from_disk(both, child(both, u, "b.txt"), roots);
    EXPECT_TRUE(r.failures.empty());
    EXPECT_FALSE(exists("u/b.txt"));
    EXPECT_TRUE(exists("t/a.txt"));
    r = remove_from_disk(both, u, roots);
    EXPECT_EQ(r.failures.size(), 1u);
    EXPECT_TRUE(exists("u"));
}

TEST_F(Removing, ReportsEachEntryItCannotRemoveAndKeepsIt) {
    make("t/d/x.bin", 100);
    make("t/d/e/y.bin", 200);
    make("t/d/e/z.bin", 300);
    make("t/d/f/w.bin", 400);
    Tree tree = scan();
    // Two files replaced by others of their size: each refused and named,
    // the rest removed, and the tree then what a new scan finds.
    make("t/d/e/y.new", 200);
    make("t/d/f/w.new", 400);
    ASSERT_EQ(rename((root + "/t/d/e/y.new").c_str(), (root + "/t/d/e/y.bin").c_str()), 0);
    ASSERT_EQ(rename((root + "/t/d/f/w.new").c_str(), (root + "/t/d/f/w.bin").c_str()), 0);
    const Removal r = remove(tree, "d");
    ASSERT_EQ(r.failures.size(), 2u);
    EXPECT_EQ(r.failures[0].path, tree.path(at(tree, "d/e/y.bin")));
    EXPECT_EQ(r.failures[1].path, tree.path(at(tree, "d/f/w.bin")));
    EXPECT_TRUE(exists("t/d/e/y.bin"));
    EXPECT_FALSE(exists("t/d/e/z.bin"));
    EXPECT_FALSE(exists("t/d/x.bin"));
    tree.remove(r.removed);
    EXPECT_EQ(contents(tree), contents(scan()));
}

TEST(TreeEdits, RemoveAndReplaceKeepEveryIndexConsistent) {
    // root/{a/{x,y}, b/{z}, c}: built by hand, with a file counted once
    // and a device of its own under b.
    Tree t;
    t.keep_inodes(true);
    t.set_root("root", true);
    const uint32_t a = t.add_child(0, "a", true), b = t.add_child(0, "b", true);
    const uint32_t c = t.add_child(0, "c", false, 5, 50);
    const uint32_t x = t.add_child(a, "x", false, 1, 10), y = t.add_child(a, "y", false, 2, 20);
    const uint32_t z = t.add_child(b, "z", false, 3, 30);
    t.set_device(0, 1);
    t.set_device(b, 2);
    t.add_link(LinkedFile{z, 2, FileId{2, 99}, 3, 30});
    for (uint32_t i = 0; i < t.size(); ++i) t.set_inode(i, 100 + i);
    t.sum_sizes();
    (void)c, (void)y;
    const NodeMap map = t.remove({x});
    EXPECT_EQ(map(x), NO_NODE);
    EXPECT_EQ(t.size(), 6u);
    EXPECT_EQ(t[0].size, 10u);
    EXPECT_EQ(t.other_size(0), 100u);
    const uint32_t z2 = map(z);
    EXPECT_EQ(t.name(z2), "z");
    EXPECT_EQ(t.inode(z2), 100 + z);
    EXPECT_EQ(t.device(z2), 2u);
    ASSERT_NE(t.link(z2), nullptr);
    EXPECT_EQ(t[map(a)].child_count, 1u);
    EXPECT_EQ(t.name(t[map(a)].first_child), "y");

    // b's contents replaced by a new scan of it: two files.
    Tree sub;
    sub.keep_inodes(true);
    sub.set_root("b", true);
    sub.add_child(0, "p", false, 7, 70);
    const uint32_t q = sub.add_child(0, "q", true);
    sub.add_child(q, "r", false, 8, 80);
    sub.set_device(0, 2);
    sub.sum_sizes();
    const NodeMap again = t.replace_children(map(b), sub);
    const uint32_t b2 = again(map(b));
    EXPECT_EQ(t[b2].size, 15u);
    EXPECT_EQ(t[0].size, 2u + 15u + 5u);
    EXPECT_EQ(t.other_size(0), 20u + 150u + 50u);
    EXPECT_EQ(t.path(child(t, child(t, b2, "q"), "r")), "root/b/q/r");
    EXPECT_EQ(t.device(child(t, b2, "p")), 2u);
    EXPECT_EQ(file_counts(t)[0], 4u);
}

}  // namespace
