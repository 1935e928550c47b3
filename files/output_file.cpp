#include "files/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/shown_text.h"
#include "files/fifo.h"

namespace shufadd::files {

namespace {

// Name of a private temporary file beside its target, filled in by mkstemp.
constexpr char temporary_suffix[] = ".partial-XXXXXX";
// Name of the lines a resumable sweep keeps writing across runs.
constexpr char unfinished_suffix[] = ".unfinished";
// Permission bits of a new file before the umask, as a shell's redirection creates it.
constexpr mode_t new_file_mode = 0666;
// The permission bits of st_mode, which a replaced file keeps.
constexpr mode_t permission_bits = 07777;
// Descriptors 0, 1 and 2 belong to the standard streams; outputs are opened above them.
constexpr int first_free_descriptor = 3;
// The random characters mkstemp puts in place of the X's of temporary_suffix.
constexpr std::size_t temporary_random_chars = 6;
// Attempts at creating a temporary file that a concurrent clean-up removes at once (each such
// removal needs a temporary file to be created in the same microseconds): a bound, never reached.
constexpr int temporary_attempts = 16;

// Returns the current umask without changing it (single-threaded use only).
mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Returns the name of path within its folder.
std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns path resolved through symbolic links if it names an existing regular file, else path
// as given (a new file, or one that is written directly).
std::string regular_target(const std::string& path) {
    struct stat st {};
    if (named_descriptor(path) >= 0 || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return path;
    std::vector<char> resolved(PATH_MAX);
    return realpath(path.c_str(), resolved.data()) == nullptr ? path : std::string(resolved.data());
}

}  // namespace

work_error file_failure(const std::string& path, const char* what, int error) {
    return {shown_path(path), std::string(what) + ": " + std::strerror(error)};
}

input_error in_use_error(const std::string& path, const std::string& option) {
    return {(option.empty() ? "" : option + " ") + shown_path(path),
            "another sweep is using it (a second sweep of one checkpoint or lines file is refused; "
            "wait for the other to end)"};
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool try_lock(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

bool held_by_another_sweep(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = !try_lock(fd) && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

std::string unfinished_path_of(const std::string& lines_path) { return regular_target(lines_path) + unfinished_suffix; }

int create_locked_temporary(const std::string& target, const std::string& path, std::string& name) {
    for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
        std::vector<char> pattern(target.begin(), target.end());
        pattern.insert(pattern.end(), temporary_suffix, temporary_suffix + sizeof temporary_suffix);
        const int fd = mkstemp(pattern.data());
        if (fd < 0) throw file_failure(path, "cannot create a file in its folder", errno);
        // Locked before use, so that remove_stale_temporaries never takes it for a dead run's;
        // a clean-up that removed it in between leaves it without a name, and it is made again.
        struct stat st {};
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {}
        if (fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && fstat(fd, &st) == 0 && st.st_nlink > 0) {
            name = pattern.data();
            return fd;
        }
        close(fd);
    }
    throw file_failure(path, "cannot create a file in its folder", EEXIST);
}

void remove_stale_temporaries(const std::string& target) {
    const std::string folder = folder_of(target);
    const std::string prefix =
        name_of(target) + std::string(temporary_suffix, sizeof temporary_suffix - 1 - temporary_random_chars);
    DIR* const listing = opendir(folder.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + temporary_random_chars || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string stale = folder + "/" + name;
        const int fd = open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A file that its run still holds is no one's to remove; the lock is held through the
        // removal, so that its run, had it just created it, makes another.
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && try_lock(fd)) unlink(stale.c_str());
        close(fd);
    }
    closedir(listing);
}

output_file::output_file(const std::string& path, output_mode mode, std::optional<std::uint64_t> resume_bytes)
    : path_(path), target_(path), mode_(mode) {
    if (path.empty()) throw input_error("", "an empty path");
    const int fd = resolve();
    if (direct_) {
        if (mode == output_mode::resumable) {
            close(fd);
            throw input_error(shown_path(path),
                              "the lines of a sweep with a checkpoint go to a regular file, not a FIFO or device");
        }
        working_ = path;
        adopt(fd);
        return;
    }
    remove_stale_temporaries(target_);
    if (mode == output_mode::replace) {
        // Checked now, created when first written: a sweep killed on the way leaves nothing.
        std::fclose(create_temporary());
        unlink(working_.c_str());
        return;
    }
    adopt(open_unfinished(resume_bytes));
}

int output_file::resolve() {
    permissions_ = new_file_mode & ~current_umask();
    struct stat st {};
    if (const int named = named_descriptor(path_); named >= 0) {
        const int fd = fcntl(named, F_DUPFD_CLOEXEC, first_free_descriptor);
        if (fd < 0) throw file_failure(path_, "cannot write to it", errno);
        direct_ = true;
        return fd;
    }
    if (stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw file_failure(path_, "cannot write", EISDIR);
        if (!S_ISREG(st.st_mode)) {
            const int fd = S_ISFIFO(st.st_mode) ? open_fifo_for_writing(path_)
                                                : open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) throw file_failure(path_, "cannot open", errno);
            direct_ = true;
            return fd;
        }
        target_ = regular_target(path_);
        permissions_ = st.st_mode & permission_bits;
    } else if (errno != ENOENT) {
        throw file_failure(path_, "cannot write", errno);
    } else if (lstat(path_.c_str(), &st) == 0) {
        throw file_failure(path_, "a symbolic link to nothing", ENOENT);
    }
    return -1;
}

int output_file::open_unfinished(std::optional<std::uint64_t> resume_bytes) {
    working_ = target_ + unfinished_suffix;
    // Resumed lines are continued, never made anew: a missing file is an error, not an empty one.
    const int create = resume_bytes ? 0 : O_CREAT;
    const int fd = open(working_.c_str(), O_WRONLY | create | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissions_);
    if (fd < 0) throw file_failure(working_, "cannot open", errno);
    // Locked before it is cut: a second sweep writing the same lines is refused, never truncates.
    struct stat kept {};
    if (!try_lock(fd)) {
        const int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) throw in_use_error(working_);
        throw file_failure(working_, "cannot lock", error);
    }
    const std::uint64_t keep = resume_bytes.value_or(0);
    if (fstat(fd, &kept) != 0 || !S_ISREG(kept.st_mode) || static_cast<std::uint64_t>(kept.st_size) < keep) {
        close(fd);
        if (!S_ISREG(kept.st_mode)) throw input_error(shown_path(working_), "not a regular file");
        throw work_error(shown_path(working_),
                         "shorter than the checkpoint records (" + std::to_string(keep) + " bytes)");
    }
    if (fcntl(fd, F_SETFL, 0) != 0 || ftruncate(fd, static_cast<off_t>(keep)) != 0 || lseek(fd, 0, SEEK_END) < 0) {
        const int error = errno;
        close(fd);
        throw file_failure(working_, resume_bytes ? "cannot cut back to the checkpoint" : "cannot empty it", error);
    }
    return fd;
}

void output_file::adopt(int fd) {
    stream_ = fdopen(fd, "w");
    if (stream_ == nullptr) {
        const int error = errno;
        close(fd);
        throw file_failure(path_, "cannot open", error);
    }
}

std::FILE* output_file::create_temporary() {
    const int fd = create_locked_temporary(target_, path_, working_);
    std::FILE* stream = nullptr;
    if (fchmod(fd, permissions_) != 0 || (stream = fdopen(fd, "w")) == nullptr) {
        const int error = errno;
        close(fd);
        unlink(working_.c_str());
        throw file_failure(path_, "cannot set up its temporary file", error);
    }
    return stream;
}

std::FILE* output_file::stream() {
    if (stream_ == nullptr) stream_ = create_temporary();
    return stream_;
}

output_file::~output_file() {
    // A temporary file still open, or written out but never renamed, holds text not to be kept.
    const bool uncommitted = stream_ != nullptr || (written_out_ && !committed_);
    if (stream_ != nullptr) std::fclose(stream_);
    if (uncommitted && !direct_ && mode_ == output_mode::replace) unlink(working_.c_str());
}

void output_file::sync() {
    stream();
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) throw file_failure(path_, "cannot write", errno);
    if (!direct_ && fsync(fileno(stream_)) != 0) throw file_failure(path_, "cannot write", errno);
    check_in_place();
}

