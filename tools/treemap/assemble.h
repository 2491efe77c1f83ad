// SPDX-License-Identifier: MIT
// What a scan of the disk or a saved scan reads, one directory at a time,
// and how the tree is put together from it: each directory's entries in
// name order, every directory once, and every file with several names
// counted at the first of them, in the order a depth-first walk meets them.
// Both the parallel walk and the reader of saved scans build listings, so
// the tree they give does not depend on the order they read in.
#ifndef TAMRIX_TREEMAP_ASSEMBLE_H
#define TAMRIX_TREEMAP_ASSEMBLE_H

#include <stdint.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tree.h"

namespace treemap {

struct Listing;

// One entry of a directory.
struct ListedEntry {
    uint64_t apparent = 0;  // st_size
    uint64_t blocks = 0;    // bytes allocated, st_blocks * 512
    FileId id;
    uint32_t links = 1;  // st_nlink
    uint32_t name_offset = 0;
    uint32_t time = 0;  // its modification time, packed (see pack_time)
    uint16_t name_length = 0;
    // Bits, so that the time costs the entry no room.
    bool is_dir : 1;
    bool count_once : 1;         // a file counted at the first of its names
    bool marked_error : 1;       // a saved scan marks it as not read
    bool special : 1;            // a link, device, pipe or socket
    bool has_extra : 1;          // its time at full width or its owner is in the listing's extras
    Listing *listing = nullptr;  // a directory's contents

    ListedEntry()
        : is_dir(false), count_once(false), marked_error(false), special(false), has_extra(false) {}
};

// What an entry has besides, rarely: a time that packing cannot hold, or
// the mode and owner an extended saved scan keeps.
struct EntryExtra {
    uint32_t name_offset;  // the entry's, which sorting keeps
    int64_t mtime;
    Owner owner;
};

// An entry that could not be examined, and why.
struct ListingProblem {
    std::string name;
    std::string reason;
};

struct Listing {
    enum class State : uint8_t {
        unread,      // never reached
        read,        // entries hold what was read
        unreadable,  // `reason` says why
        duplicate,   // read as `same_as`, the same directory reached first
        cache,       // left out: it holds a cache directory tag
        kernel,      // left out: a kernel file system such as /proc
    };
    State state = State::unread;
    bool broke_off = false;     // read, but the listing ended early for `reason`
    bool marked_error = false;  // a saved scan marks it as not read wholly
    FileId id;                  // the directory's own
    uint32_t excluded = 0;      // entries left out by pattern
    std::string reason;
    Listing *same_as = nullptr;
    std::string names;
    std::vector<ListedEntry> entries;
    std::vector<ListingProblem> problems;
    int64_t mtime = NO_TIME;         // the directory's own
    Owner owner;                     // the directory's own, where asked for
    std::vector<EntryExtra> extras;  // in the order of the entries' names in `names`

    std::string_view name(const ListedEntry &e) const {
        return std::string_view(names).substr(e.name_offset, e.name_length);
    }
    // Appends an entry named `name` (cut to 65535 bytes), its name followed
    // by a NUL in `names`, and returns it.
    ListedEntry &add(std::string_view name);
    // The entries in name order (as bytes, unsigned), in a vector of their number.
    std::vector<ListedEntry> sorted_entries() const;
    // Sets the time and owner of `e`, the entry added last.
    void set_extra(ListedEntry &e, int64_t mtime, const Owner &owner);
    int64_t mtime_of(const ListedEntry &e) const;
    Owner owner_of(const ListedEntry &e) const;
};

// Listings with stable addresses, owned by whoever reads them.
using ListingArena = std::deque<Listing>;

// An entry that could not be read.
struct ScanError {
    enum Kind : uint8_t {
        access,          // it could not be examined
        read_directory,  // a directory that could not be read, or not wholly
        not_drawable,    // a PATH that is neither a directory nor a regular file
    };
    Kind kind = access;
    std::string path;  // as the user gave its PATH, and the names below it
    std::string reason;
};

// A path given to the scan, read into `entry` (and its listing, for a
// directory) unless it failed with `error`.
struct ScanRoot {
    std::string label;  // as the user gave it, for messages
    std::string name;   // its name in the tree
    ListedEntry entry;
    int64_t mtime = NO_TIME;
    Owner owner;
    bool failed = false;
    ScanError error;
};

struct ScanStats {
    uint64_t files = 0;             // regular files, every name of a hard-linked one
    uint64_t bytes = 0;             // each inode once, saturating
    uint64_t directories = 0;       // directories read
    std::vector<ScanError> errors;  // in the order of the tree
    uint64_t excluded = 0;          // entries left out by --exclude (or marked so in a saved scan)
    uint64_t caches = 0;            // directories left out by --exclude-caches
    uint64_t kernel_file_systems = 0;    // mounts of /proc, /sys and the like left out
    uint64_t extra_links = 0;            // names of files already counted
    uint64_t already_counted = 0;        // directories reached a second time
    uint64_t loops = 0;                  // links leading back to a directory above them
    uint64_t marked_errors = 0;          // entries a saved scan marks as not read wholly
    uint32_t most_open_directories = 0;  // for the record: the bound held
    int64_t timestamp = NO_TIME;         // when a saved scan says it was made
};

// Builds `tree` from `roots`: a single root is the tree's root; several are
// the children of a root named `group_name`, in the order given. Sizes are
// the apparent ones or the blocks allocated. Returns false when no root was
// read; root failures are errors like any other.
// `entries` and `name_bytes`, when known, are what the listings hold in all.
bool assemble(std::vector<ScanRoot> &roots, const std::string &group_name, bool apparent_size,
              Tree &tree, ScanStats &stats, size_t entries = 0, size_t name_bytes = 0);

}  // namespace treemap

#endif
