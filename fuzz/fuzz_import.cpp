// SPDX-License-Identifier: MIT
// Fuzz target of tamrix-treemap's saved-scan reader (--import): the input is
// the text of a saved scan, as ncdu or gdu would write it, and the reader
// must take it or refuse it cleanly, whatever it holds.
//
// Each input is read twice: from a file, which the reader takes in blocks of
// 64 KiB, by blocks on disk; and from a socket in packets of 1, 2, 3, 5, 8 ...
// 987 bytes over and over, so that every token is cut somewhere, by apparent
// size. Checks:
// - both reads take the input or both refuse it with the same message, one
//   line naming the input and a line and column inside it;
// - a tree taken is one: a directory at the root, every node's children
//   together after it, names of 1 to 65535 bytes without a NUL, every
//   directory's sizes the sums of its children's (none past 2^64 - 1), the
//   two reads' sizes each other's other measure, the counts of files and
//   directories the statistics give;
// - its size is in proportion to the input: a node for every 13 bytes at
//   most (the least an entry takes is ,{"name":"x"}), no more name bytes
//   than the input has;
// - written out as a saved scan and read again, it is the same tree.
// The sanitizers, libFuzzer's -timeout and -rss_limit_mb do the rest.
#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fuzz_input.h"
#include "saved_scan.h"
#include "tree.h"

namespace {

using tamrix_fuzz::check;
using tamrix_fuzz::fail;

const char *const NAME = "scan.json";

struct Read {
    bool ok = false;
    std::string error;
    treemap::Tree tree;
    treemap::ScanStats stats;
};

// Through a file of its own, read from the start.
Read read_file(const uint8_t *data, size_t size, bool apparent) {
    static FILE *const file = tmpfile();
    if (!file) fail("cannot make a temporary file");
    const int fd = fileno(file);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size) ||
        lseek(fd, 0, SEEK_SET) != 0)
        fail("cannot write the temporary file");
    Read r;
    r.ok = treemap::read_saved_scan(fd, NAME, apparent, r.tree, r.stats, r.error);
    return r;
}

// Through a socket whose every read returns one packet: the packets are the
// Fibonacci numbers of bytes, 1 to 987, over and over.
Read read_packets(const uint8_t *data, size_t size, bool apparent) {
    static const size_t PACKETS[] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) fail("cannot make a socket pair");
    std::thread feed([&] {
        size_t k = 0;
        for (size_t at = 0; at < size; k = (k + 1) % std::size(PACKETS)) {
            const size_t n = std::min(PACKETS[k], size - at);
            // The reader may stop early, and close its end.
            if (send(fds[1], data + at, n, MSG_NOSIGNAL) != ssize_t(n)) break;
            at += n;
        }
        shutdown(fds[1], SHUT_WR);
    });
    Read r;
    r.ok = treemap::read_saved_scan(fds[0], NAME, apparent, r.tree, r.stats, r.error);
    shutdown(fds[0], SHUT_RD);
    close(fds[0]);
    feed.join();
    close(fds[1]);
    return r;
}

// One line: "scan.json:LINE:COLUMN: what", the place inside the input.
void check_refusal(const uint8_t *data, size_t size, const std::string &error) {
    check(error.rfind(std::string(NAME) + ":", 0) == 0, "a refusal that does not name the input");
    for (const char c : error) check(c >= 0x20 && c < 0x7F, "a refusal that is not one plain line");
    unsigned long long line = 0, column = 0;
    int used = 0;
    check(sscanf(error.c_str() + strlen(NAME), ":%llu:%llu: %n", &line, &column, &used) == 2 &&
              used > 0 && error.size() > strlen(NAME) + size_t(used),
          "a refusal without a line, a column and a reason");
    unsigned long long lines = 1, longest = 0, start = 0;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == '\n') {
            longest = std::max<unsigned long long>(longest, i - start);
            start = i + 1;
            ++lines;
        }
    longest = std::max<unsigned long long>(longest, size - start);
    check(line >= 1 && line <= lines && column >= 1 && column <= longest + 1,
          "a refusal placed outside the input");
}

