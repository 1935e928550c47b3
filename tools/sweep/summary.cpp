/*
 * Counts how often each strict and relaxed line occurs, measures the lines against the exact sums,
 * and carries the counts between runs as JSON. In a sweep each thread fills its own summary with
 * add(), and add_counts() joins them. In a merge, from_json() checks each file and merge_into()
 * joins it to the rest, refusing seeds counted twice. Lines are handled as binary64 bit patterns
 * throughout, so none is rounded on the way.
 */
#include "summary.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace shufadd::sweep {

namespace {

// Identifies a summary file and its layout.
constexpr const char* format_name = "shufadd_sweep summary";
// from_json accepts this number alone, so raising it makes existing summaries unreadable to merge.
constexpr int format_version = 1;
// Sign bit of a binary64 bit pattern.
constexpr std::uint64_t sign_bit = 0x8000000000000000ull;

// Returns a bit pattern as 16 lower-case hexadecimal digits.
std::string hex(std::uint64_t bits) {
    // 16 digits and the terminating NUL.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, bits);
    return text;
}

std::uint64_t parse_hex(const std::string& text) {
    std::uint64_t bits = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
    // from_chars alone would accept fewer digits or stop at a stray character, so both the length
    // and the end position are checked.
    if (text.size() != 16 || error != std::errc() || end != text.data() + text.size()) {
        throw std::runtime_error("\"" + text + "\" is not a line of 16 hexadecimal digits");
    }
    return bits;
}

// Maps a bit pattern to an integer that orders as the binary64 numbers do.
std::int64_t ordered(std::uint64_t bits) {
    const auto magnitude = static_cast<std::int64_t>(bits & ~sign_bit);
    // Negative patterns grow away from zero, so they are negated: 0x8000000000000001 gives -1,
    // both zeros give 0, and 1 gives 1. Neighbouring doubles thus differ by 1, even across zero.
    return (bits & sign_bit) != 0 ? -magnitude : magnitude;
}

void add_line(line_counts& counts, std::uint64_t line, const line_stats& stats) {
    // try_emplace leaves an existing entry alone, which is then added to. Taking the smaller first
    // seed makes the result independent of the order in which threads or files arrive.
    auto [it, inserted] = counts.try_emplace(line, stats);
    if (!inserted) {
        it->second.count += stats.count;
        it->second.first_seed = std::min(it->second.first_seed, stats.first_seed);
    }
}

nlohmann::json lines_json(const line_counts& counts) {
    auto list = nlohmann::json::array();
    for (const auto& [line, stats] : counts) {
        // The line is written as a hexadecimal string, since a JSON reader that keeps numbers as
        // doubles would round 64-bit integers.
        list.push_back({{"line", hex(line)}, {"count", stats.count}, {"first_seed", stats.first_seed}});
    }
    return list;
}

line_counts lines_from_json(const nlohmann::json& list) {
    line_counts counts;
    for (const auto& entry : list) {
        const line_stats stats{entry.at("count").get<std::uint64_t>(),
                               entry.at("first_seed").get<std::int64_t>()};
        // Entries are created with the first seed that gives the line, so a count of 0 never comes
        // from a sweep.
        if (stats.count == 0) throw std::runtime_error("a line with a count of 0");
        // Duplicates are found by value, so the same line in upper and lower case counts as listed
        // twice.
        if (!counts.try_emplace(parse_hex(entry.at("line").get<std::string>()), stats).second) {
            throw std::runtime_error("a line listed twice");
        }
    }
    return counts;
}

// Returns ranges sorted, with adjoining ranges joined into one; throws if two of them share
// a seed.
std::vector<seed_range> sorted_disjoint(std::vector<seed_range> ranges) {
    // Once sorted by first seed, each range needs comparing only with the last one joined.
    std::sort(ranges.begin(), ranges.end(),
              [](const seed_range& x, const seed_range& y) { return x.first < y.first; });
    std::vector<seed_range> joined;
    for (const auto& r : ranges) {
        // Ends are inclusive: 0 … 9 and 9 … 20 share seed 9.
        if (!joined.empty() && r.first <= joined.back().last) {
            throw std::runtime_error("seeds " + std::to_string(r.first) + " … " +
                                     std::to_string(std::min(r.last, joined.back().last)) +
                                     " are swept twice");
        }
        // 0 … 9 and 10 … 20 become 0 … 20. The sum cannot overflow, as 32-bit seeds are held in 64
        // bits.
        if (!joined.empty() && r.first == joined.back().last + 1) {
            joined.back().last = r.last;
        } else {
            joined.push_back(r);
        }
    }
    return joined;
}

std::uint64_t total_count(const line_counts& counts) {
    std::uint64_t total = 0;
    for (const auto& entry : counts) total += entry.second.count;
    return total;
}

}  // namespace

// Counts one seed, which must not have been added before. The ranges are left to the caller.
void summary::add(std::int32_t seed, const seed_lines& lines) {
    ++seeds;
    agreeing += lines.strict == lines.relaxed ? 1 : 0;
    add_line(strict, lines.strict, {1, seed});
    add_line(relaxed, lines.relaxed, {1, seed});
}

