// SPDX-License-Identifier: MIT
// One directory of the walk, and the table that claims each directory for
// one reading however many paths reach it.
#ifndef TAMRIX_TREEMAP_WALK_DIR_H
#define TAMRIX_TREEMAP_WALK_DIR_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "assemble.h"

namespace treemap {

// One directory of the walk, from when its parent lists it to when its last
// subdirectory has been opened.
struct Dir {
    Listing *listing = nullptr;  // holds its identity, once known
    bool identified = false;     // known before it is opened, to be checked then
    Dir *parent = nullptr;
    const char *name = nullptr;              // in the parent's listing
    const std::string *root_path = nullptr;  // a PATH's own path
    uint64_t root_dev = 0;                   // its PATH's device
    // When patterns name paths: where they stand at the end of its path
    // below PATH (one of the walk's kept states), a hash of that path and
    // its depth (the path itself is never kept: it grows with the depth).
    const uint64_t *state = nullptr;
    uint64_t path_hash = 0;
    uint32_t depth = 0;
    int fd = -1;
    uint32_t pending = 0;  // subdirectories not opened yet
    uint32_t users = 0;    // threads using fd
    bool read = false;     // listed: fd now serves its subdirectories only
    bool idle = false;     // on the idle list
    Dir *older = nullptr, *newer = nullptr;
};

// The directories claimed for reading: by identity, and by what else the
// listing depends on (the device of its PATH with -x, its path when the
// patterns name paths). One look-up for each directory, in shards of
// open-addressed tables of 16-byte slots, few enough to stay in a cache.
class Claims {
   public:
    Claims(bool by_device, bool by_path) : by_device_(by_device), by_path_(by_path) {}

    // Claims `d`, whose listing holds its identity; returns the listing of
    // the directory that claimed the same first, or null.
    Listing *claim(const Dir *d) {
        uint64_t h = FileIdHash()(d->listing->id) ^
                     (by_device_ ? d->root_dev * 0x9E3779B97F4A7C15ull : 0) ^
                     (by_path_ ? d->path_hash : 0);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        Shard &shard = shards_[h % SHARDS];
        std::lock_guard<std::mutex> lock(shard.mutex);
        if (2 * (shard.used + 1) > shard.slots.size()) grow(shard);
        const size_t mask = shard.slots.size() - 1;
        for (size_t i = (h / SHARDS) & mask;; i = (i + 1) & mask) {
            Slot &slot = shard.slots[i];
            if (slot.dir == nullptr) {
                slot = Slot{h, d};
                ++shard.used;
                return nullptr;
            }
            if (slot.hash == h && same(slot.dir, d)) return slot.dir->listing;
        }
    }

   private:
    struct Slot {
        uint64_t hash;
        const Dir *dir;  // null: empty
    };
    struct Shard {
        std::mutex mutex;
        std::vector<Slot> slots;
        size_t used = 0;
    };
    static constexpr size_t SHARDS = 64;
    const bool by_device_, by_path_;
    Shard shards_[SHARDS];

    bool same(const Dir *a, const Dir *b) const {
        return a->listing->id == b->listing->id && (!by_device_ || a->root_dev == b->root_dev) &&
               (!by_path_ || same_path(a, b));
    }
    // Whether the paths below PATH are the same, name by name upwards.
    static bool same_path(const Dir *a, const Dir *b) {
        if (a->depth != b->depth) return false;
        for (; a != b && a->parent != nullptr; a = a->parent, b = b->parent)
            if (strcmp(a->name, b->name) != 0) return false;
        return true;
    }
    static void grow(Shard &shard) {
        std::vector<Slot> old(std::max<size_t>(64, 2 * shard.slots.size()));
        old.swap(shard.slots);
        const size_t mask = shard.slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.dir == nullptr) continue;
            size_t i = (slot.hash / SHARDS) & mask;
            while (shard.slots[i].dir != nullptr) i = (i + 1) & mask;
            shard.slots[i] = slot;
        }
    }
};

}  // namespace treemap

#endif
