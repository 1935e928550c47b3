// The text of requests and answers, read and written exactly.
#include "reveal/protocol.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

namespace shufadd::reveal {

namespace {

// Digits of a decimal number the text form may carry: more than any count of values reveal
// takes, and few enough that the number fits in 64 bits.
constexpr std::size_t max_decimal_digits = 18;
// Bits of one hexadecimal digit.
constexpr int hex_digit_bits = 4;
constexpr std::string_view hex_alphabet = "0123456789abcdef";

// The result of reading a decimal number at the start of text.
struct decimal_read {
    std::int64_t value = 0;
    std::size_t length = 0;  // characters taken; 0 when text does not start with a digit
};

// Returns the decimal digits at the start of text and their value (0 if too many to read).
decimal_read read_decimal(std::string_view text) {
    decimal_read read;
    while (read.length < text.size() && text[read.length] >= '0' && text[read.length] <= '9') ++read.length;
    if (read.length > 0 && read.length <= max_decimal_digits) {
        std::from_chars(text.data(), text.data() + read.length, read.value);
    }
    return read;
}

// Returns part in double quotes.
std::string quoted(std::string_view part) {
    std::string text(1, '"');
    text.append(part).push_back('"');
    return text;
}

// Returns why the digits at the start of text are not a decimal of the text form, or "".
std::string decimal_fault(std::string_view what, const decimal_read& read, std::string_view text) {
    std::string fault(what);
    if (read.length == 0) return fault.append(" is missing: expected decimal digits");
    if (read.length > 1 && text[0] == '0') {
        return fault.append(" ").append(quoted(text.substr(0, read.length))).append(" has a leading zero");
    }
    if (read.length > max_decimal_digits) {
        return fault.append(" ").append(quoted(text.substr(0, read.length))).append(" is too long");
    }
    return {};
}

// Returns the bit pattern text spells, if it is exactly 16 lower-case hexadecimal digits.
std::optional<std::uint64_t> read_hex(std::string_view text) {
    if (text.size() != hex_digits) return std::nullopt;
    std::uint64_t bits = 0;
    for (const char c : text) {
        const std::size_t digit = hex_alphabet.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        bits = (bits << hex_digit_bits) | digit;
    }
    return bits;
}

// Returns the refusal of a request for the reason why.
request_parse refused(std::string why) { return {std::nullopt, std::move(why)}; }

}  // namespace

std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

std::string format_answer(std::uint64_t bits) {
    std::string text(hex_digits, '0');
    for (std::size_t k = hex_digits; k-- > 0; bits >>= hex_digit_bits) {
        text[k] = hex_alphabet[bits & ((1u << hex_digit_bits) - 1)];
    }
    return text;
}

std::optional<std::uint64_t> parse_answer(std::string_view line) { return read_hex(line); }

std::string format_request(const request& r, number_format values) {
    std::string text = std::to_string(r.n);
    const auto hex = [values](std::uint64_t bits) {
        return format_hex(values, from_binary64(values, from_bits(bits)));
    };
    text.reserve(text.size() + (r.items.size() + 1) * (hex_digits + max_decimal_digits / 2));
    if (r.others) text.append(" *=").append(hex(*r.others));
    for (const item& it : r.items) {
        text.append(" ").append(std::to_string(it.index)).append("=").append(hex(it.bits));
        if (it.weight) text.append("*").append(hex(*it.weight));
    }
    return text;
}

request_parse parse_request(std::string_view line, number_format values) {
    request r;
    const decimal_read n = read_decimal(line);
    if (std::string fault = decimal_fault("the count", n, line); !fault.empty()) return refused(fault);
    if (n.value == 0) return refused("the count is 0: a request sums at least one value");
    r.n = n.value;
    std::string_view rest = line.substr(n.length);
    const auto digits = static_cast<std::size_t>(traits(values).digits);
    // Returns the value of HEX at the start of rest, if it is one that ends there, at a space or
    // (when weighted) at the "*" of a weight.
    const auto value_at = [&](bool weighted = false) -> std::optional<std::uint64_t> {
        const std::optional<format_bits> bits = parse_hex(values, rest.substr(0, std::min(rest.size(), digits)));
        const bool ends = rest.size() == digits ||
                          (rest.size() > digits && (rest[digits] == ' ' || (weighted && rest[digits] == '*')));
        if (!bits || !ends) return std::nullopt;
        rest.remove_prefix(digits);
        return bits_of(to_binary64(values, *bits));
    };
    const std::string width = std::to_string(digits) + " lower-case hexadecimal digits";
    if (rest.starts_with(" *=")) {
        rest.remove_prefix(3);
        r.others = value_at();
        if (!r.others) {
            return refused(rest.size() > digits && rest[digits] == '*'
                               ? "\"*\" has a weight: every unlisted value's weight is 1.0"
                               : "the value of \"*\" is not " + width);
        }
    }
    while (!rest.empty()) {
        if (rest[0] != ' ') return refused(quoted(rest.substr(0, 1)).append(" follows an item: expected a space"));
        rest.remove_prefix(1);
        const decimal_read index = read_decimal(rest);
        if (std::string fault = decimal_fault("an index", index, rest); !fault.empty()) return refused(fault);
        if (index.value >= r.n) {
            return refused("index " + std::to_string(index.value) + " is not below the count " + std::to_string(r.n));
        }
        rest.remove_prefix(index.length);
        if (rest.empty() || rest[0] != '=') return refused("index " + std::to_string(index.value) + " has no \"=\"");
        rest.remove_prefix(1);
        const std::optional<std::uint64_t> bits = value_at(true);
        if (!bits) return refused("the value of index " + std::to_string(index.value) + " is not " + width);
        std::optional<std::uint64_t> weight;
        if (rest.starts_with("*")) {
            rest.remove_prefix(1);
            weight = value_at();
            if (!weight) return refused("the weight of index " + std::to_string(index.value) + " is not " + width);
        }
        r.items.push_back({index.value, *bits, weight});
    }
    std::vector<std::int64_t> indices(r.items.size());
    std::transform(r.items.begin(), r.items.end(), indices.begin(), [](const item& it) { return it.index; });
    std::sort(indices.begin(), indices.end());
    if (const auto twice = std::adjacent_find(indices.begin(), indices.end()); twice != indices.end()) {
        return refused("index " + std::to_string(*twice) + " is given twice");
    }
    return {std::move(r), {}};
}

request in_format(const request& r, number_format values) {
    if (values == number_format::binary64 || r.exact) return r;
    request asked = r;
    if (r.counting) {
        const counting c = counting_in(values);
        for (item& it : asked.items) it.bits = bits_of(std::copysign(c.mask, from_bits(it.bits)));
        if (c.unit != 1.0) asked.others = bits_of(c.unit);
        return asked;
    }
    for (item& it : asked.items) {
        it.bits = bits_of(value_in(values, from_bits(it.bits)));
        if (it.weight) it.weight = bits_of(value_in(values, from_bits(*it.weight)));
    }
    if (asked.others) asked.others = bits_of(value_in(values, from_bits(*asked.others)));
    return asked;
}

oracle in_format(const oracle& routine, number_format values) {
    if (values == number_format::binary64) return routine;
    return [&routine, values](std::span<const request> requests) {
        std::vector<request> asked;
        asked.reserve(requests.size());
        for (const request& r : requests) asked.push_back(in_format(r, values));
        std::vector<std::uint64_t> answers = routine(asked);
        const double unit = counting_in(values).unit;
        for (std::size_t k = 0; k < std::min(answers.size(), requests.size()); ++k) {
            // Scaling by a power of two is exact for every count a masked sum can hold.
            if (requests[k].counting) answers[k] = bits_of(from_bits(answers[k]) / unit);
        }
        return answers;
    };
}

std::vector<double> request_values(const request& r) {
    std::vector<double> values(static_cast<std::size_t>(r.n), r.others ? from_bits(*r.others) : 1.0);
    for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = from_bits(it.bits);
    return values;
}

std::vector<double> request_weights(const request& r) {
    std::vector<double> weights(static_cast<std::size_t>(r.n), 1.0);
    for (const item& it : r.items)
        weights[static_cast<std::size_t>(it.index)] = it.weight ? from_bits(*it.weight) : 1.0;
    return weights;
}

bool has_weights(const request& r) {
    return std::any_of(r.items.begin(), r.items.end(), [](const item& it) { return it.weight.has_value(); });
}

}  // namespace shufadd::reveal
