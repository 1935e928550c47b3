// The generators of known summation shapes.
#include "reveal/shapes.h"

#include <numeric>

namespace shufadd::reveal {

namespace {

// numpy's pairwise sum: accumulators of its unrolled loop, and the longest run that loop takes.
constexpr std::int32_t numpy_accumulators = 8;
// Shared by sum_numpy_pairwise, which builds the tree, and numpy_runs, which lists its run
// lengths; both must split at the same limit or they describe different trees.
constexpr std::int32_t numpy_block = 128;
// Most partial sums, threads or chunks the shapes here are tried with.
constexpr std::int32_t max_parts = 64;
// Blocks tried for guessing: 2^3 … 2^16 operands.
constexpr std::int32_t smallest_block = 8;
// Inclusive: the loop over blocks doubles from 8 and tries 14 sizes, stopping well short of the
// 32-bit range.
constexpr std::int32_t largest_block = 1 << 16;

// Returns whether x is 1, 2, 4, 8 …
bool power_of_two(std::int32_t x) { return x > 0 && (x & (x - 1)) == 0; }

// Returns the id of the ids in totals summed in order, skipping empty sums.
node_id chain_of(sink& s, const std::vector<node_id>& totals) {
    // Starting from no_value makes the first sum present the total without an addition, so the
    // tree holds no addition of a zero.
    node_id total = no_value;
    for (const node_id t : totals) total = plus(s, total, t);
    return total;
}

// Returns the totals combined as how prescribes.
node_id combine(sink& s, std::vector<node_id> totals, combining how) {
    switch (how) {
        case combining::chain:
            return chain_of(s, totals);
        // Needs a power of two of totals. Eight become four by t[l] + t[l + 4], then two, then
        // one. Six would go to three and then to one, leaving t[2] out, so simple_shapes offers
        // halving for powers of two alone. An empty list skips the loop because half starts at 0.
        case combining::halving: {
            for (std::size_t half = totals.size() / 2; half >= 1; half /= 2) {
                for (std::size_t l = 0; l < half; ++l) totals[l] = plus(s, totals[l], totals[l + half]);
            }
            return totals.empty() ? no_value : totals[0];
        }
        case combining::pairwise:
            break;
    }
    // sum_levels pairs by position, so lanes that received no value are taken out first and the
    // pairs form among sums that exist. If none is left, the result is no_value.
    std::erase(totals, no_value);
    return sum_levels(s, list_of(totals));
}

// Returns the id of numpy's sum of a run of at most 128 operands.
node_id numpy_block_sum(sink& s, operand_list ops) {
    const std::int32_t m = ops.count;
    // Too few operands to seed all eight accumulators.
    if (m < numpy_accumulators) return sum_in_order(s, ops);
    std::vector<node_id> r(numpy_accumulators);
    // Each accumulator starts as an operand, not as zero plus an operand, so seeding costs no
    // addition.
    for (std::int32_t j = 0; j < numpy_accumulators; ++j) r[j] = ops[j];
    std::int32_t i = numpy_accumulators;
    // The bound is m rounded down to a multiple of 8. For m = 20 the accumulators take operands 0
    // to 15, and the last four are added one by one to the combined total below.
    for (; i < m - m % numpy_accumulators; i += numpy_accumulators) {
        for (std::int32_t j = 0; j < numpy_accumulators; ++j) r[j] = plus(s, r[j], ops[i + j]);
    }
    const node_id low = plus(s, plus(s, r[0], r[1]), plus(s, r[2], r[3]));
    const node_id high = plus(s, plus(s, r[4], r[5]), plus(s, r[6], r[7]));
    node_id total = plus(s, low, high);
    for (; i < m; ++i) total = plus(s, total, ops[i]);
    return total;
}

// Returns the words describing lanes interleaved partial sums combined as how says.
std::string lanes_words(std::int32_t lanes, combining how) {
    // Indexed by the numeric value of how, so the entries must stay in the order of the
    // enumerators of combining, as must the tables in lanes_brief and combining_name.
    static const char* const combined[] = {"combined as a chain ((t0 + t1) + t2) + ...",
                                           "combined by halving (t[l] + t[l + L/2], down to one)",
                                           "combined pairwise ((t0 + t1) + (t2 + t3)) ..."};
    const std::string L = std::to_string(lanes);
    return L + " interleaved partial sums (value i to sum i mod " + L + ", each summed in order), " +
           combined[static_cast<int>(how)];
}

// Returns the short name of lanes interleaved partial sums combined as how says.
std::string lanes_brief(std::int32_t lanes, combining how) {
    static const char* const combined[] = {"chained", "halved", "paired"};
    return "by " + std::to_string(lanes) + " interleaved sums, " + combined[static_cast<int>(how)];
}

}  // namespace

const char* combining_name(combining how) {
    static const char* const names[] = {"chain", "halving", "pairwise"};
    return names[static_cast<int>(how)];
}

// Returns a view of the same ids, without copying or checking bounds. Positions count in this
// list's own steps: with stride 4, slice(2, 3) covers the ids at data[8], data[12] and data[16].
// The product is widened before multiplying so that it cannot overflow 32 bits.
operand_list operand_list::slice(std::int32_t first, std::int32_t length) const {
    return {data + static_cast<std::ptrdiff_t>(first) * stride, length, stride};
}

operand_list operand_list::every(std::int32_t first, std::int32_t step) const {
    // The rounded-up quotient counts the operands at first, first + step and so on. Of 10
    // operands, every(1, 4) takes (9 + 3) / 4 = 3, namely 1, 5 and 9. A first at or past the end
    // takes none.
    const std::int32_t taken = first < count ? (count - first + step - 1) / step : 0;
    return {data + static_cast<std::ptrdiff_t>(first) * stride, taken, stride * step};
}

// The list borrows the vector's storage: the vector must outlive it and must not be resized while
// it is in use.
operand_list list_of(const std::vector<node_id>& ids) { return {ids.data(), static_cast<std::int32_t>(ids.size()), 1}; }

std::vector<node_id> value_ids(std::int32_t count) {
    std::vector<node_id> ids(static_cast<std::size_t>(count));
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

// Makes one addition fewer than there are operands; a single operand is returned as it is, and an
// empty list gives no_value.
node_id sum_in_order(sink& s, operand_list ops) {
    node_id total = no_value;
    for (std::int32_t i = 0; i < ops.count; ++i) total = plus(s, total, ops[i]);
    return total;
}

node_id sum_reversed(sink& s, operand_list ops) {
    node_id total = no_value;
    // The test comes before the decrement, so the body sees count - 1 down to 0, and an empty list
    // never enters it.
    for (std::int32_t i = ops.count; i-- > 0;) total = plus(s, total, ops[i]);
    return total;
}

node_id sum_interleaved(sink& s, operand_list ops, std::int32_t lanes, combining how) {
    std::vector<node_id> totals(static_cast<std::size_t>(lanes));
    // With 10 operands and 4 lanes, lane 1 sums operands 1, 5 and 9. Lanes beyond the operand
    // count stay no_value, which combine passes over.
    for (std::int32_t l = 0; l < lanes; ++l) totals[l] = sum_in_order(s, ops.every(l, lanes));
    return combine(s, std::move(totals), how);
}

node_id sum_numpy_pairwise(sink& s, operand_list ops) {
    if (ops.count <= numpy_block) return numpy_block_sum(s, ops);
    std::int32_t half = ops.count / 2;
    // Rounding down keeps the left part a multiple of 8. 300 operands split into 144 and 156, and
    // those into 72 + 72 and 72 + 84. Above 128 operands half is at least 64, so both parts are
    // nonempty and the recursion ends.
    half -= half % numpy_accumulators;
    // Held in a variable so that the left part's additions reach the sink before the right part's;
    // C++ does not fix the order in which arguments are evaluated.
    const node_id left = sum_numpy_pairwise(s, ops.slice(0, half));
    return plus(s, left, sum_numpy_pairwise(s, ops.slice(half, ops.count - half)));
}

// Walks the splits of sum_numpy_pairwise with a stack in place of recursion and returns the run
// lengths from left to right: 300 gives 72, 72, 72, 84. The rounding here must match that
// function's.
std::vector<std::int32_t> numpy_runs(std::int32_t count) {
    std::vector<std::int32_t> runs;
    std::vector<std::int32_t> pending{count};  // counts still to split, the next one last
    while (!pending.empty()) {
        const std::int32_t m = pending.back();
        pending.pop_back();
        if (m <= numpy_block) {
            runs.push_back(m);
            continue;
        }
        std::int32_t half = m / 2;
        half -= half % numpy_accumulators;
        // The right part goes on first so that the left one is popped next, which keeps the runs
        // in operand order.
        pending.push_back(m - half);
        pending.push_back(half);
    }
    return runs;
}

node_id sum_halves(sink& s, operand_list ops, bool larger_first) {
    if (ops.count <= 1) return ops.count == 1 ? ops[0] : no_value;
    // The two variants differ only at odd counts: 5 splits into 3 and 2 with larger_first,
    // otherwise into 2 and 3.
    const std::int32_t half = larger_first ? (ops.count + 1) / 2 : ops.count / 2;
    const node_id left = sum_halves(s, ops.slice(0, half), larger_first);
    return plus(s, left, sum_halves(s, ops.slice(half, ops.count - half), larger_first));
}

node_id sum_levels(sink& s, operand_list ops) {
    std::vector<node_id> level(static_cast<std::size_t>(ops.count));
    // Copied because the levels are overwritten in place, while the operand list is only a view of
    // the caller's ids.
    for (std::int32_t i = 0; i < ops.count; ++i) level[i] = ops[i];
    while (level.size() > 1) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < level.size(); i += 2) {
            // Writing at kept never overtakes reading at i. Five operands become (v0 + v1), (v2 +
            // v3), v4; then the sum of the first two, and v4; then the total.
            level[kept++] = i + 1 < level.size() ? plus(s, level[i], level[i + 1]) : level[i];
        }
        level.resize(kept);
    }
    return level.empty() ? no_value : level[0];
}

