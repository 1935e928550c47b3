// The search of the family for a program's lines: which members reproduce them, and how many
// each matches.
#include <cstddef>
#include <span>
#include <vector>

#include "evaluations/evaluations.h"

namespace shufadd::evaluations {

// Returns one record per candidate, at the candidate's own index. The observations are the outer
// loop because preparing a seed reorders whole value tables: each is prepared once and shared by
// all candidates.
std::vector<match_record> match(std::span<const observation> observed, std::span<const evaluation> candidates) {
    std::vector<match_record> records(candidates.size());
    prepared_seed seed(0);
    for (const observation& o : observed) {
        seed.prepare(o.seed);
        for (std::size_t c = 0; c < candidates.size(); ++c) {
            if (total_bits(candidates[c], seed) == o.bits) {
                ++records[c].matched;
            } else if (!records[c].first_miss) {
                // Set once, so it keeps the earliest miss in the order observed.
                records[c].first_miss = o.seed;
            }
        }
    }
    return records;
}

// Unlike match, drops a candidate at its first miss, so later seeds cost only the survivors' sums.
// With nothing observed, all candidates are returned.
std::vector<evaluation> reproducing(std::span<const observation> observed, std::span<const evaluation> candidates) {
    std::vector<evaluation> alive(candidates.begin(), candidates.end());
    prepared_seed seed(0);
    for (const observation& o : observed) {
        seed.prepare(o.seed);
        std::erase_if(alive, [&](const evaluation& e) { return total_bits(e, seed) != o.bits; });
        if (alive.empty()) break;
    }
    return alive;
}

// Needs records[c] to belong to candidates[c], and observations to be the count those records were
// made from.
search_result summarise(std::span<const evaluation> candidates, std::span<const match_record> records,
                        std::size_t observations) {
    search_result result;
    // One past the end means no best yet; testing that first keeps records[best] in range.
    std::size_t best = candidates.size();
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        if (records[c].matched == observations) result.reproducing.push_back(candidates[c]);
        if (best == candidates.size() || records[c].matched > records[best].matched) best = c;  // first of equals
    }
    if (best < candidates.size()) {
        result.nearest = candidates[best];
        result.nearest_matched = records[best].matched;
        // A nearest member that missed nothing has no first_miss and gets 0.
        result.nearest_miss = records[best].first_miss.value_or(0);
    }
    return result;
}

search_result search(std::span<const observation> observed, std::span<const evaluation> candidates) {
    return summarise(candidates, match(observed, candidates), observed.size());
}

}  // namespace shufadd::evaluations
