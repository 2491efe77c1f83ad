// SPDX-License-Identifier: MIT
// Saved scans: what the reader takes from them, every flaw it refuses, and
// a scan written and read back whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "saved_scan.h"
#include "scan.h"
#include "tree.h"
#include "unit_testing.h"

namespace {

// Reads `text` as a saved scan from a pipe fed by another thread.
bool read_text(const std::string &text, treemap::Tree &tree, std::string &error,
               bool apparent = false, treemap::ScanStats *stats_out = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // A pipe holds only a limited number of bytes, so writing a long text and reading it on the
    // same thread could block for good. The deep nesting test alone sends about 4 MB. The thread
    // captures `text` and `fds` by reference, which holds because it is joined before this
    // function returns.
    std::thread feed([&] {
        for (size_t at = 0; at < text.size();) {
            // write() may take only part of what is left, so the loop goes on from `at` until the
            // whole text has gone in. An empty text skips the loop and the reader sees nothing but
            // the end of input.
            const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
            if (n <= 0) break;
            at += size_t(n);
        }
        // Closing the write end is what gives the reader its end of input. Without it, a text cut
        // short, such as "[", would leave the reader waiting for more instead of reporting the
        // end.
        close(fds[1]);
    });
    treemap::ScanStats stats;
    // The name given here is the one that messages start with, so the expected
    // "scan.json:line:column" texts below depend on it.
    const bool ok = treemap::read_saved_scan(fds[0], "scan.json", apparent, tree, stats, error);
    // The thread is joined before the read end is closed: a write to a pipe nobody can read raises
    // SIGPIPE, which by default ends the whole test program.
    feed.join();
    close(fds[0]);
    // Copied whether or not the read succeeded, so a caller must look at the result before it
    // relies on the counts.
    if (stats_out) *stats_out = stats;
    return ok;
}

// `root` is the inside of the root directory's array: its info object, then any further entries
// after a comma. With {"name":"/r"} alone the result is [1,2,{},[{"name":"/r"}]].
std::string scan_of(const std::string &root) {
    return "[1,2,{},[" + root + "]]";
}

TEST(SavedScan, RefusesEveryFlawWithItsPlace) {
    const std::string root = "{\"name\":\"/r\"}";
    // Puts one entry after the root's info object, always at the same column, which the expected
    // positions rely on. "[1,2,{},[" fills columns 1 to 9, the root's object columns 10 to 22 and
    // the comma column 23, so the entry starts at 24. A value after {"name": is then at 24 + 8 =
    // 32. Changing `root` or the header in scan_of moves all of these.
    auto entry = [&](const std::string &e) { return scan_of(root + "," + e); };
    const struct {
        // `message` is only a part of the error expected. Where it begins with "scan.json:" it
        // fixes the line and column as well, both counted from 1. In the second case the tab and
        // the space after the line break count one column each, so the input ends at 2:3.
        std::string text, message;
    } cases[] = {
        {"", "scan.json:1:1: the input is empty"},
        {"  \n\t ", "scan.json:2:3: the input is empty"},
        {"{}", "scan.json:1:1: expected '[' at the start"},
        {"[2,0,{},[" + root + "]]", "format version 2 is not known"},
        {"[1,0,[],[" + root + "]]", "scan.json:1:6: expected the metadata object"},
        {"[1,0,{},{\"name\":\"r\"}]", "the root is not a directory"},
        {"[1,0,{},[]]", "expected an info object"},
        {"[1,0,{},5]", "scan.json:1:9: expected the root directory, '['"},
        {"[1,0,{},\"r\"]", "scan.json:1:9: expected the root directory, '['"},
        {"[1,0,{},[" + root + "]", "unexpected end of input: expected ']'"},
        {"[1,0,{},[" + root + ",{\"name\":\"a\"", "unexpected end of input, in an info object"},
        {"[1,0,{},[" + root + ",{\"name\":\"a", "unexpected end of input, in a string"},
        {"[", "scan.json:1:2: unexpected end of input: expected the format's major version"},
        {"[1,0,{},[" + root + ",{\"name\":\"a\",\"asize\":",
         "unexpected end of input: expected the field 'asize'"},
        {"[1,0,{},[" + root + ",{\"name\":\"a\",\"hlnkc\":",
         "unexpected end of input: expected the field 'hlnkc'"},
        {scan_of(root) + " x", "unexpected text after the end"},
        {entry("{\"name\":\"a\",\"asize\":-1}"), "the field 'asize' is negative"},
        {entry("{\"name\":\"a\",\"dsize\":18446744073709551616}"),
         "the field 'dsize' is too large"},
        {entry("{\"name\":\"a\",\"asize\":1.5}"), "the field 'asize' is not a whole number"},
        {entry("{\"name\":\"a\",\"asize\":1e3}"), "the field 'asize' is not a whole number"},
        {entry("{\"name\":\"a\",\"asize\":\"12\"}"), "the field 'asize' is not a whole number"},
        {entry("{\"name\":\"a\",\"nlink\":4294967296}"), "the field 'nlink' is too large"},
        {entry("{\"name\":\"a\",\"mtime\":1.5}"), "the field 'mtime' is not a whole number"},
        {entry("{\"name\":\"a\",\"mtime\":\"now\"}"), "the field 'mtime' is not a whole number"},
        {entry("{\"name\":\"a\",\"mtime\":-}"), "the field 'mtime' is not a whole number"},
        {entry("{\"name\":\"a\",\"mode\":-1}"), "the field 'mode' is negative"},
        {entry("{\"name\":\"a\",\"uid\":4294967296}"), "the field 'uid' is too large"},
        {entry("{\"name\":\"a\",\"gid\":1,\"gid\":1}"), "the field 'gid' is given twice"},
        {entry("{\"name\":5}"), "the field 'name' is not a string"},
        {entry("{\"name\":\"a\",\"name\":\"b\"}"), "the field 'name' is given twice"},
        {entry("{\"asize\":1,\"asize\":2,\"name\":\"a\"}"), "the field 'asize' is given twice"},
        {entry("{\"asize\":1}"), "1:24: an entry has no name"},
        {entry("{\"name\":\"\"}"), "an entry's name is empty"},
        {entry("{\"name\":\"a\\u0000b\"}"), "the field 'name' holds a NUL character"},
        {entry("{\"name\":\"a\\qb\"}"), "an unknown escape in a string"},
        {entry("{\"name\":\"a\\u12\"}"), "a \\u escape needs four hexadecimal digits"},
        {entry("{\"name\":\"a\tb\"}"), "a control character in a string"},
        {entry("{\"name\":\"a\",\"hlnkc\":\"yes\"}"), "the field 'hlnkc' is not true or false"},
        {entry("{\"name\":\"a\" \"asize\":1}"), "expected ',' or '}' in an info object"},
        {entry("{\"name\":\"" + std::string(65536, 'n') + "\"}"),
         "scan.json:1:32: the field 'name' is longer than 65535 bytes"},
        {entry("5"), "expected an entry: '{' for a file, '[' for a directory"},
        {entry("[]"), "a directory must start with its info object"},
        {entry("[5]"), "a directory must start with its info object"},
        {"[1,0,{},[" + root + "{\"name\":\"a\"}]]", "expected ',' or ']' in a directory"},
        {entry("{\"name\":\"a\",\"x\":[1,}"), "expected a value"},
        {entry("{\"name\":\"a\",\"x\":{\"k\" 1}}"), "expected ':' after a field name"},
        {entry("{\"name\":\"a\",\"x\":[1 2]}"), "expected ',' or ']'"},
        {entry("{\"name\":\"a\",\"x\":nope}"), "expected a value"},
        {"[1,0,{\"m\":" + std::string(65, '[') + std::string(65, ']') + "},[" + root + "]]",
         "values nested more than 64 deep"},
        // Numbers as JSON has them, in the fields read and in those skipped.
        {entry("{\"name\":\"a\",\"asize\":0005}"),
         "scan.json:1:44: the field 'asize' has a leading zero"},
        {entry("{\"name\":\"a\",\"dsize\":00}"), "the field 'dsize' has a leading zero"},
        {"[1,2,{\"t\":0005},[" + root + "]]", "scan.json:1:11: a number with a leading zero"},
        {entry("{\"name\":\"a\",\"t\":00.5}"), "a number with a leading zero"},
        {entry("{\"name\":\"a\",\"t\":-01}"), "a number with a leading zero"},
        {entry("{\"name\":\"a\",\"t\":1e}"), "a number without digits in its exponent"},
        {entry("{\"name\":\"a\",\"t\":1e+}"), "a number without digits in its exponent"},
        {entry("{\"name\":\"a\",\"t\":1.}"), "a number without digits after its '.'"},
        {entry("{\"name\":\"a\",\"t\":.5}"), "expected a value"},
        {entry("{\"name\":\"a\",\"t\":-}"), "a number without digits"},
        {entry("{\"name\":\"a\",\"t\":1-2}"), "expected ',' or '}' in an info object"},
        // Names no directory holds, which would print as other paths.
        {entry("{\"name\":\".\"}"), "scan.json:1:24: an entry is named '.'"},
        {entry("{\"name\":\"..\"}"), "an entry is named '..'"},
        {entry("[{\"name\":\"..\"},{\"name\":\"x\"}]"), "an entry is named '..'"},
        {entry("{\"name\":\"a/b\"}"), "scan.json:1:24: an entry's name holds a '/'"},
        {entry("[{\"name\":\"a\\/b\"}]"), "an entry's name holds a '/'"},
        {entry("{\"name\":\"/\",\"excluded\":true}"), "an entry's name holds a '/'"},
        // Totals past what 64 bits hold, named at the file that passes them.
        {entry("{\"name\":\"a\",\"dsize\":18446744073709551615},{\"name\":\"b\",\"dsize\":1}"),
         "scan.json:1:66: the files' sizes on disk add up to more than 2^64 - 1 bytes here"},
        {entry("[{\"name\":\"d\"},{\"name\":\"a\",\"asize\":9223372036854775807}],"
               "{\"name\":\"b\",\"asize\":9223372036854775807},{\"name\":\"c\",\"asize\":2}"),
         "the files' apparent sizes add up to more than 2^64 - 1 bytes here"},
    };
    for (const auto &c : cases) {
        // Cut to 120 characters because one case holds a name of 65536 bytes, which would flood
        // the output of a failure.
        SCOPED_TRACE(c.text.substr(0, 120));
        // A new tree and error for each case, so that nothing a refused text left behind can reach
        // the next one.
        treemap::Tree tree;
        std::string error;
        EXPECT_FALSE(read_text(c.text, tree, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // rfind with a start of 0 can match only at the very beginning, so this checks that each
        // error opens with the input's name, even where the case gives only the words of the
        // message.
        EXPECT_EQ(error.rfind("scan.json:", 0), 0u) << error;
    }
}

// The counterpart of the refusals above. Zero, negative zero, fractions and exponents are good
// JSON in a field the reader skips, though a size must be a whole number. A total may reach 2^64 -
// 1 exactly: 18446744073709551614 + 1 still fits. The two names of one file, each of the largest
// size, would pass that limit if both were added, so the case also shows that the second adds
// nothing.
TEST(SavedScan, TakesEveryNumberJsonHasAndTotalsUpToTheLargest) {
    const std::string root = "{\"name\":\"/r\"}";
    const std::string max = "18446744073709551615";
    const struct {
        std::string entries;
        uint64_t total;
    } cases[] = {
        {"{\"name\":\"a\",\"dsize\":0,\"t\":[0,-0,0.5,-1.25e+10,1E5,2e-3,10]}", 0},
        // One file of the largest size under two names counts once.
        {"{\"name\":\"a\",\"dsize\":" + max + ",\"ino\":3,\"hlnkc\":true,\"nlink\":2}," +
             "{\"name\":\"b\",\"dsize\":" + max + ",\"ino\":3,\"hlnkc\":true,\"nlink\":2}",
         UINT64_MAX},
        {"{\"name\":\"a\",\"dsize\":18446744073709551614},{\"name\":\"b\",\"dsize\":1}",
         UINT64_MAX},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entries);
        treemap::Tree tree;
        std::string error;
        ASSERT_TRUE(read_text(scan_of(root + "," + c.entries), tree, error)) << error;
        // read_text is called without `apparent`, so the root's size is the sum of the 'dsize'
        // fields, the sizes on disk.
        EXPECT_EQ(tree[0].size, c.total);
    }
}

TEST(SavedScan, TakesFilesSizesAndLinksAsTheFormatMeans) {
    // Out of name order, with a directory's own sizes (not counted), fields
    // it does not know, an excluded entry, a link that is not followed, one
    // file with two names (and a third name on another device, a different
    // file), and a directory that could not be read.
    const std::string text =
        "[1,2,{\"progname\":\"ncdu\",\"extra\":{\"deep\":[1,[2,{}],null,true]}},\n"
        "[{\"name\":\"/r\",\"asize\":4096,\"dsize\":4096,\"dev\":7},\n"
        " {\"name\":\"z.txt\",\"asize\":10,\"dsize\":4096,\"mtime\":-3,\"uid\":0},\n"
        " [{\"name\":\"sub\",\"asize\":4096,\"dsize\":4096,\"read_error\":true},\n"
        "  "
        "{\"name\":\"b.dat\",\"asize\":600,\"dsize\":8192,\"ino\":5,\"hlnkc\":true,\"nlink\":2}],\n"
        " {\"name\":\"a.dat\",\"asize\":600,\"dsize\":8192,\"ino\":5,\"hlnkc\":true,\"nlink\":2},\n"
        " {\"name\":\"c.dat\",\"asize\":600,\"dsize\":8192,\"ino\":5,\"hlnkc\":true,\"dev\":8},\n"
        " {\"name\":\"skip\",\"excluded\":\"pattern\"},\n"
        " [{\"name\":\"proc\",\"excluded\":\"kernfs\"},{\"name\":\"x\",\"asize\":99}],\n"
        " {\"name\":\"link\",\"asize\":5,\"notreg\":true}\n"
        "]]";
    // The same text is read for each kind of size, because the reader is told which one goes into
    // a node's size. The structure and the counts must come out the same both times.
    for (const bool apparent : {false, true}) {
        SCOPED_TRACE(apparent);
        treemap::Tree tree;
        treemap::ScanStats stats;
        std::string error;
        ASSERT_TRUE(read_text(text, tree, error, apparent, &stats)) << error;
        EXPECT_EQ(tree.name(0), "/r");
        // The root's array holds seven entries after its info object. The two excluded ones,
        // "skip" and the directory "proc" with the "x" inside it, get no node, which leaves five.
        ASSERT_EQ(tree[0].child_count, 5u);
        // Children come out in name order although the text gives z.txt first. They also have
        // consecutive indices, so first_child + k reaches the k-th of them.
        const char *order[] = {"a.dat", "c.dat", "link", "sub", "z.txt"};
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(tree.name(tree[0].first_child + k), order[k]);
        // The link is kept for the saved scans it goes on to, taking no room.
        const uint32_t link = child(tree, 0, "link");
        EXPECT_EQ(tree[link].size, 0u);
        ASSERT_NE(tree.special(link), nullptr);
        EXPECT_EQ(tree.special(link)->apparent, 5u);
        // The four are a.dat, b.dat, c.dat and z.txt. The second name of a file counts as a file
        // here, while the link, an entry marked "notreg", does not.
        EXPECT_EQ(treemap::file_counts(tree)[0], 4u);
        EXPECT_TRUE(tree.has_mtimes());
        EXPECT_EQ(tree.mtime(child(tree, 0, "z.txt")), -3);
        // The root gives no 'mtime' of its own. Other entries having times does not give it one.
        EXPECT_EQ(tree.mtime(0), treemap::NO_TIME);
        const uint64_t linked = apparent ? 600 : 8192, small = apparent ? 10 : 4096;
        EXPECT_EQ(tree[child(tree, 0, "a.dat")].size, linked);
        EXPECT_EQ(tree[child(tree, 0, "c.dat")].size, linked);  // another device
        const uint32_t sub = child(tree, 0, "sub");
        EXPECT_TRUE(tree[sub].read_error);
        // b.dat comes before a.dat in the text, yet a.dat carries the size. Which name is charged
        // therefore doesn't follow from the order of the text.
        EXPECT_EQ(tree[child(tree, sub, "b.dat")].size, 0u);  // counted at a.dat
        // a.dat and c.dat at full size plus z.txt: 2 * 8192 + 4096 = 20480 on disk, or 2 * 600 +
        // 10 = 1210 apparent. The 4096 that the root and "sub" give for themselves is in neither
        // sum, nor are the link's 5 bytes.
        EXPECT_EQ(tree[0].size, 2 * linked + small);
        EXPECT_EQ(stats.files, 4u);
        EXPECT_EQ(stats.extra_links, 1u);
        // An excluded directory counts once, whatever it holds: "skip" and "proc" make two, and
        // "x" is not added.
        EXPECT_EQ(stats.excluded, 2u);
        EXPECT_EQ(stats.marked_errors, 1u);
        EXPECT_EQ(tree.device(child(tree, 0, "c.dat")), 8u);
        // "sub" names no device and takes the root's 7, as a.dat and b.dat do. Only c.dat states
        // another, 8, which is why the same inode number 5 makes it a different file.
        EXPECT_EQ(tree.device(sub), 7u);
    }
}

TEST(SavedScan, TakesTimesModesAndOwners) {
    // Times as ncdu writes them (unsigned, so one before 1970 is its 64-bit
    // pattern) and as gdu does (negative), on both sides of what the tree
    // packs into 32 bits; the directory's own on its info object.
    const struct {
        // The text put into the entry after its name, with its leading comma, so that an empty
        // string leaves the field out altogether.
        std::string field;
        int64_t mtime;
    } times[] = {
        {"", treemap::NO_TIME},
        {",\"mtime\":0", 0},
        {",\"mtime\":1700000000", 1700000000},
        {",\"mtime\":4294967293", 4294967293},
        {",\"mtime\":4294967294", 4294967294},
        {",\"mtime\":-1", -1},
        {",\"mtime\":18446744073709551615", -1},
        {",\"mtime\":-9223372036854775807", -INT64_MAX},
        {",\"mtime\":9223372036854775807", INT64_MAX},
    };
    std::string entries = "[{\"name\":\"/r\",\"mtime\":99,\"mode\":16877,\"uid\":1,\"gid\":2}";
    // Each case becomes a file "f0", "f1" and so on, all in one directory. Its number is also its
    // 'gid', so an owner stored with the wrong node shows up in the checks below, where 'mode' and
    // 'uid' are the same for all.
    for (size_t k = 0; k < std::size(times); ++k)
        entries += ",{\"name\":\"f" + std::to_string(k) + "\"" + times[k].field +
                   ",\"mode\":33188,\"uid\":1000,\"gid\":" + std::to_string(k) + "}";
    entries += "]";
    treemap::Tree tree;
    std::string error;
    ASSERT_TRUE(read_text("[1,2,{}," + entries + "]", tree, error)) << error;
    EXPECT_EQ(tree.mtime(0), 99);
    EXPECT_EQ(tree.owner(0).mode, 16877u);
    EXPECT_EQ(tree.owner(0).gid, 2u);
    for (size_t k = 0; k < std::size(times); ++k) {
        const uint32_t f = child(tree, 0, "f" + std::to_string(k));
        ASSERT_NE(f, treemap::NO_NODE);
        // f0 has no 'mtime' and must read as NO_TIME even though its neighbours have times. f6
        // gives 18446744073709551615, which is 2^64 - 1 and as a signed 64-bit number -1, the same
        // time as f5 writes as "-1".
        EXPECT_EQ(tree.mtime(f), times[k].mtime) << times[k].field;
        EXPECT_EQ(tree.owner(f).mode, 33188u);
        EXPECT_EQ(tree.owner(f).uid, 1000u);
        EXPECT_EQ(tree.owner(f).gid, k);
    }
    // A scan that says nothing of times has none.
    treemap::Tree plain;
    ASSERT_TRUE(read_text(scan_of("{\"name\":\"/r\"},{\"name\":\"f\"}"), plain, error));
    EXPECT_FALSE(plain.has_mtimes());
    EXPECT_FALSE(plain.has_owners());
    // Asking for a time is allowed even when the tree holds none. Node 1 is the file "f", the
    // first node after the root.
    EXPECT_EQ(plain.mtime(1), treemap::NO_TIME);
}

// When the scan was made, from its metadata, for the ages of its entries;
// any other timestamp is passed over as any metadata is.
TEST(SavedScan, KeepsTheTimeOfTheScan) {
    // Only a timestamp directly in the metadata object counts. In the second case the 5 lies
    // inside the value of "x" and is skipped, and the 0 beside it is taken.
    const struct {
        const char *metadata;
        int64_t timestamp;
    } cases[] = {
        {"{\"progname\":\"ncdu\",\"timestamp\":1700000000}", 1700000000},
        {"{\"x\":[1,{\"timestamp\":5}],\"timestamp\":0}", 0},
        {"{\"timestamp\":1.5e9}", treemap::NO_TIME},
        {"{\"timestamp\":-5}", treemap::NO_TIME},
        {"{\"timestamp\":\"yesterday\"}", treemap::NO_TIME},
        {"{\"timestamp\":99999999999999999999}", treemap::NO_TIME},
        {"{}", treemap::NO_TIME},
    };
    for (const auto &c : cases) {
        treemap::Tree tree;
        treemap::ScanStats stats;
        std::string error;
        // The read must succeed in every case: a fraction, a negative number, a string or a number
        // too large for 64 bits only leaves the time unset. In an entry's 'mtime', by contrast, a
        // fraction or a string refuses the whole scan.
        ASSERT_TRUE(read_text(std::string("[1,2,") + c.metadata + ",[{\"name\":\"/r\"}]]", tree,
                              error, false, &stats))
            << c.metadata << ": " << error;
        EXPECT_EQ(stats.timestamp, c.timestamp) << c.metadata;
    }
}

TEST(SavedScan, NamesAreBytes) {
    // Raw bytes that are not UTF-8, as ncdu writes them; a surrogate pair;
    // lone surrogates: \udcff is the byte 0xff, as Python writes bytes that
    // are not UTF-8, and any other is U+FFFD.
    const std::string text = scan_of(
        "{\"name\":\"/r\"},{\"name\":\"raw\xff\xfe\"},{\"name\":\"pair\\ud83d\\ude00\"},"
        "{\"name\":\"esc\\udcff\"},{\"name\":\"lone\\ud800x\"},{\"name\":\"q\\\"\\\\\\t\"}");
    treemap::Tree tree;
    std::string error;
    ASSERT_TRUE(read_text(text, tree, error)) << error;
    for (const char *name :
         {"raw\xff\xfe", "pair\xf0\x9f\x98\x80", "esc\xff", "lone\xef\xbf\xbdx", "q\"\\\t"})
        EXPECT_NE(child(tree, 0, name), treemap::NO_NODE) << name;
}

// Entries of the same name (a hostile scan's, or a bad writer's) stay in
// the order given, among many, so that the tree written and read back is
// the same.
TEST(SavedScan, SameNamesKeepTheirOrder) {
    std::string entries = "{\"name\":\"/r\"}";
    // Every third entry is "same-ish", so of the 300 there are 200 named "same". The size is the
    // entry's place in the text and serves to tell equal names apart. A sort that isn't stable may
    // still keep a few equal entries in order by chance, hence so many.
    for (int i = 1; i <= 300; ++i)
        entries += ",{\"name\":\"" + std::string(i % 3 ? "same" : "same-ish") +
                   "\",\"asize\":" + std::to_string(i) + "}";
    treemap::Tree tree;
    std::string error;
    // Read with apparent sizes, since the entries give only 'asize'.
    ASSERT_TRUE(read_text(scan_of(entries), tree, error, true)) << error;
    ASSERT_EQ(tree[0].child_count, 300u);
    uint64_t last = 0;
    // "same" sorts before "same-ish", so the first 200 children are the ones named "same". Their
    // sizes must rise strictly, 1, 2, 4, 5, 7 and so on; any two swapped would break the rise.
    // Starting `last` at 0 lets the first, of size 1, pass.
    for (uint32_t k = 0; k < 200; ++k) {
        const treemap::Node &n = tree[tree[0].first_child + k];
        EXPECT_EQ(tree.name(tree[0].first_child + k), "same");
        EXPECT_GT(n.size, last) << k;
        last = n.size;
    }
}

TEST(SavedScan, DeepNestingAndWideSpacesCostOnlyTheirEntries) {
    // 200,000 directories one inside the other, and a megabyte of white
    // space between two tokens.
    const size_t depth = 200000;
    std::string text = "[1,0,{},[{\"name\":\"/r\"}";
    for (size_t i = 0; i < depth; ++i) text += ",[{\"name\":\"d\"}";
    text += ",{\"name\":\"leaf\",\"dsize\":" + std::string(1 << 20, ' ') + "512}";
    // One ']' for each nested directory, then two more for the root and the outer array.
    text += std::string(depth, ']') + "]]";
    treemap::Tree tree;
    std::string error;
    ASSERT_TRUE(read_text(text, tree, error)) << error;
    // The nested directories, the root and the one leaf.
    EXPECT_EQ(tree.size(), depth + 2);
    // The leaf's 512 bytes have to be carried up through all 200,000 levels to reach the root.
    EXPECT_EQ(tree[0].size, 512u);
}

// A scan of the disk written and read again gives the same tree.
class RoundTrip : public ScratchDir {
   protected:
    // ftruncate gives the file its length without writing data, and the one byte written at offset
    // 0 leaves that length as it is. The size on disk can so differ from the apparent one, which
    // lets a mix-up of the two show.
    void file(const std::string &name, size_t size) {
        const int fd = open((root + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);
        ASSERT_EQ(pwrite(fd, "x", 1, 0), 1);  // a block on disk
        close(fd);
    }
};

TEST_F(RoundTrip, GivesTheSameTree) {
    ASSERT_EQ(mkdir((root + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((root + "/sub/empty").c_str(), 0755), 0);
    file("a.txt", 3000);
    file("sub/b.bin", 70000);
    // The name holds a control character, a quote and a backslash, which JSON needs escaped, and a
    // byte that is not UTF-8. All of them must come back unchanged.
    file("odd \x01\"\\\xff name", 5);
    // A second name for a.txt in another directory, so that the trip also covers a file whose size
    // is counted once.
    ASSERT_EQ(link((root + "/a.txt").c_str(), (root + "/sub/z-link.txt").c_str()), 0);
    for (const bool apparent : {false, true}) {
        SCOPED_TRACE(apparent);
        treemap::ScanOptions opt;
        // The scan and the later read_text must use the same choice of size, or the two trees
        // would differ in every file whose sizes differ.
        opt.apparent_size = apparent;
        treemap::Tree scanned, read;
        treemap::ScanStats stats;
        ASSERT_TRUE(treemap::scan_paths({root}, opt, scanned, stats));
        std::string text;
        ASSERT_TRUE(
            treemap::write_saved_scan(scanned, root, "1.0", [&](const char *data, size_t size) {
                // Appending keeps the text right however many pieces the writer hands over.
                text.append(data, size);
                return true;
            }));
        std::string error;
        ASSERT_TRUE(read_text(text, read, error, apparent)) << error << "\n" << text;
        expect_same_tree(read, scanned);
        // And written again, it is the same text but for the time.
        std::string again;
        ASSERT_TRUE(treemap::write_saved_scan(read, root, "1.0", [&](const char *d, size_t n) {
            again.append(d, n);
            return true;
        }));
        // Drops everything before the first "},\n", the end of the metadata object that holds the
        // time of writing. Were that mark absent, find would return npos and substr would throw,
        // so the test would fail rather than compare nothing.
        auto body = [](const std::string &s) { return s.substr(s.find("},\n")); };
        EXPECT_EQ(body(again), body(text));
    }
}

}  // namespace
