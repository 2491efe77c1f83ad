// SPDX-License-Identifier: MIT
#include "assemble.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>

namespace treemap {

// A directory's listing holds one of these for every entry: its time is
// packed so that it fits where there was only padding.
static_assert(sizeof(void *) != 8 || sizeof(ListedEntry) == 56, "a listed entry grew");

ListedEntry &Listing::add(std::string_view name) {
    ListedEntry e;
    e.name_offset = uint32_t(names.size());
    e.name_length = uint16_t(std::min<size_t>(name.size(), UINT16_MAX));
    names.append(name.substr(0, e.name_length));
    names.push_back('\0');  // so that the walk can open it by name
    entries.push_back(e);
    return entries.back();
}

void Listing::set_extra(ListedEntry &e, int64_t t, const Owner &o) {
    e.time = pack_time(t);
    if (e.time != 1 && o.mode == 0) return;
    e.has_extra = true;
    extras.push_back(EntryExtra{e.name_offset, t, o});
}

namespace {

const EntryExtra *extra_of(const std::vector<EntryExtra> &extras, const ListedEntry &e) {
    if (!e.has_extra) return nullptr;
    const auto at = std::lower_bound(
        extras.begin(), extras.end(), e.name_offset,
        [](const EntryExtra &x, uint32_t offset) { return x.name_offset < offset; });
    return at != extras.end() && at->name_offset == e.name_offset ? &*at : nullptr;
}

}  // namespace

int64_t Listing::mtime_of(const ListedEntry &e) const {
    if (e.time != 1) return unpack_time(e.time, NO_TIME);
    const EntryExtra *x = extra_of(extras, e);
    return x ? x->mtime : NO_TIME;
}

Owner Listing::owner_of(const ListedEntry &e) const {
    const EntryExtra *x = extra_of(extras, e);
    return x ? x->owner : Owner{};
}

std::vector<ListedEntry> Listing::sorted_entries() const {
    // Sorting the first eight bytes of each name as a number, with its
    // index, moves far fewer bytes than sorting the entries themselves; the
    // names that share them are told apart by the rest, which ends in the
    // NUL each name has in `names`.
    struct Key {
        uint64_t prefix;
        uint32_t index;
    };
    static thread_local std::vector<Key> keys;
    keys.resize(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const unsigned char *n =
            reinterpret_cast<const unsigned char *>(names.data()) + entries[i].name_offset;
        uint64_t prefix = 0;
        size_t k = 0;
        for (; k < 8 && n[k] != 0; ++k) prefix = prefix << 8 | n[k];
        keys[i] = Key{k == 0 ? 0 : k == 8 ? prefix : prefix << (8 * (8 - k)), uint32_t(i)};
    }
    // Names that are the same (only a saved scan can have them) keep their
    // order, so that a tree written and read back is the same tree.
    std::sort(keys.begin(), keys.end(), [this](const Key &a, const Key &b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        const ListedEntry &x = entries[a.index], &y = entries[b.index];
        const int order = strcmp(names.data() + x.name_offset + std::min<size_t>(8, x.name_length),
                                 names.data() + y.name_offset + std::min<size_t>(8, y.name_length));
        return order != 0 ? order < 0 : a.index < b.index;
    });
    std::vector<ListedEntry> sorted;
    sorted.reserve(entries.size());
    for (const Key &k : keys) sorted.push_back(entries[k.index]);
    return sorted;
}

namespace {

class Assembler {
   public:
    Assembler(bool apparent, Tree &tree, ScanStats &stats)
        : apparent_(apparent), tree_(tree), stats_(stats) {}

