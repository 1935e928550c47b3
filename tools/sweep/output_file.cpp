/*
 * Builds each output in a temporary file in the target's directory, so that the final rename stays
 * on one file system and replaces an older file in one step. The constructor opens it, commit()
 * closes and renames it, and the destructor removes it if commit() never ran. A non-null stream_
 * marks a file still to be closed and removed.
 */
#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace shufadd::sweep {

namespace {

// Reads errno, so call it before anything that may change it.
std::runtime_error io_error(const std::string& path, const char* what) {
    return std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

output_file::output_file(std::string path) : path_(std::move(path)) {
    std::vector<char> name(path_.begin(), path_.end());
    const char suffix[] = ".partial-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);  // with its terminating NUL
    const int fd = mkstemp(name.data());
    if (fd < 0) throw io_error(path_, "cannot create");
    temporary_ = name.data();
    // The mask can only be read by setting it, so it is put back at once. With mask 022 the file
    // gets mode 0644.
    const mode_t mask = umask(0);  // a temporary file is private; the result is not
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    stream_ = fdopen(fd, "w");
    if (stream_ == nullptr) {
        close(fd);
        unlink(temporary_.c_str());
        throw io_error(path_, "cannot open");
    }
}

output_file::~output_file() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        unlink(temporary_.c_str());
    }
}

void output_file::commit() {
    const bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    const int saved = errno;
    const bool closed = std::fclose(stream_) == 0;
    // Keeps the destructor from closing the stream again.
    stream_ = nullptr;
    if (!written || !closed) {
        if (!written) errno = saved;
        unlink(temporary_.c_str());
        throw io_error(path_, "cannot write");
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Built before unlink, which may overwrite errno.
        const auto error = io_error(path_, "cannot rename into place");
        unlink(temporary_.c_str());
        throw error;
    }
}

}  // namespace shufadd::sweep
