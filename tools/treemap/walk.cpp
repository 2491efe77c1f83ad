// SPDX-License-Identifier: MIT
// The walk holds directory descriptors, never paths: each directory is
// opened relative to its parent, so neither PATH_MAX nor the depth of the
// tree limits it, and a bounded number of them are open at once. Threads
// take directories from one shared stack and read each whole into its
// listing; the tree is put together from the listings afterwards, in the
// order a walk on one thread meets them.
#include "walk.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "dir_names.h"
#include "exclude.h"
#include "walk_dir.h"

namespace treemap {

namespace {

// The GNU and the POSIX strerror_r return different things; strerror itself
// need not be safe on several threads.
[[maybe_unused]] const char *described(int result, const char *buffer) {
    return result == 0 ? buffer : "unknown error";
}
[[maybe_unused]] const char *described(const char *result, const char *) {
    return result;
}

}  // namespace

std::string reason_of(int err) {
    char buffer[256] = "";
    return described(strerror_r(err, buffer, sizeof buffer), buffer);
}

FileId id_of(const struct stat &st) {
    return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

void fill_sizes(ListedEntry &e, const struct stat &st) {
    e.id = id_of(st);
    e.links = st.st_nlink > UINT32_MAX ? UINT32_MAX : uint32_t(st.st_nlink);
    e.apparent = st.st_size > 0 ? uint64_t(st.st_size) : 0;
    const uint64_t blocks = st.st_blocks > 0 ? uint64_t(st.st_blocks) : 0;
    e.blocks = blocks > UINT64_MAX / 512 ? UINT64_MAX : blocks * 512;
}

Owner owner_of(const struct stat &st) {
    return Owner{uint32_t(st.st_mode), uint32_t(st.st_uid), uint32_t(st.st_gid)};
}

namespace {

const char MOVED[] = "moved during the scan";

bool is_dot_or_dotdot(const char *name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Objects with stable addresses, allocated in chunks.
template <class T>
class Arena {
   public:
    T &add() { return *add(1); }
    // `n` of them side by side.
    T *add(size_t n) {
        if (chunks_.empty() || used_ + n > size_) {
            size_ = std::max(CHUNK, n);
            chunks_.emplace_back(new T[size_]);
            used_ = 0;
        }
        T *t = &chunks_.back()[used_];
        used_ += n;
        return t;
    }

   private:
    static constexpr size_t CHUNK = 256;
    std::vector<std::unique_ptr<T[]>> chunks_;
    size_t used_ = 0, size_ = 0;
};

// The states of the path patterns that directories stand in, each kept
// once: most directories share a few (all of a tree stand in one of two for
// "*/x"), so that a directory holds a pointer however many patterns there are.
class StateSet {
   public:
    explicit StateSet(size_t words) : words_(words), set_(64, Hash{words}, Same{words}) {}

    const uint64_t *intern(const uint64_t *state) {
        const auto it = set_.find(state);
        if (it != set_.end()) return *it;
        uint64_t *kept = arena_.add(words_);
        std::copy(state, state + words_, kept);
        set_.insert(kept);
        return kept;
    }

   private:
    struct Hash {
        size_t words;
        size_t operator()(const uint64_t *s) const {
            uint64_t h = 0;
            for (size_t i = 0; i < words; ++i) h = (h ^ s[i]) * 0x9E3779B97F4A7C15ull;
            return size_t(h ^ (h >> 29));
        }
    };
    struct Same {
        size_t words;
        bool operator()(const uint64_t *a, const uint64_t *b) const {
            return std::equal(a, a + words, b);
        }
    };
    const size_t words_;
    Arena<uint64_t> arena_;
    std::unordered_set<const uint64_t *, Hash, Same> set_;
};

// The hash of a path one name longer.
uint64_t path_hash(uint64_t above, const char *name) {
    uint64_t h = (above ^ '/') * 0x100000001B3ull;
    for (; *name != '\0'; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 0x100000001B3ull;
    return h;
}

}  // namespace

class Walk::Walker {
   public:
    Walker(const ScanOptions &options, unsigned threads, uint32_t max_open, bool need_paths)
        : opt_(options),
          threads_(threads),
          need_paths_(need_paths),
          max_open_(max_open),
          arenas_(threads),
          claims_(options.one_file_system, need_paths && !options.follow_links),
          paths_(parsed(options.excludes)) {
        for (const ExcludePattern &p : parsed(opt_.excludes))
            if (!p.by_path) names_.push_back(p);
        for (const FileId &id : opt_.leave_out) leave_out_.insert(id);
        for (Arenas &a : arenas_) {
            a.entry_state.resize(paths_.state_words());
            a.dir_state.resize(paths_.state_words());
            a.states.reset(new StateSet(paths_.state_words()));
        }
    }

    Listing &new_listing() { return arenas_[0].listings.add(); }

    // Queues the directory at `path`, whose identity `listing` holds.
    void add_root(const std::string &path, Listing *listing, uint64_t dev) {
        Dir &d = arenas_[0].dirs.add();
        d.listing = listing;
        d.identified = true;
        d.root_path = &path;
        d.root_dev = dev;
        if (!paths_.empty()) {
            paths_.start(arenas_[0].dir_state.data());
            d.state = arenas_[0].states->intern(arenas_[0].dir_state.data());
        }
        tasks_.push_back(&d);
    }

    // Walks every queued directory. What one thread throws (out of memory,
    // say) stops the walk and is thrown here once every thread has ended.
    void run() {
        std::reverse(tasks_.begin(), tasks_.end());
        std::vector<std::thread> others;
        others.reserve(threads_);
        for (unsigned w = 1; w < threads_; ++w) {
            try {
                others.emplace_back([this, w] { work(w); });
            } catch (const std::exception &) {
                break;  // the threads there are do the work
            }
        }
        work(0);
        for (std::thread &t : others) t.join();
        close_now();
        if (failure_) std::rethrow_exception(failure_);
    }

    uint32_t most_open() const { return most_open_; }
    size_t entries() const { return entries_; }
    size_t name_bytes() const { return name_bytes_; }

   private:
    struct Arenas {
        Arena<Listing> listings;
        Arena<Dir> dirs;
        std::unique_ptr<StateSet> states;  // the directories', for path patterns
        std::vector<uint64_t> entry_state, dir_state;
        std::string dir_path, entry_path;  // for patterns matched on whole paths
        const Dir *path_of = nullptr;      // whose path dir_path is
        // What a directory is read into before it is copied, at its size,
        // to its listing.
        Listing scratch;
        std::vector<char> buffer;  // for the names as the system lists them
        std::vector<Dir *> subdirs;
        std::vector<int> closing;
    };

    const ScanOptions &opt_;
    const unsigned threads_;
    const bool need_paths_;              // whether the patterns name paths
    std::vector<ExcludePattern> names_;  // the patterns that name names
    std::unordered_set<FileId, FileIdHash> leave_out_;

    // Guarded by mutex_: the stack of directories to read, the descriptors
    // and the idle list (open directories no thread uses, oldest first).
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Dir *> tasks_;
    unsigned busy_ = 0;           // threads reading a directory
    unsigned waiting_ = 0;        // threads waiting for one
    std::exception_ptr failure_;  // what ended the walk early
    uint32_t open_ = 0, max_open_, most_open_ = 0;
    Dir *oldest_idle_ = nullptr, *newest_idle_ = nullptr;
    std::vector<int> closing_;  // descriptors to close once the lock is free

    std::vector<Arenas> arenas_;  // one a thread, each used by its own
    Claims claims_;
    const PathPatterns paths_;

    std::atomic<uint64_t> files_{0}, bytes_{0};
    std::atomic<size_t> entries_{0}, name_bytes_{0};  // in all the listings
    uint64_t ticks_ = 0;                              // the calling thread's

    void work(unsigned w) noexcept {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            while (tasks_.empty() && busy_ > 0 && !failure_) {
                ++waiting_;
                wake_.wait(lock);
                --waiting_;
            }
            if (tasks_.empty() || failure_) break;
            Dir *d = tasks_.back();
            tasks_.pop_back();
            ++busy_;
            try {
                process(d, w, lock);
            } catch (...) {
                // The first failure ends the walk: the others finish the
                // directory they are in and leave.
                if (!lock.owns_lock()) lock.lock();
                if (!failure_) failure_ = std::current_exception();
                tasks_.clear();
            }
            --busy_;
            if ((busy_ == 0 && tasks_.empty()) || failure_) wake_.notify_all();
        }
    }

    void tick(unsigned w) {
        if (w != 0 || !opt_.progress || (++ticks_ & 1023) != 0) return;
        ScanStats s;
        s.files = files_.load(std::memory_order_relaxed);
        s.bytes = bytes_.load(std::memory_order_relaxed);
        opt_.progress(s);
    }

    // The idle list, under the lock.
    void make_idle(Dir *d) {
        if (d->idle || d->fd < 0) return;
        d->idle = true;
        d->older = newest_idle_;
        d->newer = nullptr;
        (newest_idle_ ? newest_idle_->newer : oldest_idle_) = d;
        newest_idle_ = d;
    }
    void unidle(Dir *d) {
        if (!d->idle) return;
        d->idle = false;
        (d->older ? d->older->newer : oldest_idle_) = d->newer;
        (d->newer ? d->newer->older : newest_idle_) = d->older;
        d->older = d->newer = nullptr;
    }
    // Closing waits until the lock is given up: a system call under the
    // lock would hold up every thread.
    void close_fd(Dir *d) {
        unidle(d);
        if (d->fd < 0) return;
        closing_.push_back(d->fd);
        d->fd = -1;
        --open_;
    }
    void close_now() {
        for (const int fd : closing_) close(fd);
        closing_.clear();
    }
    // Closes the descriptor idle the longest; false if none is idle.
    bool evict() {
        if (oldest_idle_ == nullptr) return false;
        close_fd(oldest_idle_);
        return true;
    }
    void count_open() {
        ++open_;
        if (open_ > most_open_) most_open_ = open_;
    }
    // Makes room for one more descriptor within the bound, if it can.
    void reserve() {
        while (open_ + 1 > max_open_ && evict()) {
        }
        count_open();
    }

    // Runs `make`, which returns a new descriptor or -1, again after closing
    // an idle directory for as long as descriptors run out. Called without
    // the lock.
    template <class Make>
    int new_fd(Make make) {
        for (;;) {
            const int fd = make();
            if (fd >= 0 || (errno != EMFILE && errno != ENFILE)) return fd;
            std::lock_guard<std::mutex> hold(mutex_);
            const bool evicted = evict();
            close_now();
            if (!evicted) {
                errno = EMFILE;
                return -1;
            }
            if (max_open_ > 2 * threads_ + 1) --max_open_;
        }
    }

    int open_flags() const {
        return O_RDONLY | O_DIRECTORY | O_CLOEXEC | (opt_.follow_links ? 0 : O_NOFOLLOW);
    }

    // Opens `d` from its open parent (or its PATH) and checks that it is the
    // directory listed. Under the lock; only for the rare reopening.
    int open_checked(Dir *d, int parent_fd) {
        const int fd = d->parent ? openat(parent_fd, d->name, open_flags())
                                 : open(d->root_path->c_str(), open_flags());
        struct stat st;
        if (fd >= 0 && (fstat(fd, &st) != 0 || !(id_of(st) == d->listing->id))) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Gives `d` its descriptor again, opening its closed ancestors on the
    // way down from the nearest open one, each only to pass through: the
    // rare directory whose descriptor was closed and not given back through
    // "..". Under the lock.
    bool reopen(Dir *d) {
        close_now();
        std::vector<Dir *> chain;
        for (Dir *k = d; k != nullptr && k->fd < 0; k = k->parent) chain.push_back(k);
        Dir *top = chain.back()->parent;  // open, or none above a PATH
        if (top != nullptr) {
            unidle(top);
            ++top->users;
        }
        int above = top ? top->fd : -1;
        bool passing = false;  // whether `above` is a descriptor opened to pass through
        bool ok = true;
        for (size_t i = chain.size(); i-- > 0;) {
            reserve();
            const int fd = open_checked(chain[i], above);
            if (passing) {
                close(above);
                --open_;
            }
            if (fd < 0) {
                --open_;
                ok = false;
                break;
            }
            above = fd;
            passing = i > 0;
        }
        if (ok) d->fd = above;
        if (top != nullptr) {
            --top->users;
            settle(top);
        }
        return ok;
    }

    // Takes `d`'s descriptor for use; false if it cannot be had again.
    bool hold(Dir *d) {
        if (d->fd < 0 && !reopen(d)) return false;
        unidle(d);
        ++d->users;
        return true;
    }

    // Once no thread uses `d`: its descriptor stays for the subdirectories
    // not yet opened, or is closed. Closing it is the moment to give a
    // closed parent whose subdirectories are still to come its descriptor
    // again, through "..": the cheap way back up.
    void settle(Dir *d) {
        if (d->users > 0) return;
        if (!d->read || d->pending > 0) {
            make_idle(d);
            return;
        }
        unidle(d);
        Dir *p = d->parent;
        if (p != nullptr && p->fd < 0 && p->pending > 0 && d->fd >= 0 &&
            (open_ < max_open_ || evict())) {
            const int fd = openat(d->fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (fd >= 0 && fstat(fd, &st) == 0 && id_of(st) == p->listing->id) {
                p->fd = fd;
                count_open();
                make_idle(p);
            } else if (fd >= 0) {
                close(fd);
            }
        }
        close_fd(d);
    }

    void release_parent(Dir *d) {
        Dir *p = d->parent;
        --p->users;
        --p->pending;
        settle(p);
    }

    void fail(Dir *d, const std::string &reason) {
        d->listing->state = Listing::State::unreadable;
        d->listing->reason = reason;
    }

    // Opens, checks and reads `d`, and queues its subdirectories. Called and
    // returns with the lock held.
    void process(Dir *d, unsigned w, std::unique_lock<std::mutex> &lock) {
        if (d->parent != nullptr && !hold(d->parent)) {
            --d->parent->pending;
            settle(d->parent);
            fail(d, MOVED);
            return;
        }
        const int parent_fd = d->parent ? d->parent->fd : -1;
        reserve();
        std::vector<int> &closing = arenas_[w].closing;
        closing.swap(closing_);
        lock.unlock();
        for (const int c : closing) close(c);
        closing.clear();
        int fd = new_fd([&] {
            return d->parent ? openat(parent_fd, d->name, open_flags())
                             : open(d->root_path->c_str(), open_flags());
        });
        std::string open_error;
        const char *failure = check_opened(d, fd, open_error);
        std::vector<Dir *> &subdirs = arenas_[w].subdirs;
        subdirs.clear();
        if (failure == nullptr) read(d, fd, w, subdirs);
        // The parent was held until now, which spares taking the lock once
        // more for each directory.
        lock.lock();
        if (d->parent != nullptr) release_parent(d);
        if (failure != nullptr) {
            if (fd >= 0) close(fd);
            --open_;
            if (*failure != '\0') fail(d, failure);
            return;
        }
        d->fd = fd;
        d->read = true;
        d->pending = uint32_t(subdirs.size());
        // The first subdirectory on top: one thread goes depth first.
        tasks_.insert(tasks_.end(), subdirs.rbegin(), subdirs.rend());
        for (size_t i = 1; i < subdirs.size() && i <= waiting_; ++i) wake_.notify_one();
        settle(d);
    }

    // Checks `d`, just opened as `fd` (-1 if it could not be), and records
    // its identity. Returns null if it is to be read, or why not: "" for a
    // directory left out or read already, which is no failure.
    const char *check_opened(Dir *d, int fd, std::string &error) {
        Listing &l = *d->listing;
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) {
            error = reason_of(errno);
            if (!d->identified) l.id = FileId{d->parent->listing->id.dev, 0};
            return error.c_str();
        }
        if (d->identified && !(id_of(st) == l.id)) return MOVED;
        l.id = id_of(st);
        l.mtime = st.st_mtime;
        if (opt_.owners) l.owner = owner_of(st);
        if (d->parent != nullptr && !opt_.kernel_file_systems &&
            uint64_t(st.st_dev) != d->root_dev && is_kernel_file_system(fd)) {
            l.state = Listing::State::kernel;
            return "";
        }
        if (Listing *first = claims_.claim(d)) {
            l.state = Listing::State::duplicate;
            l.same_as = first;
            return "";
        }
        return nullptr;
    }

    static std::vector<ExcludePattern> parsed(const std::vector<std::string> &patterns) {
        std::vector<ExcludePattern> all;
        for (const std::string &p : patterns) all.push_back(parse_pattern(p));
        return all;
    }

    // Whether the entry `name` is left out; for patterns that name paths,
    // `a.entry_state` (and `a.entry_path` if they need it) are where it ends.
    bool excluded(const char *name, const Arenas &a, bool is_dir, bool dir_known) const {
        for (const ExcludePattern &p : names_)
            if ((p.dir_only == dir_known) && matches(p, name, std::string(), is_dir)) return true;
        return !paths_.empty() &&
               paths_.matched(a.entry_state.data(), a.entry_path, is_dir, dir_known);
    }

    // The path of `d` below PATH into `a.dir_path`: one name longer than
    // the last if that was its parent's, as it mostly is when a thread goes
    // depth first, or else put together from its ancestors' names.
    static void path_of(const Dir *d, Arenas &a) {
        std::string &path = a.dir_path;
        if (d->parent == nullptr || d->parent != a.path_of) {
            std::vector<const char *> names;
            for (const Dir *up = d; up->parent != nullptr; up = up->parent)
                names.push_back(up->name);
            path.clear();
            for (size_t i = names.size(); i-- > 0;) {
                path += names[i];
                if (i > 0) path += '/';
            }
        } else {
            if (!path.empty()) path += '/';
            path += d->name;
        }
        a.path_of = d;
    }

    // What reading one directory keeps track of, on its thread.
    struct Reading {
        Dir *d;
        int fd;
        Arenas &a;
        bool whole_paths;  // whether patterns need the entries' paths
        bool excluding;    // whether there are patterns at all
        bool tagged = false;
        uint64_t files = 0, bytes = 0;
    };

    // Lists `d`, open as `fd`, into its listing; `subdirs` gets the
    // directories to read next. Without the lock.
    void read(Dir *d, int fd, unsigned w, std::vector<Dir *> &subdirs) {
        Arenas &a = arenas_[w];
        NameReader names(fd, a.buffer);
        int err = 0;
#ifdef __linux__
        names.open(err);
#else
        if (!names.open(err, [&](auto make) { return new_fd(make); })) {
            fail(d, reason_of(err));
            return;
        }
#endif
        Listing &l = *d->listing;
        l.state = Listing::State::read;
        a.scratch.entries.clear();
        a.scratch.names.clear();
        a.scratch.extras.clear();
        Reading r{d, fd, a, paths_.needs_path(), !names_.empty() || !paths_.empty()};
        if (r.whole_paths) path_of(d, a);
        for (;;) {
            unsigned char type = 0;
            const char *name = names.next(type, err);
            if (name == nullptr) break;
            if (is_dot_or_dotdot(name)) continue;
            tick(w);
            take(r, name, type);
        }
        if (err != 0) {
            if (a.scratch.entries.empty() && l.problems.empty() && !l.broke_off) {
                // Nothing could be listed: the directory cannot be read.
                fail(d, reason_of(err));
                return;
            }
            l.broke_off = true;
            l.reason = reason_of(err);
        }
        files_.fetch_add(r.files, std::memory_order_relaxed);
        bytes_.fetch_add(r.bytes, std::memory_order_relaxed);
        if (r.tagged && has_cache_tag(fd)) {
            // Its identity stays: other threads may compare it.
            l.state = Listing::State::cache;
            l.problems.clear();
            l.broke_off = false;
            l.excluded = 0;
            return;
        }
        // By name, so that neither the picture nor which name of a hard-linked
        // file holds its bytes depends on the order the file system lists in.
        l.entries = a.scratch.sorted_entries();
        l.names = a.scratch.names;
        l.extras = a.scratch.extras;
        entries_.fetch_add(l.entries.size(), std::memory_order_relaxed);
        name_bytes_.fetch_add(l.names.size(), std::memory_order_relaxed);
        queue_subdirs(d, a, subdirs);
    }

    // The entry `name` of the directory being read, of the type its listing
    // gives: examined and kept in the scratch listing unless left out.
    void take(Reading &r, const char *name, unsigned char type) {
        Listing &l = *r.d->listing;
        const bool follow = opt_.follow_links;
#ifdef DT_UNKNOWN
        // Links (unless followed), devices, pipes and sockets take no
        // room: no need to examine them.
        if (type != DT_UNKNOWN && type != DT_DIR && type != DT_REG && !(follow && type == DT_LNK) &&
            !opt_.special_files)
            return;
#else
        (void)type;
#endif
        if (!paths_.empty()) reach(r, name);
        if (r.excluding && excluded(name, r.a, false, false)) {
            ++l.excluded;
            return;
        }
#ifdef DT_UNKNOWN
        // A directory is examined when it is opened, which tells as much
        // as a stat here would; but -x must know its device first, so as
        // not to enter (nor mount) what it leaves out.
        if (type == DT_DIR && !opt_.one_file_system) {
            if (r.excluding && excluded(name, r.a, true, true)) {
                ++l.excluded;
                return;
            }
            r.a.scratch.add(name).is_dir = true;
            return;
        }
#endif
        struct stat st;
        if (fstatat(r.fd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
            l.problems.push_back(ListingProblem{name, reason_of(errno)});
            return;
        }
        const bool is_dir = S_ISDIR(st.st_mode);
        const bool special = !is_dir && !S_ISREG(st.st_mode);
        if (special && !opt_.special_files) return;
        if (r.excluding && excluded(name, r.a, is_dir, true)) {
            ++l.excluded;
            return;
        }
        if (is_dir && opt_.one_file_system && uint64_t(st.st_dev) != r.d->root_dev) return;
        if (!is_dir && !leave_out_.empty() && leave_out_.count(id_of(st)) != 0) return;
        keep(r, name, st, is_dir, special);
    }

    // Where the patterns that name paths stand at the end of the entry
    // `name`'s path (and that path, if they need it).
    void reach(Reading &r, const char *name) {
        paths_.advance(r.d->state, name, strlen(name), r.a.entry_state.data());
        if (r.whole_paths) {
            r.a.entry_path = r.a.dir_path;
            if (!r.a.entry_path.empty()) r.a.entry_path += '/';
            r.a.entry_path += name;
        }
    }

    void keep(Reading &r, const char *name, const struct stat &st, bool is_dir, bool special) {
        ListedEntry &en = r.a.scratch.add(name);
        fill_sizes(en, st);
        r.a.scratch.set_extra(en, st.st_mtime, opt_.owners ? owner_of(st) : Owner{});
        en.is_dir = is_dir;
        en.special = special;
        if (special || is_dir) return;
        // Followed links may reach any file twice.
        en.count_once = opt_.follow_links || en.links > 1;
        ++r.files;
        r.bytes += opt_.apparent_size ? en.apparent : en.blocks;
        if (opt_.exclude_caches && strcmp(name, "CACHEDIR.TAG") == 0) r.tagged = true;
    }

    // A Dir for each subdirectory in `d`'s listing, into `subdirs`.
    void queue_subdirs(Dir *d, Arenas &a, std::vector<Dir *> &subdirs) {
        Listing &l = *d->listing;
        for (ListedEntry &en : l.entries) {
            if (!en.is_dir) continue;
            Listing &sub = a.listings.add();
            sub.id = en.id;
            en.listing = &sub;
            Dir &s = a.dirs.add();
            s.listing = &sub;
            s.identified = !(en.id == FileId{});
            s.parent = d;
            s.name = l.names.c_str() + en.name_offset;
            s.root_dev = d->root_dev;
            if (need_paths_) {
                s.path_hash = path_hash(d->path_hash, s.name);
                s.depth = d->depth + 1;
            }
            if (!paths_.empty()) {
                uint64_t *state = a.dir_state.data();
                paths_.advance(d->state, s.name, en.name_length, state);
                paths_.advance(state, "/", 1, state);
                s.state = a.states->intern(state);
            }
            subdirs.push_back(&s);
        }
    }
};

Walk::Walk(const ScanOptions &options, unsigned threads, uint32_t max_open, bool need_paths)
    : walker_(new Walker(options, threads, max_open, need_paths)) {}
Walk::~Walk() = default;

Listing &Walk::new_listing() {
    return walker_->new_listing();
}
void Walk::add_root(const std::string &path, Listing *listing, uint64_t dev) {
    walker_->add_root(path, listing, dev);
}
void Walk::run() {
    walker_->run();
}
uint32_t Walk::most_open() const {
    return walker_->most_open();
}
size_t Walk::entries() const {
    return walker_->entries();
}
size_t Walk::name_bytes() const {
    return walker_->name_bytes();
}

}  // namespace treemap