std::vector<std::int32_t> chunk_sizes(std::int32_t count, std::int32_t chunks, chunk_split how) {
    std::vector<std::int32_t> sizes(static_cast<std::size_t>(chunks));
    if (how == chunk_split::balanced) {
        // The first count % chunks chunks get one more: 10 in 4 chunks gives 3, 3, 2, 2.
        for (std::int32_t t = 0; t < chunks; ++t) sizes[t] = count / chunks + (t < count % chunks ? 1 : 0);
        return sizes;
    }
    // Rounded up, so that the chunks together cover every value: 10 in 4 gives 3, 3, 3, 1. Later
    // chunks can be empty, as 5 in 4 gives 2, 2, 1, 0.
    const std::int32_t each = (count + chunks - 1) / chunks;
    std::int32_t left = count;
    for (std::int32_t t = 0; t < chunks; ++t) {
        sizes[t] = std::min(each, left);
        left -= sizes[t];
    }
    return sizes;
}

std::vector<std::int32_t> block_sizes(std::int32_t count, std::int32_t block) {
    // Full blocks come first and the remainder last: 20 in blocks of 8 gives 8, 8, 4. A count of 0
    // gives no blocks.
    std::vector<std::int32_t> sizes(static_cast<std::size_t>(count / block), block);
    if (count % block != 0) sizes.push_back(count % block);
    return sizes;
}

