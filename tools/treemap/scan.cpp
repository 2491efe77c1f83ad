// SPDX-License-Identifier: MIT
#include "scan.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace treemap {

namespace {

struct Scanner {
    ScanStats &stats;
    const ScanProgress &progress;
    uint64_t seen = 0;

    void tick() {
        if (progress && (++seen & 1023) == 0) progress(stats);
    }

    // Returns false when the directory could not be opened at all.
    bool scan_dir(const fs::path &dir, Node &node) {
        ++stats.directories;
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        if (ec) {
            ++stats.unreadable;
            return false;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            tick();
            const fs::directory_entry &entry = *it;
            const fs::file_status st = entry.symlink_status(ec);
            if (ec) {
                ++stats.unreadable;
                continue;
            }
            Node child;
            child.name = entry.path().filename().string();
            if (fs::is_directory(st)) {
                child.is_dir = true;
                scan_dir(entry.path(), child);
            } else if (fs::is_regular_file(st)) {
                const uintmax_t size = entry.file_size(ec);
                if (ec) {
                    ++stats.unreadable;
                    continue;
                }
                child.size = size;
                ++stats.files;
                stats.bytes += size;
            } else {
                continue;  // symbolic links, sockets, pipes, devices
            }
            node.size += child.size;
            node.children.push_back(std::move(child));
        }
        if (ec) ++stats.unreadable;  // the listing broke off part way
        return true;
    }
};

}  // namespace

bool scan_tree(const std::string &path, Node &root, ScanStats &stats, std::string &error,
               const ScanProgress &progress) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        error = "cannot read '" + path +
                "': " + (ec ? ec.message() : std::string("No such file or directory"));
        return false;
    }
    root = Node{};
    root.name = fs::path(path).filename().string();
    Scanner scanner{stats, progress};
    if (fs::is_directory(st)) {
        root.is_dir = true;
        if (!scanner.scan_dir(path, root)) {
            fs::directory_iterator probe(path, ec);  // for the reason
            error = "cannot read directory '" + path + "': " + ec.message();
            return false;
        }
    } else if (fs::is_regular_file(st)) {
        root.size = fs::file_size(path, ec);
        if (ec) {
            error = "cannot read '" + path + "': " + ec.message();
            return false;
        }
        stats.files = 1;
        stats.bytes = root.size;
    } else {
        error = "'" + path + "' is neither a directory nor a regular file";
        return false;
    }
    if (progress) progress(stats);
    return true;
}

}  // namespace treemap
