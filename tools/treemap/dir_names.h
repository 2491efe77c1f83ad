// SPDX-License-Identifier: MIT
// The names in one directory, read through the descriptor the walk holds.
#ifndef TAMRIX_TREEMAP_DIR_NAMES_H
#define TAMRIX_TREEMAP_DIR_NAMES_H

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace treemap {

// Reads the names in the directory open as `fd`. On Linux, getdents64
// reads through `fd` itself, which spares a second descriptor and four
// system calls a directory; elsewhere a duplicate goes to fdopendir.
class NameReader {
   public:
#ifdef __linux__
    NameReader(int fd, std::vector<char> &buffer) : fd_(fd), buffer_(buffer) {
        buffer_.resize(32768);
    }
    bool open(int &err) {
        err = 0;
        return true;
    }
    // The next name and its type (DT_UNKNOWN if the file system does not
    // say), or null at the end; `err` is then set if the listing broke off.
    const char *next(unsigned char &type, int &err) {
        if (at_ >= got_) {
            const ssize_t n = getdents64(fd_, buffer_.data(), buffer_.size());
            if (n <= 0) {
                err = n < 0 ? errno : 0;
                return nullptr;
            }
            got_ = size_t(n);
            at_ = 0;
        }
        const struct dirent64 *e = reinterpret_cast<const struct dirent64 *>(buffer_.data() + at_);
        at_ += e->d_reclen;
        type = e->d_type;
        return e->d_name;
    }

   private:
    int fd_;
    std::vector<char> &buffer_;
    size_t got_ = 0, at_ = 0;
#else
    NameReader(int fd, std::vector<char> &) : fd_(fd) {}
    ~NameReader() {
        if (dir_ != nullptr) closedir(dir_);
    }
    template <class NewFd>
    bool open(int &err, NewFd new_fd) {
        const int list_fd = new_fd([&] { return fcntl(fd_, F_DUPFD_CLOEXEC, 0); });
        dir_ = list_fd >= 0 ? fdopendir(list_fd) : nullptr;
        err = errno;
        if (dir_ == nullptr && list_fd >= 0) close(list_fd);
        return dir_ != nullptr;
    }
    const char *next(unsigned char &type, int &err) {
        errno = 0;
        const struct dirent *e = readdir(dir_);
        if (e == nullptr) {
            err = errno;
            return nullptr;
        }
#ifdef DT_UNKNOWN
        type = e->d_type;
#else
        type = 0;
#endif
        return e->d_name;
    }

   private:
    int fd_;
    DIR *dir_ = nullptr;
#endif
};

}  // namespace treemap

#endif