// Sums each consecutive part with inner, then the parts' totals with outer. The sizes must add up
// to ops.count, since slice does not check them.
node_id sum_parts(sink& s, operand_list ops, const std::vector<std::int32_t>& sizes, const summation& inner,
                  const summation& outer) {
    std::vector<node_id> totals;
    std::int32_t first = 0;
    for (const std::int32_t size : sizes) {
        // Empty parts are left out, so that outer sees only real sums and its pairing is not
        // shifted by gaps.
        if (size > 0) totals.push_back(inner(s, ops.slice(first, size)));
        first += size;
    }
    return outer(s, list_of(totals));
}

const std::vector<named_shape>& simple_shapes() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<named_shape> shapes = [] {
        std::vector<named_shape> made{{"strict order: one running total, the values added in index order",
                                       "in order",
                                       sum_in_order,
                                       shape_parts::none,
                                       0,
                                       {{"kind", "in order"}}},
                                      {"reverse order: one running total, from the last value to the first",
                                       "in reverse order",
                                       sum_reversed,
                                       shape_parts::none,
                                       0,
                                       {{"kind", "reverse order"}}}};
        for (std::int32_t lanes = 2; lanes <= max_parts; ++lanes) {
            for (const combining how : {combining::chain, combining::halving, combining::pairwise}) {
                // Two lanes give t0 + t1 under all three ways, so only the chain is listed. That
                // makes 63 chained shapes, plus halving and pairwise for 4, 8, 16, 32 and 64
                // lanes.
                if (how != combining::chain && (lanes == 2 || !power_of_two(lanes))) continue;
                made.push_back({lanes_words(lanes, how),
                                lanes_brief(lanes, how),
                                [lanes, how](sink& s, operand_list ops) { return sum_interleaved(s, ops, lanes, how); },
                                shape_parts::lanes,
                                lanes,
                                {{"kind", "interleaved"}, {"lanes", lanes}, {"combined", combining_name(how)}}});
            }
        }
        made.push_back(
            {"pairwise summation as numpy's: runs under 8 values in order; runs up to 128 by 8 "
             "accumulators over strided values, combined ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + "
             "(r6 + r7)), the rest added in order; longer runs split at half rounded down to a "
             "multiple of 8",
             "pairwise as numpy",
             sum_numpy_pairwise,
             shape_parts::numpy_runs,
             0,
             {{"kind", "numpy pairwise"}}});
        made.push_back({"recursive halving: the first floor(m/2) values summed so, the rest so, the two added",
                        "by recursive halving",
                        [](sink& s, operand_list ops) { return sum_halves(s, ops, false); },
                        shape_parts::none,
                        0,
                        {{"kind", "halves"}, {"larger first", false}}});
        made.push_back({"recursive halving: the first ceil(m/2) values summed so, the rest so, the two added",
                        "by recursive halving (larger half first)",
                        [](sink& s, operand_list ops) { return sum_halves(s, ops, true); },
                        shape_parts::none,
                        0,
                        {{"kind", "halves"}, {"larger first", true}}});
        made.push_back({"pairs level by level: (v0 + v1), (v2 + v3), ..., an odd last sum carried up",
                        "in pairs level by level",
                        sum_levels,
                        shape_parts::none,
                        0,
                        {{"kind", "levels"}}});
        return made;
    }();
    return shapes;
}

