// SPDX-License-Identifier: MIT
#include "output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "quote.h"

namespace treemap {

namespace {

// Named temporary files to remove if a signal ends the program, in plain
// static storage that a signal handler may read: one for each output of a
// run, as all of them wait for their renames together.
struct TempSlot {
    volatile sig_atomic_t used;
    int dir_fd;
    char name[32];
};
TempSlot g_temps[8];

void remove_temps_and_die(int sig) {
    for (TempSlot &t : g_temps) {
        if (!t.used) continue;
        std::atomic_signal_fence(std::memory_order_acquire);
        unlinkat(t.dir_fd, t.name, 0);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

int claim_slot(int dir_fd, const std::string &name) {
    for (int i = 0; i < int(sizeof g_temps / sizeof g_temps[0]); ++i) {
        if (g_temps[i].used) continue;
        g_temps[i].dir_fd = dir_fd;
        snprintf(g_temps[i].name, sizeof g_temps[i].name, "%s", name.c_str());
        // The slot is whole before a handler can see it used: the compiler
        // may not move the plain stores above past the volatile one.
        std::atomic_signal_fence(std::memory_order_release);
        g_temps[i].used = 1;
        return i;
    }
    return -1;
}

void release_slot(int &slot) {
    if (slot >= 0) g_temps[slot].used = 0;
    slot = -1;
}

// A short hidden name, so that it fits NAME_MAX whatever the output is called.
std::string temp_name() {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long state = 0;
    if (state == 0) {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        state = (unsigned long long)ts.tv_nsec * 6364136223846793005ull ^
                (unsigned long long)getpid() << 32 ^ (unsigned long long)ts.tv_sec;
    }
    std::string name = ".tamrix-";
    for (int i = 0; i < 8; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        name += digits[(state >> 33) % 36];
    }
    return name;
}

// The descriptor a path such as /dev/stdout or /proc/self/fd/3 names, or -1.
int fd_named_by(const std::string &path) {
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t n = strlen(prefix);
        if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
        int fd = 0;
        for (size_t i = n; i < path.size(); ++i) {
            if (path[i] < '0' || path[i] > '9') return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

std::string dir_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// An output's name in a message.
std::string shown(const std::string &name) {
    return name == "-" ? "standard output" : quote(name, Quoting::always);
}

bool write_all(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size > (1u << 30) ? (1u << 30) : size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

void install_signal_cleanup() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old;
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = remove_temps_and_die;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::fail(int err, std::string &error) {
    error = "cannot write " +
            (name_ == "-" ? "to standard output" : quote(name_, Quoting::always)) + ": " +
            strerror(err);
    discard();
    return false;
}

// A file replaced is written to a new file beside it first, which takes its
// name once whole: when that new file cannot be made, say so, since the
// file itself may well be writable.
bool OutputFile::fail_beside(int err, std::string &error) {
    if (!replaces_) return fail(err, error);
    // A kernel file system such as /proc says a new name does not exist.
    const std::string why = err == ENOENT ? "its file system takes no new files" : strerror(err);
    error = "cannot write " + quote(name_, Quoting::always) +
            ": cannot create a temporary file in " + quote(dir_, Quoting::always) + ": " + why +
            " (the new contents are written there first, to replace the old file only once "
            "whole)";
    discard();
    return false;
}

bool OutputFile::is_terminal() const {
    return mode_ == Mode::direct && isatty(fd_) != 0;
}

bool OutputFile::same_file(const OutputFile &other) const {
    const OutputFile &a = *this, &b = other;
    if (a.mode_ == Mode::closed || b.mode_ == Mode::closed) return false;
    if (a.is_stdout_ && b.is_stdout_) return true;
    auto same = [](const struct stat &x, const struct stat &y) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    };
    if (a.mode_ == Mode::direct && b.mode_ == Mode::direct)
        return same(a.written_, b.written_) && !S_ISCHR(a.written_.st_mode);
    if (a.mode_ == Mode::replace && b.mode_ == Mode::replace)
        return (same(a.written_, b.written_) && a.target_ == b.target_) ||
               (a.replaces_ && b.replaces_ && same(a.existing_, b.existing_));
    // A file written directly, such as standard output sent to a file, and
    // that file replaced by the other output.
    const OutputFile &direct = a.mode_ == Mode::direct ? a : b;
    const OutputFile &replace = a.mode_ == Mode::direct ? b : a;
    return direct.mode_ == Mode::direct && replace.replaces_ && S_ISREG(direct.written_.st_mode) &&
           same(direct.written_, replace.existing_);
}

std::vector<FileId> OutputFile::identities() const {
    std::vector<FileId> ids;
    struct stat st;
    if (fd_ >= 0 && fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
        ids.push_back(FileId{st.st_dev, st.st_ino});
    if (replaces_) ids.push_back(FileId{existing_.st_dev, existing_.st_ino});
    return ids;
}

bool OutputFile::open(const std::string &path, std::string &error) {
    discard();
    name_ = path;
    if (path.empty()) {
        error = "the output file name is empty";
        return false;
    }
    if (path == "-") {
        is_stdout_ = true;
        return open_direct(STDOUT_FILENO, error);
    }
    const int named_fd = fd_named_by(path);
    if (named_fd >= 0) {
        is_stdout_ = named_fd == STDOUT_FILENO;
        return open_direct(named_fd, error);
    }
    // Follow symbolic links one by one to the name that is finally written;
    // the directories on the way are the kernel's to resolve.
    std::string p = path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) break;  // a new file, written at p
            return fail(errno, error);
        }
        if (!S_ISLNK(st.st_mode)) {
            if (S_ISREG(st.st_mode)) break;
            if (S_ISDIR(st.st_mode)) return fail(EISDIR, error);
            // A device, a pipe or a socket: written to, never replaced.
            const int fd = ::open(p.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return fail(errno, error);
            return adopt_direct(fd, error);
        }
        if (hops >= 40) return fail(ELOOP, error);
        std::string target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
        const ssize_t n = readlink(p.c_str(), &target[0], target.size());
        if (n < 0) return fail(errno, error);
        target.resize(size_t(n));
        if (target.compare(0, 6, "/proc/") == 0) {
            // A link the kernel makes up, such as /dev/stdout: open it as it is.
            const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) return fail(errno, error);
            return adopt_direct(fd, error);
        }
        p = target[0] == '/' ? target : (dir_of(p) == "/" ? "/" : dir_of(p) + "/") + target;
    }
    if (!p.empty() && p.back() == '/') return fail(EISDIR, error);
    return open_replace(p, error);
}

bool OutputFile::open_direct(int fd, std::string &error) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return fail(errno, error);
    if ((flags & O_ACCMODE) == O_RDONLY) return fail(EBADF, error);
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return fail(errno, error);
    return adopt_direct(copy, error);
}

bool OutputFile::adopt_direct(int fd, std::string &error) {
    fd_ = fd;
    mode_ = Mode::direct;
    if (fstat(fd_, &written_) != 0) return fail(errno, error);
    return true;
}

bool OutputFile::open_replace(const std::string &final_path, std::string &error) {
    dir_ = dir_of(final_path);
    target_ = base_of(final_path);
    dir_fd_ = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd_ < 0) return fail(errno, error);
    if (fstat(dir_fd_, &written_) != 0) return fail(errno, error);
    struct stat st;
    if (fstatat(dir_fd_, target_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
        replaces_ = true;
        existing_ = st;
    }
    mode_ = Mode::replace;
    const mode_t mode = replaces_ ? (existing_.st_mode & 0777) : 0666;
#ifdef O_TMPFILE
    // Unnamed until published: nothing is left behind whatever ends the
    // program. Naming it needs /proc, so check that before relying on it.
    if (getenv("TAMRIX_TREEMAP_NO_TMPFILE") == nullptr) {
        fd_ = openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            char proc[64];
            snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
            if (access(proc, F_OK) == 0) {
                unnamed_ = true;
                return true;
            }
            ::close(fd_);
            fd_ = -1;
        } else if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOSPC ||
                   errno == EDQUOT) {
            return fail_beside(errno, error);
        }
    }
#endif
    return create_temp(error);
}

// Creates a named temporary file in the target's directory or, for an
// unnamed one, gives it that name.
bool OutputFile::create_temp(std::string &error) {
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_ = temp_name();
        // Claimed before the file exists, so that no signal can leave it.
        temp_slot_ = claim_slot(dir_fd_, temp_);
        if (temp_slot_ < 0) return fail(EMFILE, error);
        const bool made =
            unnamed_ ? linkat(AT_FDCWD, proc, dir_fd_, temp_.c_str(), AT_SYMLINK_FOLLOW) == 0
                     : (fd_ = openat(dir_fd_, temp_.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) >= 0;
        if (made) {
            unnamed_ = false;
            return true;
        }
        const int err = errno;
        release_slot(temp_slot_);
        temp_.clear();
        if (err != EEXIST) return fail_beside(err, error);
    }
    return fail_beside(EEXIST, error);
}

bool OutputFile::write(const void *data, size_t size, std::string &error) {
    if (fd_ < 0) return fail(EBADF, error);
    if (!write_all(fd_, data, size)) return fail(errno, error);
    return true;
}

bool OutputFile::prepare(std::string &error) {
    if (mode_ == Mode::closed || prepared_) return fail(EBADF, error);
    prepared_ = true;
    if (mode_ == Mode::direct) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) return fail(errno, error);
        return true;
    }
    if (replaces_) {
        // Owner first: a change of owner clears the set-id bits.
        if (existing_.st_uid != geteuid() || existing_.st_gid != getegid()) {
            if (fchown(fd_, existing_.st_uid, existing_.st_gid) != 0)
                (void)fchown(fd_, uid_t(-1), existing_.st_gid);  // the group alone, if allowed
        }
        if (fchmod(fd_, existing_.st_mode & 07777) != 0) return fail(errno, error);
    } else if (!unnamed_) {
        // Created private; give it the mode a plain create would.
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd_, 0666 & ~mask) != 0) return fail(errno, error);
    }
    // A new name can be linked to the unnamed file at once, complete; an
    // existing one is swapped in by a rename from a temporary name.
    if (unnamed_ && !replaces_) return true;
    if (unnamed_ && !create_temp(error)) return false;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return fail(errno, error);
    return true;
}

