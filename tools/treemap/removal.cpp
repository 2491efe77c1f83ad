// SPDX-License-Identifier: MIT
#include "removal.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace treemap {

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
   public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    // A copy would close the same descriptor number twice, the second time perhaps one since given
    // to another file.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() {
        // A failed open leaves -1 here, which is nothing to close.
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

   private:
    int fd_;
};

// Inode numbers repeat from one file system to the next, so only the pair of device and inode
// tells that `st` is what the scan recorded.
bool is_node(const Tree &tree, uint32_t node, const struct stat &st) {
    return uint64_t(st.st_dev) == tree.device(node) && uint64_t(st.st_ino) == tree.inode(node);
}

// Removes one subtree depth first, each entry by its name within an already open directory, so
// that a path changed meanwhile cannot lead the work elsewhere. What goes and what fails is both
// noted in the caller's Removal.
class Remover {
   public:
    Remover(const Tree &tree, uint64_t device, Removal &out)
        : tree_(tree), device_(device), out_(out) {}

    // Removes child `node` of the directory open as `dir`; true when it is gone.
    bool remove_entry(int dir, uint32_t node) {
        const std::string name(tree_.name(node));
        struct stat st;
        if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(node, errno);
        if (S_ISLNK(st.st_mode) && !tree_.special(node)) {
            // Only a scan that followed links (-L) has one in the tree, as
            // what it leads to: the link goes, what it leads to stays.
            struct stat target;
            // Flags of 0 follow the link, so it is the target that is compared with the node.
            if (fstatat(dir, name.c_str(), &target, 0) != 0 || !is_node(tree_, node, target))
                return fail(node, "it is no longer the entry scanned");
            return unlink_entry(dir, node, name, 0);
        }
        if (!is_node(tree_, node, st)) return fail(node, "it is no longer the entry scanned");
        // Catches a mount point below the scanned directory, whose device differs.
        if (uint64_t(st.st_dev) != device_) return fail(node, "it is on another file system");
        // An inode number can be used again after a deletion, even for an entry of another kind.
        if (S_ISDIR(st.st_mode) != tree_[node].is_dir)
            return fail(node, "it is no longer the entry scanned");
        // A file, or a link, pipe, socket or device the tree holds as itself.
        if (!tree_[node].is_dir) return unlink_entry(dir, node, name, 0);
        // Should a link have taken the name since the check above, O_NOFOLLOW makes the open fail.
        const Fd sub(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0) return fail(node, errno);
        struct stat opened;
        if (fstat(sub.get(), &opened) != 0) return fail(node, errno);
        // The name may have passed to another directory between the check and the open. Past this
        // point the descriptor stays on the directory checked, even if that is renamed.
        if (!is_node(tree_, node, opened)) return fail(node, "it is no longer the entry scanned");
        // The reasons are already recorded further down, so none is added for this directory.
        if (!empty_directory(sub.get(), node)) return false;
        // The system removes only an empty directory, so an entry created since the listing makes
        // this fail and stays.
        return unlink_entry(dir, node, name, AT_REMOVEDIR);
    }

   private:
    const Tree &tree_;
    uint64_t device_;  // of the scanned directory: nothing on another is touched
    Removal &out_;

    bool fail(uint32_t node, int err) { return fail(node, strerror(err)); }
    bool fail(uint32_t node, const std::string &reason) {
        out_.failures.push_back(RemovalFailure{tree_.path(node), reason});
        return false;
    }

    bool unlink_entry(int dir, uint32_t node, const std::string &name, int flags) {
        if (unlinkat(dir, name.c_str(), flags) != 0) return fail(node, errno);
        // Noted only after success, and so children come before their directory.
        out_.removed.push_back(node);
        return true;
    }

