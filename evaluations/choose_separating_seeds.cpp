// choose_separating_seeds: chooses the seeds on which every two members of the family give
// different lines, and prints them as the table in separating_seeds.cpp.
//
// The procedure: start with the whole family as one class of members not yet told apart.
// Repeatedly take, among the candidate seeds 0 … candidates−1 not yet chosen, the one after
// which the fewest pairs of members remain untold apart (the first such seed on a tie), and
// split every class by the members' lines for it; stop when every class has one member.
// Members alone in their class are not evaluated again. A class that no candidate splits
// would be two spellings of one computation: the tool then names them and fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "evaluations/evaluations.h"

namespace {

using namespace shufadd::evaluations;

// Candidate seeds 0 … candidate_count − 1: enough that each round has a good choice.
constexpr std::int32_t candidate_count = 256;

using classes = std::vector<std::vector<evaluation>>;

// Returns the classes split by each member's line for seed.
classes split_by_lines(const classes& current, const prepared_seed& seed) {
    classes next;
    for (const auto& members : current) {
        std::map<std::uint64_t, std::vector<evaluation>> by_line;
        for (const evaluation& e : members) by_line[total_bits(e, seed)].push_back(e);
        for (auto& [line, group] : by_line) next.push_back(std::move(group));
    }
    return next;
}

// Returns the pairs of members in the same class, and drops the classes of one member.
std::size_t untold_pairs(classes& current) {
    std::erase_if(current, [](const auto& members) { return members.size() < 2; });
    std::size_t pairs = 0;
    for (const auto& members : current) pairs += members.size() * (members.size() - 1) / 2;
    return pairs;
}

}  // namespace

int main() {
    const auto started = std::chrono::steady_clock::now();
    classes current{family()};
    std::vector<std::int32_t> chosen;
    std::vector<prepared_seed> candidates;
    for (std::int32_t s = 0; s < candidate_count; ++s) candidates.emplace_back(s);
    std::vector<bool> used(candidate_count, false);
    while (untold_pairs(current) > 0) {
        std::size_t best_pairs = untold_pairs(current);
        int best = -1;
        classes best_split;
        for (int c = 0; c < candidate_count; ++c) {
            if (used[c]) continue;
            classes next = split_by_lines(current, candidates[c]);
            const std::size_t pairs = untold_pairs(next);
            if (pairs < best_pairs) {
                best_pairs = pairs;
                best = c;
                best_split = std::move(next);
            }
        }
        if (best < 0) {
            std::fprintf(stderr, "choose_separating_seeds: no candidate tells these apart:");
            for (const auto& e : current.front()) std::fprintf(stderr, " %s", canonical_text(e).c_str());
            std::fprintf(stderr, "\n");
            return EXIT_FAILURE;
        }
        used[best] = true;
        chosen.push_back(best);
        current = std::move(best_split);
        std::fprintf(stderr, "seed %d: %zu pairs left\n", best, best_pairs);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("// %zu members, told apart by %zu seeds (chosen in %.1f s)\n", family().size(), chosen.size(),
                seconds);
    std::printf("constexpr std::array<std::int32_t, %zu> seeds = {", chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) std::printf("%s%d", i == 0 ? "" : ", ", chosen[i]);
    std::printf("};\n");
    return EXIT_SUCCESS;
}
