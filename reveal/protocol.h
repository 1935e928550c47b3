// The requests reveal sends to a summation routine, their text form, and the routine's answers.
//
// A request asks for the sum of n values, each 1.0 except those it lists. Its text is a
// decimal n followed by zero or more " INDEX=HEX" items (one space before each): INDEX counts
// from 0, HEX is the lower-case hexadecimal digits of the bit pattern of the value there, in the
// values' format (16 digits of binary64 unless reveal is told another, format.h). The first
// item may be " *=HEX": the value of every index not listed, instead of 1.0. An item
// " INDEX=HEX*HEX" sets the value and its weight (HEX of the same width): the routine of a dot
// product adds value × weight, every weight not listed 1.0 (the weight of the unlisted values
// is always 1.0: "*=HEX*HEX" is malformed). An answer is one line of hexadecimal digits: the bit
// pattern of the sum, its width its format.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reveal/format.h"

namespace shufadd::reveal {

// One value a request sets: the value at index has the binary64 bit pattern bits (a value of
// the values' format, held exactly).
struct item {
    std::int64_t index = 0;
    std::uint64_t bits = 0;
    std::optional<std::uint64_t> weight = std::nullopt;  // the binary64 bit pattern of its weight; none: 1.0

    friend bool operator==(const item&, const item&) = default;
};

// The sum of n values, each 1.0 (or others) except those the items set (distinct indices
// below n).
struct request {
    std::int64_t n = 0;
    std::vector<item> items;
    std::optional<std::uint64_t> others = std::nullopt;  // the binary64 bit pattern of every unlisted value
    // A masked request counting in 1.0s next to ±2^80 (or ±2^60): the values' format asks it
    // with its own unit and masks (counting_in) and gives its answer back in 1.0s.
    bool counting = false;
    // Values that are the values' format's own already (a few placed at ties): sent as they are,
    // not moved into the range that sums of many values need.
    bool exact = false;

    friend bool operator==(const request&, const request&) = default;
};

// Answers a batch of requests: one bit pattern per request, in the order of the requests.
// Throws (any std::exception) when the routine cannot answer; reveal passes that on.
using oracle = std::function<std::vector<std::uint64_t>(std::span<const request>)>;

// Digits of a bit pattern in the text form.
inline constexpr std::size_t hex_digits = 16;

// Returns the text of r: "N", " *=HEX" if it sets others, then " INDEX=HEX" for each item
// (" INDEX=HEX*HEX" for one with a weight), in the order of the items, HEX in the width of values.
std::string format_request(const request& r, number_format values = number_format::binary64);

// The outcome of parse_request: the request, or a one-line message saying what is wrong.
struct request_parse {
    std::optional<request> parsed;
    std::string error;
};

// Returns the request that line (without its newline) spells exactly, or the error: n must be
// a positive decimal without sign or leading zeros, every index a decimal below n given once,
// every HEX exactly the width of values in lower-case hexadecimal digits, a "*=HEX" item first
// if there is one (without a weight), any other item with a "*HEX" weight or without.
request_parse parse_request(std::string_view line, number_format values = number_format::binary64);

// Returns the answer text for bits: 16 lower-case hexadecimal digits (no newline).
std::string format_answer(std::uint64_t bits);

// Returns the bit pattern line (without its newline) spells, if it is exactly 16 lower-case
// hexadecimal digits.
std::optional<std::uint64_t> parse_answer(std::string_view line);

// Returns r in the format values: a counting request with the format's unit and masks, an
// exact one as it is, every other value through value_in (binary64: r itself).
request in_format(const request& r, number_format values);

// Returns an oracle asking routine each request in the format values (in_format), the answers
// to counting requests given back in units.
oracle in_format(const oracle& routine, number_format values);

// Returns the n values r asks to add, in index order.
std::vector<double> request_values(const request& r);

// Returns the n weights of r's values, in index order: 1.0 where an item gives none.
std::vector<double> request_weights(const request& r);

// Returns whether an item of r gives a weight.
bool has_weights(const request& r);

// Returns the bit pattern of x, and the binary64 of a bit pattern.
std::uint64_t bits_of(double x);
double from_bits(std::uint64_t bits);

}  // namespace shufadd::reveal
