// SPDX-License-Identifier: MIT
// A file's identity on this machine, as the scan and the outputs compare
// files: its device and inode number, wide enough for those a saved scan
// gives.
#ifndef TAMRIX_TREEMAP_FILE_ID_H
#define TAMRIX_TREEMAP_FILE_ID_H

#include <stddef.h>
#include <stdint.h>

namespace treemap {

struct FileId {
    uint64_t dev = 0;
    uint64_t ino = 0;
    bool operator==(const FileId &o) const { return dev == o.dev && ino == o.ino; }
    bool operator<(const FileId &o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

struct FileIdHash {
    size_t operator()(const FileId &id) const {
        return size_t((id.ino * 0x9E3779B97F4A7C15ull) ^ (id.dev * 0xC2B2AE3D27D4EB4Full));
    }
};

}  // namespace treemap

#endif
