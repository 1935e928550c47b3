/*
 * Reads a file or pipe into a string in 64 KiB blocks and turns each failure into a work_error
 * that names the path. A path is opened and handed to the descriptor reader, which reads by
 * position and switches to the sequential reader when the descriptor cannot seek. Both loops share
 * the same size check before each append and the same refusal of empty text at the end.
 */
#include "files/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/shown_text.h"

namespace shufadd::files {

namespace {

// Bytes read at a time.
constexpr std::size_t read_block = 1 << 16;
// What a file is called when its reader does not say.
constexpr char unnamed_kind[] = "a file read here";

// Returns the failure of reading path for reason.
work_error unreadable(const std::string& path, const std::string& reason) {
    return {shown_path(path), "cannot read: " + reason};
}

// Returns the failure of reading path, a file of kind of more than max_bytes.
work_error too_large(const std::string& path, const std::string& kind, std::uint64_t max_bytes) {
    return unreadable(path, "larger than " + kind + " can be (" + std::to_string(max_bytes) + " bytes)");
}

// Appends got bytes of buffer to text, refusing text beyond max_bytes.
void append_bounded(std::string& text, const std::vector<char>& buffer, std::size_t got, const std::string& path,
                    const std::string& kind, std::uint64_t max_bytes) {
    // Checked before appending, so text never grows past max_bytes; a file of exactly that size
    // passes.
    if (text.size() + got > max_bytes) throw too_large(path, kind, max_bytes);
    text.append(buffer.data(), got);
}

// Returns text, refusing it if empty.
std::string not_empty(std::string text, const std::string& path) {
    if (text.empty()) throw unreadable(path, "the file is empty");
    return text;
}

}  // namespace

std::string read_descriptor(int fd, const std::string& path, const std::string& kind, std::uint64_t max_bytes) {
    struct stat st {};
    // If fstat fails, st stays zeroed and neither check applies; the read below then reports the
    // error.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw unreadable(path, std::strerror(EISDIR));
    // Refuses a large regular file before any read. The check in append_bounded is still needed
    // for a file that grows meanwhile and for anything that is not a regular file.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > max_bytes) {
        throw too_large(path, kind, max_bytes);
    }
    std::string text;
    std::vector<char> buffer(read_block);
    for (;;) {
        // The offset is the number of bytes collected so far, so short reads resume correctly and
        // the descriptor's own position is neither used nor moved.
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(text.size()));
        if (got == 0) break;
        // A pipe fails this way on the first call, while text is still empty, so starting over in
        // read_stream loses nothing.
        if (got < 0 && errno == ESPIPE) return read_stream(fd, path, kind, max_bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw unreadable(path, std::strerror(errno));
        append_bounded(text, buffer, static_cast<std::size_t>(got), path, kind, max_bytes);
    }
    return not_empty(std::move(text), path);
}

std::string read_stream(int fd, const std::string& path, const std::string& kind, std::uint64_t max_bytes) {
    std::string text;
    std::vector<char> buffer(read_block);
    for (;;) {
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw unreadable(path, std::strerror(errno));
        append_bounded(text, buffer, static_cast<std::size_t>(got), path, kind, max_bytes);
    }
    return not_empty(std::move(text), path);
}

std::string read_whole_file(const std::string& path, const std::string& kind, std::uint64_t max_bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw unreadable(path, std::strerror(errno));
    try {
        std::string text = read_descriptor(fd, path, kind, max_bytes);
        close(fd);
        return text;
    } catch (...) {
        // The descriptor is owned here, not by read_descriptor, so it must be closed on this path
        // too before the error goes on.
        close(fd);
        throw;
    }
}

std::string read_whole_file(const std::string& path, std::uint64_t max_bytes) {
    return read_whole_file(path, unnamed_kind, max_bytes);
}

}  // namespace shufadd::files
