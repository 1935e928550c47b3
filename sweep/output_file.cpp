/*
 * Writes output so that a regular file gets its final name only once it is whole, while FIFOs,
 * terminals and devices are written as text arrives. The constructor sorts a path into one of
 * three ways: a direct descriptor, a temporary file tried out now and made again later, or a kept
 * file that may be cut back and continued. Callers write through the stream, may sync on the way,
 * and finish with commit; destruction without commit leaves a regular target as it was. Helpers
 * beside the class read a file whole, replace one in a single step, and compare files by identity.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace shufadd::sweep {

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

// Returns the failure of what was done to path, for the reason error (an errno value).
command_error refused(const std::string& path, const char* what, int error) {
    return failure(path + ": " + what + ": " + std::strerror(error));
}

// Returns the descriptor that a path such as /dev/stdout or /proc/self/fd/3 stands for, or −1
// for any other path. Such a path names an open file of this process, written directly.
int named_descriptor(const std::string& path) {
    if (path == "/dev/stdin") return STDIN_FILENO;
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        // A bare prefix such as "/dev/fd/" has no number after it and is passed over.
        if (path.size() <= prefix.size() || path.compare(0, prefix.size(), prefix) != 0) continue;
        int fd = -1;
        const char* const end = path.data() + path.size();
        const auto [stop, error] = std::from_chars(path.data() + prefix.size(), end, fd);
        // The number must reach the end of the path: "/dev/fd/3" gives 3, while "/dev/fd/3x" stops
        // at the x and ends as −1.
        if (error == std::errc() && stop == end) return fd;
    }
    return -1;
}

// Returns the folder that holds path.
std::string folder_of(const std::string& path) {
    // Gives "out" for "out/a.csv", "." for "a.csv" and "/" for "/a.csv", where cutting at the
    // slash would leave an empty name.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Forces the entries of folder (a rename into it) to the storage device, where it can.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failure is passed over, because commit calls this after the rename has already succeeded.
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Returns the current umask without changing it (single-threaded use only).
mode_t current_umask() {
    // The mask can be read only by setting another, so it is 0 until the next line puts it back.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

// Each throw after a descriptor is open closes it by hand first, since the destructor does not run
// for an object whose constructor throws.
output_file::output_file(const std::string& path, output_mode mode, std::optional<std::uint64_t> resume_bytes)
    : path_(path), target_(path), mode_(mode) {
    if (path.empty()) throw usage_error("an empty path");
    int fd = -1;
    // fchmod ignores the umask, so its bits are taken off here: 0666 under a umask of 022 gives
    // 0644.
    mode_t permissions = new_file_mode & ~current_umask();
    struct stat st {};
    if (const int named = named_descriptor(path); named >= 0) {
        // A duplicate, so that closing stream_ later leaves the named descriptor itself open.
        fd = fcntl(named, F_DUPFD_CLOEXEC, first_free_descriptor);
        if (fd < 0) throw refused(path, "cannot write to it", errno);
        direct_ = true;
    } else if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw refused(path, "cannot write", EISDIR);
        if (S_ISREG(st.st_mode)) {
            // The file behind any symbolic links becomes the target; a rename onto the link would
            // replace the link and leave that file unchanged.
            std::vector<char> resolved(PATH_MAX);
            if (realpath(path.c_str(), resolved.data()) == nullptr) throw refused(path, "cannot resolve", errno);
            target_ = resolved.data();
            permissions = st.st_mode & permission_bits;
        } else {
            // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the
            // process.
            fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) throw refused(path, "cannot open", errno);
            direct_ = true;
        }
    } else if (errno == ENOENT) {
        // stat follows links and lstat does not, so a path that lstat alone finds is a dangling
        // link. If neither finds it, the file is new and target_ stays the path as given.
        if (lstat(path.c_str(), &st) == 0) throw refused(path, "a symbolic link to nothing", ENOENT);
    } else {
        throw refused(path, "cannot write", errno);
    }

    if (direct_ && mode == output_mode::resumable) {
        if (fd >= 0) close(fd);
        throw usage_error(path + ": the lines of a sweep with a checkpoint go to a regular file, "
                                                "not a FIFO or device");
    }
    if (direct_) {
        working_ = path;
    } else if (mode == output_mode::replace) {
        // Checked now, created when first written: a sweep killed on the way leaves nothing.
        permissions_ = permissions;
        // A missing or unwritable folder makes this throw. stream_ stays null, which tells
        // stream() to create the file again.
        std::fclose(create_temporary());
        unlink(working_.c_str());
        return;
    } else {
        working_ = target_ + unfinished_suffix;
        // Kept bytes must survive the open when resuming. O_CREAT applies then too, so a missing
        // file starts at size 0 and is refused below unless 0 bytes were recorded.
        const int truncate = resume_bytes ? 0 : O_TRUNC;
        fd = open(working_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | truncate, permissions);
        if (fd < 0) throw refused(working_, "cannot open", errno);
        if (resume_bytes) {
            struct stat kept {};
            if (fstat(fd, &kept) != 0 || static_cast<std::uint64_t>(kept.st_size) < *resume_bytes) {
                close(fd);
                throw failure(working_ + ": shorter than the checkpoint records (" +
                                                  std::to_string(*resume_bytes) + " bytes)");
            }
            // With 4096 bytes recorded and 5000 in the file, the last 904 are dropped. ftruncate
            // does not move the offset, still 0 after open, so without the seek new text would
            // overwrite the kept bytes.
            if (ftruncate(fd, static_cast<off_t>(*resume_bytes)) != 0 || lseek(fd, 0, SEEK_END) < 0) {
                const int error = errno;
                close(fd);
                throw refused(working_, "cannot cut back to the checkpoint", error);
            }
        }
    }
    // Unlike fopen, fdopen with "w" does not truncate, so kept bytes stay. From here the stream
    // owns fd, and fclose closes both.
    stream_ = fdopen(fd, "w");
    if (stream_ == nullptr) {
        const int error = errno;
        close(fd);
        throw refused(path, "cannot open", error);
    }
}

std::FILE* output_file::create_temporary() {
    std::vector<char> name(target_.begin(), target_.end());
    // sizeof counts the terminating NUL of the suffix, which mkstemp needs at the end of the name.
    name.insert(name.end(), temporary_suffix, temporary_suffix + sizeof temporary_suffix);
    const int fd = mkstemp(name.data());
    if (fd < 0) throw refused(path_, "cannot create a file in its folder", errno);
    working_ = name.data();
    std::FILE* stream = nullptr;
    // mkstemp gives access to the owner alone, so the permissions chosen by the constructor are
    // set here, before any text is written.
    if (fchmod(fd, permissions_) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 ||
        (stream = fdopen(fd, "w")) == nullptr) {
        // close and unlink may change errno, so the reason is saved first.
        const int error = errno;
        close(fd);
        unlink(working_.c_str());
        throw refused(path_, "cannot set up its temporary file", error);
    }
    return stream;
}

// Direct and resumable outputs got their stream in the constructor, so creation here concerns
// replace mode. Writing belongs before commit, which sets stream_ back to null.
std::FILE* output_file::stream() {
    if (stream_ == nullptr) stream_ = create_temporary();
    return stream_;
}

// Reached with a stream still open when commit was not called: the temporary file is removed, but
// an unfinished file stays for a later resume.
output_file::~output_file() {
    if (stream_ == nullptr) return;
    std::fclose(stream_);
    if (!direct_ && mode_ == output_mode::replace) unlink(working_.c_str());
}

void output_file::sync() {
    stream();
    if (std::fflush(stream_) != 0 || std::ferror(stream_) != 0) throw refused(path_, "cannot write", errno);
    // Direct outputs skip fsync, which fails on a FIFO or terminal.
    if (!direct_ && fsync(fileno(stream_)) != 0) throw refused(path_, "cannot write", errno);
}

// The order matters: the text reaches storage before the rename, so the final name cannot point at
// content still unwritten. Calling stream() first means an output that got no text still becomes
// an empty file.
void output_file::commit() {
    stream();
    bool written = std::fflush(stream_) == 0 && std::ferror(stream_) == 0;
    int error = errno;
    if (written && !direct_ && fsync(fileno(stream_)) != 0) {
        written = false;
        error = errno;
    }
    // The stream is closed even after a failed write, but the earlier error is the one reported.
    if (std::fclose(stream_) != 0 && written) {
        written = false;
        error = errno;
    }
    // Cleared before any throw below, so that the destructor does not close the stream a second
    // time.
    stream_ = nullptr;
    const bool temporary = !direct_ && mode_ == output_mode::replace;
    if (!written) {
        if (temporary) unlink(working_.c_str());
        throw refused(path_, "cannot write", error);
    }
    if (direct_) return;
    // Both names lie in one folder, so the rename replaces the target in one step. If it fails, an
    // unfinished file is kept and a temporary one removed.
    if (std::rename(working_.c_str(), target_.c_str()) != 0) {
        error = errno;
        if (temporary) unlink(working_.c_str());
        throw refused(path_, "cannot rename into place", error);
    }
    sync_folder(folder_of(target_));
}

// The words "file" and "path" keep the two forms from ever being equal. Two hard links to one file
// share an identity.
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

// Reads until the end rather than trusting a size, so it also works for pipes, which report none.
std::string read_whole_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw failure(path + ": cannot read: " + std::strerror(errno));
    struct stat st {};
    // Opening a directory for reading succeeds, so it has to be caught here.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        throw failure(path + ": cannot read: " + std::strerror(EISDIR));
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        // A signal that arrived before any byte was read is no failure; the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            close(fd);
            throw failure(path + ": cannot read: " + std::strerror(error));
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    if (text.empty()) throw failure(path + ": cannot read: the file is empty");
    return text;
}

void write_file_atomically(const std::string& path, const std::string& text) {
    output_file file(path);
    if (file.direct()) throw usage_error(path + ": not a regular file, so it cannot be replaced in one step");
    // The result needs no check here, since commit finds a failed write through ferror.
    std::fputs(text.c_str(), file.stream());
    file.commit();
}

}  // namespace shufadd::sweep
