#include "files/descriptors.h"

#include <unistd.h>
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <string_view>
#include <vector>

namespace shufadd::files {

namespace {

namespace fs = std::filesystem;

// The standard streams whose file a path may be: the two a command writes to.
constexpr int written_streams[] = {STDOUT_FILENO, STDERR_FILENO};
// Characters of a descriptor's link target read to tell a path ("/…") from an anonymous pipe or
// socket ("pipe:[…]", "socket:[…]"); the first is enough.
constexpr std::size_t link_prefix_chars = 8;

// Returns the number text spells as the kernel names descriptors, processes and threads in
// /proc (decimal digits, no sign, no leading zero), or −1.
int number_named(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return -1;
    int number = -1;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    return error == std::errc() && stop == end && number >= 0 ? number : -1;
}

// Returns the elements of path made absolute and lexically normal, without the root; a trailing
// slash stays as an empty last element (so that "/dev/stdout/" names no descriptor).
std::vector<std::string> normal_elements(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) absolute = path;
    std::vector<std::string> elements;
    for (const auto& element : absolute.lexically_normal()) {
        if (element != "/") elements.push_back(element.string());
    }
    return elements;
}

// Returns whether process (a /proc element) is this process: self, thread-self where allowed, or
// its number.
bool is_this_process(const std::string& process, bool thread_self_allowed) {
    return process == "self" || (thread_self_allowed && process == "thread-self") ||
           process == std::to_string(getpid());
}

// Returns the descriptor a /proc path of elements names: this process's, another's, or none.
named_fd proc_descriptor(const std::vector<std::string>& e) {
    const bool fd_path = e.size() == 4 && e[2] == "fd";
    const bool task_path = e.size() == 6 && e[2] == "task" && e[4] == "fd" && number_named(e[3]) >= 0;
    if (!fd_path && !task_path) return {};
    const int fd = number_named(e.back());
    if (fd < 0) return {};
    if (is_this_process(e[1], fd_path)) {
        // A thread of another process has no entry under this one: the path names nothing.
        struct stat st {};
        if (task_path && stat(("/proc/self/task/" + e[3]).c_str(), &st) != 0) return {};
        return {fd, descriptor_naming::spelled};
    }
    if (number_named(e[1]) >= 0) return {-1, descriptor_naming::other_process};
    return {};
}

// Returns the descriptor path spells lexically, or none.
named_fd spelled_descriptor(const std::string& path) {
    const std::vector<std::string> e = normal_elements(path);
    if (e.size() == 2 && e[0] == "dev") {
        if (e[1] == "stdin") return {STDIN_FILENO, descriptor_naming::spelled};
        if (e[1] == "stdout") return {STDOUT_FILENO, descriptor_naming::spelled};
        if (e[1] == "stderr") return {STDERR_FILENO, descriptor_naming::spelled};
    }
    if (e.size() == 3 && e[0] == "dev" && e[1] == "fd") {
        const int fd = number_named(e[2]);
        return fd >= 0 ? named_fd{fd, descriptor_naming::spelled} : named_fd{};
    }
    if (!e.empty() && e[0] == "proc") return proc_descriptor(e);
    return {};
}

// Returns whether the open pipe or socket fd has no name in the file system: a path reaches it
// only through a descriptor's link in /proc.
bool anonymous(int fd, const struct stat& st) {
    if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return false;
    char target[link_prefix_chars];
    const ssize_t got = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    return got > 0 && target[0] != '/';
}

// Returns standard output or standard error if path is the same file as it (a regular file, or
// an anonymous pipe or socket), else −1.
int standard_stream_at(const std::string& path) {
    struct stat named {};
    if (stat(path.c_str(), &named) != 0) return -1;
    for (const int fd : written_streams) {
        struct stat open {};
        if (fstat(fd, &open) != 0 || open.st_dev != named.st_dev || open.st_ino != named.st_ino) continue;
        if (S_ISREG(open.st_mode) || anonymous(fd, open)) return fd;
    }
    return -1;
}

}  // namespace

named_fd descriptor_named_by(const std::string& path) {
    if (const named_fd spelled = spelled_descriptor(path); spelled.how != descriptor_naming::none) return spelled;
    if (const int fd = standard_stream_at(path); fd >= 0) return {fd, descriptor_naming::same_file};
    return {};
}

int named_descriptor(const std::string& path) { return descriptor_named_by(path).fd; }

std::string descriptor_name(int fd) {
    switch (fd) {
        case STDIN_FILENO:
            return "standard input";
        case STDOUT_FILENO:
            return "standard output";
        case STDERR_FILENO:
            return "standard error";
        default:
            return "descriptor " + std::to_string(fd);
    }
}

}  // namespace shufadd::files
