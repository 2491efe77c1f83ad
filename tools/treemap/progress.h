// SPDX-License-Identifier: MIT
// Progress of the tamrix-treemap tool on a terminal: one line on standard
// error, rewritten in place at most ten times a second, and nothing at all
// when standard error is not a terminal.
#ifndef TAMRIX_TREEMAP_PROGRESS_H
#define TAMRIX_TREEMAP_PROGRESS_H

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace treemap {

class Progress {
   public:
    // Shows nothing unless `wanted` and standard error is a terminal.
    explicit Progress(bool wanted = true) : enabled_(wanted && isatty(STDERR_FILENO) != 0) {}
    ~Progress() { clear(); }
    bool enabled() const { return enabled_; }

    // Shows `text`, unless a line was shown less than 100 ms ago.
    void show(const std::string &text) {
        if (!enabled_) return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        shown_ = true;
        fprintf(stderr, "\r%s\033[K", text.c_str());
        fflush(stderr);
    }
    void percent(const char *what, double share) {
        show(std::string(what) + " " + std::to_string(int(share * 100)) + "%");
    }
    void clear() {
        if (shown_) fputs("\r\033[K", stderr);
        shown_ = false;
    }

   private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace treemap

#endif
