// SPDX-License-Identifier: MIT
// A scan of the disk: how many threads and open directories it may take,
// each PATH examined and queued, the walk, and the tree put together.
#include "scan.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "exclude.h"
#include "walk.h"

namespace treemap {

namespace {

// The lowest descriptor free, which tells roughly how many are in use.
int lowest_free_fd() {
    const int fd = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) close(fd);
    return fd >= 0 ? fd : 3;
}

// The PATH as written, less trailing slashes.
std::string label_of(const std::string &path) {
    std::string label = path;
    while (label.size() > 1 && label.back() == '/') label.pop_back();
    return label;
}

std::string working_directory() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Names the PATHs of a scan of several under a root named "/" or ".", so
// that joining names always gives a true path.
std::string name_groups(std::vector<ScanRoot> &roots) {
    const bool absolute = std::any_of(roots.begin(), roots.end(),
                                      [](const ScanRoot &r) { return r.label[0] == '/'; });
    for (ScanRoot &r : roots) {
        std::string n = absolute ? absolute_path(r.label) : r.label;
        if (absolute) {
            n.erase(0, std::min(n.find_first_not_of('/'), n.size()));
        } else {
            while (n.size() > 2 && n.compare(0, 2, "./") == 0)
                n.erase(0, std::min(n.find_first_not_of('/', 2), n.size()));
        }
        r.name = n.empty() ? "." : n;
    }
    return absolute ? "/" : ".";
}

struct Limits {
    unsigned threads;
    uint32_t max_open;  // directories open at once
};

// The threads and open directories the walk may take (one thread if
// `one_thread`), within what the process may open.
Limits limits_of(const ScanOptions &options, bool one_thread) {
    unsigned threads = options.threads;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    if (one_thread) threads = 1;
    // A thread holds up to three descriptors at once (a parent, the
    // directory it reads, and a file it opens there): keep three for each
    // within what the process may open.
    uint32_t max_open =
        options.max_open_directories ? options.max_open_directories : std::max(32u, 16 * threads);
    struct rlimit rl;
    if (getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
        const int64_t spare = int64_t(rl.rlim_cur) - lowest_free_fd() - 4;
        const unsigned most_threads = unsigned(std::max<int64_t>(1, spare / 3));
        threads = std::min(threads, most_threads);
        max_open = uint32_t(std::min<int64_t>(max_open, std::max<int64_t>(2, spare - threads)));
    }
    threads = std::min(threads, std::max(1u, max_open / 3));
    if (max_open < 2) max_open = 2;
    return Limits{threads, max_open};
}

// The PATH `path` examined into `r`: a file is an entry, a directory is
// queued on the walk, anything else an error.
void examine_root(const std::string &path, const ScanOptions &options, ScanRoot &r, Walk &walker) {
    r.label = r.name = label_of(path);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        r.failed = true;
        r.error = ScanError{ScanError::access, r.label, reason_of(errno)};
        return;
    }
    fill_sizes(r.entry, st);
    r.mtime = st.st_mtime;
    if (options.owners) r.owner = owner_of(st);
    if (S_ISREG(st.st_mode)) {
        r.entry.count_once = options.follow_links || r.entry.links > 1;
    } else if (S_ISDIR(st.st_mode)) {
        r.entry.is_dir = true;
        r.entry.apparent = r.entry.blocks = 0;
        Listing &l = walker.new_listing();
        l.id = r.entry.id;
        r.entry.listing = &l;
        walker.add_root(path, &l, uint64_t(st.st_dev));
    } else {
        r.failed = true;
        r.error =
            ScanError{ScanError::not_drawable, r.label, "neither a directory nor a regular file"};
    }
}

}  // namespace

std::string absolute_path(const std::string &path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string rest = path;
    while (rest.compare(0, 2, "./") == 0)
        rest.erase(0, std::min(rest.find_first_not_of('/', 2), rest.size()));
    const std::string cwd = working_directory();
    if (rest.empty() || rest == ".") return cwd;
    return cwd + (cwd.back() == '/' ? "" : "/") + rest;
}

bool scan_paths(const std::vector<std::string> &paths, const ScanOptions &options, Tree &tree,
                ScanStats &stats) {
    // Directories reached by several paths are read once, by whichever
    // thread comes first; that is the same reading for each path unless
    // the patterns name paths. Following links, such a directory can be
    // reached by very many paths, so those walks keep to one thread, which
    // always comes first by the first path.
    const bool path_patterns =
        std::any_of(options.excludes.begin(), options.excludes.end(),
                    [](const std::string &p) { return parse_pattern(p).by_path; });
    const Limits limits = limits_of(options, options.follow_links && path_patterns);
    std::vector<ScanRoot> roots(paths.size());
    Walk walker(options, limits.threads, limits.max_open, path_patterns);
    for (size_t i = 0; i < paths.size(); ++i) examine_root(paths[i], options, roots[i], walker);
    const std::string group = roots.size() > 1 ? name_groups(roots) : std::string();
    walker.run();
    stats.most_open_directories = walker.most_open();
    return assemble(roots, group, options.apparent_size, tree, stats, walker.entries(),
                    walker.name_bytes());
}

}  // namespace treemap
