// What a verb reads or runs, kept apart from what it writes: an output never replaces an input,
// the program under test or its emulator, whatever path reaches it.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace shufadd::cli {

// A path and what names it in a message ("--json", "the program under test").
using named_file = std::pair<std::string, std::string>;

// Returns the file a command word runs: word itself when it holds a slash, else the first
// executable file of that name in the folders of PATH (as execvp finds it), or "" if none.
std::string command_file(const std::string& word);

// Throws an input_error naming both if an output is the same file as an input: by
// identity (device and inode, links followed, hard links alike), not by spelling. Empty paths
// are skipped.
void check_outputs_not_inputs(const std::vector<named_file>& outputs, const std::vector<named_file>& inputs);

}  // namespace shufadd::cli
