// SPDX-License-Identifier: MIT
#include "exclude.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <iterator>

#include "quote.h"

namespace treemap {

// Answers whether a scan should leave an entry out, by three independent tests: a name or path
// pattern, a cache tag inside a directory, and the type of its file system. parse_pattern turns
// pattern text into the flags that matches reads, so one parsed pattern can serve many entries,
// while excluded_by joins both steps for a single use. read_patterns only gathers lines as text,
// which still have to go through parse_pattern. The two tests on a descriptor answer false when
// the file or the type cannot be read.
ExcludePattern parse_pattern(const std::string &text) {
    ExcludePattern p;
    size_t n = text.size();
    while (n > 1 && text[n - 1] == '/') --n, p.dir_only = true;
    p.glob = text.substr(0, n);
    if (p.glob.find('/') != std::string::npos) {
        p.by_path = true;
        // Paths below PATH have no leading slash, so "/build" must become "build" to match;
        // by_path, already set, is what keeps it anchored. The min covers a pattern of slashes
        // alone, which leaves an empty glob.
        p.glob.erase(0, std::min(p.glob.find_first_not_of('/'), p.glob.size()));
    }
    return p;
}

bool matches(const ExcludePattern &p, const char *name, const std::string &relative_path,
             bool is_dir) {
    if (p.dir_only && !is_dir) return false;
    return fnmatch(p.glob.c_str(), p.by_path ? relative_path.c_str() : name, 0) == 0;
}

bool excluded_by(const std::string &pattern, const std::string &name,
                 const std::string &relative_path, bool is_dir) {
    return matches(parse_pattern(pattern), name.c_str(), relative_path, is_dir);
}

namespace {

// One step of a glob: a star, or one byte out of a set.
struct Atom {
    bool star = false;
    bool takes[256] = {};
};

const char *const CLASSES[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                               "lower", "print", "punct", "space", "upper", "xdigit"};

// Where the bracket expression opening at `at` ends (one past its ']'), if
// it is a plain one: a leading '!' (or '^'), then characters, ranges
// between two of them and classes such as "[:alpha:]", with ']' first
// standing for itself. Others (quoting backslashes, collating elements,
// equivalence classes, no closing ']') fnmatch reads in ways that depend on
// what they are matched against: 0 for those.
size_t plain_bracket_end(const std::string &glob, size_t at, bool caret_negates) {
    const size_t n = glob.size();
    size_t i = at + 1;
    if (i < n && (glob[i] == '!' || (caret_negates && glob[i] == '^'))) ++i;
    auto plain = [&](size_t k, bool first) {
        return k < n && glob[k] != '\\' && glob[k] != '[' && (first || glob[k] != ']');
    };
    for (bool first = true;; first = false) {
        if (i >= n) return 0;
        if (glob[i] == ']' && !first) return i + 1;
        if (glob[i] == '[' && i + 1 < n && glob[i + 1] == ':') {
            const size_t end = glob.find(":]", i + 2);
            if (end == std::string::npos) return 0;
            const std::string name = glob.substr(i + 2, end - i - 2);
            if (std::find(std::begin(CLASSES), std::end(CLASSES), name) == std::end(CLASSES))
                return 0;
            i = end + 2;
            continue;
        }
        if (!plain(i, first)) return 0;
        if (i + 2 < n && glob[i + 1] == '-' && glob[i + 2] != ']') {
            if (!plain(i + 2, false)) return 0;
            i += 3;
        } else {
            ++i;
        }
    }
}

// The glob as atoms, or nothing if it holds a bracket expression that is
// not plain. A bracket expression's set is what fnmatch itself matches of
// each byte, so classes and ranges mean what they mean there.
bool atoms_of(const std::string &glob, bool caret_negates, std::vector<Atom> &atoms) {
    atoms.clear();
    for (size_t i = 0; i < glob.size();) {
        Atom a;
        const unsigned char c = static_cast<unsigned char>(glob[i]);
        if (c == '*') {
            a.star = true;
            while (i < glob.size() && glob[i] == '*') ++i;
        } else if (c == '?') {
            std::fill(a.takes + 1, a.takes + 256, true);
            ++i;
        } else if (c == '\\') {
            // A trailing backslash matches nothing.
            if (i + 1 < glob.size()) a.takes[static_cast<unsigned char>(glob[i + 1])] = true;
            i += 2;
        } else if (c == '[') {
            const size_t end = plain_bracket_end(glob, i, caret_negates);
            if (end == 0) return false;
            const std::string set = glob.substr(i, end - i);
            for (int b = 1; b < 256; ++b) {
                const char one[] = {char(b), '\0'};
                a.takes[b] = fnmatch(set.c_str(), one, 0) == 0;
            }
            i = end;
        } else {
            a.takes[c] = true;
            ++i;
        }
        atoms.push_back(a);
    }
    return true;
}
void set_bit(std::vector<uint64_t> &bits, size_t i) {
    bits[i / 64] |= uint64_t(1) << (i % 64);
}

}  // namespace

// Each pattern's atoms take positions one after the other, then one for
// its end: a state is the set of positions reached, a bit each, for all
// the patterns at once.
PathPatterns::PathPatterns(const std::vector<ExcludePattern> &patterns) {
    // As fnmatch decides whether '^' negates a set.
    const bool caret_negates = getenv("POSIXLY_CORRECT") == nullptr;
    std::vector<std::vector<Atom>> compiled;
    std::vector<const ExcludePattern *> stepped;
    for (const ExcludePattern &p : patterns) {
        if (!p.by_path) continue;
        std::vector<Atom> atoms;
        if (!atoms_of(p.glob, caret_negates, atoms)) {
            whole_.push_back(p);
            continue;
        }
        compiled.push_back(std::move(atoms));
        stepped.push_back(&p);
        positions_ += compiled.back().size() + 1;
    }
    words_ = (positions_ + 63) / 64;
    takes_.assign(256 * words_, 0);
    star_.assign(words_, 0);
    start_.assign(words_, 0);
    accept_any_.assign(words_, 0);
    accept_dir_.assign(words_, 0);
    size_t base = 0;
    for (size_t k = 0; k < compiled.size(); ++k) {
        const std::vector<Atom> &atoms = compiled[k];
        set_bit(start_, base);
        for (size_t i = 0; i < atoms.size(); ++i) {
            if (atoms[i].star) set_bit(star_, base + i);
            for (int b = 0; b < 256; ++b)
                if (atoms[i].takes[b])
                    takes_[b * words_ + (base + i) / 64] |= uint64_t(1) << ((base + i) % 64);
        }
        set_bit(stepped[k]->dir_only ? accept_dir_ : accept_any_, base + atoms.size());
        base += atoms.size() + 1;
    }
    close_over_stars(start_.data());
}

// A star may also take nothing: the position after it is reached with it.
// Stars never follow one another, so one pass reaches all.
void PathPatterns::close_over_stars(uint64_t *state) const {
    uint64_t carry = 0;
    for (size_t w = 0; w < words_; ++w) {
        const uint64_t s = state[w] & star_[w];
        state[w] |= (s << 1) | carry;
        carry = s >> 63;
    }
}

void PathPatterns::start(uint64_t *state) const {
    std::copy(start_.begin(), start_.end(), state);
}

void PathPatterns::advance(const uint64_t *from, const char *bytes, size_t n, uint64_t *to) const {
    if (words_ == 0) return;  // every pattern is matched on whole paths
    if (to != from) std::copy(from, from + words_, to);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t *takes = &takes_[static_cast<unsigned char>(bytes[i]) * words_];
        uint64_t carry = 0;
        for (size_t w = 0; w < words_; ++w) {
            const uint64_t moved = to[w] & takes[w];
            const uint64_t next = (moved << 1) | carry | (to[w] & star_[w]);
            carry = moved >> 63;
            to[w] = next;
        }
        close_over_stars(to);
    }
}

