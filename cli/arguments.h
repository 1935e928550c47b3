// Arguments the verbs read the same way: a number of seconds, a count, a seed, a shard, a path.
// The verbs read the text of their options here, and hand the libraries values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sweep/plan.h"

namespace shufadd::cli {

// Returns text read as a decimal number of seconds (digits, a point, an exponent), or NaN if it
// is not one whole: a leading or trailing space, a sign, hexadecimal, trailing text, infinity.
// Every option's number is read as this, count_of or seed_of read it: never with space around.
double seconds_of(const std::string& text);

// Most digits of a count read: any 18 digits fit a signed 64-bit integer.
inline constexpr std::size_t max_count_digits = 18;

// Returns text read as a decimal count (digits only, no sign), or nothing if it is not one or
// exceeds limit.
std::optional<std::int64_t> count_of(const std::string& text, std::int64_t limit);

// Returns the seed in text: decimal digits with an optional sign, within the signed 32-bit
// seeds. Throws an input_error naming option (none when empty) otherwise.
std::int64_t seed_of(const std::string& option, const std::string& text);

// Returns the part "K/N" of --shard: 1 <= K <= N <= 2^32. Throws an input_error otherwise.
sweep::shard_part shard_of(const std::string& text);

// Throws an input_error if path was given (to option) but is empty.
void check_not_empty(const std::string& option, const std::optional<std::string>& path);

}  // namespace shufadd::cli