    // Adds `e` as a child of `dir` (or as the root when `dir` is NO_NODE)
    // and returns its node.
    uint32_t add(uint32_t dir, std::string_view name, const ListedEntry &e, bool own_device,
                 int64_t mtime, const Owner &owner) {
        uint64_t size = apparent_ ? e.apparent : e.blocks;
        uint64_t other = apparent_ ? e.blocks : e.apparent;
        const uint64_t full_size = size, full_other = other;
        if (e.special) {
            size = other = 0;
        } else if (!e.is_dir) {
            ++stats_.files;
            // Like du: an inode with several names is counted at the first.
            if (e.count_once && !seen_files_.insert(e.id).second) {
                size = other = 0;
                ++stats_.extra_links;
            }
            stats_.bytes = add_saturating(stats_.bytes, size);
        } else {
            size = other = 0;
        }
        const uint32_t node = dir == NO_NODE ? tree_.set_root(name, e.is_dir, size, other)
                                             : tree_.add_child(dir, name, e.is_dir, size, other);
        if (e.marked_error) {
            tree_[node].read_error = true;
            ++stats_.marked_errors;
        }
        if (own_device) tree_.set_device(node, e.id.dev);
        tree_.set_inode(node, e.id.ino);
        if (mtime != NO_TIME) tree_.set_mtime(node, mtime);
        if (owner.mode != 0) tree_.set_owner(node, owner);
        if (e.special) tree_.add_special(SpecialFile{node, e.apparent, e.blocks});
        if (e.count_once && !e.is_dir && !e.special)
            tree_.add_link(LinkedFile{node, e.links, e.id, full_size, full_other});
        return node;
    }

    // Queues the directory `node`, read into `listing`, to be visited.
    void queue(uint32_t node, Listing *listing, size_t group) {
        stack_.push_back(Item{node, listing, group, nullptr});
    }
    void queue_failure(const ScanRoot *root) { stack_.push_back(Item{NO_NODE, nullptr, 0, root}); }
    void set_group(size_t group, uint32_t node, const std::string &label) {
        if (groups_.size() <= group) groups_.resize(group + 1);
        groups_[group] = Group{node, label};
    }

    // Visits the queued directories depth first, each one's subdirectories
    // in name order.
    void run() {
        std::reverse(stack_.begin(), stack_.end());
        while (!stack_.empty()) {
            const Item item = stack_.back();
            stack_.pop_back();
            if (item.failed_root != nullptr) {
                stats_.errors.push_back(item.failed_root->error);
                continue;
            }
            visit(item);
        }
    }

   private:
    struct Item {
        uint32_t node;
        Listing *listing;
        size_t group;
        const ScanRoot *failed_root;
    };
    struct Group {
        uint32_t node;
        std::string label;
    };

    bool apparent_;
    Tree &tree_;
    ScanStats &stats_;
    std::vector<Item> stack_;
    std::vector<Group> groups_;
    // Ordered, not hashed: a saved scan chooses its devices and inodes, and
    // could choose them all to one hash, so that reading it took time
    // growing with the square of its entries.
    std::set<FileId> seen_files_;
    std::map<FileId, uint32_t> placed_;  // directories and their nodes

    // The path of `node` for messages: its group's PATH as given, then the
    // names below it.
    std::string path_of(uint32_t node, size_t group) const {
        const Group &g = groups_[group];
        std::vector<uint32_t> chain;
        for (uint32_t k = node; k != g.node && k != NO_NODE; k = tree_[k].parent)
            chain.push_back(k);
        std::string p = g.label;
        for (size_t k = chain.size(); k-- > 0;) {
            if (!p.empty() && p.back() != '/') p += '/';
            p += tree_.name(chain[k]);
        }
        return p;
    }

    void error(ScanError::Kind kind, std::string path, const std::string &reason) {
        stats_.errors.push_back(ScanError{kind, std::move(path), reason});
    }

    bool is_ancestor(uint32_t above, uint32_t node) const {
        for (uint32_t k = node; k != NO_NODE; k = tree_[k].parent)
            if (k == above) return true;
        return false;
    }

    static const Listing *resolve(const Listing *l) {
        return l->state == Listing::State::duplicate ? l->same_as : l;
    }

    void visit(const Item &item) {
        const Listing *own = item.listing;
        Listing &l = *const_cast<Listing *>(resolve(own));
        // What could not be read is named wherever it is met, whichever of
        // its paths the walk tried first.
        if (l.state == Listing::State::unreadable || l.state == Listing::State::unread) {
            tree_[item.node].read_error = true;
            error(ScanError::read_directory, path_of(item.node, item.group),
                  l.state == Listing::State::unread ? "not reached" : l.reason);
            return;
        }
        const auto placed = placed_.emplace(own->id, item.node);
        if (!placed.second) {
            ++(is_ancestor(placed.first->second, item.node) ? stats_.loops
                                                            : stats_.already_counted);
            return;
        }
        ++stats_.directories;
        stats_.excluded += l.excluded;
        note_problems(item, l);
        const size_t first = stack_.size();
        for (const ListedEntry &e : l.entries) add_entry(item, l, e);
        std::reverse(stack_.begin() + std::ptrdiff_t(first), stack_.end());
        // What was read is in the tree now; a second visit finds it placed.
        l.entries = {};
        l.names = {};
        l.problems = {};
    }

