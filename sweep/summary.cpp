#include "summary.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "exact.h"

namespace shufadd::sweep {

namespace {

using nlohmann::json;

// Identifies a summary file and its layout; a summary of another version is refused.
constexpr const char* format_name = "shufadd_sweep summary";
constexpr int format_version = 2;
// Sign bit of a binary64 bit pattern.
constexpr std::uint64_t sign_bit = 0x8000000000000000ull;
// Unit roundoff of binary64: the largest relative error of one rounded addition.
constexpr double unit_roundoff = 0x1p-53;
// Added on top of the error bound, so that the rounding of its own computation and of a
// line's distance can never refuse a line the bound allows.
constexpr double bound_slack = 2;
// Seeds whose lines go into the fingerprint: both ends of the range, zero, −1, the seed of the
// usage example, and the seed whose mixed state is 0 (the shuffle then becomes a rotation).
constexpr std::int32_t fingerprint_seeds[] = {std::numeric_limits<std::int32_t>::min(), -1, 0, 7,
                                              296369474, std::numeric_limits<std::int32_t>::max()};

// Returns a bit pattern as 16 lower-case hexadecimal digits.
std::string hex(std::uint64_t bits) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

std::uint64_t parse_hex(const json& value) {
    const std::string text = value.get<std::string>();
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    if (text.size() != 16 || error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error("\"" + text + "\" is not a line of 16 hexadecimal digits");
    }
    return bits;
}

// Returns a line's bit pattern from value, refusing one farther from exact than max_error:
// no order or grouping of the workload's additions can print it.
std::uint64_t parse_line(const json& value, std::uint64_t exact, double max_error) {
    const std::uint64_t bits = parse_hex(value);
    const double error = std::fabs(std::bit_cast<double>(bits) - std::bit_cast<double>(exact));
    if (!(error <= max_error)) {
        throw std::runtime_error("line " + hex(bits) + " is not a total of this workload (farther from the exact sum "
                                 "than any order of its additions can stray)");
    }
    return bits;
}

// Returns a bound on the error of any sum of values in any order or grouping: N − 1 rounded
// additions err by at most γ(N−1) · Σ|v|, with γ(k) = k·u / (1 − k·u).
double error_bound(const std::vector<double>& values) {
    double magnitudes = 0;
    for (const double v : values) magnitudes += std::fabs(v);
    const double k = static_cast<double>(values.size() - 1);
    return bound_slack * magnitudes * (k * unit_roundoff / (1 - k * unit_roundoff));
}

// Returns a + b, refusing a sum that does not fit 64 bits.
std::uint64_t checked_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw std::runtime_error("its counts overflow 64 bits");
    return sum;
}

// Maps a bit pattern to an integer that orders as the binary64 numbers do.
std::int64_t ordered(std::uint64_t bits) {
    const auto magnitude = static_cast<std::int64_t>(bits & ~sign_bit);
    return (bits & sign_bit) != 0 ? -magnitude : magnitude;
}

void add_line(line_counts& counts, std::uint64_t line, const line_stats& stats) {
    auto [it, inserted] = counts.try_emplace(line, stats);
    if (!inserted) {
        it->second.count += stats.count;
        it->second.first_seed = std::min(it->second.first_seed, stats.first_seed);
    }
}

json lines_json(const line_counts& counts) {
    auto list = json::array();
    for (const auto& [line, stats] : counts) {
        list.push_back({{"line", hex(line)}, {"count", stats.count}, {"first_seed", stats.first_seed}});
    }
    return list;
}

// Returns the lines in list, each within max_error of exact, and sets total to their counts
// added up.
line_counts lines_from_json(const json& list, std::uint64_t exact, double max_error, std::uint64_t& total) {
    line_counts counts;
    total = 0;
    for (const auto& entry : list) {
        const line_stats stats{count_from_json(entry, "count"), seed_from_json(entry.at("first_seed"))};
        if (stats.count == 0) throw std::runtime_error("a line with a count of 0");
        if (!counts.try_emplace(parse_line(entry.at("line"), exact, max_error), stats).second) {
            throw std::runtime_error("a line listed twice");
        }
        total = checked_add(total, stats.count);
    }
    return counts;
}

// Returns ranges sorted, with adjoining ranges joined into one; throws if two of them share
// a seed.
std::vector<seed_range> sorted_disjoint(std::vector<seed_range> ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const seed_range& x, const seed_range& y) { return x.first < y.first; });
    std::vector<seed_range> joined;
    for (const auto& r : ranges) {
        if (!joined.empty() && r.first <= joined.back().last) {
            throw std::runtime_error("seeds " + std::to_string(r.first) + " … " +
                                     std::to_string(std::min(r.last, joined.back().last)) +
                                     " are swept twice");
        }
        if (!joined.empty() && r.first == joined.back().last + 1) {
            joined.back().last = r.last;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

// Throws unless every line's first seed lies in one of ranges.
void check_first_seeds(const line_counts& counts, const std::vector<seed_range>& ranges) {
    for (const auto& [line, stats] : counts) {
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [seed = stats.first_seed](const seed_range& r) {
            return r.first <= seed && seed <= r.last;
        });
        if (!inside) {
            throw std::runtime_error("line " + hex(line) + " has its first seed " + std::to_string(stats.first_seed) +
                                     " outside the seeds swept");
        }
    }
}

json fingerprint_json(const fingerprint& print) {
    auto seeds = json::array();
    for (const auto& [seed, lines] : print.seeds) {
        seeds.push_back({{"seed", seed}, {"strict", hex(lines.strict)}, {"relaxed", hex(lines.relaxed)}});
    }
    return {{"exact_sums", {{"strict", hex(print.exact.strict)}, {"relaxed", hex(print.exact.relaxed)}}},
            {"seeds", seeds}};
}

// Throws, naming the first difference, unless j is the fingerprint print.
void check_fingerprint(const json& j, const fingerprint& print) {
    const auto differs = [](const std::string& what, std::uint64_t ours, std::uint64_t theirs) {
        return std::runtime_error("made by another workload: " + what + " is " + hex(theirs) + " there, " +
                                  hex(ours) + " in this build");
    };
    const json& sums = j.at("exact_sums");
    if (const auto theirs = parse_hex(sums.at("strict")); theirs != print.exact.strict) {
        throw differs("the exact sum of the strict table", print.exact.strict, theirs);
    }
    if (const auto theirs = parse_hex(sums.at("relaxed")); theirs != print.exact.relaxed) {
        throw differs("the exact sum of the relaxed table", print.exact.relaxed, theirs);
    }
    const json& seeds = j.at("seeds");
    if (!seeds.is_array() || seeds.size() != print.seeds.size()) {
        throw std::runtime_error("made by another workload: its fingerprint lists other seeds");
    }
    for (std::size_t i = 0; i < print.seeds.size(); ++i) {
        const auto& [seed, ours] = print.seeds[i];
        if (seed_from_json(seeds[i].at("seed")) != seed) {
            throw std::runtime_error("made by another workload: its fingerprint lists other seeds");
        }
        const std::string name = "line of seed " + std::to_string(seed);
        if (const auto theirs = parse_hex(seeds[i].at("strict")); theirs != ours.strict) {
            throw differs("the strict " + name, ours.strict, theirs);
        }
        if (const auto theirs = parse_hex(seeds[i].at("relaxed")); theirs != ours.relaxed) {
            throw differs("the relaxed " + name, ours.relaxed, theirs);
        }
    }
}

}  // namespace

