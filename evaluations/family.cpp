// The family's enumeration: every member, simplest first.
#include <algorithm>
#include <tuple>
#include <vector>

#include "evaluations/grammar.h"

namespace shufadd::evaluations {

namespace {

using namespace grammar;

// Returns what orders members simplest first (see family()).
auto simplicity_key(const evaluation& e) {
    // Tuples compare element by element, so an earlier entry outranks all later ones: one-thread
    // members come before every team, then fewer partial sums win. The vectors and blocks fields
    // are not in the key, so members that differ only there are ordered through partial_sums or
    // else tie.
    return std::make_tuple(e.threads > 1, partial_sums(e), index_of(e.lane_split), index_of(e.pass), e.unroll,
                           index_of(e.form), e.lanes, e.halvings, index_of(e.rest), e.offset, index_of(e.value_scaling),
                           index_of(e.accumulation), index_of(e.algorithm), e.parallelism, e.pairwise_block,
                           e.pairwise_unroll, e.pairwise_chunk, e.counter_block, e.counter_stack, e.threads,
                           index_of(e.team_join));
}

// Appends every OpenMP team: each size and join, each scaling, its threads summing in order
// (seq) or, for a chain (libgomp's threads run gcc's vectorised loop), by one vector.
void add_teams(std::vector<evaluation>& members) {
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        for (const int threads : team_sizes) {
            for (const joining j : {joining::chain, joining::tree}) {
                const evaluation team{.value_scaling = how, .threads = threads, .team_join = j};
                members.push_back(team);
                // The test on j keeps this loop from running for a tree, whose threads only sum in
                // order. A chain gets lanes 2, 4 and 8, each with and without the half-width tail.
                // Combinations the rules may refuse, such as a tree of two threads, are left to
                // the filter in every_member().
                for (int lanes = 2; j == joining::chain && lanes <= max_team_lanes; lanes *= 2) {
                    evaluation vector = team;
                    vector.form = shape::lanes;
                    vector.lanes = lanes;
                    members.push_back(vector);
                    vector.rest = tail::half_width;
                    members.push_back(vector);
                }
            }
        }
    }
}

// Appends the counter pairwise sum's other blocks and stack ends (pc itself is among the methods):
// D's std.algorithm.sum as gcc's and LLVM's fast-math leave it.
void add_counters(std::vector<evaluation>& members) {
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        for (int b = 0; b < static_cast<int>(counter_block_names.size()); ++b) {
            for (int s = 0; s < static_cast<int>(counter_stack_names.size()); ++s) {
                // every_member() appends this pair in its list of methods, and nothing later
                // removes duplicates. Of the 3 × 3 pairs, 8 remain for each scaling.
                if (b == 0 && s == 0) continue;
                members.push_back(
                    {.value_scaling = how, .algorithm = method::counter, .counter_block = b, .counter_stack = s});
            }
        }
    }
}

// Appends clang's regrouped arrivals for every unroll (a121 is among the passes): each scaling,
// each of the SSE2 loop's vectors (2 lanes interleaved 1, 2 or 4 times).
void add_arrivals(std::vector<evaluation>& members) {
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        for (int unroll = min_unroll; unroll <= max_unroll; ++unroll) {
            for (const int interleave : arrivals_interleaves) {
                evaluation e{
                    .value_scaling = how, .pass = grouping::arrivals_rising, .form = shape::lanes, .unroll = unroll};
                // Two interleaved vectors of 2 lanes add exactly as one vector of 4, so interleave
                // 2 is spelled lanes 4, vectors 1. Interleave 1 gives lanes 2, vectors 1, and
                // interleave 4 gives lanes 2, vectors 4.
                e.lanes = interleave == 2 ? 2 * arrivals_vector_lanes : arrivals_vector_lanes;
                e.vectors = interleave == 2 ? 1 : interleave;
                members.push_back(e);
            }
        }
    }
}

// Appends Eigen's redux for each vector of two packets (SSE2, AVX, AVX-512) and each offset of
// its first aligned value.
void add_redux(std::vector<evaluation>& members) {
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        for (const int lanes : redux_lanes) {
            // Offsets stay below one packet, half the lanes: 4 lanes give only offset 1, 8 lanes
            // give 1 to 3, and 16 lanes give 1 to 7.
            for (int offset = 1; offset < lanes / 2; ++offset) {  // offset 0: among the tails
                members.push_back({.value_scaling = how,
                                   .form = shape::lanes,
                                   .lanes = lanes,
                                   .rest = tail::eigen_redux,
                                   .offset = offset});
            }
        }
    }
}

