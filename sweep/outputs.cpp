/*
 * Carries a sweep's results to their outputs and words the failures. Paths are compared by file
 * identity and opened with the option's name added to any error; finished summaries are then
 * written and committed one file after the other, or printed on standard output.
 */
#include "outputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "report.h"
#include "summary_json.h"

namespace shufadd::sweep {

namespace {

// Characters a POSIX shell takes literally in a word.
constexpr char shell_safe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+,:@";

}  // namespace

std::string shell_quoted(const std::string& path) {
    if (path.find_first_not_of(shell_safe) == std::string::npos) return path;
    std::string quoted = "'";
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: it's becomes 'it'\''s'.
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void check_distinct(const std::vector<named_path>& named) {
    std::map<std::string, std::string> seen;  // identity -> what named it first
    for (const auto& [what, path] : named) {
        if (path.empty()) continue;
        // try_emplace keeps the first entry, so the error can name both options.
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
        // The status is passed on, so a usage error stays one.
        throw command_error(e.status, option + " " + e.what());
    }
}

void commit_summary_files(output_file* json, output_file* svg, const summary& s, const fingerprint& identity) {
    if (json != nullptr) {
        std::fputs(summary_text(s, identity).c_str(), json->stream());
        json->commit();
    }
    // The JSON file is already in place by now and remains if the SVG fails.
    if (svg != nullptr) {
        write_svg(svg->stream(), s, identity.exact);
        svg->commit();
    }
}

void print_summary(const summary& s, const exact_sums& exact, unsigned threads) {
    write_text(stdout, s, exact, threads);
    // Buffered text may fail only when flushed, so success is judged here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw failure(std::string("cannot write the summary on standard output: ") + std::strerror(errno));
    }
}

}  // namespace shufadd::sweep
