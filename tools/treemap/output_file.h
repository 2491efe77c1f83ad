// SPDX-License-Identifier: MIT
// Where the tamrix-treemap tool writes a file, the way coreutils do: a
// regular file is replaced atomically beside its real target, anything else
// that exists (a device, a pipe, standard output) is written to directly and
// never replaced. The outputs of one run are kept from being one file, and
// replace their old files only once all of them are written.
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
    ~OutputFile();  // discards what was written unless published

    // Prepares to write `path`; "-" is standard output. Symbolic links are
    // followed to their final target. A regular file (or a name that does
    // not exist yet) is written to an unnamed temporary file in the target's
    // directory, where the file system allows, else to a short hidden name
    // there, and appears under its name only once published.
    bool open(const std::string &path, std::string &error);
    bool write(const void *data, size_t size, std::string &error);
    // Every step of putting the file in place that may fail short of
    // giving it its name: the mode and, where permitted, the owner of the
    // file it replaces, closing it, and a temporary name where it needs one.
    bool prepare(std::string &error);
    // The rename (or link) that puts a prepared file in place.
    bool publish(std::string &error);
    void discard();

    const std::string &name() const { return name_; }
    // Whether the bytes go to this process's standard output.
    bool is_stdout() const { return is_stdout_; }
    bool is_terminal() const;
    // The files this output is or will replace, to keep out of a scan.
    std::vector<FileId> identities() const;
    // Whether this output and `other` are one file: standard output twice,
    // one name, however reached, or one file under two names. Devices such
    // as /dev/null may be written twice.
    bool same_file(const OutputFile &other) const;
    // Whether publish creates a name rather than replacing a file.
    bool creates() const { return mode_ == Mode::replace && !replaces_; }
    // Other names of the file replaced (hard links): they keep the old bytes.
    nlink_t other_links() const {
        return replaces_ && existing_.st_nlink > 1 ? existing_.st_nlink - 1 : 0;
    }

   private:
    enum class Mode { closed, direct, replace };
    Mode mode_ = Mode::closed;
    std::string name_;    // as the user gave it
    std::string target_;  // the name inside dir_fd_ to replace
    std::string dir_;     // that directory, for messages
    int fd_ = -1;
    int dir_fd_ = -1;
    bool unnamed_ = false;  // an O_TMPFILE file, not yet linked anywhere
    std::string temp_;      // a named temporary file in dir_fd_, if any
    int temp_slot_ = -1;    // its signal-cleanup slot
    bool prepared_ = false;
    bool is_stdout_ = false;
    bool replaces_ = false;  // an existing regular file is replaced
    struct stat existing_ {};
    struct stat written_ {};  // what a direct output writes to, or the directory replaced in

    bool fail(int err, std::string &error);
    bool fail_beside(int err, std::string &error);
    bool open_direct(int fd, std::string &error);
    bool open_replace(const std::string &final_path, std::string &error);
    bool adopt_direct(int fd, std::string &error);
    bool create_temp(std::string &error);
};

// The outputs of one run, in the order given; the files stay their owner's.
class OutputSet {
   public:
    // Adds an opened output; `what` names it in messages ("the picture").
    void add(const std::string &what, OutputFile &file) { entries_.push_back(Entry{what, &file}); }
    // Refuses two outputs that are one file (see OutputFile::same_file),
    // which would overwrite each other.
    bool distinct(std::string &error) const;
    // Puts every output in place once all are written: each is prepared
    // first, so that a failure then leaves every old file as it was; the
    // renames come last, those that create new names first.
    bool commit(std::string &error);
    // The files the outputs are or will replace, to keep out of a scan.
    std::vector<FileId> identities() const;

   private:
    struct Entry {
        std::string what;
        OutputFile *file;
    };
    std::vector<Entry> entries_;
};

// Installs handlers that remove named temporary files on SIGINT, SIGTERM,
// SIGHUP and SIGPIPE (standard output's reader gone, which comes before the
// outputs take their names), then end the process by the same signal. A
// signal that was ignored when the program started stays ignored, so that
// nohup keeps working (and an ignored SIGPIPE is a write error).
// SIGXFSZ is ignored: a file-size limit (ulimit -f) is then a write error
// (EFBIG), handled like a full disk, rather than an end halfway through.
void install_signal_cleanup();

}  // namespace treemap

#endif
