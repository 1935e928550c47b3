// The other spellings: for a computation, the member's text that names it when its own fields
// are written otherwise (one vector written with its count, ranges or pools that split alike, ...).
#include <vector>

#include "evaluations/grammar.h"
#include "evaluations/library_sums.h"

namespace shufadd::evaluations::grammar {

namespace {

// Returns where the ranges shape's additions start when the values are halved `halvings`
// times: each pass's first value, then each value a range leaves over.
std::vector<int> ranges_layout(int halvings) {
    std::vector<int> starts;
    for (int r = 0; r < (1 << halvings); ++r) {
        const int begin = range_start(N, halvings, r), end = range_start(N, halvings, r + 1);
        for (int v = begin; v < end; v += v + pass_values <= end ? pass_values : 1) starts.push_back(v);
    }
    return starts;
}

// Returns the fewest halvings whose ranges add the values as e's do (0: as g4p-seq).
int fewest_alike_halvings(const evaluation& e) {
    const std::vector<int> layout = ranges_layout(e.halvings);
    int k = 0;
    while (ranges_layout(k) != layout) ++k;
    return k;
}

// Returns the widest chunk (at most the family's) that sums the values as chunks of c do: chunks
// of 2c add as chunks of c when there is one whole chunk of 2c, which pairwise splits into two
// of c, and less than c after it (10000 values in chunks of 4096 add as in chunks of 8192).
int widest_alike_chunk(int c) {
    while (2 * c <= max_pairwise_chunk && N / (2 * c) == 1 && N % (2 * c) < c) c *= 2;
    return c;
}

// Returns the smallest parallelism whose parallel kahan splits the values as e's does.
int first_alike_parallelism(const evaluation& e) {
    const auto leaves = kahan_parallel_leaves(N, e.parallelism);
    int p = 1;
    while (kahan_parallel_leaves(N, p) != leaves) ++p;
    return p;
}

// Returns the pairwise sum that sums in chunks as e (a pairwise sum in chunks) does and is
// written otherwise: the widest alike chunk, or numpy's own; none if e is so written.
std::optional<evaluation> pairwise_respelled(const evaluation& e) {
    evaluation same = e;
    same.pairwise_chunk = widest_alike_chunk(e.pairwise_chunk);
    if (same.pairwise_block == numpy_rule.block && same.pairwise_unroll == numpy_rule.unroll &&
        same.pairwise_chunk == numpy_rule.chunk) {
        return evaluation{.value_scaling = e.value_scaling, .algorithm = method::numpy};
    }
    if (same != e) return same;
    return std::nullopt;
}

// Returns the parallel kahan of the smallest parallelism that splits the values as e (a
// parallel kahan, parallelism 1 … 64) does, if it is not e.
std::optional<evaluation> kahan_respelled(const evaluation& e) {
    evaluation same = e;
    same.parallelism = first_alike_parallelism(e);
    if (same.parallelism != e.parallelism) return same;
    return std::nullopt;
}

// Returns the fewest ranges (or none) that add as e's ranges (halvings 1 … 6) do, if fewer.
std::optional<evaluation> ranges_respelled(const evaluation& e) {
    // Ranges whose halves are whole passes add as fewer ranges, or as no ranges at all.
    evaluation same = e;
    same.halvings = fewest_alike_halvings(e);
    if (same.halvings == 0) same.form = shape::sequential;
    if (same.halvings != e.halvings) return same;
    return std::nullopt;
}

// Returns what e's lanes added in order (tail lc, a vector of 4 lanes or more) are written as,
// if anything: scalar totals chained, or a split's lane totals.
std::optional<evaluation> ordered_lanes_respelled(const evaluation& e) {
    // One vector's lanes added in order are L scalar totals chained; four lanes' totals of
    // V vectors, none left over, are the four lane totals of a split, each V totals chained.
    evaluation same = e;
    if (e.vectors == 1) {
        same.vectors = e.lanes;
        same.lanes = 1;
        same.rest = tail::in_order;
        return same;
    }
    if (e.lanes == split_lanes && tail_values(e) == 0) {
        same.lane_split = split::chained;
        same.lanes = 1;
        same.rest = tail::in_order;
        return same;
    }
    return std::nullopt;
}

// Returns the shape that e's lanes shape is written as, if written otherwise: one lane of one
// vector as seq, two vectors of L lanes as one of 2L.
std::optional<evaluation> vectors_respelled(const evaluation& e) {
    evaluation same = e;
    if (e.lanes == 1 && e.vectors == 1) {
        same.form = shape::sequential;
        return same;
    }
    if (e.vectors == 2) {
        same.lanes = 2 * e.lanes;
        same.vectors = 1;
        return same;
    }
    return std::nullopt;
}

// Returns the pass clang's arrivals regrouped U at a time are written as, if written otherwise:
// two at a time, ((t + q0) + q1), add in order (no pass); four at a time are a121.
std::optional<evaluation> arrivals_respelled(const evaluation& e) {
    if (e.unroll != min_unroll && e.unroll != a121_unroll) return std::nullopt;
    evaluation same = e;
    same.pass = e.unroll == a121_unroll ? grouping::arrivals_121 : grouping::none;
    same.unroll = 0;
    return same;
}

// Returns the shape of its own that e's split is, if any: four chained running totals are
// v1x4; four halved lane totals, nothing left over or a half-width step, are 4× as many lanes.
std::optional<evaluation> split_respelled(const evaluation& e) {
    if (e.lane_split == split::chained && e.form == shape::sequential && e.rest == tail::in_order) {
        evaluation same = e;
        same.lane_split = split::none;
        same.form = shape::lanes;
        same.vectors = split_lanes;
        return same;
    }
    const bool tail_widens = (e.rest == tail::in_order && tail_values(e) == 0) || e.rest == tail::half_vector;
    if (e.lane_split == split::halved && tail_widens && split_lanes * shape_partial_sums(e) <= max_partial_sums) {
        // Each lane total's lanes, then the totals halved, is one halving of 4× as many lanes;
        // so is a half-width step on each lane total's last values one on the wide vector's.
        evaluation same = e;
        same.lane_split = split::none;
        same.lanes = split_lanes * e.lanes;
        if (same.form == shape::sequential) same.form = shape::lanes;
        return same;
    }
    return std::nullopt;
}

}  // namespace

std::optional<evaluation> respelled(const evaluation& e) {
    if (e.algorithm == method::kahan && e.parallelism >= 1 && e.parallelism <= max_parallelism) {
        return kahan_respelled(e);
    }
    std::optional<evaluation> same;
    if (e.pass == grouping::arrivals_rising) same = arrivals_respelled(e);
    if (!same && e.rest == tail::eigen_redux && e.offset == 0 && N % e.lanes == 0) {
        // Aligned, whole pairs of packets and none left: the packets added and halved, as vL;
        // AVX-512's predux of 16 lanes halves twice, then adds the 4 lanes paired, as l4p-v4.
        same = e;
        same->rest = tail::in_order;
        if (e.lanes == 2 * paired_predux_lanes) {
            same->lane_split = split::paired;
            same->lanes = e.lanes / split_lanes;
        }
    }
    if (!same && e.algorithm == method::pairwise && e.pairwise_chunk >= min_pairwise_chunk)
        same = pairwise_respelled(e);
    if (!same && e.form == shape::ranges && e.halvings >= 1 && e.halvings <= max_halvings) same = ranges_respelled(e);
    if (!same && e.rest == tail::lanes_in_order && e.form == shape::lanes && e.lanes >= min_ordered_lanes) {
        same = ordered_lanes_respelled(e);
    }
    if (!same && e.form == shape::lanes) same = vectors_respelled(e);
    if (!same) same = split_respelled(e);
    return same;
}

}  // namespace shufadd::evaluations::grammar