bool degenerate(const named_shape& shape, std::int32_t count) {
    // With at least as many lanes as values, each lane holds one value at most and only the
    // combining adds anything; chained, that is the same tree as strict order.
    return shape.parts == shape_parts::lanes && shape.lanes >= count;
}

// Builds the list anew on each call: 3 inner by 3 outer sums, each with 126 chunk splits and 14
// block sizes, 1260 shapes in all.
std::vector<named_shape> composite_shapes() {
    const std::vector<std::pair<std::string, summation>> inners = {
        {"in order", sum_in_order},
        {"numpy pairwise", sum_numpy_pairwise},
        {"by halving", [](sink& s, operand_list ops) { return sum_halves(s, ops, false); }}};
    const std::vector<std::pair<std::string, summation>> outers = {
        {"in order", sum_in_order}, {"by levels", sum_levels}, {"by halving", [](sink& s, operand_list ops) {
                                                                    return sum_halves(s, ops, false);
                                                                }}};
    std::vector<named_shape> made;
    for (const auto& inner_named : inners) {
        for (const auto& outer_named : outers) {
            const summation& inner = inner_named.second;
            const summation& outer = outer_named.second;
            const std::string each = ", each summed " + inner_named.first + ", combined " + outer_named.first;
            for (std::int32_t chunks = 2; chunks <= max_parts; ++chunks) {
                for (const chunk_split how : {chunk_split::balanced, chunk_split::greedy}) {
                    // The words do not name the split, so the balanced and greedy shapes of one
                    // chunk count read alike.
                    made.push_back({std::to_string(chunks) + " chunks" + each,
                                    {},
                                    [chunks, how, inner, outer](sink& s, operand_list ops) {
                                        return sum_parts(s, ops, chunk_sizes(ops.count, chunks, how), inner, outer);
                                    }});
                }
            }
            // A block at least as long as the list leaves one part, so the tree is then the inner
            // sum's alone.
            for (std::int32_t block = smallest_block; block <= largest_block; block *= 2) {
                made.push_back(
                    {"blocks of " + std::to_string(block) + each, {}, [block, inner, outer](sink& s, operand_list ops) {
                         // Sizes are worked out when the shape is run, so one entry serves any
                         // count. The inner and outer sums are captured as copies, since the
                         // tables holding them end with this function.
                         return sum_parts(s, ops, block_sizes(ops.count, block), inner, outer);
                     }});
            }
        }
    }
    return made;
}

}  // namespace shufadd::reveal
