// Output files: checked before any work, and visible under their names only when complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include <sys/types.h>

#include "error.h"

namespace shufadd::sweep {

// A path that cannot be written throws command_error naming it and the reason: status 2 when
// the command line itself is at fault (an empty path, a kind of file an option cannot take), 1
// for what the file system refuses.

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
// permission bits; anything else that exists (a FIFO, a terminal, a device, /dev/stdout) is
// written directly and never replaced. A directory, a missing folder, or a place that cannot be
// written fails at construction, before any work.
class output_file {
public:
    // Opens path for output. For output_mode::resumable, resume_bytes continues an unfinished
    // file cut back to that many bytes; without it the file starts empty. Throws command_error.
    output_file(const std::string& path, output_mode mode = output_mode::replace,
                std::optional<std::uint64_t> resume_bytes = std::nullopt);
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // The stream to write to; a regular file's temporary file is created on the first call.
    // Throws command_error if it cannot be.
    std::FILE* stream();
    const std::string& path() const { return path_; }
    // Whether the output is written straight to its path (not a regular file).
    bool direct() const { return direct_; }
    // Flushes the written text and forces it to the storage device; throws command_error.
    void sync();
    // Makes the output complete under its name: flushes and closes it, forces it to the
    // storage device and renames it into place. Throws command_error naming the reason.
    void commit();

private:
    // Creates the temporary file beside the target and returns its stream; throws command_error.
    std::FILE* create_temporary();

    std::string path_, target_, working_;
    mode_t permissions_ = 0;
    output_mode mode_;
    bool direct_ = false;
    std::FILE* stream_ = nullptr;
};

// Returns what identifies the file path names: device and inode of an existing file
// (symbolic links followed), else its absolute path with every existing folder resolved.
std::string file_identity(const std::string& path);

// Returns the text in path. Throws command_error naming the path and why it cannot be
// read (missing, a directory, empty, an I/O error).
std::string read_whole_file(const std::string& path);

// Writes text to path in one step: a temporary file forced to the storage device, then
// renamed into place, so that path holds either its old or its new text. Throws command_error.
void write_file_atomically(const std::string& path, const std::string& text);

}  // namespace shufadd::sweep
