// SPDX-License-Identifier: MIT
// Runs numbered tasks on a few threads, the calling thread among them.
#ifndef TAMRIX_TREEMAP_PARALLEL_H
#define TAMRIX_TREEMAP_PARALLEL_H

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace treemap {

// Runs task(0) .. task(count - 1), each once, on up to `threads` threads.
// `progress`, when given, is called now and then on the calling thread with
// the number of tasks done. What a task throws (out of memory, say) stops
// the tasks not yet begun and is thrown here once every thread has ended.
inline void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)> &task,
                         const std::function<void(size_t)> &progress = nullptr) {
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;  // the first, set once by whoever fails first
    const auto run = [&](size_t k) {
        try {
            task(k);
        } catch (...) {
            if (!failed.exchange(true)) failure = std::current_exception();
            next.store(count);
            return;
        }
        done.fetch_add(1);
    };
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;) run(k);
    };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (unsigned i = 1; i < threads && i < count; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::exception &) {
            break;  // no more threads to be had: the ones there do the work
        }
    }
    if (!progress) {
        work();
    } else {
        try {
            for (size_t k; (k = next.fetch_add(1)) < count;) {
                run(k);
                progress(done.load());
            }
            while (done.load() < count && !failed.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                progress(done.load());
            }
        } catch (...) {  // from progress: the workers must still be joined
            if (!failed.exchange(true)) failure = std::current_exception();
            next.store(count);
        }
    }
    for (std::thread &t : workers) t.join();
    if (failed.load()) std::rethrow_exception(failure);
}

}  // namespace treemap

#endif
