// Reading a whole file of bounded size: a summary, a checkpoint, a lines file.
#pragma once

#include <cstdint>
#include <string>

namespace shufadd::files {

// Returns the text in path, refusing a file of more than max_bytes before reading it whole.
// kind says what the file is read as ("a summary", "a checkpoint", "a lines file"), for the
// message of a file too large: "PATH: cannot read: larger than a checkpoint can be (N bytes)".
// Throws a work_error naming the path and why it cannot be read (missing, a directory, empty,
// too large, an I/O error).
std::string read_whole_file(const std::string& path, const std::string& kind, std::uint64_t max_bytes);

// As above, for a caller that does not yet say what it reads ("a file read here").
std::string read_whole_file(const std::string& path, std::uint64_t max_bytes);

// Returns the text read from the open file fd from its start (path names it in messages), as
// read_whole_file does.
std::string read_descriptor(int fd, const std::string& path, const std::string& kind, std::uint64_t max_bytes);

// Returns the text read from fd to its end, for a file that cannot be read from its start (a
// pipe), as read_whole_file does.
std::string read_stream(int fd, const std::string& path, const std::string& kind, std::uint64_t max_bytes);

}  // namespace shufadd::files
