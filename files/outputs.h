// The outputs of a command: opened with their option named, and checked to be distinct files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/output_file.h"

namespace shufadd::files {

// An output path and what names it in a message (an option, or a file derived from one).
using named_path = std::pair<std::string, std::string>;

// Returns path as a shell takes it back, for a command a message suggests: as it is when every
// character is literal to a shell; in bash's $'…' form, with \e, \r, \t, \n and \xNN escapes,
// when it holds a control character, a C1 control, a bidirectional mark or override, or bytes
// that are not UTF-8 (so that nothing reaches the terminal raw); else in single quotes.
std::string shell_quoted(const std::string& path);

// Throws an input_error if two of the named paths are one file; empty paths are skipped. What
// names a path (the first of each pair) is shown as it is: a caller quotes any path within it.
void check_distinct(const std::vector<named_path>& named);

// Returns the output at path opened as output_file opens it, or nullptr for an empty path.
// Throws the error of output_file with the option named before the path.
std::unique_ptr<output_file> open_output(const std::string& option, const std::string& path,
                                         output_mode mode = output_mode::replace,
                                         std::optional<std::uint64_t> resume_bytes = std::nullopt);

}  // namespace shufadd::files
