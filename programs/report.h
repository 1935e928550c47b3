// Reading the seed argument and writing the report line, shared by every program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "common/report_line.h"

namespace shufadd {

// Returns the seed that text stands for under atoi's rules (leading white space, optional
// sign, decimal digits up to the first other character, none reads as 0), the value
// wrapped modulo 2^32 into the signed 32-bit range whatever the number of digits.
std::int32_t read_seed(const char* text);

// Returns the report line for total: its binary64 bit pattern as 16 lower-case hexadecimal
// digits, zero-padded, followed by a newline.
std::array<char, line_length> bits_line(double total);

// Writes the report line for total to standard output and flushes it; returns false if
// either step failed (errno then names the cause).
bool report_bits(double total);

// Puts standard output and standard error in binary mode where the C library would otherwise
// translate a newline into CR LF (Windows), so that every platform writes the same bytes; does
// nothing elsewhere.
void use_binary_standard_streams();

}  // namespace shufadd
