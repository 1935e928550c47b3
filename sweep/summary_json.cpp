#include "sweep/summary_json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "sweep/json_fields.h"

namespace shufadd::sweep {

namespace {

using nlohmann::json;

// Identifies a summary file and its layout; a summary of another version is refused.
constexpr const char* format_name = "shufadd_sweep summary";
constexpr int format_version = 2;
// Returns the bit pattern of 16 hexadecimal digits in j[name].
std::uint64_t hex_field(const json& j, const char* name) {
    const std::string text = string_field(j, name);
    const read_line got = read_hex_line(text);
    if (got.fault != line_fault::none) {
        throw work_error("", excerpt(json(text)) + " is not a report line: " + line_fault_reason(got.fault));
    }
    return got.bits;
}

// Returns the line in entry["line"], refusing one farther from exact than bound: no order or
// grouping of the workload's additions can print it.
std::uint64_t line_field(const json& entry, std::uint64_t exact, double bound) {
    const std::uint64_t bits = hex_field(entry, "line");
    const double error = std::fabs(std::bit_cast<double>(bits) - std::bit_cast<double>(exact));
    if (!(error <= bound)) {
        throw work_error("", "line " + hex_line(bits) +
                                 " is not a total of this workload (farther from the exact sum "
                                 "than any order of its additions can stray)");
    }
    return bits;
}

// Returns a + b, refusing a sum that does not fit 64 bits.
std::uint64_t checked_add(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw work_error("", "its counts overflow 64 bits");
    return sum;
}

json encode_lines(const line_counts& counts) {
    auto list = json::array();
    for (const auto& [line, stats] : counts) {
        list.push_back({{"line", hex_line(line)}, {"count", stats.count}, {"first_seed", stats.first_seed}});
    }
    return list;
}

// Returns the lines in list, each within bound of exact, and sets total to their counts added
// up.
line_counts decode_lines(const json& list, std::uint64_t exact, double bound, std::uint64_t& total) {
    line_counts counts;
    total = 0;
    for (const auto& entry : list) {
        const line_stats stats{count_field(entry, "count"), seed_value(field(entry, "first_seed"))};
        if (stats.count == 0) throw work_error("", "a line with a count of 0");
        if (!counts.try_emplace(line_field(entry, exact, bound), stats).second) {
            throw work_error("", "a line listed twice");
        }
        total = checked_add(total, stats.count);
    }
    return counts;
}

// Throws unless every line's first seed lies in one of ranges.
void check_first_seeds(const line_counts& counts, const std::vector<seed_range>& ranges) {
    for (const auto& [line, stats] : counts) {
        const bool inside = std::any_of(ranges.begin(), ranges.end(), [seed = stats.first_seed](const seed_range& r) {
            return r.first <= seed && seed <= r.last;
        });
        if (!inside) {
            throw work_error("", "line " + hex_line(line) + " has its first seed " + std::to_string(stats.first_seed) +
                                     " outside the seeds swept");
        }
    }
}

// Throws, naming the entry, unless each line's first seed prints that line: the kernel run once
// for each seed named. What this cannot find without sweeping every seed again: a count moved
// from one line to another (the counts still add up), or a first seed moved to a later seed
// that prints the same line (the seed still prints it; only the seeds before it tell).
void check_first_seed_lines(const summary& s, const shared_tables& tables) {
    std::vector<std::int32_t> order(N);
    std::map<std::int64_t, seed_lines> printed;  // by seed: a seed may be first for both kinds
    const auto lines_of = [&](std::int64_t seed) {
        auto [it, fresh] = printed.try_emplace(seed);
        if (fresh) it->second = lines_of_seed(tables, static_cast<std::int32_t>(seed), order.data());
        return it->second;
    };
    const struct {
        const char* kind;
        const line_counts* counts;
        std::uint64_t seed_lines::*printed_line;
    } kinds[] = {{"strict", &s.strict, &seed_lines::strict}, {"relaxed", &s.relaxed, &seed_lines::relaxed}};
    for (const auto& [kind, counts, printed_line] : kinds) {
        for (const auto& [line, stats] : *counts) {
            const std::uint64_t there = lines_of(stats.first_seed).*printed_line;
            if (there == line) continue;
            throw work_error("", std::string("the ") + kind + " line " + hex_line(line) +
                                     " is not what its first seed " + std::to_string(stats.first_seed) + " prints (" +
                                     hex_line(there) + ")");
        }
    }
}

json encode_fingerprint(const fingerprint& identity) {
    auto seeds = json::array();
    for (const auto& [seed, lines] : identity.seeds) {
        seeds.push_back({{"seed", seed}, {"strict", hex_line(lines.strict)}, {"relaxed", hex_line(lines.relaxed)}});
    }
    return {
        {"exact_sums", {{"strict", hex_line(identity.exact.strict)}, {"relaxed", hex_line(identity.exact.relaxed)}}},
        {"seeds", seeds}};
}

// Throws, naming the first difference, unless j is the fingerprint ours.
void check_fingerprint(const json& j, const fingerprint& ours) {
    const auto differs = [](const std::string& what, std::uint64_t in_build, std::uint64_t in_file) {
        return work_error("", "made by another workload: " + what + " is " + hex_line(in_file) + " there, " +
                                  hex_line(in_build) + " in this build");
    };
    const json& sums = field(j, "exact_sums");
    if (const auto theirs = hex_field(sums, "strict"); theirs != ours.exact.strict) {
        throw differs("the exact sum of the strict table", ours.exact.strict, theirs);
    }
    if (const auto theirs = hex_field(sums, "relaxed"); theirs != ours.exact.relaxed) {
        throw differs("the exact sum of the relaxed table", ours.exact.relaxed, theirs);
    }
    const json& seeds = array_field(j, "seeds");
    if (seeds.size() != ours.seeds.size()) {
        throw work_error("", "made by another workload: its fingerprint lists other seeds");
    }
    for (std::size_t i = 0; i < ours.seeds.size(); ++i) {
        const auto& [seed, lines] = ours.seeds[i];
        if (seed_value(field(seeds[i], "seed")) != seed) {
            throw work_error("", "made by another workload: its fingerprint lists other seeds");
        }
        const std::string name = "line of seed " + std::to_string(seed);
        if (const auto theirs = hex_field(seeds[i], "strict"); theirs != lines.strict) {
            throw differs("the strict " + name, lines.strict, theirs);
        }
        if (const auto theirs = hex_field(seeds[i], "relaxed"); theirs != lines.relaxed) {
            throw differs("the relaxed " + name, lines.relaxed, theirs);
        }
    }
}

// Returns the seed ranges in list, sorted and joined, and sets seeds to the seeds they hold.
std::vector<seed_range> decode_ranges(const json& list, std::uint64_t& seeds) {
    std::vector<seed_range> ranges;
    seeds = 0;
    for (const auto& r : list) {
        if (!r.is_array() || r.size() != 2) throw work_error("", "seed range " + excerpt(r) + " is not [first, last]");
        const seed_range range{seed_value(r[0]), seed_value(r[1])};
        if (range.first > range.last) {
            throw work_error("", "seed range [" + std::to_string(range.first) + ", " + std::to_string(range.last) +
                                     "] is not [first, last] with first <= last");
        }
        ranges.push_back(range);
        seeds = checked_add(seeds, range.size());
    }
    return sorted_disjoint(std::move(ranges));
}

// Returns the summary in j, its parts read and checked one by one.
summary decode_checked_summary(const json& j, const workload& w, bool allow_empty) {
    check_format(j, format_name, format_version, "summary");
    check_fingerprint(field(j, "fingerprint"), w.identity);
    summary s;
    std::uint64_t range_seeds = 0;
    s.ranges = decode_ranges(array_field(j, "ranges"), range_seeds);
    s.seeds = count_field(j, "seeds");
    s.agreeing = count_field(j, "agreeing");
    s.seconds = number_field(j, "seconds");
    std::uint64_t strict_total = 0, relaxed_total = 0;
    s.strict = decode_lines(array_field(j, "strict"), w.identity.exact.strict, w.bounds.strict, strict_total);
    s.relaxed = decode_lines(array_field(j, "relaxed"), w.identity.exact.relaxed, w.bounds.relaxed, relaxed_total);
    if (s.seeds != range_seeds || strict_total != s.seeds || relaxed_total != s.seeds || s.agreeing > s.seeds) {
        throw work_error("", "its counts do not add up to its seeds");
    }
    if (s.seeds == 0 && !allow_empty) throw work_error("", "it holds no seeds");
    if (!std::isfinite(s.seconds) || s.seconds < 0) throw work_error("", "its time is not a duration");
    check_first_seeds(s.strict, s.ranges);
    check_first_seeds(s.relaxed, s.ranges);
    check_first_seed_lines(s, w.tables);
    return s;
}

}  // namespace

json encode_summary(const summary& s, const fingerprint& identity) {
    json ranges = json::array();
    for (const auto& r : s.ranges) ranges.push_back({r.first, r.last});
    return {
        {"format", format_name},
        {"version", format_version},
        {"fingerprint", encode_fingerprint(identity)},
        {"ranges", ranges},
        {"seeds", s.seeds},
        {"agreeing", s.agreeing},
        {"seconds", s.seconds},
        {"strict", encode_lines(s.strict)},
        {"relaxed", encode_lines(s.relaxed)},
    };
}

std::string summary_text(const summary& s, const fingerprint& identity) {
    return encode_summary(s, identity).dump(1) + "\n";
}

summary decode_summary(const json& j, const workload& w, bool allow_empty) {
    try {
        return decode_checked_summary(j, w, allow_empty);
    } catch (const json::exception& e) {
        throw work_error("", std::string("not a complete summary: ") + e.what());
    }
}

summary read_summary_text(const std::string& text, const workload& w) {
    return decode_summary(parse_json_text(text), w);
}

}  // namespace shufadd::sweep
