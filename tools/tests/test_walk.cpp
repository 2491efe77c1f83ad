// SPDX-License-Identifier: MIT
// The directory walk on trees made here: the bound on open directories,
// the way back up through "..", hard links, excludes and left-out files,
// links followed, and the same tree on any number of threads, even while
// the tree changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>

#include "scan.h"
#include "tree.h"
#include "unit_testing.h"

namespace {

// Builds directory trees on disk, scans them with scan_paths under different options and checks
// the tree it returns against the counters in ScanStats. The tests on Walk lay out a few known
// entries and expect exact totals. Those on Trees share a large random tree, used to compare
// thread counts with a serial scan and to scan while another thread changes the directories. Each
// scan starts from an empty tree and fresh stats, so no count carries over from one run to the
// next.
class Walk : public ScratchDir {};

TEST_F(Walk, HoldsFewDirectoriesOpenAndClimbsBack) {
    // A comb 400 levels deep: every level holds a file and two directories,
    // one leading on and one leaf, visited after the way down has come back,
    // through the directories whose descriptors were closed.
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Each step works relative to the current level's descriptor and closes it once the next level
    // is open, so building the comb itself needs only a few descriptors.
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
    // The bound is for the whole scan, not for each thread: 4 threads share 12 open directories.
    // One thread with 3 is the tightest run.
    const struct {
        unsigned threads;
        uint32_t bound;
    } runs[] = {{1, 3}, {1, 32}, {4, 12}, {8, 64}};
    for (const auto &run : runs) {
        SCOPED_TRACE(std::to_string(run.threads) + " threads, " + std::to_string(run.bound));
        treemap::ScanOptions opt;
        opt.apparent_size = true;
        opt.threads = run.threads;
        opt.max_open_directories = run.bound;
        treemap::Tree tree;
        treemap::ScanStats stats;
        ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
        // The message reads errors[0] only when the check fails, that is when there is at least
        // one error.
        EXPECT_TRUE(stats.errors.empty()) << stats.errors[0].path << ": " << stats.errors[0].reason;
        EXPECT_EQ(stats.files, 800u);
        EXPECT_EQ(tree[0].size, 400u * 11);
        // Two directories on each of 400 levels, and the root.
        EXPECT_EQ(stats.directories, 801u);
        EXPECT_LE(stats.most_open_directories, run.bound);
        // The deepest leaf is where it belongs.
        uint32_t at = 0;
        // 399 steps down from the root reach the last level that was given files; the "a" below it
        // is empty.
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
    // The picture is left out by device and inode, not by name, so its identity is read while the
    // descriptor is still open.
    struct stat st;
    ASSERT_EQ(fstatat(fd, "picture.png", &st, 0), 0);
    close(fd);
    treemap::ScanOptions opt;
    opt.apparent_size = true;
    opt.excludes = {"*.o"};
    opt.leave_out = {treemap::FileId{st.st_dev, st.st_ino}};
    treemap::Tree tree;
    treemap::ScanStats stats;
    ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
    EXPECT_EQ(stats.files, 3u);  // a.bin, b.bin, keep.txt
    EXPECT_EQ(stats.extra_links, 1u);
    // Only the pattern's match, drop.o, counts as excluded; the picture left out by identity does
    // not.
    EXPECT_EQ(stats.excluded, 1u);
    EXPECT_EQ(tree[0].size, 1050u);
    // The first name in name order holds the bytes.
    EXPECT_EQ(tree[child(tree, 0, "a.bin")].size, 1000u);
    // The second name stays in the tree with no bytes, so that the total is 1000 + 50.
    EXPECT_EQ(tree[child(tree, 0, "b.bin")].size, 0u);
    EXPECT_EQ(child(tree, 0, "picture.png"), treemap::NO_NODE);
}

TEST_F(Walk, KeepsTimesAndWhatIsAskedOfOtherEntries) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(mkdirat(fd, "sub", 0755), 0);
    file_at(fd, "sub/new.txt", 10);
    file_at(fd, "old.txt", 20);
    file_at(fd, "ancient.txt", 30);
    file_at(fd, "future.txt", 40);
    ASSERT_EQ(symlinkat("old.txt", fd, "link"), 0);
    ASSERT_EQ(mkfifoat(fd, "pipe", 0644), 0);
    // Times on both sides of what the tree packs into 32 bits; the
    // directory's last, as writing into it sets its time.
    const struct {
        const char *name;
        int64_t mtime;
    } times[] = {{"sub/new.txt", 1700000000},      {"old.txt", 1000000000}, {"ancient.txt", -86400},
                 {"future.txt", int64_t(1) << 33}, {"sub", 1600000000},     {".", 1500000000}};
    for (const auto &t : times) {
        // Sets access and modification time alike; only the second of the pair is checked later.
        const struct timespec ts[2] = {{time_t(t.mtime), 0}, {time_t(t.mtime), 0}};
        ASSERT_EQ(utimensat(fd, t.name, ts, AT_SYMLINK_NOFOLLOW), 0) << t.name;
    }
    close(fd);
    for (const bool special : {false, true}) {
        SCOPED_TRACE(special);
        treemap::ScanOptions opt;
        // The two options are switched together, so the first run shows that neither links, pipes
        // nor owners are kept unless asked for.
        opt.special_files = opt.owners = special;
        opt.apparent_size = true;
        treemap::Tree tree;
        treemap::ScanStats stats;
        ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
        ASSERT_TRUE(tree.has_mtimes());
        for (const auto &t : times) {
            const std::string path = t.name;
            // "sub/new.txt" is looked up in two steps, "sub" and then "new.txt". Without a slash,
            // find gives npos and substr returns the whole name.
            const size_t slash = path.find('/');
            uint32_t node = path == "." ? 0 : child(tree, 0, path.substr(0, slash));
            if (slash != std::string::npos) node = child(tree, node, path.substr(slash + 1));
            ASSERT_NE(node, treemap::NO_NODE) << t.name;
            EXPECT_EQ(tree.mtime(node), t.mtime) << t.name;
        }
        // 10 + 20 + 30 + 40 in both runs: the link and the pipe add nothing to the size, nor to
        // the file count, even when they are kept.
        EXPECT_EQ(tree[0].size, 100u);
        EXPECT_EQ(stats.files, 4u);
        const uint32_t link = child(tree, 0, "link"), pipe = child(tree, 0, "pipe");
        EXPECT_EQ(link != treemap::NO_NODE, special);
        EXPECT_EQ(pipe != treemap::NO_NODE, special);
        EXPECT_EQ(tree.has_owners(), special);
        // Without the options, link and pipe are NO_NODE and must not be used as indexes below.
        if (!special) continue;
        // Kept as taking no room, with their own sizes and kinds.
        EXPECT_EQ(tree[link].size, 0u);
        ASSERT_NE(tree.special(link), nullptr);
        // A symbolic link's own size is the length of its target.
        EXPECT_EQ(tree.special(link)->apparent, 7u);  // "old.txt"
        EXPECT_TRUE(S_ISLNK(tree.owner(link).mode));
        EXPECT_TRUE(S_ISFIFO(tree.owner(pipe).mode));
        EXPECT_TRUE(S_ISDIR(tree.owner(0).mode));
        EXPECT_EQ(tree.owner(child(tree, 0, "old.txt")).uid, uint32_t(getuid()));
        EXPECT_EQ(treemap::file_counts(tree)[0], 4u);
    }
}

class Trees : public Walk {
   protected:
    // A tree of some 3,000 files in 300 directories up to eight deep, with
    // empty directories, hard links across directories, and links.
    void make_random_tree() {
        // A fixed seed gives the same sequence of numbers on every run, so a failure can be
        // reproduced.
        std::mt19937 random(20261224);
        std::vector<std::string> dirs{root};
        for (int i = 0; i < 300; ++i) {
            const std::string parent = dirs[random() % dirs.size()];
            // The slashes of the whole path count, those of the scratch directory's own path
            // included. A directory skipped here leaves a gap in the d numbers.
            if (std::count(parent.begin(), parent.end(), '/') > 10) continue;
            const std::string dir = parent + "/d" + std::to_string(i);
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
            dirs.push_back(dir);
        }
        for (int i = 0; i < 3000; ++i) {
            const std::string dir = dirs[random() % dirs.size()];
            const std::string name = dir + "/f" + std::to_string(i) + (i % 3 ? ".dat" : ".txt");
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            // Setting the length writes no data, so where the file system supports holes such a
            // file has an apparent size but hardly any blocks. Every fifth file gets a real byte,
            // so that scans by blocks have something to add up.
            ASSERT_EQ(ftruncate(fd, off_t(random() % 100000)), 0);
            if (i % 5 == 0) {
                ASSERT_EQ(pwrite(fd, "x", 1, 0), 1);
            }
            close(fd);
            // Drawn for every file, used or not, so the random sequence does not depend on which
            // files get a link.
            const std::string other = dirs[random() % dirs.size()];
            if (i % 50 == 0) {
                ASSERT_EQ(link(name.c_str(), (other + "/l" + std::to_string(i) + ".dat").c_str()),
                          0);
            }
            if (i % 70 == 0) {
                // The link points at the directory that holds it, so a scan that follows links
                // meets a loop at each one.
                ASSERT_EQ(symlink(dir.c_str(), (dir + "/s" + std::to_string(i)).c_str()), 0);
            }
        }
    }