    // What the listing of `item` says went wrong, marked and named.
    void note_problems(const Item &item, const Listing &l) {
        if (l.marked_error && !tree_[item.node].read_error) {
            tree_[item.node].read_error = true;
            ++stats_.marked_errors;
        }
        if (l.broke_off) {
            tree_[item.node].read_error = true;
            error(ScanError::read_directory, path_of(item.node, item.group), l.reason);
        }
        if (!l.problems.empty()) {
            const std::string here = path_of(item.node, item.group);
            for (const ListingProblem &p : l.problems)
                error(ScanError::access,
                      here + (here.empty() || here.back() == '/' ? "" : "/") + p.name, p.reason);
        }
    }

    // The entry `e` of `item`'s listing `l` into the tree, a directory onto
    // the stack to visit; a cache or a kernel file system only counted.
    void add_entry(const Item &item, const Listing &l, const ListedEntry &e) {
        if (!e.is_dir) {
            add(item.node, l.name(e), e, e.id.dev != l.id.dev, l.mtime_of(e), l.owner_of(e));
            return;
        }
        const Listing &sub = *resolve(e.listing);
        if (sub.state == Listing::State::cache) {
            ++stats_.caches;
            return;
        }
        if (sub.state == Listing::State::kernel) {
            ++stats_.kernel_file_systems;
            return;
        }
        // A directory's identity is its listing's, which the walk may
        // learn only when it opens it; so may its time and owner.
        ListedEntry dir = e;
        dir.id = e.listing->id;
        const uint32_t node = add(item.node, l.name(e), dir, dir.id.dev != l.id.dev,
                                  sub.mtime != NO_TIME ? sub.mtime : l.mtime_of(e),
                                  sub.owner.mode != 0 ? sub.owner : l.owner_of(e));
        stack_.push_back(Item{node, e.listing, item.group, nullptr});
    }
};

}  // namespace

bool assemble(std::vector<ScanRoot> &roots, const std::string &group_name, bool apparent_size,
              Tree &tree, ScanStats &stats, size_t entries, size_t name_bytes) {
    const bool keep_inodes = tree.keeps_inodes();
    tree = Tree{};
    tree.keep_inodes(keep_inodes);
    tree.apparent_size = apparent_size;
    size_t root_names = group_name.size();
    for (const ScanRoot &r : roots) root_names += r.name.size();
    tree.reserve(entries + roots.size() + 1, name_bytes + root_names);
    Assembler a(apparent_size, tree, stats);
    const bool grouped = roots.size() != 1;
    if (grouped) tree.set_root(group_name, true);
    bool any = false;
    for (size_t g = 0; g < roots.size(); ++g) {
        ScanRoot &r = roots[g];
        const Listing *l = r.entry.listing;
        if (!r.failed && r.entry.is_dir && l->state == Listing::State::unreadable) {
            // A PATH that cannot be read at all is no part of the tree.
            r.failed = true;
            r.error = ScanError{ScanError::read_directory, r.label, l->reason};
        }
        if (r.failed) {
            a.queue_failure(&r);
            continue;
        }
        any = true;
        int64_t mtime = r.mtime;
        Owner owner = r.owner;
        if (l != nullptr && l->mtime != NO_TIME) mtime = l->mtime;
        if (l != nullptr && l->owner.mode != 0) owner = l->owner;
        const uint32_t node = a.add(grouped ? 0 : NO_NODE, r.name, r.entry, true, mtime, owner);
        a.set_group(g, node, r.label);
        if (r.entry.is_dir) a.queue(node, r.entry.listing, g);
    }
    a.run();
    if (!any) {
        tree = Tree{};
        tree.keep_inodes(keep_inodes);
        return false;
    }
    tree.sum_sizes();
    return true;
}

}  // namespace treemap
