// SPDX-License-Identifier: MIT
// The walk holds directory descriptors, never paths: each directory is
// opened relative to its parent, so neither PATH_MAX nor the depth of the
// tree limits it, and at most a bounded number of them are open at once.
#include "scan.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "quote.h"

namespace treemap {

namespace {

struct FileIdHash {
    size_t operator()(const FileId &id) const {
        return std::hash<uint64_t>()(uint64_t(id.ino) * 0x9E3779B97F4A7C15ull ^ uint64_t(id.dev));
    }
};

FileId id_of(const struct stat &st) {
    return FileId{st.st_dev, st.st_ino};
}

std::string reason_of(int err) {
    std::string r = strerror(err);
    if (!r.empty() && r[0] >= 'A' && r[0] <= 'Z') r[0] = char(r[0] - 'A' + 'a');
    return r;
}

uint64_t size_of(const struct stat &st, bool apparent) {
    if (apparent) return st.st_size > 0 ? uint64_t(st.st_size) : 0;
    const uint64_t blocks = st.st_blocks > 0 ? uint64_t(st.st_blocks) : 0;
    return blocks > UINT64_MAX / 512 ? UINT64_MAX : blocks * 512;
}

struct Subdir {
    uint32_t node;
    FileId id;
};

// One directory on the way down from the root.
struct Frame {
    uint32_t node;
    FileId id;
    int fd;                       // -1 while closed to stay within the bound
    std::vector<Subdir> subdirs;  // still to visit, in order
    size_t next = 0;
    size_t path_length = 0;  // of its path below the root, for '/' patterns
};

class Walker {
   public:
    Walker(const ScanOptions &options, Tree &tree, ScanStats &stats)
        : opt_(options), tree_(tree), stats_(stats), max_open_(options.max_open_directories) {
        if (max_open_ < 2) max_open_ = 2;
        for (const std::string &p : opt_.excludes)
            if (p.find('/') != std::string::npos) need_paths_ = true;
        for (const FileId &id : opt_.leave_out) leave_out_.insert(id);
    }

    void run(int root_fd, const FileId &root_id) {
        root_dev_ = root_id.dev;
        seen_dirs_.insert(root_id);
        push(0, root_id, root_fd);
        while (!stack_.empty()) {
            Frame &top = stack_.back();
            if (top.next == top.subdirs.size()) {
                pop();
                continue;
            }
            const Subdir sub = top.subdirs[top.next++];
            if (top.fd < 0) {
                // The bound closed it and the way back up did not reopen it.
                skip(reason_moved);
                continue;
            }
            const int fd = open_dir(top.fd, tree_.name(sub.node));
            if (fd < 0) {
                skip(reason_of(errno));
                continue;
            }
            struct stat st;
            if (fstat(fd, &st) != 0 || !(id_of(st) == sub.id)) {
                close(fd);
                skip(reason_moved);
                continue;
            }
            if (!seen_dirs_.insert(sub.id).second) {
                close(fd);
                skip("already counted (a loop or a second mount)");
                continue;
            }
            push(sub.node, sub.id, fd);
        }
    }

   private:
    const ScanOptions &opt_;
    Tree &tree_;
    ScanStats &stats_;
    uint32_t max_open_;
    bool need_paths_ = false;
    dev_t root_dev_ = 0;
    std::vector<Frame> stack_;
    size_t oldest_open_ = 0;  // no frame below this index holds a descriptor
    uint32_t open_ = 0;
    std::string path_;  // the path below the root of the directory being read
    std::unordered_set<FileId, FileIdHash> seen_files_, seen_dirs_, leave_out_;
    uint64_t ticks_ = 0;

    static constexpr const char *reason_moved = "moved during the scan";

    void skip(const std::string &reason) {
        ++stats_.unreadable;
        ++stats_.reasons[reason];
    }

    void tick() {
        if (opt_.progress && (++ticks_ & 1023) == 0) opt_.progress(stats_);
    }

    // Runs `make`, which returns a new descriptor or -1, again after closing
    // an ancestor's descriptor for as long as descriptors run out.
    template <class Make>
    int new_fd(Make make) {
        for (;;) {
            const int fd = make();
            if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
            if (!evict_oldest()) {
                errno = EMFILE;
                return -1;
            }
            if (max_open_ > 2) --max_open_;
        }
    }

