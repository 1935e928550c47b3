// Arguments the verbs read the same way: a number of seconds, a count.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace shufadd::cli {

// Returns text read as a decimal number of seconds, or NaN if it is not one whole (hexadecimal,
// trailing text, infinity).
inline double seconds_of(const std::string& text) {
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    const bool whole =
        !text.empty() && end == text.c_str() + text.size() && text.find_first_of("xXpP") == std::string::npos;
    return whole && std::isfinite(seconds) ? seconds : std::nan("");
}

// Most digits of a count read: any 18 digits fit a signed 64-bit integer.
inline constexpr std::size_t max_count_digits = 18;

// Returns text read as a decimal count (digits only, no sign), or nothing if it is not one or
// exceeds limit.
inline std::optional<std::int64_t> count_of(const std::string& text, std::int64_t limit) {
    if (text.empty() || text.size() > max_count_digits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::int64_t value = std::stoll(text);
    return value <= limit ? std::optional(value) : std::nullopt;
}

}  // namespace shufadd::cli
