// The report line: a binary64 total's bit pattern as 16 lower-case hexadecimal digits and a
// newline. The one writer and the one reader of it, for the programs, every verb and the
// conformance runner.
//
// The rule for case: a line is always written in lower case, and a reader takes only lower
// case. A line in upper case was not printed by a probe program or by this tool, so it is
// refused, with the reason, wherever a line is read (a lines file, a summary, a program's
// output, an answer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace shufadd {

// Bits of the pattern each hexadecimal digit of the report line stands for.
inline constexpr int bits_per_digit = 4;
// Hexadecimal digits of the report line: every bit of a binary64 bit pattern.
inline constexpr std::size_t line_digits = std::numeric_limits<std::uint64_t>::digits / bits_per_digit;
// Bytes in the report line: its digits and a newline.
inline constexpr std::size_t line_length = line_digits + 1;

// Returns the report line of bits: 16 lower-case hexadecimal digits, zero-padded, and a newline.
constexpr std::array<char, line_length> report_line(std::uint64_t bits) {
    constexpr char digits[] = "0123456789abcdef";
    constexpr std::uint64_t digit_mask = (std::uint64_t{1} << bits_per_digit) - 1;
    std::array<char, line_length> line{};
    for (std::size_t d = 0; d < line_digits; ++d) {  // most significant digit first
        const auto shift = static_cast<int>(line_digits - 1 - d) * bits_per_digit;
        line[d] = digits[(bits >> shift) & digit_mask];
    }
    line[line_digits] = '\n';
    return line;
}

// Returns the 16 digits of the report line of bits, without its newline.
inline std::string hex_line(std::uint64_t bits) {
    const auto line = report_line(bits);
    return std::string(line.data(), line_digits);
}

// What keeps a text from being the 16 digits of a report line.
enum class line_fault { none, length, upper_case, not_hex };

// A text read as the digits of a report line: its bits where fault is none.
struct read_line {
    std::uint64_t bits = 0;
    line_fault fault = line_fault::none;
};

// Returns digits (no newline) read as a report line's 16 lower-case hexadecimal digits.
constexpr read_line read_hex_line(std::string_view digits) {
    if (digits.size() != line_digits) return {0, line_fault::length};
    read_line got;
    for (const char c : digits) {
        std::uint64_t value = 0;
        if (c >= '0' && c <= '9') {
            value = static_cast<std::uint64_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value = static_cast<std::uint64_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            got.fault = line_fault::upper_case;
        } else {
            return {0, line_fault::not_hex};
        }
        got.bits = (got.bits << bits_per_digit) | value;
    }
    if (got.fault != line_fault::none) got.bits = 0;
    return got;
}

// Returns why a text with fault is not a report line, for a message ("" for none).
constexpr const char* line_fault_reason(line_fault fault) {
    switch (fault) {
        case line_fault::none:
            return "";
        case line_fault::length:
            return "not 16 hexadecimal digits";
        case line_fault::upper_case:
            return "upper-case hexadecimal digits (a report line is lower case)";
        case line_fault::not_hex:
            return "a character that is not a hexadecimal digit";
    }
    return "";
}

}  // namespace shufadd