    int open_dir(int parent_fd, std::string_view name) {
        const std::string n(name);
        return new_fd([&] {
            return openat(parent_fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        });
    }

    // Closes the descriptor of the directory highest up that still holds
    // one, except the innermost, which the walk is using.
    bool evict_oldest() {
        while (oldest_open_ + 1 < stack_.size()) {
            Frame &f = stack_[oldest_open_++];
            if (f.fd >= 0) {
                close(f.fd);
                f.fd = -1;
                --open_;
                return true;
            }
        }
        return false;
    }

    void push(uint32_t node, const FileId &id, int fd) {
        Frame f;
        f.node = node;
        f.id = id;
        f.fd = fd;
        if (need_paths_) {
            const size_t parent_length = stack_.empty() ? 0 : stack_.back().path_length;
            path_.resize(parent_length);
            if (!stack_.empty()) {
                if (!path_.empty()) path_ += '/';
                path_ += tree_.name(node);
            }
            f.path_length = path_.size();
        }
        stack_.push_back(std::move(f));
        ++open_;
        while (open_ > max_open_ && evict_oldest()) {
        }
        if (open_ > stats_.most_open_directories) stats_.most_open_directories = open_;
        ++stats_.directories;
        read_dir(stack_.back());
    }

    void pop() {
        Frame &f = stack_.back();
        if (stack_.size() >= 2) {
            Frame &parent = stack_[stack_.size() - 2];
            if (parent.fd < 0 && f.fd >= 0) {
                // Back up through "..", and make sure it is the directory
                // that was left (a moved directory leads elsewhere).
                const int fd =
                    new_fd([&] { return openat(f.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
                struct stat st;
                if (fd >= 0 && fstat(fd, &st) == 0 && id_of(st) == parent.id) {
                    parent.fd = fd;
                    ++open_;
                } else if (fd >= 0) {
                    close(fd);
                }
                if (oldest_open_ > stack_.size() - 2) oldest_open_ = stack_.size() - 2;
            }
        }
        if (f.fd >= 0) {
            close(f.fd);
            --open_;
        }
        stack_.pop_back();
        if (oldest_open_ > stack_.size()) oldest_open_ = stack_.size();
    }

    bool is_excluded(const char *name) {
        if (opt_.excludes.empty()) return false;
        std::string relative;
        if (need_paths_) relative = path_.empty() ? name : path_ + "/" + name;
        for (const std::string &p : opt_.excludes)
            if (excluded_by(p, name, relative)) return true;
        return false;
    }

    // What the listing keeps of an entry until the directory is sorted.
    struct Entry {
        std::string name;
        FileId id;
        uint64_t size;
        nlink_t links;
        bool is_dir;
    };

    void read_dir(Frame &f) {
        if (need_paths_) path_.resize(f.path_length);
        const int list_fd = new_fd([&] { return fcntl(f.fd, F_DUPFD_CLOEXEC, 0); });
        DIR *dir = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
        if (dir == nullptr) {
            if (list_fd >= 0) close(list_fd);
            skip(reason_of(errno));
            return;
        }
        std::vector<Entry> entries;
        for (;;) {
            errno = 0;
            const struct dirent *e = readdir(dir);
            if (e == nullptr) {
                if (errno != 0) skip(reason_of(errno));  // the listing broke off
                break;
            }
            const char *name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            tick();
            struct stat st;
            if (fstatat(f.fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                skip(reason_of(errno));
                continue;
            }
            const bool is_dir = S_ISDIR(st.st_mode);
            if (!is_dir && !S_ISREG(st.st_mode)) continue;  // links, devices, pipes
            if (is_excluded(name)) {
                ++stats_.excluded;
                continue;
            }
            if (is_dir && opt_.one_file_system && st.st_dev != root_dev_) continue;
            if (!is_dir && leave_out_.count(id_of(st)) != 0) continue;
            entries.push_back(
                Entry{name, id_of(st), size_of(st, opt_.apparent_size), st.st_nlink, is_dir});
        }
        closedir(dir);
        // By name, so that neither the picture nor which name of a hard-linked
        // file holds its bytes depends on the order the file system lists in.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry &a, const Entry &b) { return a.name < b.name; });
        for (const Entry &e : entries) {
            if (e.is_dir) {
                const uint32_t node = tree_.add_child(f.node, e.name, true);
                f.subdirs.push_back(Subdir{node, e.id});
                continue;
            }
            uint64_t size = e.size;
            // Like du: an inode with several names is counted at the first.
            if (e.links > 1 && !seen_files_.insert(e.id).second) {
                size = 0;
                ++stats_.extra_links;
            }
            tree_.add_child(f.node, e.name, false, size);
            ++stats_.files;
            stats_.bytes = add_saturating(stats_.bytes, size);
        }
    }
};

}  // namespace

bool excluded_by(const std::string &pattern, const std::string &name,
                 const std::string &relative_path) {
    if (pattern.find('/') != std::string::npos)
        return fnmatch(pattern.c_str(), relative_path.c_str(), 0) == 0;
    return fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

bool scan_tree(const std::string &path, const ScanOptions &options, Tree &tree, ScanStats &stats,
               std::string &error) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot read " + quote(path, Quoting::always) + ": " + strerror(errno);
        return false;
    }
    // The root's name as the user wrote it, less any trailing slashes.
    std::string label = path;
    while (label.size() > 1 && label.back() == '/') label.pop_back();
    if (S_ISREG(st.st_mode)) {
        const uint64_t size = size_of(st, options.apparent_size);
        tree.set_root(label, false, size);
        stats.files = 1;
        stats.bytes = size;
        if (options.progress) options.progress(stats);
        return true;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = quote(path, Quoting::always) + " is neither a directory nor a regular file";
        return false;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat opened;
    if (fd < 0 || fstat(fd, &opened) != 0) {
        error = "cannot read directory " + quote(path, Quoting::always) + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    tree.set_root(label, true);
    Walker walker(options, tree, stats);
    walker.run(fd, id_of(opened));
    tree.sum_sizes();
    if (options.progress) options.progress(stats);
    return true;
}

}  // namespace treemap
