// The floating-point formats reveal speaks: their widths in the line protocol, the unit and the
// masks it counts with in each, and the exact rounding of a sum to each.
//
// A request's values are in one format F (--format): binary64 (the default), binary32,
// binary16 or bfloat16, each HEX of F's width (16, 8, 4 or 4 hexadecimal digits). An answer's
// width is its own format: 4 digits are F's own (binary16 or bfloat16), 8 binary32, 16
// binary64, 20 the x87 80-bit extended format (sign and 15-bit exponent, then the 64-bit
// significand with its integer bit: the 10 bytes of an x86 long double read as one
// big-endian number). Inside reveal every value of F is held exactly as a binary64.
//
// Counting: a masked request sets +M and −M at two values and the unit u at every other
// (`*=HEX`, omitted when u is 1.0). Next to ±M every count of units is absorbed, in F and in
// every wider format the routine may add in, so an answer is u times the units outside the
// smallest subtree holding both masked values, exact while that count fits the answer's
// significand: n − 2 <= 2^p.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reveal/tree.h"

namespace shufadd::reveal {

enum class number_format { binary16, bfloat16, binary32, binary64, x87_extended };

// The values' formats --format takes, in the order --help lists them.
inline constexpr number_format value_formats[] = {number_format::binary64, number_format::binary32,
                                                  number_format::binary16, number_format::bfloat16};

// A bit pattern of any of the formats, right-aligned (80 bits at most).
__extension__ typedef unsigned __int128 format_bits;

// What a format is made of.
struct format_traits {
    const char* name;
    std::int32_t digits;         // hexadecimal digits of its bit pattern
    std::int32_t precision;      // significand bits p, the leading one included
    std::int32_t exponent_bits;  // width of the biased exponent
    std::int32_t min_exponent;   // exponent of the smallest normal number
    std::int32_t max_exponent;   // exponent of the largest finite number
    bool explicit_one;           // the leading significand bit is stored (x87)
};

// Returns the traits of f.
const format_traits& traits(number_format f);

// Returns the format called name ("binary64", "binary32", "binary16", "bfloat16",
// "x87-extended"), if there is one.
std::optional<number_format> format_named(std::string_view name);

// Returns the value f's bit pattern bits stands for as a binary64, rounded to nearest, ties to
// even (exact for every format but x87 extended).
double to_binary64(number_format f, format_bits bits);

// Returns the bit pattern of x rounded to f, to nearest, ties to even.
format_bits from_binary64(number_format f, double x);

// Returns the bit pattern of a + b, both f's bit patterns, rounded once to f, to nearest, ties
// to even, as IEEE 754 adds (an exact sum in integer arithmetic, then its rounding).
format_bits add_in(number_format f, format_bits a, format_bits b);

// Returns the bit pattern of the sum of terms (f's bit patterns), added exactly and rounded
// once to f, to nearest, ties to even: one fused addition of any number of terms. An exact
// cancellation is +0, a sum of zeros only −0 when every term is −0.
format_bits add_exactly_in(number_format f, std::span<const format_bits> terms);

// Returns the bit pattern of a × b (f's bit patterns), the product rounded once to f, to nearest,
// ties to even.
format_bits multiply_in(number_format f, format_bits a, format_bits b);

// Returns the bit pattern of a × b + c (f's bit patterns), the product exact and the sum rounded
// once to f, to nearest, ties to even: a fused multiply-add.
format_bits multiply_add_in(number_format f, format_bits a, format_bits b, format_bits c);

// Returns the bit pattern of x (f's) rounded to the format to.
format_bits convert(number_format from, number_format to, format_bits x);

// Returns x's digits in f's width, lower case.
std::string format_hex(number_format f, format_bits x);

// Returns the bit pattern digits spell: exactly f's width of lower-case hexadecimal digits.
std::optional<format_bits> parse_hex(number_format f, std::string_view digits);

// Returns the format an answer of width digits is in when the values are in values (16-bit
// values' own format for 4 digits), if that width is one.
std::optional<number_format> answer_format(number_format values, std::size_t digits);

// Returns whether every number of narrow is one of wide (precision and range at least as great).
bool holds(number_format wide, number_format narrow);

// How reveal counts in a format: the unit of every unlisted value and ±M.
struct counting {
    double unit = 1.0;
    double mask = 0x1p80;
};

// Returns the unit and mask for values in f (1.0 and 2^80 for binary64, the first form).
counting counting_in(number_format f);

// Returns the most values reveal can take in f, and why it can take no more.
struct value_limit {
    std::int32_t most = 0;
    std::string why;
};
value_limit limit_in(number_format f);

// Returns the most values reveal can take in f when the routine's additions are rounded to a
// format wider than f (binary16 and bfloat16 sums kept in binary32, as libraries keep them),
// and why no more; limit_in(f) where a wider accumulator does not count further.
value_limit limit_when_wider(number_format f);

// Returns x in f as a binary64: for binary64 x itself; for the narrower formats x with its
// exponent kept within the range where sums of up to limit_in(f) values stay finite and normal,
// then rounded to f. Verification values pass through it, in the requests and in the trees'
// totals alike.
double value_in(number_format f, double x);

// Returns the accumulators a routine over values in f may add in, narrowest first: f and every
// wider format that holds it.
std::vector<number_format> accumulators_for(number_format f);

// Returns t's total of values (binary64 holding values of f), each addition rounded to
// accumulator and the total rounded to answers at the end, as a binary64.
double evaluate_in(const tree& t, std::span<const double> values, number_format accumulator, number_format answers);

}  // namespace shufadd::reveal
