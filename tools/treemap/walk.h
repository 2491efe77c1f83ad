// SPDX-License-Identifier: MIT
// The walk of the directories below the PATHs of a scan, on threads that
// share one stack of directories to read, each read whole into a listing.
#ifndef TAMRIX_TREEMAP_WALK_H
#define TAMRIX_TREEMAP_WALK_H

#include <stdint.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "assemble.h"
#include "scan.h"

namespace treemap {

// What an error number says, safely on any thread.
std::string reason_of(int err);

// What the walk keeps of a file's status.
FileId id_of(const struct stat &st);
void fill_sizes(ListedEntry &e, const struct stat &st);
Owner owner_of(const struct stat &st);

class Walk {
   public:
    // At most `max_open` directories open at once, `need_paths` if the
    // patterns of `options` name paths.
    Walk(const ScanOptions &options, unsigned threads, uint32_t max_open, bool need_paths);
    ~Walk();

    // A listing that lives as long as the walk.
    Listing &new_listing();
    // Queues the directory at `path` (which must outlive the walk), whose
    // identity `listing` holds, on the device `dev`.
    void add_root(const std::string &path, Listing *listing, uint64_t dev);
    // Walks every queued directory. What one thread throws (out of memory,
    // say) stops the walk and is thrown here once every thread has ended.
    void run();

    uint32_t most_open() const;
    size_t entries() const;     // in all the listings
    size_t name_bytes() const;  // in all the listings

   private:
    class Walker;
    std::unique_ptr<Walker> walker_;
};

}  // namespace treemap

#endif
