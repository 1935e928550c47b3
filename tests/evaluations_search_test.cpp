// The separating seeds, and searching the family for the member that gives observed lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "evaluations/evaluations.h"
#include "reference/reference.h"

namespace {

using namespace shufadd::evaluations;

// Returns whether a and b are one of the alike pairs, in either order.
bool alike(const evaluation& a, const evaluation& b) {
    for (const alike_pair& p : alike_pairs()) {
        if ((p.simpler == a && p.other == b) || (p.simpler == b && p.other == a)) return true;
    }
    return false;
}

TEST(SeparatingSeeds, EveryTwoMembersGiveDifferentLinesOnSomeSeed) {
    std::vector<prepared_seed> seeds;
    for (const std::int32_t s : separating_seeds()) seeds.emplace_back(s);
    std::map<std::vector<std::uint64_t>, std::vector<evaluation>> by_lines;
    for (const evaluation& e : family()) {
        std::vector<std::uint64_t> lines;
        for (const auto& s : seeds) lines.push_back(total_bits(e, s));
        auto& same = by_lines[lines];
        for (const evaluation& other : same) {
            EXPECT_TRUE(alike(e, other)) << canonical_text(e) << " and " << canonical_text(other)
                                         << " give the same line on every separating seed";
        }
        same.push_back(e);
    }
}

// The alike pairs are members, listed simpler first, that really agree on every separating
// seed (so that the list cannot outlive the reason for it).
TEST(SeparatingSeeds, AlikePairsAreMembersThatAgreeOnEverySeparatingSeed) {
    ASSERT_FALSE(alike_pairs().empty());
    for (const alike_pair& p : alike_pairs()) {
        EXPECT_TRUE(is_member(p.simpler) && is_member(p.other)) << canonical_text(p.simpler);
        EXPECT_TRUE(simpler(p.simpler, p.other)) << canonical_text(p.simpler) << " " << canonical_text(p.other);
        for (const std::int32_t s : separating_seeds()) {
            const prepared_seed seed(s);
            EXPECT_EQ(total_bits(p.simpler, seed), total_bits(p.other, seed))
                << canonical_text(p.simpler) << " and " << canonical_text(p.other) << " seed " << s;
        }
    }
}

TEST(Search, FindsTheRelaxedProgramAndOnlyIt) {
    std::vector<observation> observed;
    for (const std::int32_t s : separating_seeds()) observed.push_back({s, reference::expected_lines(s).relaxed});
    const search_result r = search(observed, family());
    ASSERT_EQ(r.reproducing.size(), 1u);
    EXPECT_EQ(r.reproducing.front(), relaxed);
}

TEST(Search, MadeUpLinesAreReproducedByNone) {
    std::vector<observation> observed;
    for (const std::int32_t s : separating_seeds()) observed.push_back({s, reference::expected_lines(s).strict});
    observed[2].bits ^= 0x10;  // the strict lines, one of them off in a low bit
    const search_result r = search(observed, family());
    EXPECT_TRUE(r.reproducing.empty());
    EXPECT_EQ(r.nearest, strict);
    EXPECT_EQ(r.nearest_matched, observed.size() - 1);
    EXPECT_EQ(r.nearest_miss, observed[2].seed);
}

// The nearest member is the one that reproduces the most lines, not the longest run from the
// first: the relaxed lines with the first one made up are nearest to relaxed.
TEST(Search, NearestReproducesTheMostLines) {
    std::vector<observation> observed;
    for (const std::int32_t s : separating_seeds()) observed.push_back({s, reference::expected_lines(s).relaxed});
    observed[0].bits ^= 0x10;
    const search_result r = search(observed, family());
    EXPECT_TRUE(r.reproducing.empty());
    EXPECT_EQ(r.nearest, relaxed);
    EXPECT_EQ(r.nearest_matched, observed.size() - 1);
    EXPECT_EQ(r.nearest_miss, observed[0].seed);
}

}  // namespace
