// Output files: checked before any work, and visible under their names only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <sys/types.h>

#include "common/error.h"
#include "files/bounded_read.h"
#include "files/descriptors.h"

namespace shufadd::files {

// A path that cannot be written throws an error naming it and the reason: an input_error when
// the path given is at fault (an empty path, a kind of file an option cannot take), a
// work_error for what the file system refuses.

// How an output's text reaches its path.
enum class output_mode {
    // Into a private temporary file beside the target, renamed into place by commit() and
    // removed if never committed.
    replace,
    // Into "<path>.unfinished", kept across runs so that a resumed sweep continues it, and
    // renamed into place by commit(). Only regular files can be written so.
    resumable,
};

// One output named on the command line. A regular file (an existing one reached through
// symbolic links, or a new one) is replaced whole on commit, keeping an existing file's
// permission bits; anything else that exists (a FIFO, a terminal, a device) and a path that
// names a descriptor (/dev/stdout in any spelling, or the regular file standard output is: see
// descriptors.h) is written directly and never replaced. A directory, a missing folder, or a
// place that cannot be written fails at construction, before any work.
class output_file {
public:
    // Opens path for output. For output_mode::resumable, resume_bytes continues an unfinished
    // file cut back to that many bytes; without it the file starts empty. Throws an error.
    output_file(const std::string& path, output_mode mode = output_mode::replace,
                std::optional<std::uint64_t> resume_bytes = std::nullopt);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // The stream to write to; a regular file's temporary file is created on the first call.
    // Throws an error if it cannot be.
    std::FILE* stream();
    const std::string& path() const { return path_; }
    // Whether the output is written straight to its path (not a regular file).
    bool direct() const { return direct_; }
    // Flushes the written text and forces it to the storage device; throws an error, also
    // when the unfinished file of a resumable output is no longer under its name (see lost()).
    void sync();
    // Writes the output out: flushes and closes it and forces it to the storage device. A file
    // written directly is then complete; a regular file's text waits in its temporary file for
    // commit(), and is removed with it if never committed. Throws an error naming the reason.
    void write_out();
    // Makes the output complete under its name: writes it out unless done, then renames its
    // temporary or unfinished file into place. Throws an error naming the reason.
    void commit();
    // Whether sync() or commit() found the unfinished file of a resumable output no longer
    // under its name (removed, moved away or replaced): the lines written so far are not there.
    bool lost() const { return lost_; }

private:
    // Finds what path names: sets direct_ and returns a descriptor open on it for a file written
    // directly, else sets target_ (links followed) and permissions_ and returns −1.
    int resolve();
    // Opens the unfinished file beside the target, locked, cut back to resume_bytes (or empty).
    int open_unfinished(std::optional<std::uint64_t> resume_bytes);
    // Makes fd the output's stream; throws an error.
    void adopt(int fd);
    // Creates the temporary file beside the target and returns its stream; throws an error.
    std::FILE* create_temporary();
    // Throws a failure naming the unfinished file of a resumable output, and sets lost_, unless
    // the file this output writes is still the one under that name (device, inode, a link left).
    void check_in_place();

    std::string path_, target_, working_;
    mode_t permissions_ = 0;
    output_mode mode_;
    bool direct_ = false;
    bool lost_ = false;
    bool written_out_ = false;  // write_out() has closed the stream
    bool committed_ = false;    // commit() is done
    std::FILE* stream_ = nullptr;
};

// Returns what identifies the file path names: device and inode of an existing file
// (symbolic links followed), else its absolute path with every existing folder resolved.
std::string file_identity(const std::string& path);

// Returns where the unfinished lines of a sweep with a checkpoint are written: beside the file
// lines_path names, symbolic links followed, as "<file>.unfinished". The one rule for writing
// them, resuming them and checking that no other output is that file.
std::string unfinished_path_of(const std::string& lines_path);

// Returns the failure of what (a verb phrase) done to path, for the reason error (an errno value).
work_error file_failure(const std::string& path, const char* what, int error);

// Returns the input_error of a file whose lock another sweep holds: the path, after the option
// that named it where one is given.
input_error in_use_error(const std::string& path, const std::string& option = "");

// Returns the folder that holds path.
std::string folder_of(const std::string& path);

// Forces the entries of folder (a rename or link into it) to the storage device, where it can.
void sync_folder(const std::string& folder);

// Takes the exclusive lock of the open file fd without waiting; false (errno EWOULDBLOCK if
// another process holds it) if it cannot. The kernel releases it when the process ends, however.
bool try_lock(int fd);

// Returns whether another process holds the lock of the file at path.
bool held_by_another_sweep(const std::string& path);

// Creates a private temporary file "<target>.partial-XXXXXX", locked as long as it is open,
// sets name to it and returns its descriptor. Throws an error naming path.
int create_locked_temporary(const std::string& target, const std::string& path, std::string& name);

// Removes the temporary files "<target>.partial-XXXXXX" that no process holds: left by a run
// that was killed.
void remove_stale_temporaries(const std::string& target);

}  // namespace shufadd::files