void output_file::check_in_place() {
    if (mode_ != output_mode::resumable || stream_ == nullptr) return;
    struct stat held {
    }, named{};
    if (fstat(fileno(stream_), &held) != 0) throw file_failure(working_, "cannot check it", errno);
    const bool there = lstat(working_.c_str(), &named) == 0;
    if (!there && errno != ENOENT && errno != ENOTDIR) throw file_failure(working_, "cannot check it", errno);
    const char* lost = nullptr;
    if (!there) {
        lost =
            held.st_nlink == 0 ? "removed while the sweep was writing it" : "moved away while the sweep was writing it";
    } else if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        lost = "replaced by another file while the sweep was writing it";
    }
    if (lost == nullptr) return;
    lost_ = true;
    throw work_error(shown_path(working_), lost);
}

void output_file::write_out() {
    if (written_out_) return;
    stream();
    try {
        check_in_place();  // the unfinished lines must be the file renamed into place
    } catch (const shufadd::error&) {
        std::fclose(stream_);
        stream_ = nullptr;
        throw;
    }
    bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    int error = errno;
    if (written && !direct_ && fsync(fileno(stream_)) != 0) {
        written = false;
        error = errno;
    }
    if (std::fclose(stream_) != 0 && written) {
        written = false;
        error = errno;
    }
    stream_ = nullptr;
    const bool temporary = !direct_ && mode_ == output_mode::replace;
    if (!written) {
        if (temporary) unlink(working_.c_str());
        throw file_failure(path_, "cannot write", error);
    }
    written_out_ = true;
}

void output_file::commit() {
    write_out();
    if (direct_ || committed_) return;
    if (std::rename(working_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        if (mode_ == output_mode::replace) {
            unlink(working_.c_str());
            written_out_ = false;  // nothing left for the destructor to remove
        }
        throw file_failure(path_, "cannot rename into place", error);
    }
    committed_ = true;
    sync_folder(folder_of(target_));
}

std::string file_identity(const std::string& path) {
    namespace fs = std::filesystem;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        return "file " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return "path " + (error ? fs::absolute(path, error).lexically_normal() : resolved).string();
}

}  // namespace shufadd::files
