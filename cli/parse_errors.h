// What the option parser (CLI11) refuses, said in this project's words: checks of an option's
// value whose messages are ours, and the parser's own errors reworded in one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/error.h"

namespace shufadd::cli {

// Returns the check of a count from min to max (read as count_of reads it: digits alone):
// "TEXT is not a number of NOUN from MIN to MAX" otherwise. The help shows it as
// CLI::Range shows its range.
CLI::Validator number_of(const std::string& noun, unsigned min, unsigned max);

// Returns the check that a value is one of choices: "\"TEXT\" is not one of A, B or C" otherwise.
// The help shows the choices as CLI::IsMember does.
CLI::Validator one_of(const std::vector<std::string>& choices);

// Returns the check that a value is a number (as seconds_of reads it: no space or sign around
// it): "TEXT is not a number of NOUN" otherwise.
CLI::Validator a_number_of(const std::string& noun);

// Returns the input_error of a command line the parser refused with e, app being the command's
// options (for the arguments left over): a value out of range or unreadable, an option without
// its value or given too often, a required argument missing, options that exclude or need
// each other, an unknown option or an unexpected argument.
input_error in_words(const CLI::ParseError& e, const CLI::App& app);

}  // namespace shufadd::cli