bool PathPatterns::matched(const uint64_t *state, const std::string &path, bool is_dir,
                           bool dir_known) const {
    if (dir_known && !is_dir) return false;
    const std::vector<uint64_t> &accept = dir_known ? accept_dir_ : accept_any_;
    for (size_t w = 0; w < words_; ++w)
        if (state[w] & accept[w]) return true;
    for (const ExcludePattern &p : whole_)
        if (p.dir_only == dir_known && fnmatch(p.glob.c_str(), path.c_str(), 0) == 0) return true;
    return false;
}

bool read_patterns(const std::string &file, std::vector<std::string> &patterns,
                   std::string &error) {
    FILE *f = file == "-" ? stdin : fopen(file.c_str(), "re");
    if (f == nullptr) {
        error = "cannot read " + quote(file, Quoting::always) + ": " + strerror(errno);
        return false;
    }
    std::string line;
    int c;
    while ((c = getc(f)) != EOF) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        if (!line.empty()) patterns.push_back(line);
        line.clear();
    }
    // The last line may lack its newline.
    if (!line.empty()) patterns.push_back(line);
    const bool failed = ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int err = errno;
    if (f != stdin) fclose(f);
    if (failed) error = "cannot read " + quote(file, Quoting::always) + ": " + strerror(err);
    return !failed;
}

bool has_cache_tag(int fd) {
    static const char SIGNATURE[] = "Signature: 8a477f597d28d172789f06886806bc55";
    const size_t n = sizeof SIGNATURE - 1;
    // O_NOFOLLOW refuses a symbolic link as the tag, and O_NONBLOCK keeps the open from hanging on
    // a FIFO of that name.
    const int tag = openat(fd, "CACHEDIR.TAG", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (tag < 0) return false;
    char buffer[sizeof SIGNATURE];
    size_t got = 0;
    struct stat st;
    if (fstat(tag, &st) == 0 && S_ISREG(st.st_mode)) {
        // A read may return fewer bytes than asked, so it goes on until the signature's length,
        // end of file or an error.
        while (got < n) {
            const ssize_t r = read(tag, buffer + got, n - got);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += size_t(r);
        }
    }
    close(tag);
    return got == n && memcmp(buffer, SIGNATURE, n) == 0;
}

bool is_kernel_file_system(int fd) {
#ifdef __linux__
    static const uint32_t KINDS[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x6165676c,  // pstore
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0xde5e81e4,  // efivarfs
        0xf97cff8c,  // selinuxfs
        0x43415d53,  // smackfs
        0x1cd1,      // devpts
        0x19800202,  // mqueue
        0x42494e4d,  // binfmt_misc
        0x65735543,  // fusectl
        0x6e736673,  // nsfs
        0x67596969,  // rpc_pipefs
    };
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    // Where f_type is a signed 32-bit field, a value such as 0xf97cff8c is negative and widens
    // with its upper bits set; the mask makes it equal to the table's entry again.
    const uint32_t kind = uint32_t(uint64_t(fs.f_type) & 0xffffffffu);
    return std::find(std::begin(KINDS), std::end(KINDS), kind) != std::end(KINDS);
#else
    (void)fd;
    return false;
#endif
}

}  // namespace treemap
