// The text of requests and answers, read and written exactly.
#include "reveal/protocol.h"

#include <algorithm>
#include <bit>
#include <charconv>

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

std::string format_request(const request& r) {
    std::string text = std::to_string(r.n);
    text.reserve(text.size() + r.items.size() * (hex_digits + max_decimal_digits / 2));
    for (const item& it : r.items) {
        text.append(" ").append(std::to_string(it.index)).append("=").append(format_answer(it.bits));
    }
    return text;
}

request_parse parse_request(std::string_view line) {
    request r;
    const decimal_read n = read_decimal(line);
    if (std::string fault = decimal_fault("the count", n, line); !fault.empty()) return refused(fault);
    if (n.value == 0) return refused("the count is 0: a request sums at least one value");
    r.n = n.value;
    std::string_view rest = line.substr(n.length);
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
        const std::optional<std::uint64_t> bits = read_hex(rest.substr(0, std::min(rest.size(), hex_digits)));
        const bool ends = rest.size() == hex_digits || (rest.size() > hex_digits && rest[hex_digits] == ' ');
        if (!bits || !ends) {
            return refused("the value of index " + std::to_string(index.value) +
                           " is not 16 lower-case hexadecimal digits");
        }
        rest.remove_prefix(hex_digits);
        r.items.push_back({index.value, *bits});
    }
    std::vector<std::int64_t> indices(r.items.size());
    std::transform(r.items.begin(), r.items.end(), indices.begin(), [](const item& it) { return it.index; });
    std::sort(indices.begin(), indices.end());
    if (const auto twice = std::adjacent_find(indices.begin(), indices.end()); twice != indices.end()) {
        return refused("index " + std::to_string(*twice) + " is given twice");
    }
    return {std::move(r), {}};
}

std::vector<double> request_values(const request& r) {
    std::vector<double> values(static_cast<std::size_t>(r.n), 1.0);
    for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = from_bits(it.bits);
    return values;
}

}  // namespace shufadd::reveal
