// SPDX-License-Identifier: MIT
#include "exclude.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdint.h>
#include <stdio.h>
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