    // Takes the options by value, so the thread count set here does not reach the caller's copy,
    // and clears stats before scanning. The check is EXPECT because gtest's ASSERT needs a
    // function returning void.
    static treemap::Tree scan(const std::vector<std::string> &paths, treemap::ScanOptions opt,
                              unsigned threads, treemap::ScanStats &stats) {
        opt.threads = threads;
        treemap::Tree tree;
        stats = treemap::ScanStats{};
        EXPECT_TRUE(treemap::scan_paths(paths, opt, tree, stats));
        return tree;
    }
};

// The serial scan is the reference for each variant, and every thread count must give the same
// tree and counters. This holds only if the name that keeps a hard link's bytes does not depend on
// which thread gets there first.
TEST_F(Trees, AnyNumberOfThreadsGivesTheOneTree) {
    make_random_tree();
    struct Variant {
        const char *what;
        bool apparent, follow;
        std::vector<std::string> excludes;
        // Zero skips the check on open directories at the end. With 3, the run of 32 threads has
        // far more threads than directories it may hold open.
        uint32_t bound;
    };
    const Variant variants[] = {
        {"blocks", false, false, {}, 0},
        {"apparent sizes, three open directories", true, false, {}, 3},
        {"patterns by name and by path", false, false, {"*.txt", "d1*/", "d2/d*"}, 0},
        {"links followed", false, true, {}, 0},
        {"links followed, patterns by path", false, true, {"d3*/f*"}, 0},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.what);
        treemap::ScanOptions opt;
        opt.apparent_size = v.apparent;
        opt.follow_links = v.follow;
        opt.excludes = v.excludes;
        opt.max_open_directories = v.bound;
        treemap::ScanStats one;
        const treemap::Tree serial = scan({root}, opt, 1, one);
        // Guards against a comparison of two nearly empty trees, which would pass without showing
        // anything.
        EXPECT_GT(one.files, 300u);
        EXPECT_TRUE(one.errors.empty());
        for (const unsigned threads : {2u, 3u, 8u, 32u}) {
            SCOPED_TRACE(threads);
            treemap::ScanStats many;
            expect_same_tree(serial, scan({root}, opt, threads, many));
            EXPECT_EQ(many.files, one.files);
            EXPECT_EQ(many.bytes, one.bytes);
            EXPECT_EQ(many.directories, one.directories);
            EXPECT_EQ(many.extra_links, one.extra_links);
            EXPECT_EQ(many.excluded, one.excluded);
            EXPECT_EQ(many.already_counted, one.already_counted);
            EXPECT_EQ(many.loops, one.loops);
            if (v.bound) {
                EXPECT_LE(many.most_open_directories, v.bound);
            }
        }
    }
}