std::uint64_t count_from_json(const json& j, const char* name) {
    const json& value = j.at(name);
    if (!value.is_number_unsigned()) {
        throw std::runtime_error(std::string("\"") + name + "\" is " + value.dump() +
                                 ", not a whole number from 0 to 2^64 - 1");
    }
    return value.get<std::uint64_t>();
}

std::int64_t seed_from_json(const json& value) {
    if (!value.is_number_integer() || (value.is_number_unsigned() && value.get<std::uint64_t>() > INT32_MAX) ||
        (!value.is_number_unsigned() && value.get<std::int64_t>() < INT32_MIN)) {
        throw std::runtime_error(value.dump() + " is not a seed (an integer of the signed 32-bit range)");
    }
    return value.get<std::int64_t>();
}

fingerprint fingerprint_of(const shared_tables& tables) {
    fingerprint print{{std::bit_cast<std::uint64_t>(exact_sum(tables.divided)),
                       std::bit_cast<std::uint64_t>(exact_sum(tables.reciprocal))},
                      {},
                      {error_bound(tables.divided), error_bound(tables.reciprocal)}};
    std::vector<std::int32_t> order(N);
    for (const std::int32_t seed : fingerprint_seeds) {
        print.seeds.emplace_back(seed, lines_of_seed(tables, seed, order.data()));
    }
    return print;
}

void summary::add(std::int32_t seed, const seed_lines& lines) {
    ++seeds;
    agreeing += lines.strict == lines.relaxed ? 1 : 0;
    add_line(strict, lines.strict, {1, seed});
    add_line(relaxed, lines.relaxed, {1, seed});
}

void summary::add_counts(const summary& other) {
    seeds += other.seeds;
    agreeing += other.agreeing;
    for (const auto& [line, stats] : other.strict) add_line(strict, line, stats);
    for (const auto& [line, stats] : other.relaxed) add_line(relaxed, line, stats);
}

