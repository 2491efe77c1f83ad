// SPDX-License-Identifier: MIT
// Where the tamrix-treemap tool writes a file, the way coreutils do: a
// regular file is replaced atomically beside its real target, anything else
// that exists (a device, a pipe, standard output) is written to directly and
// never replaced.
#ifndef TAMRIX_TREEMAP_OUTPUT_FILE_H
#define TAMRIX_TREEMAP_OUTPUT_FILE_H

#include <stddef.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "file_id.h"

namespace treemap {

class OutputFile {
   public:
    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();  // discards what was written unless committed

    // Prepares to write `path`; "-" is standard output. Symbolic links are
    // followed to their final target. A regular file (or a name that does
    // not exist yet) is written to an unnamed temporary file in the target's
    // directory, where the file system allows, else to a short hidden name
    // there, and appears under its name only on commit.
    bool open(const std::string &path, std::string &error);
    bool write(const void *data, size_t size, std::string &error);
    // Puts the file in place: the mode and, where permitted, the owner of
    // the file it replaces are kept.
    bool commit(std::string &error);
    void discard();

    const std::string &name() const { return name_; }
    // Whether the bytes go to this process's standard output.
    bool is_stdout() const { return is_stdout_; }
    bool is_terminal() const;
    // The files this output is or will replace, to keep out of a scan.
    std::vector<FileId> identities() const;
    // Other names of the file replaced (hard links): they keep the old bytes.
    nlink_t other_links() const {
        return replaces_ && existing_.st_nlink > 1 ? existing_.st_nlink - 1 : 0;
    }

   private:
    enum class Mode { closed, direct, replace };
    Mode mode_ = Mode::closed;
    std::string name_;    // as the user gave it
    std::string target_;  // the name inside dir_fd_ to replace
    int fd_ = -1;
    int dir_fd_ = -1;
    bool unnamed_ = false;  // an O_TMPFILE file, not yet linked anywhere
    int temp_slot_ = -1;    // the signal-cleanup slot of a named temporary file
    bool is_stdout_ = false;
    bool replaces_ = false;  // an existing regular file is replaced
    struct stat existing_ {};

    bool fail(const std::string &what, int err, std::string &error);
    bool open_direct(int fd, std::string &error);
    bool open_replace(const std::string &final_path, std::string &error);
    bool link_temp(std::string &temp, std::string &error);
};

// Installs handlers that remove named temporary files on SIGINT, SIGTERM and
// SIGHUP, then end the process by the same signal. A signal that was ignored
// when the program started stays ignored, so that nohup keeps working.
void install_signal_cleanup();

}  // namespace treemap

#endif