    // Removes what directory `node`, open as `dir`, holds; true when it is empty.
    bool empty_directory(int dir, uint32_t node) {
        const Node &n = tree_[node];
        bool all = true;
        // The call stands left of &&, so one failure does not stop the rest: if the second of
        // three children fails, the third is still tried.
        for (uint32_t k = n.first_child; k < n.first_child + n.child_count; ++k)
            all = remove_entry(dir, k) && all;
        if (!all) return false;
        // What the scan never counts goes with the directory; files and
        // directories it did not see stay, and so does the directory.
        const int listing = dup(dir);
        if (listing < 0) return fail(node, errno);
        DIR *d = fdopendir(listing);
        if (!d) {
            const int err = errno;
            close(listing);
            return fail(node, err);
        }
        // The duplicate shares its read position with `dir`.
        rewinddir(d);
        uint64_t unseen = 0;
        int err = 0;
        for (const dirent *e; (e = readdir(d)) != nullptr;) {
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
            struct stat st;
            // An entry that cannot be examined is passed over; if it is still there, removing the
            // directory fails.
            if (fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) {
                ++unseen;
            } else if (unlinkat(dir, e->d_name, 0) != 0) {
                err = errno;
            }
        }
        closedir(d);
        if (unseen > 0)
            return fail(node, "it holds " + std::to_string(unseen) +
                                  (unseen == 1 ? " entry" : " entries") +
                                  " the scan did not count, kept with it");
        if (err != 0) return fail(node, err);
        return true;
    }
};

}  // namespace

// Pairs each scanned directory's node with the path to open it by. Without recorded inodes nothing
// could be verified, so the list stays empty and remove_from_disk refuses every node.
std::vector<RemovalRoot> removal_roots(const Tree &tree, const std::vector<std::string> &paths) {
    std::vector<RemovalRoot> roots;
    if (tree.empty() || !tree.keeps_inodes()) return roots;
    // With one path, node 0 is that directory itself; with several, the directories are children
    // of node 0 and are matched by identity, not by name.
    if (paths.size() == 1) {
        if (tree[0].is_dir) roots.push_back(RemovalRoot{0, paths[0]});
        return roots;
    }
    const Node &top = tree[0];
    for (const std::string &path : paths) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        for (uint32_t k = top.first_child; k < top.first_child + top.child_count; ++k)
            if (tree[k].is_dir && is_node(tree, k, st)) roots.push_back(RemovalRoot{k, path});
    }
    return roots;
}

// Climbs from the entry to a scanned directory, then opens the way back down one name at a time,
// checking each step before the Remover starts.
Removal remove_from_disk(const Tree &tree, uint32_t node, const std::vector<RemovalRoot> &roots) {
    Removal out;
    // The directories from the scanned one down to the entry's parent.
    std::vector<uint32_t> chain;
    const RemovalRoot *root = nullptr;
    // Starting at the parent keeps a scanned directory from serving as its own root. For node 9
    // under 4 under root 0, the chain is 4, 0, reversed below to 0, 4.
    for (uint32_t k = node < tree.size() ? tree[node].parent : NO_NODE; k != NO_NODE && !root;
         k = tree[k].parent) {
        chain.push_back(k);
        for (const RemovalRoot &r : roots)
            if (r.node == k) root = &r;
    }
    if (!root) {
        out.failures.push_back(RemovalFailure{node < tree.size() ? tree.path(node) : "",
                                              "it is not below a directory that was scanned"});
        return out;
    }
    std::reverse(chain.begin(), chain.end());
    const auto refuse = [&](uint32_t at, const std::string &reason) {
        out.failures.push_back(RemovalFailure{tree.path(at), reason});
        return out;
    };
    // The scanned directory is opened as the scan opened it, by its path.
    auto dir = std::make_unique<Fd>(open(root->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (dir->get() < 0 || fstat(dir->get(), &st) != 0) return refuse(chain[0], strerror(errno));
    if (!is_node(tree, chain[0], st))
        return refuse(chain[0], "it is no longer the directory scanned");
    const uint64_t device = uint64_t(st.st_dev);
    // O_NOFOLLOW guards only the last part of a path, which is why each directory is opened by its
    // single name from its parent.
    for (size_t k = 1; k < chain.size(); ++k) {
        const std::string name(tree.name(chain[k]));
        auto sub = std::make_unique<Fd>(
            openat(dir->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub->get() < 0)
            return refuse(chain[k], errno == ELOOP ? "it is reached through a symbolic link"
                                                   : strerror(errno));
        if (fstat(sub->get(), &st) != 0) return refuse(chain[k], strerror(errno));
        if (!is_node(tree, chain[k], st))
            return refuse(chain[k], "it is no longer the directory scanned");
        if (uint64_t(st.st_dev) != device) return refuse(chain[k], "it is on another file system");
        // The parent is closed only here, once its child is open and checked.
        dir = std::move(sub);
    }
    Remover(tree, device, out).remove_entry(dir->get(), node);
    return out;
}

}  // namespace treemap