std::int64_t ulp_distance(std::uint64_t line, std::uint64_t exact) {
    return ordered(line) - ordered(exact);
}

distance_stats distances(const line_counts& lines, std::uint64_t exact) {
    distance_stats d;
    d.min = std::numeric_limits<std::int64_t>::max();
    d.max = std::numeric_limits<std::int64_t>::min();
    double weighted = 0;
    std::uint64_t total = 0;
    for (const auto& [line, stats] : lines) {
        const std::int64_t distance = ulp_distance(line, exact);
        d.histogram[distance] += stats.count;
        weighted += static_cast<double>(distance) * static_cast<double>(stats.count);
        total += stats.count;
        if (distance < d.min || (distance == d.min && stats.first_seed < d.first_seed_at_min)) {
            d.min = distance;
            d.first_seed_at_min = stats.first_seed;
        }
        if (distance > d.max || (distance == d.max && stats.first_seed < d.first_seed_at_max)) {
            d.max = distance;
            d.first_seed_at_max = stats.first_seed;
        }
    }
    d.mean = weighted / static_cast<double>(total);
    return d;
}

void merge_into(summary& a, const summary& b) {
    std::vector<seed_range> ranges = a.ranges;
    ranges.insert(ranges.end(), b.ranges.begin(), b.ranges.end());
    a.ranges = sorted_disjoint(std::move(ranges));
    a.add_counts(b);
    a.seconds += b.seconds;
}

json summary_json(const summary& s, const fingerprint& print) {
    json ranges = json::array();
    for (const auto& r : s.ranges) ranges.push_back({r.first, r.last});
    return {
        {"format", format_name},
        {"version", format_version},
        {"fingerprint", fingerprint_json(print)},
        {"ranges", ranges},
        {"seeds", s.seeds},
        {"agreeing", s.agreeing},
        {"seconds", s.seconds},
        {"strict", lines_json(s.strict)},
        {"relaxed", lines_json(s.relaxed)},
    };
}

void check_format(const json& j, const char* name, int version, const char* kind) {
    if (!j.is_object() || j.value("format", "") != name) throw std::runtime_error(std::string("not a ") + name);
    if (j.at("version") != version) {
        throw std::runtime_error(std::string("a ") + kind + " of format version " + j.at("version").dump() +
                                 "; this build reads version " + std::to_string(version));
    }
}

summary summary_from_json(const json& j, const fingerprint& print, bool allow_empty) {
    try {
        check_format(j, format_name, format_version, "summary");
        check_fingerprint(j.at("fingerprint"), print);
        summary s;
        std::uint64_t range_seeds = 0;
        for (const auto& r : j.at("ranges")) {
            if (!r.is_array() || r.size() != 2) throw std::runtime_error("seed range " + r.dump() + " is not [first, last]");
            const seed_range range{seed_from_json(r[0]), seed_from_json(r[1])};
            if (range.first > range.last) {
                throw std::runtime_error("seed range " + r.dump() + " is not [first, last] with first <= last");
            }
            s.ranges.push_back(range);
            range_seeds = checked_add(range_seeds, range.size());
        }
        s.ranges = sorted_disjoint(std::move(s.ranges));
        s.seeds = count_from_json(j, "seeds");
        s.agreeing = count_from_json(j, "agreeing");
        s.seconds = j.at("seconds").get<double>();
        std::uint64_t strict_total = 0, relaxed_total = 0;
        s.strict = lines_from_json(j.at("strict"), print.exact.strict, print.max_error.strict, strict_total);
        s.relaxed = lines_from_json(j.at("relaxed"), print.exact.relaxed, print.max_error.relaxed, relaxed_total);
        if (s.seeds != range_seeds || strict_total != s.seeds || relaxed_total != s.seeds || s.agreeing > s.seeds) {
            throw std::runtime_error("its counts do not add up to its seeds");
        }
        if (s.seeds == 0 && !allow_empty) throw std::runtime_error("it holds no seeds");
        if (!std::isfinite(s.seconds) || s.seconds < 0) throw std::runtime_error("its time is not a duration");
        check_first_seeds(s.strict, s.ranges);
        check_first_seeds(s.relaxed, s.ranges);
        return s;
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("not a complete summary: ") + e.what());
    }
}

std::string to_json(const summary& s, const fingerprint& print) {
    return summary_json(s, print).dump(1) + "\n";
}

nlohmann::json parse_json(const std::string& text) {
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("not JSON: ") + e.what());
    }
}

summary from_json(const std::string& text, const fingerprint& print) {
    return summary_from_json(parse_json(text), print);
}

}  // namespace shufadd::sweep
