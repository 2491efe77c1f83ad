// SPDX-License-Identifier: MIT
// A file's identity on this machine, as the scan and the outputs compare
// files: its device and inode number.
#ifndef TAMRIX_TREEMAP_FILE_ID_H
#define TAMRIX_TREEMAP_FILE_ID_H

#include <sys/types.h>

namespace treemap {

struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId &o) const { return dev == o.dev && ino == o.ino; }
};

}  // namespace treemap

#endif
