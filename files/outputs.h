// The outputs of a command: opened with their option named, checked to be distinct files, and
// written all or none.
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

// An output and the text it is to hold, with the option that named it; a null output is none.
struct output_text {
    std::string option;
    output_file* output;
    std::string text;
};

// Writes each text to its output, all or none. Every regular file's text is written out to its
// temporary file first (where a full disk or a failing device shows), then the outputs written
// directly (a FIFO, a device: what reaches them cannot be taken back, so they come after every
// temporary file is complete), and only then is each temporary file renamed into place, in the
// order given: a caller puts last the output a reader takes for the record, so that it is new
// only when the others are. Throws the error of the first that fails, its option named; a
// failure before the renames replaces nothing, and a rename failing after others names them.
void write_all_or_none(const std::vector<output_text>& outputs);

}  // namespace shufadd::files
