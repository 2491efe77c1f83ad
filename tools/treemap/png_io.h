// SPDX-License-Identifier: MIT
// PNG reading and writing for the tamrix-treemap tool, in the pixel layout
// the renderer draws: 4 bytes per pixel in the order blue, green, red, and a
// fourth byte that is not stored.
#ifndef TAMRIX_TREEMAP_PNG_IO_H
#define TAMRIX_TREEMAP_PNG_IO_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace treemap {

// Writes an 8-bit RGB PNG to an open file.
bool write_png(FILE *file, const uint8_t *pixels, uint32_t width, uint32_t height,
               std::string &error);

// Reads any PNG into blue, green, red, alpha bytes.
bool read_png(const std::string &path, std::vector<uint8_t> &pixels, uint32_t &width,
              uint32_t &height, std::string &error);

// A file that appears under its final name only when committed: it is
// written under a temporary name in the same folder and renamed at the end,
// so that a failure never leaves a half-written picture behind.
class AtomicFile {
   public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;
    ~AtomicFile();  // discards the temporary file unless committed

    bool open(const std::string &path, std::string &error);
    FILE *file() const { return file_; }
    bool commit(std::string &error);
    void discard();

   private:
    std::string path_, temp_;
    FILE *file_ = nullptr;
};

}  // namespace treemap

#endif
