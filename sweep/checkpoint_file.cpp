#include "sweep/checkpoint_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/shown_text.h"
#include "files/output_file.h"

namespace shufadd::sweep {

using namespace shufadd::files;

namespace {

// Attempts at locking a checkpoint that another run replaces between its opening and its
// locking (each needs a save in the same microseconds): a bound, never reached.
constexpr int lock_attempts = 16;

// Writes text to fd whole and forces it to the storage device; false (errno saying why) if it
// cannot.
bool write_and_sync(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return fsync(fd) == 0;
}

// Returns path resolved through symbolic links (an existing file), or path if it cannot be.
std::string resolved(const std::string& path) {
    std::vector<char> name(PATH_MAX);
    return realpath(path.c_str(), name.data()) == nullptr ? path : std::string(name.data());
}

// Returns a temporary file beside target holding text, forced to the storage device and
// locked, and sets name to it. Throws an error naming path.
int locked_copy(const std::string& target, const std::string& path, const std::string& text, std::string& name) {
    const int fd = create_locked_temporary(target, path, name);
    if (!write_and_sync(fd, text)) {
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        throw file_failure(path, "cannot write", error);
    }
    return fd;
}

}  // namespace

checkpoint_file::checkpoint_file(std::string path, std::string target, int fd)
    : path_(std::move(path)), target_(std::move(target)), fd_(fd) {}

checkpoint_file::checkpoint_file(checkpoint_file&& other) noexcept
    : path_(std::move(other.path_)), target_(std::move(other.target_)), fd_(std::exchange(other.fd_, -1)) {}

checkpoint_file& checkpoint_file::operator=(checkpoint_file&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

checkpoint_file::~checkpoint_file() {
    if (fd_ >= 0) close(fd_);
}

checkpoint_file checkpoint_file::lock_existing(const std::string& path) {
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) throw file_failure(path, "cannot read", errno);
        struct stat held {
        }, named{};
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            close(fd);
            throw input_error(shown_path(path), "not a regular file, so it cannot be replaced in one step");
        }
        if (!try_lock(fd)) {
            const int error = errno;
            close(fd);
            if (error == EWOULDBLOCK) {
                throw in_use_error(path);
            }
            throw file_failure(path, "cannot lock", error);
        }
        // The file locked must still be the one under the name: a save may have replaced it.
        if (stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            checkpoint_file file(path, resolved(path), fd);
            remove_stale_temporaries(file.target_);
            return file;
        }
        close(fd);
    }
    throw file_failure(path, "cannot lock", EAGAIN);
}

checkpoint_file checkpoint_file::create(const std::string& path, const std::string& text) {
    remove_stale_temporaries(path);
    std::string name;
    const int fd = locked_copy(path, path, text, name);
    // A link, unlike a rename, never replaces: of two sweeps started together, one gets the name.
    const int linked = link(name.c_str(), path.c_str()) == 0 ? 0 : errno;
    unlink(name.c_str());
    if (linked != 0) {
        close(fd);
        if (linked != EEXIST) throw file_failure(path, "cannot create", linked);
        if (held_by_another_sweep(path)) {
            throw in_use_error(path);
        }
        throw input_error(shown_path(path), "already exists");
    }
    sync_folder(folder_of(path));
    return {path, resolved(path), fd};
}

std::string checkpoint_file::read(std::uint64_t max_bytes) const {
    return read_descriptor(fd_, path_, "a checkpoint", max_bytes);
}

void checkpoint_file::replace(const std::string& text) {
    std::string name;
    const int fd = locked_copy(target_, path_, text, name);
    if (std::rename(name.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        close(fd);
        unlink(name.c_str());
        throw file_failure(path_, "cannot rename into place", error);
    }
    sync_folder(folder_of(target_));
    close(fd_);
    fd_ = fd;
}

void checkpoint_file::remove() {
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}

}  // namespace shufadd::sweep
