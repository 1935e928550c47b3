// What a sweep found: how often each line occurred, and the derived statistics.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kernel.h"

namespace shufadd::sweep {

// An inclusive range of seeds.
struct seed_range {
    std::int64_t first;
    std::int64_t last;
    std::uint64_t size() const { return static_cast<std::uint64_t>(last - first + 1); }
    bool operator==(const seed_range&) const = default;
};

// How often one line occurred, and the smallest seed that printed it.
struct line_stats {
    std::uint64_t count = 0;
    std::int64_t first_seed = 0;
};

// Occurrences of each distinct line, keyed by its bit pattern.
using line_counts = std::map<std::uint64_t, line_stats>;

struct summary {
    std::vector<seed_range> ranges;  // the seeds swept: sorted, disjoint
    std::uint64_t seeds = 0;
    std::uint64_t agreeing = 0;  // seeds whose relaxed line equals their strict line
    line_counts strict, relaxed;
    double seconds = 0;  // wall time the sweeps took, added up

    // Counts the lines of one seed.
    void add(std::int32_t seed, const seed_lines& lines);
    // Adds the counts of other, a sweep of seeds disjoint from these (ranges are not touched).
    void add_counts(const summary& other);
};

// The two correctly rounded exact sums that distances are measured from.
struct exact_sums {
    std::uint64_t strict;   // of the division-scaled table
    std::uint64_t relaxed;  // of the reciprocal-scaled table
};

// What identifies the workload a summary was made from: the exact sums of both value tables
// and the lines of a few fixed seeds, so that other tables or another shuffle are told apart.
struct fingerprint {
    exact_sums exact;
    std::vector<std::pair<std::int32_t, seed_lines>> seeds;
    // Not part of the identity, but derived from the same tables: how far any line can lie
    // from its exact sum, whatever the order of the additions; a line beyond is refused.
    struct {
        double strict, relaxed;
    } max_error;
};

// Returns the fingerprint of the workload these tables compute.
fingerprint fingerprint_of(const shared_tables& tables);

// Statistics of the signed distance, in units in the last place, of one kind of line from
// its table's correctly rounded exact sum.
struct distance_stats {
    std::map<std::int64_t, std::uint64_t> histogram;  // distance -> seeds
    double mean = 0;
    std::int64_t min = 0, max = 0;
    std::int64_t first_seed_at_min = 0, first_seed_at_max = 0;
};

// Returns the signed number of binary64 numbers from exact to line (both bit patterns), for
// lines of the same sign as exact (every line a summary can hold).
std::int64_t ulp_distance(std::uint64_t line, std::uint64_t exact);

// Returns the distance statistics of lines measured from exact; lines must not be empty.
distance_stats distances(const line_counts& lines, std::uint64_t exact);

// Merges b into a. Throws std::runtime_error naming the problem if their ranges overlap.
void merge_into(summary& a, const summary& b);

// Returns the summary as a JSON object carrying the fingerprint of its workload.
nlohmann::json summary_json(const summary& s, const fingerprint& print);

// Returns the summary in j. Throws std::runtime_error naming the problem if j is not such a
// summary, is of another version, does not add up, or carries another fingerprint than print.
// An empty summary (no seeds) is accepted only if allow_empty.
summary summary_from_json(const nlohmann::json& j, const fingerprint& print, bool allow_empty = false);

// Returns the JSON value in text. Throws std::runtime_error ("not JSON: …") if it is not JSON.
nlohmann::json parse_json(const std::string& text);

// Throws std::runtime_error unless j is an object of the named format (its "format" field)
// and version, naming both versions when they differ; kind names the file in the message.
void check_format(const nlohmann::json& j, const char* name, int version, const char* kind);

// Returns the count in j[name]. Throws std::runtime_error unless it is a whole number from 0 to
// 2^64 − 1 (not negative, not fractional, not wrapped).
std::uint64_t count_from_json(const nlohmann::json& j, const char* name);

// Returns the seed in value. Throws std::runtime_error unless it is an integer in the signed
// 32-bit range.
std::int64_t seed_from_json(const nlohmann::json& value);

// Returns the summary as JSON text, complete enough to merge.
std::string to_json(const summary& s, const fingerprint& print);

// Returns the summary in JSON text, as summary_from_json checks it.
summary from_json(const std::string& text, const fingerprint& print);

}  // namespace shufadd::sweep