// Leaves ranges and seconds alone: run_sweep sets them itself, and merge_into combines them
// separately.
void summary::add_counts(const summary& other) {
    seeds += other.seeds;
    agreeing += other.agreeing;
    for (const auto& [line, stats] : other.strict) add_line(strict, line, stats);
    for (const auto& [line, stats] : other.relaxed) add_line(relaxed, line, stats);
}

// Positive when line is the greater number. For 0xBFE64F1C3265ADDA against 0xBFE64F1C3265ADD9,
// both negative, the result is -1.
std::int64_t ulp_distance(std::uint64_t line, std::uint64_t exact) {
    return ordered(line) - ordered(exact);
}

distance_stats distances(const line_counts& lines, std::uint64_t exact) {
    distance_stats d;
    // Starting from the opposite limits lets the first line set both extremes.
    d.min = std::numeric_limits<std::int64_t>::max();
    d.max = std::numeric_limits<std::int64_t>::min();
    double weighted = 0;
    std::uint64_t total = 0;
    for (const auto& [line, stats] : lines) {
        const std::int64_t distance = ulp_distance(line, exact);
        // Added rather than assigned, because 0.0 and -0.0 are separate lines at the same
        // distance.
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
    // Needs at least one line; with none this is 0/0, a NaN.
    d.mean = weighted / static_cast<double>(total);
    return d;
}

void merge_into(summary& a, const summary& b) {
    std::vector<seed_range> ranges = a.ranges;
    ranges.insert(ranges.end(), b.ranges.begin(), b.ranges.end());
    // Checked before anything in a changes, so an overlap throws and leaves a as it was.
    a.ranges = sorted_disjoint(std::move(ranges));
    a.add_counts(b);
    // The sum of the sweeps' times, which exceeds the elapsed time if they ran side by side.
    a.seconds += b.seconds;
}

std::string to_json(const summary& s, const exact_sums& exact) {
    nlohmann::json ranges = nlohmann::json::array();
    // Two integers in braces become a two-element array, which from_json reads back by position.
    for (const auto& r : s.ranges) ranges.push_back({r.first, r.last});
    const nlohmann::json j = {
        {"format", format_name},
        {"version", format_version},
        {"exact_sums", {{"strict", hex(exact.strict)}, {"relaxed", hex(exact.relaxed)}}},
        {"ranges", ranges},
        {"seeds", s.seeds},
        {"agreeing", s.agreeing},
        {"seconds", s.seconds},
        {"strict", lines_json(s.strict)},
        {"relaxed", lines_json(s.relaxed)},
    };
    return j.dump(1) + "\n";
}

summary from_json(const std::string& text, const exact_sums& exact) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The library's exceptions are not std::runtime_error, which callers catch, so they are
        // converted here and below.
        throw std::runtime_error(std::string("not JSON: ") + e.what());
    }
    try {
        // A missing key makes at() throw the library's exception, reported at the end as an
        // incomplete summary.
        if (j.at("format") != format_name || j.at("version") != format_version) {
            throw std::runtime_error("not a summary of this format and version");
        }
        const auto& sums = j.at("exact_sums");
        // Counts from different tables cannot be combined, since their distances would refer to
        // different sums.
        if (parse_hex(sums.at("strict")) != exact.strict || parse_hex(sums.at("relaxed")) != exact.relaxed) {
            throw std::runtime_error("made from other value tables (its exact sums differ)");
        }
        summary s;
        std::uint64_t range_seeds = 0;
        for (const auto& r : j.at("ranges")) {
            const seed_range range{r.at(0).get<std::int64_t>(), r.at(1).get<std::int64_t>()};
            // Tested before size() is used, which presumes that first does not exceed last.
            if (range.first > range.last || range.first < std::numeric_limits<std::int32_t>::min() ||
                range.last > std::numeric_limits<std::int32_t>::max()) {
                throw std::runtime_error("a seed range outside the signed 32-bit seeds");
            }
            s.ranges.push_back(range);
            range_seeds += range.size();
        }
        s.seeds = j.at("seeds").get<std::uint64_t>();
        s.agreeing = j.at("agreeing").get<std::uint64_t>();
        s.seconds = j.at("seconds").get<double>();
        s.strict = lines_from_json(j.at("strict"));
        s.relaxed = lines_from_json(j.at("relaxed"));
        // Each seed gives one strict and one relaxed line, so for the range 0 … 9 seeds and both
        // totals must be 10.
        if (s.seeds == 0 || s.seeds != range_seeds || total_count(s.strict) != s.seeds ||
            total_count(s.relaxed) != s.seeds || s.agreeing > s.seeds) {
            throw std::runtime_error("its counts do not add up to its seeds");
        }
        // Also rejects a file whose own ranges overlap, which the totals alone would not show.
        s.ranges = sorted_disjoint(std::move(s.ranges));
        return s;
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("not a complete summary: ") + e.what());
    }
}

}  // namespace shufadd::sweep