// Totals cannot be known in advance here, so the test checks the tree against itself: parents come
// before children, siblings lie together, and the files add up to what the stats and the root say.
TEST_F(Trees, ChangesDuringTheScanLeaveAConsistentTree) {
    make_random_tree();
    // Another thread makes and removes files and directories all through
    // the scans: each scan must end, and its sizes add up for what it saw.
    std::atomic<bool> done{false};
    std::thread churn([&] {
        for (unsigned k = 0; !done; ++k) {
            // Numbers skipped when the tree was made name no directory; the calls below then fail
            // and the loop goes on.
            const std::string dir = root + "/d" + std::to_string(k % 300);
            const std::string made = dir + "/churn" + std::to_string(k % 7);
            if (mkdir(made.c_str(), 0755) == 0) {
                const int fd = open((made + "/x").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    (void)pwrite(fd, "data", 4, 0);
                    close(fd);
                }
            }
            // Removes what was made three passes earlier in the same directory. In d0, k = 0 makes
            // churn0, k = 300 churn6, k = 600 churn5, and k = 900 makes churn4 and removes churn0.
            const std::string gone = dir + "/churn" + std::to_string((k + 3) % 7);
            // The file goes first, as rmdir only removes an empty directory.
            unlink((gone + "/x").c_str());
            rmdir(gone.c_str());
            // Renames within one directory, so a scan may meet the file under its old or its new
            // name. The call fails harmlessly where that file is not in this directory.
            rename((dir + "/f" + std::to_string(k % 3000) + ".dat").c_str(),
                   (dir + "/g" + std::to_string(k % 3000) + ".dat").c_str());
        }
    });
    for (int round = 0; round < 20; ++round) {
        treemap::ScanOptions opt;
        // Even rounds use apparent sizes with 1, 3, 5 or 7 threads, odd rounds use blocks with 2,
        // 4, 6 or 8.
        opt.apparent_size = round % 2 == 0;
        treemap::ScanStats stats;
        const treemap::Tree tree = scan({root}, opt, 1 + unsigned(round % 8), stats);
        uint64_t files = 0, bytes = 0;
        // Starts after the root, which has no parent to check.
        for (uint32_t i = 1; i < tree.size(); ++i) {
            const treemap::Node &n = tree[i];
            ASSERT_LT(n.parent, i);
            const treemap::Node &p = tree[n.parent];
            ASSERT_TRUE(p.is_dir);
            // The children of a directory fill one unbroken run of indexes, so first_child and
            // child_count are enough to find them.
            ASSERT_TRUE(i >= p.first_child && i < p.first_child + p.child_count);
            if (!n.is_dir) ++files, bytes += n.size;
        }
        EXPECT_EQ(files, stats.files);
        EXPECT_EQ(bytes, stats.bytes);
        EXPECT_EQ(tree[0].size, stats.bytes);
        // Entries that vanish or move are the only errors this churn may cause; any other reason
        // fails the test.
        for (const treemap::ScanError &e : stats.errors)
            EXPECT_TRUE(e.reason == "No such file or directory" ||
                        e.reason == "moved during the scan")
                << e.path << ": " << e.reason;
    }
    // The flag must be set before the join, or the loop would never end. Joining here also ends
    // the thread before the locals it refers to go away.
    done = true;
    churn.join();
}