// The tree's own rules, and its size against the input's.
void check_tree(const treemap::Tree &t, const treemap::ScanStats &stats, size_t input) {
    check(!t.empty() && t[0].is_dir && t[0].parent == treemap::NO_NODE,
          "the root is not a directory");
    check(t.size() <= input / 13 + 1, "more nodes than the input has entries");
    std::vector<uint64_t> size(t.size(), 0), other(t.size(), 0);
    uint64_t files = 0, directories = 0, name_bytes = 0;
    for (uint32_t i = t.size(); i-- > 0;) {
        const treemap::Node &n = t[i];
        const std::string_view name = t.name(i);
        check(!name.empty() && name.find('\0') == std::string_view::npos, "a bad name");
        name_bytes += name.size();
        if (n.is_dir || !t.special(i)) ++(n.is_dir ? directories : files);
        if (n.is_dir) {
            check(n.size == size[i] && t.other_size(i) == other[i],
                  "a directory's sizes are not the sums of its children's");
            check(n.child_count == 0 || (n.first_child > i && n.first_child <= t.size() &&
                                         t.size() - n.first_child >= n.child_count),
                  "a directory's children are not after it");
            for (uint32_t c = 0; c < n.child_count; ++c)
                check(t[n.first_child + c].parent == i, "a child of another parent");
        } else {
            check(n.child_count == 0, "a file with children");
        }
        if (i == 0) break;
        check(n.parent < i && t[n.parent].is_dir, "a parent that is not a directory before it");
        const treemap::Node &p = t[n.parent];
        check(i >= p.first_child && i - p.first_child < p.child_count, "a node its parent lacks");
        // A total past 2^64 - 1 is refused, so no sum in a tree taken wraps.
        check(size[n.parent] <= UINT64_MAX - n.size &&
                  other[n.parent] <= UINT64_MAX - t.other_size(i),
              "a directory's sizes add up past 2^64 - 1");
        size[n.parent] += n.size;
        other[n.parent] += t.other_size(i);
    }
    check(name_bytes <= input, "more name bytes than the input has");
    check(stats.files == files && stats.directories == directories,
          "the statistics count other files or directories");
}

// The same nodes, names and flags; the sizes in the same measure, or each
// other's other measure.
void check_same(const treemap::Tree &a, const treemap::Tree &b, bool swapped, const char *what) {
    check(a.size() == b.size(), what);
    for (uint32_t i = 0; i < a.size(); ++i) {
        const treemap::Node &x = a[i], &y = b[i];
        check(x.is_dir == y.is_dir && x.parent == y.parent && x.first_child == y.first_child &&
                  x.child_count == y.child_count && x.read_error == y.read_error &&
                  a.name(i) == b.name(i) && a.has_device(i) == b.has_device(i) &&
                  (!a.has_device(i) || a.device(i) == b.device(i)),
              what);
        const treemap::SpecialFile *sa = a.special(i), *sb = b.special(i);
        const treemap::Owner oa = a.owner(i), ob = b.owner(i);
        check(a.mtime(i) == b.mtime(i) && oa.mode == ob.mode && oa.uid == ob.uid &&
                  oa.gid == ob.gid && (sa != nullptr) == (sb != nullptr) &&
                  (!sa || (sa->apparent == sb->apparent && sa->blocks == sb->blocks)),
              what);
        check(swapped ? x.size == b.other_size(i) && a.other_size(i) == y.size
                      : x.size == y.size && a.other_size(i) == b.other_size(i),
              what);
    }
}

// Written as a saved scan and read back, the tree is the same.
void check_round_trip(const treemap::Tree &tree) {
    std::string text;
    check(treemap::write_saved_scan(
              tree, std::string(tree.name(0)), "fuzz",
              [&](const char *d, size_t n) {
                  text.append(d, n);
                  return true;
              },
              true),
          "a tree read could not be written");
    const Read again =
        read_file(reinterpret_cast<const uint8_t *>(text.data()), text.size(), tree.apparent_size);
    if (!again.ok) fprintf(stderr, "%s\n", again.error.c_str());
    check(again.ok, "a tree written could not be read back");
    check_same(again.tree, tree, false, "a tree written and read back is another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const Read blocks = read_file(data, size, false);
    const Read apparent = read_packets(data, size, true);
    check(blocks.ok == apparent.ok, "read in packets, the input is taken or refused otherwise");
    if (!blocks.ok) {
        check(blocks.error == apparent.error, "read in packets, the input is refused otherwise");
        check_refusal(data, size, blocks.error);
        return 0;
    }
    check_tree(blocks.tree, blocks.stats, size);
    check_tree(apparent.tree, apparent.stats, size);
    check_same(blocks.tree, apparent.tree, true, "the two measures give other trees");
    check_round_trip(blocks.tree);
    return 0;
}
