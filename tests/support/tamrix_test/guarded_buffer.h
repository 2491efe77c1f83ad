// SPDX-License-Identifier: MIT
// A pixel buffer placed between two inaccessible pages: the first byte
// follows a guard page and the last byte ends exactly at the next one, so a
// single byte written before or after the canvas faults at once.
#ifndef TAMRIX_TEST_GUARDED_BUFFER_H
#define TAMRIX_TEST_GUARDED_BUFFER_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tamrix_test {

class GuardedBuffer {
   public:
    // `size` bytes ending exactly at a guard page. When size is a whole
    // number of pages the buffer also starts right after the front guard;
    // otherwise the slack in front of it stays accessible.
    explicit GuardedBuffer(size_t size) : size_(size) {
        const size_t page = page_size();
        const size_t body = (size + page - 1) / page * page;
        total_ = body + 2 * page;
#if defined(_WIN32)
        base_ = static_cast<uint8_t *>(
            VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_, page, PAGE_NOACCESS, &old);
        VirtualProtect(base_ + page + body, page, PAGE_NOACCESS, &old);
#else
        void *m = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t *>(m);
        if (base_) {
            mprotect(base_, page, PROT_NONE);
            mprotect(base_ + page + body, page, PROT_NONE);
        }
#endif
        data_ = base_ ? base_ + page + body - size : nullptr;
    }
    ~GuardedBuffer() {
#if defined(_WIN32)
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
#else
        if (base_) munmap(base_, total_);
#endif
    }
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() const {
        return data_;
    }
    size_t size() const {
        return size_;
    }
    // True when the buffer's first byte directly follows the front guard.
    bool starts_at_guard() const {
        return data_ == base_ + page_size();
    }

    static size_t page_size() {
#if defined(_WIN32)
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        return info.dwPageSize;
#else
        return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
    }

   private:
    size_t size_;
    size_t total_ = 0;
    uint8_t *base_ = nullptr;
    uint8_t *data_ = nullptr;
};

}  // namespace tamrix_test

#endif
