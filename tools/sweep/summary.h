// What a sweep found: how often each line occurred, and the derived statistics.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kernel.h"

namespace shufadd::sweep {

// An inclusive range of seeds.
struct seed_range {
    std::int64_t first;
    std::int64_t last;
    std::uint64_t size() const { return static_cast<std::uint64_t>(last - first + 1); }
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

// Statistics of the signed distance, in units in the last place, of one kind of line from
// its table's correctly rounded exact sum.
struct distance_stats {
    std::map<std::int64_t, std::uint64_t> histogram;  // distance -> seeds
    double mean = 0;
    std::int64_t min = 0, max = 0;
    std::int64_t first_seed_at_min = 0, first_seed_at_max = 0;
};

// Returns the signed number of binary64 numbers from exact to line (both bit patterns).
std::int64_t ulp_distance(std::uint64_t line, std::uint64_t exact);

// Returns the distance statistics of lines measured from exact; lines must not be empty.
distance_stats distances(const line_counts& lines, std::uint64_t exact);

// Merges b into a. Throws std::runtime_error naming the problem if their ranges overlap.
void merge_into(summary& a, const summary& b);

// Returns the summary as JSON text, complete enough to merge.
std::string to_json(const summary& s, const exact_sums& exact);

// Returns the summary in JSON text. Throws std::runtime_error naming the problem if the text is
// not such a summary, is inconsistent, or was made from tables with other exact sums.
summary from_json(const std::string& text, const exact_sums& exact);

}  // namespace shufadd::sweep
