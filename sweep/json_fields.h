// Reading the JSON files of the sweep (summaries and checkpoints): the text, its format and
// version, and fields checked for their kind of value. Every refusal is a work_error with a
// short message naming the field; a value is quoted only up to a few dozen characters.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace shufadd::sweep {

// Largest file read as a summary or checkpoint: the summary of every seed is about 64 KB, and
// no order of the additions strays far enough for more than tens of thousands of distinct lines
// (a few MB); 64 MiB is far beyond any of them.
inline constexpr std::uint64_t max_json_file_bytes = std::uint64_t{64} << 20;

// Returns the JSON value in text. Throws a work_error ("not JSON: …") if it is not JSON, nests
// deeper than any summary or checkpoint does, or names a key twice in one object.
nlohmann::json parse_json_text(const std::string& text);

// Returns value as a short text for a message: a number, or a string in double quotes up to a
// few dozen characters escaped by shown_text, or an array or object by its size.
std::string excerpt(const nlohmann::json& value);

// Throws a work_error unless j is an object of the named format (its "format" field) and
// version, naming both versions when they differ; kind names the file in the message.
void check_format(const nlohmann::json& j, const char* name, int version, const char* kind);

// Returns j[name]. Throws a work_error unless j is an object that has it.
const nlohmann::json& field(const nlohmann::json& j, const char* name);

// Returns the string in j[name]; throws a work_error naming the field unless it is one.
std::string string_field(const nlohmann::json& j, const char* name);

// Returns the number in j[name]; throws a work_error naming the field unless it is one.
double number_field(const nlohmann::json& j, const char* name);

// Returns the array j[name]; throws a work_error naming the field unless it is one.
const nlohmann::json& array_field(const nlohmann::json& j, const char* name);

// Returns the count in j[name]. Throws a work_error unless it is a whole number from 0 to
// 2^64 − 1 (not negative, not fractional, not wrapped).
std::uint64_t count_field(const nlohmann::json& j, const char* name);

// Returns the seed in value. Throws a work_error unless it is an integer in the signed 32-bit
// range.
std::int64_t seed_value(const nlohmann::json& value);

}  // namespace shufadd::sweep
