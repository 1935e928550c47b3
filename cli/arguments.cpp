/*
 * Turns option text into checked values, accepting a string only if the whole of it reads as the
 * value. Refusals take two forms: seconds_of and count_of return NaN or nothing and leave the
 * message to the caller, while seed_of, shard_of and check_not_empty throw an input_error naming
 * the option. No state is kept between calls, so they can be made in any order.
 */
#include "cli/arguments.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/error.h"
#include "common/shown_text.h"

namespace shufadd::cli {

namespace {

// Characters of an option's value quoted in a message at most.
constexpr std::size_t value_chars = 40;

}  // namespace

double seconds_of(const std::string& text) {
    // strtod skips leading space and takes a sign: neither is part of a number of seconds.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) {
        return std::nan("");
    }
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // "5s" stops strtod at the s, short of the end, and "0x10", which it would read as 16, is
    // caught by its x. An overflow such as "1e999" gives infinity, refused below.
    const bool whole =
        !text.empty() && end == text.c_str() + text.size() && text.find_first_of("xXpP") == std::string::npos;
    return whole && std::isfinite(seconds) ? seconds : std::nan("");
}

std::optional<std::int64_t> count_of(const std::string& text, std::int64_t limit) {
    if (text.empty() || text.size() > max_count_digits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::int64_t value = std::stoll(text);
    return value <= limit ? std::optional(value) : std::nullopt;
}

std::int64_t seed_of(const std::string& option, const std::string& text) {
    const char* begin = text.data();
    const char* const end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    std::int64_t seed = 0;
    const auto [stop, error] = std::from_chars(begin, end, seed);
    // One sign at most: after a plus, from_chars would still take a minus.
    const bool signed_twice = begin != text.data() && begin != end && *begin == '-';
    // Out of range still counts as decimal, so a number of thirty digits gets the range message
    // below, not this one.
    const bool decimal = begin != end && *begin != '+' && !signed_twice && stop == end &&
                         (error == std::errc() || error == std::errc::result_out_of_range);
    if (!decimal) throw input_error(option, "\"" + shown_text(text, value_chars) + "\" is not a decimal integer");
    const sweep::seed_range& seeds = sweep::all_seeds;
    // The error is tested first because from_chars leaves seed at 0 on overflow, which would pass
    // as a valid seed.
    if (error != std::errc() || seed < seeds.first || seed > seeds.last) {
        throw input_error(option, shown_text(text, value_chars) + " is outside the seeds " +
                                      std::to_string(seeds.first) + " … " + std::to_string(seeds.last));
    }
    return seed;
}

sweep::shard_part shard_of(const std::string& text) {
    std::uint64_t k = 0, n = 0;
    const char* const end = text.data() + text.size();
    const auto [slash, k_error] = std::from_chars(text.data(), end, k);
    // The second from_chars's error needs no test of its own: an N that overflows leaves n at 0,
    // which is refused below.
    const bool parsed = k_error == std::errc() && slash != end && *slash == '/' &&
                        std::from_chars(slash + 1, end, n).ptr == end && slash + 1 != end;
    if (!parsed || n == 0 || n > sweep::max_shards || k < 1 || k > n) {
        throw input_error("--shard",
                          "expected K/N with 1 <= K <= N <= 2^32, got \"" + shown_text(text, value_chars) + "\"");
    }
    return {k, n};
}

void check_not_empty(const std::string& option, const std::optional<std::string>& path) {
    if (path && path->empty()) throw input_error(option, "an empty path");
}

}  // namespace shufadd::cli
