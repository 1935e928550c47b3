// The descriptions of the members: each evaluation in plain words, put together from the words
// of each part of its name (its scaling, its method or its additions, its team), joined once.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "evaluations/grammar.h"
#include "evaluations/library_sums.h"

namespace shufadd::evaluations {

namespace {

using namespace grammar;

// The words describe() puts together.
constexpr std::array<std::string_view, 2> scaling_words = {"values divided by 1000000.0",
                                                           "values multiplied by the reciprocal of 1000000"};
constexpr std::string_view split_opening = "; the values dealt to 4 lane totals (value i to total i mod 4), each";
constexpr std::array<std::string_view, 4> split_closings = {"", "; the totals combined as ((t0 + t1) + t2) + t3",
                                                            "; the totals combined as (t0 + t2) + (t1 + t3)",
                                                            "; the totals combined as (t0 + t1) + (t2 + t3)"};
constexpr std::array<std::string_view, 7> pass_words = {
    "",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as t + (((a + b) + c) + d)",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as t + ((a + b) + (c + d))",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as ((t + a) + (b + c)) + d",
    "; the values taken in passes of four, a b c d, each added to its partial sum t as (t + (a + b)) + (c + d)",
    "",
    ""};
constexpr std::string_view x87_words =
    ", with the x87's 64-bit significand, each value then stored as a binary64 (rounded twice); one running "
    "total in order with the 64-bit significand, rounded to binary64 once at the end (the 11 spare bits absorb "
    "the order: every order of x87 additions tried gives this same line on every seed tried)";

constexpr std::string_view x87_split_words =
    ", with the x87's 64-bit significand, each value then stored as a binary64 (rounded twice); the values dealt "
    "to 4 lane totals (value i to total i mod 4), each a running total with the 64-bit significand, stored as a "
    "binary64, then combined as ((t0 + t1) + t2) + t3 with the 64-bit significand, rounded to binary64 once at the end";

// What each library's method does, after the scaling's words (none for plain).
constexpr std::array<std::string_view, 10> method_words = {
    "",
    "; the correctly rounded sum: every value added without rounding, the total rounded once to the nearest "
    "binary64, ties to even (as Python's math.fsum)",
    "; Kahan's compensated sum in order: from s = c = 0, each value x taken as y = x - c, t = s + y, "
    "c = (t - s) - y, s = t; the result s - c (as Java's DoubleStream.sum)",
    "; Neumaier's compensated sum in order: from s = c = 0, each value x taken as t = s + x, c += (s - t) + x "
    "if |s| >= |x|, else c += (x - t) + s, s = t; the result s + c (as Python 3.12's sum of floats)",
    "; numpy's pairwise sum of each buffer of 8192 values, the buffers' sums added in order to 0.0; pairwise: "
    "fewer than 8 values in order, up to 128 in 8 partial sums r[k] += v[8j + k] combined ((r0 + r1) + (r2 + r3)) "
    "+ ((r4 + r5) + (r6 + r7)) with the rest in order, more split at n / 2 rounded down to a multiple of 8 "
    "(as numpy.sum)",
    "",
    "; the binary-counter pairwise sum: each block of 16 values summed as a balanced tree ((v0 + v1) + (v2 + v3)) "
    "+ ... and pushed on a stack, the top two entries merged (lower + upper) after block k as many times as k + 1 "
    "has trailing zero bits, the values after the last block pushed one by one so; the stack then added from the "
    "top, s = top, s += each entry below, added to 0.0 (as D's std.algorithm.sum of a double[]; blocks of any "
    "power of two add alike)",
    "; one running total in order with the x87's 64-bit significand (a long double), each binary64 value added "
    "to it, rounded to binary64 once at the end (as R's sum)",
    "; torch's cascade sum: the values as vectors of 4 lanes in rows of 4 vectors, vector k of a row added into "
    "accumulator k of level 0 of 4 levels, each level added into the next and cleared every 2^p rows (p = max(4, "
    "bits of rows - 1 over 4)) going up while the rows are a multiple of the next level's span; the levels added "
    "into level 0, the vectors left over into accumulator 0, the 4 accumulators chained, then from 0.0 the values "
    "after the last whole vector and the lanes in order (as torch.sum of a float64 tensor, AVX2)",
    "; torch's cascade sum: the values as vectors of 8 lanes in rows of 4 vectors, vector k of a row added into "
    "accumulator k of level 0 of 4 levels, each level added into the next and cleared every 2^p rows (p = max(4, "
    "bits of rows - 1 over 4)) going up while the rows are a multiple of the next level's span; the levels added "
    "into level 0, the vectors left over into accumulator 0, the 4 accumulators chained, then from 0.0 the values "
    "after the last whole vector and the lanes in order (as torch.sum of a float64 tensor, AVX-512)"};

// A parallel kahan's words, around its parallelism.
constexpr std::string_view fork_join_opening =
    "; Java's parallel DoubleStream.sum with a fork-join pool of parallelism ";
constexpr std::string_view fork_join_closing =
    ": the values halved, [lo, (lo + hi) / 2) on the left, while longer than n / (4 x parallelism); each "
    "part's compensated state (s, c) from (0, 0), each value x taken as y = x - c, t = s + y, c = (t - s) - y, "
    "s = t; a left state combined with its right one by the same step, with the right s and then with minus "
    "the right c; the result s - c";

// A team's words, around its threads' shape.
constexpr std::string_view team_opening = "; the values in T contiguous chunks, one a thread (T = ";
constexpr std::string_view team_chunks =
    "; thread t takes N div T values, one more if t < N mod T), each chunk summed from 0.0 as ";
constexpr std::string_view team_leftovers = "; the values its steps leave over then added in order";
constexpr std::string_view team_epilogue =
    ", at the end gcc's vector epilogue: the lanes halved once, the next L/2 values (if as many are left) added "
    "lane by lane, halved to one lane, the rest in order";
constexpr std::array<std::string_view, 3> join_words = {
    "", "; the threads' totals added in thread order to 0.0, ((0 + p0) + p1) + ...",
    "; the threads' totals joined by libomp's tree, (p0 + p1) + (p2 + p3) for 4 threads, "
    "((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7)) for 8"};

// The words of a plain member's additions, in the order its description gives them.
struct addition_words {
    std::string_view lane_totals;  // how a split deals the values to its lane totals, or ""
    std::string pass;              // how a pass of four values, or the arrivals, are added, or ""
    std::string_view opening;      // what comes before the shape: ": " after the lane totals, else "; "
    std::string shape;             // how the shape spreads the items over its partial sums
    std::string lanes;             // how the shape's vector lanes become one total, or ""
    std::string tail;              // how the values the steps leave over are added, or ""
    std::string_view combination;  // how a split's lane totals are combined, or ""
};

// The words of an OpenMP team, in the order its description gives them.
struct team_words {
    std::string chunks;          // how the values are cut into the threads' chunks
    std::string shape;           // how each thread spreads its chunk over partial sums
    std::string lanes;           // how a thread's vector lanes become one total, or ""
    std::string_view leftovers;  // how a thread adds what its steps leave over, or ""
    std::string_view joining;    // how the threads' totals are joined
};

// Returns the parts written one after the other.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

// Returns the largest parallelism (at most the family's) whose parallel kahan splits the values
// as parallelism p does.
int last_alike_parallelism(int p) {
    const auto leaves = kahan_parallel_leaves(N, p);
    int last = p;
    while (last < max_parallelism && kahan_parallel_leaves(N, last + 1) == leaves) ++last;
    return last;
}

// Returns a parallel kahan's words (e.parallelism 1 … 64), after its scaling's.
std::string fork_join_words(const evaluation& e) {
    const int last = last_alike_parallelism(e.parallelism);
    const std::string alike =
        last == e.parallelism ? "" : join({" (", std::to_string(last), " and those between split alike)"});
    return join({fork_join_opening, std::to_string(e.parallelism), alike, fork_join_closing});
}

// Returns the general pairwise sum's words (e.algorithm pairwise), after its scaling's.
std::string pairwise_words(const evaluation& e) {
    const std::string B = std::to_string(e.pairwise_block), U = std::to_string(e.pairwise_unroll);
    const std::string chunks = e.pairwise_chunk == 0
                                   ? "; a pairwise sum of the values"
                                   : join({"; a pairwise sum of each chunk of ", std::to_string(e.pairwise_chunk),
                                           " values, the chunks' sums added in order to 0.0"});
    return join({chunks, ": fewer than ", U, " values in order, up to ", B, " in ", U, " partial sums r[k] += v[", U,
                 "j + k] combined pairwise with the rest in order, more split at n / 2 rounded down to a multiple of ",
                 U, ", each half so summed"});
}

// Returns how e's shape spreads its items (values, or passes) over its partial sums, with no
// opening and without how a vector's lanes become one.
std::string shape_words(const evaluation& e) {
    const std::string_view item = values_per_item(e) == 1 ? "value" : "pass";
    const std::string_view items = values_per_item(e) == 1 ? "values" : "passes";
    const std::string L = std::to_string(e.lanes), V = std::to_string(e.vectors);
    switch (e.form) {
        case shape::sequential:
            return join({"one running total of the ", items, ", strictly in order"});
        case shape::lanes:
            if (e.vectors == 1) return join({"one vector of ", L, " lanes (", item, " i to lane i mod ", L, ")"});
            if (e.lanes == 1) {
                return join({V, " interleaved partial totals (", item, " i to total i mod ", V,
                             "), added in a chain ((t0 + t1) + t2) + ..."});
            }
            return join({std::to_string(shape_partial_sums(e)), " partial sums, ", V, " interleaved vectors of ", L,
                         " lanes (", item, " i to vector (i / ", L, ") mod ", V, ", lane i mod ", L,
                         "), the vectors added in a chain"});
        case shape::blocks:
            return join({"one vector of ", L, " lanes adding, each step, the sum of two consecutive ", L, "-", item,
                         " blocks, acc += (b0 + b1)"});
        case shape::ranges:
            return join({"the values cut into ", std::to_string(1 << e.halvings), " ranges by halving them ",
                         std::to_string(e.halvings),
                         " times (each left half the shorter), one running total through the ranges in order, "
                         "each range's passes starting at its first value and its last 1 to 3 values added one by "
                         "one (as TBB's std::reduce(par) on one CPU)"});
    }
    return {};
}

// Returns how the vector lanes of e's shape become one total, after its shape's words: halved,
// or added in order (tail lc); "" for a shape of scalar totals.
std::string lanes_words(const evaluation& e) {
    const bool has_lanes = e.form == shape::blocks || (e.form == shape::lanes && e.lanes > 1);
    if (!has_lanes) return {};
    const std::string_view then = e.form == shape::lanes && e.vectors > 1 ? ", then " : ", ";
    if (e.rest == tail::lanes_in_order) {
        return join({then, "the lanes added in order at the end, ((l0 + l1) + l2) + ..."});
    }
    if (e.form == shape::blocks) return join({then, "the lanes halved at the end"});
    if (e.vectors > 1) return join({then, "the lanes halved"});
    return join({then, "the lanes halved at the end (high half + low half, down to one lane)"});
}

// Returns how the last `left` values are added one at a time: "" for none.
std::string in_order_words(int left) {
    if (left == 0) return {};
    return join({"; the last ", std::to_string(left), " values then added one by one, in order"});
}

// Returns how e's tail adds the values its steps leave over, or "" when it adds none.
std::string tail_words(const evaluation& e) {
    const std::string left = std::to_string(tail_values(e)), half = std::to_string(e.lanes / 2);
    switch (e.rest) {
        case tail::in_order:
            return tail_values(e) == 1 ? "; the last value then added to the total" : in_order_words(tail_values(e));
        case tail::lanes_in_order:
            return in_order_words(tail_values(e));
        case tail::half_vector:
            return join({"; the last ", left,
                         " values by a half-width vector: the lanes halved once, one step acc += (r[l] + r[l + ", half,
                         "]), then halved to one lane"});
        case tail::pairwise:
            return join(
                {"; the last ", left, " values summed pairwise, (r0 + r1) + (r2 + r3) ..., then added to the total"});
        case tail::pass_epilogue:
            return "; the last 4 passes by a 2-lane epilogue, lane l = passes l and l + 2 added position by "
                   "position, ((q[l][0] + q[l+2][0]) + (q[l][1] + q[l+2][1])) + ..., the two lanes added, "
                   "then added to the total";
        case tail::pass_remainder:
            return join({"; the last ", std::to_string(tail_values(e) / pass_values),
                         " passes each added to the total as t + ((a + c) + (b + d))"});
        case tail::half_width:
            return join({"; the lanes first halved once to ", half, " lanes, the next ", half,
                         " values added lane by lane if as many are left, then halved to one lane, the rest in order"});
        case tail::eigen_redux:
            return join({"; Eigen's redux of a Map: the vector of two packets of ", half, " lanes starting at value ",
                         std::to_string(e.offset), " (the first aligned one), the packets added, one more packet if ",
                         half, " values are left, the packet reduced as predux does (",
                         e.lanes / 2 == paired_predux_lanes ? "halved once, then ((s0 + s1) + (s2 + s3))" : "halved",
                         "), then the ", std::to_string(e.offset),
                         " values before the vector in order, then the rest "
                         "in order"});
        case tail::regrouped:
            return "; the last 16 values regrouped, A = (r0 + r1) + (r2 + r3), then A += (r4 + r5) + r6, "
                   "(r7 + r8) + r9, (r10 + r11) + r12, (r13 + r14) + r15, the total added last";
    }
    return {};
}

// Returns text in parentheses.
std::string parenthesised(const std::string& text) {
    std::string wrapped(1, '(');
    wrapped.append(text).push_back(')');
    return wrapped;
}

// Returns arrivals q(first) … q(end − 1) summed in order, ((qa + qb) + qc) + …
std::string group_formula(int first, int end) {
    std::string text(1, 'q');
    text.append(std::to_string(first));
    for (int q = first + 1; q < end; ++q) {
        if (q > first + 1) text = parenthesised(text);
        text.append(" + q").append(std::to_string(q));
    }
    return text;
}

// Returns clang's regrouping of U arrivals q0 … q(U−1) onto t as a formula: groups of 1, 2, 3, …
// arrivals (the last cut short), each summed in order and added to t in turn.
std::string rising_formula(int unroll) {
    std::string text = "t";
    for (int first = 0, size = 1; first < unroll; first += size, ++size) {
        const int end = std::min(first + size, unroll);
        const std::string group = group_formula(first, end);
        if (first != 0) text = parenthesised(text);
        text.append(" + ").append(end - first > 1 ? parenthesised(group) : group);
    }
    return text;
}

// Returns the words of clang's regrouped arrivals (a121, aU) for e, or "" for any other pass.
std::string arrivals_words(const evaluation& e) {
    const int unroll = arrivals_unroll(e);
    if (unroll == 0) return {};
    std::string arrivals;
    for (int q = 0; q < unroll; ++q) arrivals.append(q == 0 ? "q" : " q").append(std::to_string(q));
    const std::string count = unroll == a121_unroll ? "four" : std::to_string(unroll);
    const std::string groups =
        e.pass == grouping::arrivals_121 ? "" : " (in groups of 1, 2, 3 ... arrivals, each summed in order)";
    return join({"; each partial sum taking the values dealt to it ", count, " at a time, ", arrivals,
                 " (whole rounds of ", std::to_string(unroll * shape_partial_sums(e)), " values)", groups, ", as ",
                 rising_formula(unroll), ", then the values of the rounds left over one at a time"});
}

// Returns the words of plain binary64 member e's additions, part by part.
addition_words additions(const evaluation& e) {
    const bool lane_totals = e.lane_split != split::none;
    const bool redux = e.rest == tail::eigen_redux;  // its tail's words say its vector too
    return {.lane_totals = lane_totals ? split_opening : "",
            .pass = arrivals_unroll(e) != 0 ? arrivals_words(e) : std::string(pass_words[index_of(e.pass)]),
            .opening = lane_totals ? ": "
                       : redux     ? ""
                                   : "; ",
            .shape = redux ? "" : shape_words(e),
            .lanes = redux ? "" : lanes_words(e),
            .tail = tail_words(e),
            .combination = split_closings[index_of(e.lane_split)]};
}

// Returns the words of team member e (e.threads > 1), part by part: its threads add by seq or
// vL, and a vL thread's vector epilogue (tail tw) takes the place of its lanes' halving.
team_words team(const evaluation& e) {
    const evaluation inner = one_thread(e);
    const bool epilogue = inner.rest == tail::half_width;
    return {.chunks = join({team_opening, std::to_string(e.threads), team_chunks}),
            .shape = shape_words(inner),
            .lanes = epilogue ? "" : lanes_words(inner),
            .leftovers = inner.form == shape::sequential ? ""
                         : epilogue                      ? team_epilogue
                                                         : team_leftovers,
            .joining = join_words[index_of(e.team_join)]};
}

// Returns the words of a counter pairwise sum whose block or stack's end is not as written.
std::string counter_words(const evaluation& e) {
    static constexpr std::array<std::string_view, 3> blocks = {
        "a balanced tree ((v0 + v1) + (v2 + v3)) + ...",
        "four balanced fours chained, ((q0 + q1) + q2) + q3 (as gcc's fast-math leaves it)",
        "a running total (as LLVM's fast-math leaves it)"};
    static constexpr std::array<std::string_view, 3> ends = {
        "then added from the top, s = top, s += each entry below",
        "then added in two lanes from the top down, the top in lane 0, two entries a step, lane 0 + lane 1, an "
        "entry left over last (LLVM's vector loop)",
        "then added in two lanes from the top down, two entries a step, lane 0 + lane 1, then the top, an entry "
        "left over last (gcc's vector loop)"};
    return join({"; the binary-counter pairwise sum: each block of 16 values summed as ", blocks[e.counter_block],
                 ", pushed on a stack, the top two entries merged (lower + upper) after block k as many times as "
                 "k + 1 has trailing zero bits, the values after the last block pushed one by one so; the stack ",
                 ends[e.counter_stack], ", added to 0.0 (as D's std.algorithm.sum under fast-math)"});
}

// Returns the words of how member e adds its values, after its scaling's.
std::string summation_words(const evaluation& e) {
    if (e.parallelism != 0) return fork_join_words(e);
    if (e.algorithm == method::pairwise) return pairwise_words(e);
    if (e.algorithm == method::counter && (e.counter_block != 0 || e.counter_stack != 0)) return counter_words(e);
    if (e.algorithm != method::plain) return std::string(method_words[index_of(e.algorithm)]);
    if (e.threads != 1) {
        const team_words w = team(e);
        return join({w.chunks, w.shape, w.lanes, w.leftovers, w.joining});
    }
    if (e.accumulation == precision::x87) {
        return std::string(e.lane_split == split::none ? x87_words : x87_split_words);
    }
    const addition_words w = additions(e);
    return join({w.lane_totals, w.pass, w.opening, w.shape, w.lanes, w.tail, w.combination});
}

}  // namespace

std::string describe(const evaluation& e) {
    return join({scaling_words[index_of(e.value_scaling)], summation_words(e)});
}

}  // namespace shufadd::evaluations
