// What a sweep found: how often each line occurred, and the derived statistics.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/report_line.h"
#include "common/ulp_distance.h"
#include "sweep/kernel.h"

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
};

// Returns the fingerprint of the workload these tables compute.
fingerprint fingerprint_of(const shared_tables& tables);

// How far any line can lie from its table's exact sum, whatever the order of the additions;
// a line beyond is no total of the workload.
struct line_bounds {
    double strict, relaxed;
};

// Returns the line bounds of the workload these tables compute.
line_bounds line_bounds_of(const shared_tables& tables);

// The workload this build sweeps: its tables, and what summaries made from it are checked
// against.
struct workload {
    shared_tables tables;
    fingerprint identity = fingerprint_of(tables);
    line_bounds bounds = line_bounds_of(tables);
};

// Statistics of the signed distance, in units in the last place, of one kind of line from
// its table's correctly rounded exact sum.
struct distance_stats {
    std::map<std::int64_t, std::uint64_t> histogram;  // distance -> seeds
    double mean = 0;
    std::int64_t min = 0, max = 0;
    std::int64_t first_seed_at_min = 0, first_seed_at_max = 0;
};

// Returns the distance statistics of lines measured from exact; lines must not be empty.
distance_stats distances(const line_counts& lines, std::uint64_t exact);

// Returns ranges sorted, with adjoining ranges joined into one. Throws a work_error if two of
// them share a seed.
std::vector<seed_range> sorted_disjoint(std::vector<seed_range> ranges);

// Merges b into a. Throws a work_error naming the problem, leaving a as it was, if their
// ranges overlap or their times add up beyond the largest double.
void merge_into(summary& a, const summary& b);

}  // namespace shufadd::sweep
