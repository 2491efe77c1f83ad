// SPDX-License-Identifier: MIT
// Runs numbered tasks on a few threads, the calling thread among them.
#ifndef TAMRIX_TREEMAP_PARALLEL_H
#define TAMRIX_TREEMAP_PARALLEL_H

#include <atomic>
#include <chrono>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace treemap {

// Runs task(0) .. task(count - 1), each once, on up to `threads` threads.
// `progress`, when given, is called now and then on the calling thread with
// the number of tasks done.
inline void parallel_for(size_t count, unsigned threads, const std::function<void(size_t)> &task,
                         const std::function<void(size_t)> &progress = nullptr) {
    std::atomic<size_t> next{0}, done{0};
    auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;) {
            task(k);
            done.fetch_add(1);
        }
    };
    std::vector<std::thread> workers;
    for (unsigned i = 1; i < threads && i < count; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // no more threads to be had: the ones there do the work
        }
    }
    if (!progress) {
        work();
    } else {
        for (size_t k; (k = next.fetch_add(1)) < count;) {
            task(k);
            done.fetch_add(1);
            progress(done.load());
        }
        while (done.load() < count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            progress(done.load());
        }
    }
    for (std::thread &t : workers) t.join();
}

}  // namespace treemap

#endif