TEST_F(Walk, FollowsLinksOnceAndNotRoundLoops) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(mkdirat(fd, "a", 0755), 0);
    ASSERT_EQ(mkdirat(fd, "a/b", 0755), 0);
    file_at(fd, "a/b/data.bin", 5000);
    file_at(fd, "top.bin", 300);
    // The target is resolved from the directory holding the link, so two steps up from a/b is the
    // root.
    ASSERT_EQ(symlinkat("../..", fd, "a/b/up"), 0);      // a loop back to the root
    ASSERT_EQ(symlinkat("a/b", fd, "alias"), 0);         // a second way into a/b
    ASSERT_EQ(symlinkat("top.bin", fd, "top-link"), 0);  // a second name of a file
    ASSERT_EQ(symlinkat("nowhere", fd, "dangling"), 0);  // a link to nothing
    close(fd);
    treemap::ScanOptions opt;
    opt.apparent_size = true;
    treemap::Tree tree;
    treemap::ScanStats stats;
    ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
    EXPECT_EQ(tree[0].size, 5300u);
    EXPECT_EQ(stats.files, 2u);  // links are not followed: nothing more
    EXPECT_TRUE(stats.errors.empty());

    opt.follow_links = true;
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        opt.threads = threads;
        tree = treemap::Tree{};
        stats = treemap::ScanStats{};
        ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
        EXPECT_EQ(tree[0].size, 5300u);  // each file once
        EXPECT_EQ(stats.files, 3u);      // top.bin, top-link, a/b/data.bin
        // Followed, top-link leads to the same inode as top.bin and counts like a hard link: one
        // more file, no more bytes.
        EXPECT_EQ(stats.extra_links, 1u);
        EXPECT_EQ(stats.loops, 1u);            // a/b/up
        EXPECT_EQ(stats.already_counted, 1u);  // alias, met after a/b in name order
        ASSERT_EQ(stats.errors.size(), 1u);
        // The dangling link is an error only now that links are followed; the scan above recorded
        // none.
        EXPECT_EQ(stats.errors[0].path, root + "/dangling");
        EXPECT_EQ(stats.errors[0].kind, treemap::ScanError::access);
        const uint32_t b = child(tree, child(tree, 0, "a"), "b");
        EXPECT_EQ(tree[b].size, 5000u);
        // The second way in stays as an entry of its own, but the contents are listed only under
        // a/b.
        EXPECT_EQ(tree[child(tree, 0, "alias")].child_count, 0u);
    }
}

