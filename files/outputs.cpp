#include "outputs.h"

#include <map>

namespace shufadd::files {

namespace {

// Characters a POSIX shell takes literally in a word.
constexpr char shell_safe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+,:@";

}  // namespace

std::string shell_quoted(const std::string& path) {
    if (path.find_first_not_of(shell_safe) == std::string::npos) return path;
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void check_distinct(const std::vector<named_path>& named) {
    std::map<std::string, std::string> seen;  // identity -> what named it first
    for (const auto& [what, path] : named) {
        if (path.empty()) continue;
        const auto [it, fresh] = seen.try_emplace(file_identity(path), what);
        if (!fresh) throw usage_error(it->second + " and " + what + " name the same file: " + path);
    }
}

std::unique_ptr<output_file> open_output(const std::string& option, const std::string& path, output_mode mode,
                                         std::optional<std::uint64_t> resume_bytes) {
    if (path.empty()) return nullptr;
    try {
        return std::make_unique<output_file>(path, mode, resume_bytes);
    } catch (const command_error& e) {
        throw command_error(e.status, option + " " + e.what());
    }
}

}  // namespace shufadd::files