bool OutputFile::publish(std::string &error) {
    if (!prepared_) return fail(EBADF, error);
    if (mode_ == Mode::replace) {
        if (unnamed_) {
            char proc[64];
            snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd_);
            if (linkat(AT_FDCWD, proc, dir_fd_, target_.c_str(), AT_SYMLINK_FOLLOW) == 0)
                unnamed_ = false;
            else if (errno != EEXIST)
                return fail(errno, error);
            else if (!create_temp(error))  // the name appeared meanwhile: replace it
                return false;
            const int fd = fd_;
            fd_ = -1;
            if (::close(fd) != 0 && errno != EINTR) return fail(errno, error);
        }
        if (!temp_.empty() && renameat(dir_fd_, temp_.c_str(), dir_fd_, target_.c_str()) != 0)
            return fail(errno, error);
        release_slot(temp_slot_);
        temp_.clear();
    }
    discard();
    return true;
}

void OutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlinkat(dir_fd_, temp_.c_str(), 0);
    temp_.clear();
    release_slot(temp_slot_);
    if (dir_fd_ >= 0) ::close(dir_fd_);
    dir_fd_ = -1;
    unnamed_ = false;
    prepared_ = false;
    mode_ = Mode::closed;
}

bool OutputSet::distinct(std::string &error) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        for (size_t j = 0; j < i; ++j) {
            const OutputFile &a = *entries_[j].file, &b = *entries_[i].file;
            if (!a.same_file(b)) continue;
            const std::string both = entries_[j].what + " and " + entries_[i].what;
            if (a.is_stdout() && b.is_stdout())
                error = both + " cannot both go to standard output";
            else if (a.name() == b.name())
                error = both + " cannot both go to " + shown(a.name());
            else
                error = both + " cannot both go to one file: " + shown(a.name()) + " and " +
                        shown(b.name()) + " are the same file";
            return false;
        }
    return true;
}

bool OutputSet::commit(std::string &error) {
    bool ok = true;
    std::vector<const Entry *> order;
    for (const Entry &e : entries_) {
        ok = ok && e.file->prepare(error);
        // New names first: should one fail, no old file has been replaced yet.
        order.insert(e.file->creates() ? order.begin() : order.end(), &e);
    }
    for (const Entry *e : order) ok = ok && e->file->publish(error);
    for (Entry &e : entries_) e.file->discard();
    return ok;
}

std::vector<FileId> OutputSet::identities() const {
    std::vector<FileId> ids;
    for (const Entry &e : entries_)
        for (const FileId &id : e.file->identities()) ids.push_back(id);
    return ids;
}

}  // namespace treemap