TEST_F(Walk, LeavesOutTaggedCachesOnly) {
    const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The signature line that marks a cache directory. Of the three directories, cache gets all of
    // it, fake only its beginning and plain no tag file, so a test for the file's name alone would
    // wrongly drop fake.
    const char tag[] = "Signature: 8a477f597d28d172789f06886806bc55\n# a cache\n";
    for (const char *dir : {"cache", "fake", "plain"}) {
        ASSERT_EQ(mkdirat(fd, dir, 0755), 0);
        file_at(fd, (std::string(dir) + "/big.bin").c_str(), 1000);
    }
    for (const auto &t : {std::make_pair("cache/CACHEDIR.TAG", std::string(tag)),
                          std::make_pair("fake/CACHEDIR.TAG", std::string("Signature: 8a477f5"))}) {
        const int f = openat(fd, t.first, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_EQ(write(f, t.second.data(), t.second.size()), ssize_t(t.second.size()));
        close(f);
    }
    close(fd);
    // The run with the option off shows that a tagged directory is scanned like any other unless
    // its exclusion is asked for.
    for (const bool exclude : {false, true}) {
        treemap::ScanOptions opt;
        opt.apparent_size = true;
        opt.exclude_caches = exclude;
        treemap::Tree tree;
        treemap::ScanStats stats;
        ASSERT_TRUE(treemap::scan_paths({root}, opt, tree, stats));
        // An excluded cache leaves no node at all, not even an empty directory.
        EXPECT_EQ(child(tree, 0, "cache") == treemap::NO_NODE, exclude);
        EXPECT_NE(child(tree, 0, "fake"), treemap::NO_NODE);
        EXPECT_NE(child(tree, 0, "plain"), treemap::NO_NODE);
        EXPECT_EQ(stats.caches, exclude ? 1u : 0u);
    }
}

}  // namespace
