// Reading the JSON files of the sweep (summaries and checkpoints): the text, its format and
// version, and fields checked for their kind of value.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace shufadd::sweep {

// Returns the JSON value in text. Throws command_error ("not JSON: …") if it is not JSON.
nlohmann::json parse_json_text(const std::string& text);

// Throws command_error unless j is an object of the named format (its "format" field) and
// version, naming both versions when they differ; kind names the file in the message.
void check_format(const nlohmann::json& j, const char* name, int version, const char* kind);

// Returns the count in j[name]. Throws command_error unless it is a whole number from 0 to
// 2^64 − 1 (not negative, not fractional, not wrapped).
std::uint64_t count_field(const nlohmann::json& j, const char* name);

// Returns the seed in value. Throws command_error unless it is an integer in the signed 32-bit
// range.
std::int64_t seed_value(const nlohmann::json& value);

}  // namespace shufadd::sweep