// Generates more candidates than the family holds, lets is_member() discard the rest, then sorts.
// The loops can thus stay plain products of field values while the rules of membership live in one
// place.
std::vector<evaluation> every_member() {
    std::vector<evaluation> members;
    add_arrivals(members);
    add_redux(members);
    add_counters(members);
    for (const scaling how : {scaling::division, scaling::reciprocal}) {
        members.push_back({.value_scaling = how, .accumulation = precision::x87});
        // The pairwise method is absent here because it also needs a block, an unroll and a chunk,
        // which the loops below supply.
        for (const method m : {method::exact, method::kahan, method::neumaier, method::numpy, method::counter,
                               method::long_double, method::cascade4, method::cascade8}) {
            members.push_back({.value_scaling = how, .algorithm = m});
        }
        for (int p = 1; p <= max_parallelism; ++p) {
            members.push_back({.value_scaling = how, .algorithm = method::kahan, .parallelism = p});
        }
        // Blocks 16 to 256 by doubling, unrolls 1 to 8 and five chunk settings make 5 × 4 × 5 =
        // 100 candidates for each scaling; chunk 0 means one undivided chunk.
        for (int block = min_pairwise_block; block <= max_pairwise_block; block *= 2) {
            for (int unroll = 1; unroll <= max_pairwise_unroll; unroll *= 2) {
                for (const int chunk : {0, 1024, 2048, 4096, 8192}) {
                    members.push_back({.value_scaling = how,
                                       .algorithm = method::pairwise,
                                       .pairwise_block = block,
                                       .pairwise_unroll = unroll,
                                       .pairwise_chunk = chunk});
                }
            }
        }
        for (int k = 1; k <= max_halvings; ++k) {
            members.push_back(
                {.value_scaling = how, .pass = grouping::fours_paired, .form = shape::ranges, .halvings = k});
        }
        members.push_back({.value_scaling = how, .lane_split = split::chained, .accumulation = precision::x87});
        // The name lists' sizes bound these loops and the indices are cast to the enumerations, so
        // each list must keep its enumeration's order and length; a choice without a name would
        // never be generated.
        for (int s = 0; s < static_cast<int>(split_names.size()); ++s) {
            for (int g = 0; g < static_cast<int>(pass_names.size()); ++g) {
                for (int t = 0; t < static_cast<int>(tail_names.size()); ++t) {
                    evaluation e{how, static_cast<split>(s), static_cast<grouping>(g)};
                    e.rest = static_cast<tail>(t);
                    // Appended before lanes and form are set, so this copy is the plain sequential
                    // shape.
                    members.push_back(e);
                    for (int lanes = 1; lanes <= max_partial_sums; lanes *= 2) {
                        e.lanes = lanes;
                        e.form = shape::lanes;
                        // The product bounds the count: with a limit of 64 partial sums, 16 lanes
                        // take 1 to 4 vectors.
                        for (int vectors = 1; lanes * vectors <= max_partial_sums; ++vectors) {
                            e.vectors = vectors;
                            members.push_back(e);
                        }
                        // The same e is reused, so the count left by the vectors loop must be
                        // cleared before the blocks shape is appended.
                        e.vectors = 1;
                        e.form = shape::blocks;
                        e.blocks = blocks_per_step;
                        members.push_back(e);
                        // Restored so that the next lane count's vector shapes do not carry a
                        // block count.
                        e.blocks = 1;
                    }
                }
            }
        }
    }
    add_teams(members);
    // This drops nonmembers but not repeats, so a member appended by two loops would be listed
    // twice.
    std::erase_if(members, [](const evaluation& e) { return !is_member(e); });
    // Stability keeps members with equal keys in the order they were appended, so reordering the
    // loops or the add_ calls can change the family's order.
    std::stable_sort(members.begin(), members.end(), simpler);
    return members;
}

}  // namespace

bool simpler(const evaluation& a, const evaluation& b) { return simplicity_key(a) < simplicity_key(b); }

// The list is built on the first call, once even if several threads call together, and later calls
// return the same vector, so references to its elements stay valid until the program's static
// objects are destroyed.
const std::vector<evaluation>& family() {
    static const std::vector<evaluation> members = every_member();
    return members;
}

}  // namespace shufadd::evaluations
