// The members' descriptions in plain words.
#include <gtest/gtest.h>

#include <string>

#include "evaluations/evaluations.h"
#include "tests/evaluations_support.h"

namespace {

using namespace shufadd::evaluations;
using namespace testing_support;

// A member of each method, team, split, pass, shape and tail, in words read against its name.
struct described_member {
    // The hyphenated parts of the name choose the pieces of the text, the first one the scaling:
    // div divides, rcp multiplies by the reciprocal. In rcp-l4c-v1x3, l4c gives the 4 lane totals
    // and their chained combination ((t0 + t1) + t2) + t3, and v1x3 the 3 interleaved partial
    // totals inside each. A name with fewer parts yields fewer clauses: div-v8 tells only the
    // scaling and the one vector of 8 lanes.
    const char* member;
    // The complete expected text, not an excerpt, so a changed character in the wording of
    // describe() needs the same change here. Adjacent literals join with nothing between them, so
    // the space at a line break must stand inside one of the two. A clause may give a rule instead
    // of a count: with T = 3, 10000 values would make chunks of 3334, 3333 and 3333, leaving 2, 1
    // and 1 values after steps of 4, so div-omp3-c-v4 puts no number on what its steps leave over.
    const char* words;
};

// The two fork-join rows differ through the limit n / (4 x parallelism). With 10000 values,
// parallelism 9 to 15 puts it between about 277 and 166: parts of 312 or 313 values are halved and
// parts of 156 or 157 are not, so these parallelisms share one tree and the words of fj9 cover
// them together. At 16 the limit is about 156, where a part of 157 is halved once more, so fj16 is
// a different tree and its words name no other parallelism.
constexpr described_member described[] = {
    {"div-kahan-fj9",
     "values divided by 1000000.0; Java's parallel DoubleStream.sum with a fork-join pool of "
     "parallelism 9 (15 and those between split alike): the values halved, [lo, (lo + hi) / 2) on the "
     "left, while longer than n / (4 x parallelism); each part's compensated state (s, c) from (0, 0), "
     "each value x taken as y = x - c, t = s + y, c = (t - s) - y, s = t; a left state combined with "
     "its right one by the same step, with the right s and then with minus the right c; the result s - "
     "c"},
    {"div-kahan-fj16",
     "values divided by 1000000.0; Java's parallel DoubleStream.sum with a fork-join pool of "
     "parallelism 16: the values halved, [lo, (lo + hi) / 2) on the left, while longer than n / (4 x "
     "parallelism); each part's compensated state (s, c) from (0, 0), each value x taken as y = x - c, "
     "t = s + y, c = (t - s) - y, s = t; a left state combined with its right one by the same step, "
     "with the right s and then with minus the right c; the result s - c"},
    {"div-pw16x2",
     "values divided by 1000000.0; a pairwise sum of the values: fewer than 2 values in order, up to "
     "16 in 2 partial sums r[k] += v[2j + k] combined pairwise with the rest in order, more split at n "
     "/ 2 rounded down to a multiple of 2, each half so summed"},
    {"div-pw64x4c2048",
     "values divided by 1000000.0; a pairwise sum of each chunk of 2048 values, the chunks' sums added "
     "in order to 0.0: fewer than 4 values in order, up to 64 in 4 partial sums r[k] += v[4j + k] "
     "combined pairwise with the rest in order, more split at n / 2 rounded down to a multiple of 4, "
     "each half so summed"},
    {"div-exact",
     "values divided by 1000000.0; the correctly rounded sum: every value added without rounding, the "
     "total rounded once to the nearest binary64, ties to even (as Python's math.fsum)"},
    {"rcp-kahan",
     "values multiplied by the reciprocal of 1000000; Kahan's compensated sum in order: from s = c = "
     "0, each value x taken as y = x - c, t = s + y, c = (t - s) - y, s = t; the result s - c (as "
     "Java's DoubleStream.sum)"},
    {"div-neumaier",
     "values divided by 1000000.0; Neumaier's compensated sum in order: from s = c = 0, each value x "
     "taken as t = s + x, c += (s - t) + x if |s| >= |x|, else c += (x - t) + s, s = t; the result s + "
     "c (as Python 3.12's sum of floats)"},
    {"div-np8192",
     "values divided by 1000000.0; numpy's pairwise sum of each buffer of 8192 values, the buffers' "
     "sums added in order to 0.0; pairwise: fewer than 8 values in order, up to 128 in 8 partial sums "
     "r[k] += v[8j + k] combined ((r0 + r1) + (r2 + r3)) + ((r4 + r5) + (r6 + r7)) with the rest in "
     "order, more split at n / 2 rounded down to a multiple of 8 (as numpy.sum)"},
    {"div-omp2-c-seq",
     "values divided by 1000000.0; the values in T contiguous chunks, one a thread (T = 2; thread t "
     "takes N div T values, one more if t < N mod T), each chunk summed from 0.0 as one running total "
     "of the values, strictly in order; the threads' totals added in thread order to 0.0, ((0 + p0) + "
     "p1) + ..."},
    {"rcp-omp4-h-seq",
     "values multiplied by the reciprocal of 1000000; the values in T contiguous chunks, one a thread "
     "(T = 4; thread t takes N div T values, one more if t < N mod T), each chunk summed from 0.0 as "
     "one running total of the values, strictly in order; the threads' totals joined by libomp's tree, "
     "(p0 + p1) + (p2 + p3) for 4 threads, ((p0 + p1) + (p2 + p3)) + ((p4 + p5) + (p6 + p7)) for 8"},
    {"div-omp3-c-v4",
     "values divided by 1000000.0; the values in T contiguous chunks, one a thread (T = 3; thread t "
     "takes N div T values, one more if t < N mod T), each chunk summed from 0.0 as one vector of 4 "
     "lanes (value i to lane i mod 4), the lanes halved at the end (high half + low half, down to one "
     "lane); the values its steps leave over then added in order; the threads' totals added in thread "
     "order to 0.0, ((0 + p0) + p1) + ..."},
    {"div-omp3-c-v8-tw",
     "values divided by 1000000.0; the values in T contiguous chunks, one a thread (T = 3; thread t "
     "takes N div T values, one more if t < N mod T), each chunk summed from 0.0 as one vector of 8 "
     "lanes (value i to lane i mod 8), at the end gcc's vector epilogue: the lanes halved once, the "
     "next L/2 values (if as many are left) added lane by lane, halved to one lane, the rest in order; "
     "the threads' totals added in thread order to 0.0, ((0 + p0) + p1) + ..."},
    {"div-x87",
     "values divided by 1000000.0, with the x87's 64-bit significand, each value then stored as a "
     "binary64 (rounded twice); one running total in order with the 64-bit significand, rounded to "
     "binary64 once at the end (the 11 spare bits absorb the order: every order of x87 additions tried "
     "gives this same line on every seed tried)"},
    {"rcp-l4c-x87",
     "values multiplied by the reciprocal of 1000000, with the x87's 64-bit significand, each value "
     "then stored as a binary64 (rounded twice); the values dealt to 4 lane totals (value i to total i "
     "mod 4), each a running total with the 64-bit significand, stored as a binary64, then combined as "
     "((t0 + t1) + t2) + t3 with the 64-bit significand, rounded to binary64 once at the end"},
    {"div-g4c-seq",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as t + (((a + b) + c) + d); one running total of the passes, strictly in order"},
    {"div-g22-v2",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as (t + (a + b)) + (c + d); one vector of 2 lanes (pass i to lane i mod 2), the "
     "lanes halved at the end (high half + low half, down to one lane)"},
    {"div-g121-v1x6-tx",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as ((t + a) + (b + c)) + d; 6 interleaved partial totals (pass i to total i mod "
     "6), added in a chain ((t0 + t1) + t2) + ...; the last 4 passes each added to the total as t + "
     "((a + c) + (b + d))"},
    {"div-a121-v4",
     "values divided by 1000000.0; each partial sum taking the values dealt to it four at a time, q0 "
     "q1 q2 q3 (whole rounds of 16 values), as ((t + q0) + (q1 + q2)) + q3, then the values of the "
     "rounds left over one at a time; one vector of 4 lanes (value i to lane i mod 4), the lanes "
     "halved at the end (high half + low half, down to one lane)"},
    // The formulas of clang-14's SSE2 loops unrolled 5 and 7 times, as their assembly adds each
    // accumulator's arrivals.
    {"rcp-a5-v4",
     "values multiplied by the reciprocal of 1000000; each partial sum taking the values dealt to it 5 at a time, "
     "q0 q1 q2 q3 q4 (whole rounds of 20 values) (in groups of 1, 2, 3 ... arrivals, each summed in order), as "
     "((t + q0) + (q1 + q2)) + (q3 + q4), then the values of the rounds left over one at a time; one vector of 4 "
     "lanes (value i to lane i mod 4), the lanes halved at the end (high half + low half, down to one lane)"},
    {"div-a7-v2x4",
     "values divided by 1000000.0; each partial sum taking the values dealt to it 7 at a time, q0 q1 q2 q3 q4 q5 "
     "q6 (whole rounds of 56 values) (in groups of 1, 2, 3 ... arrivals, each summed in order), as "
     "(((t + q0) + (q1 + q2)) + ((q3 + q4) + q5)) + q6, then the values of the rounds left over one at a time; 8 "
     "partial sums, 4 interleaved vectors of 2 lanes (value i to vector (i / 2) mod 4, lane i mod 2), the vectors "
     "added in a chain, then the lanes halved"},
    {"div-v8",
     "values divided by 1000000.0; one vector of 8 lanes (value i to lane i mod 8), the lanes halved "
     "at the end (high half + low half, down to one lane)"},
    {"div-g4p-v2b2",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as t + ((a + b) + (c + d)); one vector of 2 lanes adding, each step, the sum of "
     "two consecutive 2-pass blocks, acc += (b0 + b1), the lanes halved at the end"},
    {"div-v16b2-th",
     "values divided by 1000000.0; one vector of 16 lanes adding, each step, the sum of two "
     "consecutive 16-value blocks, acc += (b0 + b1), the lanes halved at the end; the last 16 values "
     "by a half-width vector: the lanes halved once, one step acc += (r[l] + r[l + 8]), then halved to "
     "one lane"},
    {"div-l4h-v4b2-tp",
     "values divided by 1000000.0; the values dealt to 4 lane totals (value i to total i mod 4), each: "
     "one vector of 4 lanes adding, each step, the sum of two consecutive 4-value blocks, acc += (b0 + "
     "b1), the lanes halved at the end; the last 4 values summed pairwise, (r0 + r1) + (r2 + r3) ..., "
     "then added to the total; the totals combined as (t0 + t2) + (t1 + t3)"},
    {"div-g4p-v8-te",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as t + ((a + b) + (c + d)); one vector of 8 lanes (pass i to lane i mod 8), the "
     "lanes halved at the end (high half + low half, down to one lane); the last 4 passes by a 2-lane "
     "epilogue, lane l = passes l and l + 2 added position by position, ((q[l][0] + q[l+2][0]) + "
     "(q[l][1] + q[l+2][1])) + ..., the two lanes added, then added to the total"},
    {"div-g4p-v16-tr",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as t + ((a + b) + (c + d)); one vector of 16 lanes (pass i to lane i mod 16), the "
     "lanes halved at the end (high half + low half, down to one lane); the last 16 values regrouped, "
     "A = (r0 + r1) + (r2 + r3), then A += (r4 + r5) + r6, (r7 + r8) + r9, (r10 + r11) + r12, (r13 + "
     "r14) + r15, the total added last"},
    {"div-v4x3-lc",
     "values divided by 1000000.0; 12 partial sums, 3 interleaved vectors of 4 lanes (value i to "
     "vector (i / 4) mod 3, lane i mod 4), the vectors added in a chain, then the lanes added in order "
     "at the end, ((l0 + l1) + l2) + ...; the last 4 values then added one by one, in order"},
    {"div-g4p-h3",
     "values divided by 1000000.0; the values taken in passes of four, a b c d, each added to its "
     "partial sum t as t + ((a + b) + (c + d)); the values cut into 8 ranges by halving them 3 times "
     "(each left half the shorter), one running total through the ranges in order, each range's passes "
     "starting at its first value and its last 1 to 3 values added one by one (as TBB's "
     "std::reduce(par) on one CPU)"},
    {"rcp-l4c-v1x3",
     "values multiplied by the reciprocal of 1000000; the values dealt to 4 lane totals (value i to "
     "total i mod 4), each: 3 interleaved partial totals (value i to total i mod 3), added in a chain "
     "((t0 + t1) + t2) + ...; the last value then added to the total; the totals combined as ((t0 + "
     "t1) + t2) + t3"},
};

// Three kinds of check: whole texts written out here, fragments searched for where only the tail
// clause matters, and the table above. All are EXPECT checks, so one wrong description does not
// hide the others, and a reworded clause shows up at once in every row that uses it. The
// comparisons are of string contents, since describe() gives a string object and not a bare
// pointer.
TEST(EvaluationText, ADescriptionSaysTheShapeInWords) {
    // The 16 partial sums are 4 vectors times 4 lanes, and i / 4 drops its remainder: value 22
    // goes to vector (22 / 4) mod 4 = 5 mod 4 = 1 and lane 22 mod 4 = 2, which is partial sum 1 x
    // 4 + 2 = 6, the same as 22 mod 16. The text ends with the halving and has no tail clause, as
    // fits a number of values that is a multiple of 16.
    EXPECT_EQ(describe(member("rcp-v4x4")),
              "values multiplied by the reciprocal of 1000000; 16 partial sums, 4 interleaved vectors of 4 lanes "
              "(value i to vector (i / 4) mod 4, lane i mod 4), the vectors added in a chain, then the lanes halved");
    // Here strict is passed as an evaluation itself, without a lookup by name through member(). It
    // gives the shortest kind of text, a scaling and a shape: a plain sum in order has no team,
    // split, pass or tail to tell, and describe() must leave those clauses out rather than say
    // that there are none.
    EXPECT_EQ(describe(strict), "values divided by 1000000.0; one running total of the values, strictly in order");
    // The colon after "each" makes the shape and the tail apply inside every lane total, and the
    // combination of the totals comes last because it happens last. The letter i is therefore used
    // at two levels: value 41 of the whole goes to total 41 mod 4 = 1, where it is number 10, and
    // from there to vector (10 / 8) mod 4 = 1, lane 10 mod 8 = 2. The 4 values left over are per
    // total, 16 in all. The p in l4p stands with (t0 + t1) + (t2 + t3), where l4h in the table has
    // (t0 + t2) + (t1 + t3).
    EXPECT_EQ(
        describe(member("rcp-l4p-v8x4")),
        "values multiplied by the reciprocal of 1000000; the values dealt to 4 lane totals (value i to total i "
        "mod 4), each: 32 partial sums, 4 interleaved vectors of 8 lanes (value i to vector (i / 8) mod 4, lane i "
        "mod 8), the vectors added in a chain, then the lanes halved; the last 4 values then added one by one, in "
        "order; the totals combined as (t0 + t1) + (t2 + t3)");
    // A single leftover value has wording of its own, without "one by one, in order". It arises
    // here because 3 partial totals leave one value over, as 10000 = 3 x 3333 + 1 would. Searching
    // from the "; " on also checks that the tail is a separate clause after the shape.
    EXPECT_NE(describe(member("rcp-v1x3")).find("; the last value then added to the total"), std::string::npos);
    // The plural form, with its count: 8 lanes times 4 vectors make 32 partial sums, and a number
    // of values such as 10000 = 312 x 32 + 16 leaves 16 over. These are the same 16 that
    // rcp-l4p-v8x4 above spreads as 4 over each of its 4 totals. find() returns npos when the
    // fragment is absent, so inequality means it was found.
    EXPECT_NE(describe(member("rcp-v8x4")).find("; the last 16 values then added one by one, in order"),
              std::string::npos);
    // Each name is turned into an evaluation by the function member() and described again, so a
    // row fails if either the reading of the name or the wording goes wrong. The row's name is
    // added to the failure message, because the loop has one line for all rows and many texts
    // begin alike. Rows do not depend on each other or on their order.
    for (const auto& c : described) EXPECT_EQ(describe(member(c.member)), c.words) << c.member;
}

}  // namespace
