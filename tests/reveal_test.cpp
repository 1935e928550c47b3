// reveal against routines written here plainly: the trees of summation routines recovered
// exactly, and the routines that are no binary64 tree refused with the right reason.
//
// Each routine is a template over its number type: with double it is the oracle's routine;
// with `recorded`, whose + writes down the addition, the same code gives the known tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

#include "common/error.h"
#include "reveal/outputs.h"
#include "reveal/requests.h"
#include "reveal/reveal.h"

namespace {

using namespace shufadd::reveal;

// A number whose additions are written down: operand ids as reveal numbers them.
struct recorded {
    // The values are 0 to n - 1 and the result of addition k, counted from 0, is n + k.
    int id = -1;  // -1: the +0 a sum starts from
    // One log is shared by the numbers of a sum and not owned by them, so it must outlive them. It
    // stays null in a starting zero, which operator+ returns past before it reads the log.
    std::vector<std::array<int, 2>>* log = nullptr;
    // The count of values summed, carried along because the id of a new result is computed from
    // it.
    int n = 0;
};
// A starting zero hands back the other operand and logs nothing, so n values give n - 1 additions,
// as a binary tree has. Otherwise the pair is appended and the result takes the next id: with n =
// 4 the first addition leaves a log of size 1 and gets id 4 + 1 - 1 = 4, the next one 5. The order
// of calls is therefore the numbering.
recorded operator+(recorded a, recorded b) {
    if (a.id < 0) return b;
    if (b.id < 0) return a;
    a.log->push_back({a.id, b.id});
    return {a.n + static_cast<int>(a.log->size()) - 1, a.log, a.n};
}
recorded& operator+=(recorded& a, recorded b) { return a = a + b; }

template <class T>
T strict_sum(const std::vector<T>& v) {
    T s{};
    for (const T& x : v) s += x;
    return s;
}
template <class T>
T reverse_sum(const std::vector<T>& v) {
    T s{};
    for (std::size_t i = v.size(); i-- > 0;) s += v[i];
    return s;
}
template <class T, int L, bool halving>
T lanes_sum(const std::vector<T>& v) {
    std::array<T, L> t{};
    for (std::size_t i = 0; i < v.size(); ++i) t[i % L] += v[i];
    if (halving) {
        for (int h = L / 2; h >= 1; h /= 2) {
            for (int l = 0; l < h; ++l) t[l] = t[l] + t[l + h];
        }
        return t[0];
    }
    T s = t[0];
    for (int l = 1; l < L; ++l) s = s + t[l];
    return s;
}
template <class T>
T numpy_pairwise(const T* a, std::size_t n) {
    if (n < 8) {
        T s{};
        for (std::size_t i = 0; i < n; ++i) s += a[i];
        return s;
    }
    if (n <= 128) {
        T r[8];
        for (int j = 0; j < 8; ++j) r[j] = a[j];
        std::size_t i = 8;
        for (; i < n - n % 8; i += 8) {
            for (int j = 0; j < 8; ++j) r[j] += a[i + j];
        }
        T res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += a[i];
        return res;
    }
    std::size_t n2 = n / 2;
    n2 -= n2 % 8;
    return numpy_pairwise(a, n2) + numpy_pairwise(a + n2, n - n2);
}
template <class T>
T numpy_sum(const std::vector<T>& v) {
    return numpy_pairwise(v.data(), v.size());
}
// A ring's order: in index order from value start, wrapping round from the last to value 0.
template <class T, std::size_t start>
T rotated_sum(const std::vector<T>& v) {
    T s{};
    for (std::size_t i = 0; i < v.size(); ++i) s += v[(start + i) % v.size()];
    return s;
}
// Four threads of an OpenMP static schedule, their totals in order or as a tree.
template <class T, bool tree_combine>
T chunks_sum(const std::vector<T>& v) {
    std::array<T, 4> c{};
    std::size_t first = 0;
    for (std::size_t t = 0; t < 4; ++t) {
        const std::size_t size = v.size() / 4 + (t < v.size() % 4 ? 1 : 0);
        for (std::size_t i = first; i < first + size; ++i) c[t] += v[i];
        first += size;
    }
    return tree_combine ? (c[0] + c[1]) + (c[2] + c[3]) : ((c[0] + c[1]) + c[2]) + c[3];
}

using routine = double (*)(const std::vector<double>&);

// Returns the n values r asks to add.
std::vector<double> values_of_request(const request& r) {
    std::vector<double> values(static_cast<std::size_t>(r.n), 1.0);
    for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
    return values;
}

// Turns a routine into an oracle: the values of a request are written out with 1.0 wherever no
// item names the index, and the sum is returned as its bit pattern, so answers are compared
// without any tolerance. Answers keep the order of the requests in the batch.
oracle oracle_of(routine sum) {
    return [sum](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) {
            std::vector<double> values(static_cast<std::size_t>(r.n), 1.0);
            for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
            answers.push_back(std::bit_cast<std::uint64_t>(sum(values)));
        }
        return answers;
    };
}

// Returns what tells sums apart: per addition, its size and two hashes of its values.
std::multiset<std::tuple<int, std::uint64_t, std::uint64_t>> sums_of(int n,
                                                                     const std::vector<std::array<int, 2>>& additions) {
    // The fixed seed gives value v the same weight in every call with the same n, without which
    // the results for two trees could not be compared.
    std::mt19937_64 rng(99);
    std::vector<std::tuple<int, std::uint64_t, std::uint64_t>> node;
    for (int v = 0; v < n; ++v) {
        const std::uint64_t w = rng();
        node.emplace_back(1, w, w);
    }
    // Operands must be listed before the additions that use them, since their entries are read
    // here. Wrapping addition and exclusive or both ignore order, so a subtree's hashes depend on
    // which values it holds and not on how they were bracketed or which operand came first.
    for (const auto& [a, b] : additions) {
        node.emplace_back(std::get<0>(node[a]) + std::get<0>(node[b]), std::get<1>(node[a]) + std::get<1>(node[b]),
                          std::get<2>(node[a]) ^ std::get<2>(node[b]));
    }
    // The values' own entries are dropped, and a multiset forgets the order in which additions
    // were listed. Two numberings of one tree therefore compare equal.
    return {node.begin() + n, node.end()};
}

// Replays the additions in binary64 using the same ids as recorded: the values first, then one
// result per addition.
double tree_total(const tree& t, const std::vector<double>& values) {
    std::vector<double> node(values);
    for (const auto& [a, b] : t.additions) node.push_back(node[a] + node[b]);
    // The last addition must be the root, or this would return the total of a subtree.
    return node.back();
}

struct tree_case {
    const char* name;
    int n;
    // This and symbolic must be the same template with the same arguments, since the tree logged
    // by one is taken as the truth about the other.
    routine sum;
    recorded (*symbolic)(const std::vector<recorded>&);
    const char* words;   // a part of the description
    const char* member;  // a family member with this tree, or ""
};

const tree_case tree_cases[] = {
    {"strict", 10000, strict_sum<double>, strict_sum<recorded>, "strict order", "strict"},
    {"reverse", 1000, reverse_sum<double>, reverse_sum<recorded>, "reverse order", ""},
    {"4 lanes chained", 10000, lanes_sum<double, 4, false>, lanes_sum<recorded, 4, false>, "4 interleaved", "div-v1x4"},
    {"8 lanes chained", 1001, lanes_sum<double, 8, false>, lanes_sum<recorded, 8, false>, "combined as a chain", ""},
    {"4 lanes halved", 1000, lanes_sum<double, 4, true>, lanes_sum<recorded, 4, true>, "by halving", "div-v4"},
    {"8 lanes halved", 1001, lanes_sum<double, 8, true>, lanes_sum<recorded, 8, true>, "8 interleaved", ""},
    {"numpy pairwise", 10000, numpy_sum<double>, numpy_sum<recorded>, "numpy", ""},
    {"numpy pairwise, odd", 1001, numpy_sum<double>, numpy_sum<recorded>, "numpy", ""},
    {"numpy pairwise, short", 77, numpy_sum<double>, numpy_sum<recorded>, "", ""},
    {"4 chunks in order", 10000, chunks_sum<double, false>, chunks_sum<recorded, false>, "4 chunks of 2500 values", ""},
    {"4 chunks as a tree", 1003, chunks_sum<double, true>, chunks_sum<recorded, true>,
     "4 chunks (3 of 251 values, 1 of 250), each summed in order", ""},
    {"two values", 2, strict_sum<double>, strict_sum<recorded>, "", "strict"},
    {"three values", 3, strict_sum<double>, strict_sum<recorded>, "strict order", "strict"},
    {"three values reversed", 3, reverse_sum<double>, reverse_sum<recorded>, "reverse order", ""},
    {"a ring's order", 16, rotated_sum<double, 3>, rotated_sum<recorded, 3>,
     "rotated order: one running total, the values added in index order from value 3 round to value 2 (3, …, 15, "
     "then 0, …, 2)",
     ""},
};

// Expects r to be c's tree: its sums those of c's code, its totals c's on random values.
void expect_tree_of(const tree_case& c, const reveal_result& r) {
    // A failed ASSERT leaves this function and not the calling test, which goes on to its own
    // checks and the next case.
    ASSERT_EQ(r.kind, verdict::tree) << c.name << ": " << r.described.words;
    ASSERT_TRUE(r.revealed);
    std::vector<std::array<int, 2>> log;
    std::vector<recorded> leaves;
    for (int v = 0; v < c.n; ++v) leaves.push_back({v, &log, c.n});
    // The returned number is ignored; the run is made for the additions it leaves in the log.
    c.symbolic(leaves);
    EXPECT_EQ(sums_of(c.n, r.revealed->additions), sums_of(c.n, log)) << c.name;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int k = 0; k < 3; ++k) {
        std::vector<double> values(static_cast<std::size_t>(c.n));
        // The scale runs from 2^-20 to 2^19, so magnitudes differ widely and the rounding depends
        // on the order of additions. Values of similar size could let a wrong tree give the same
        // total by luck.
        for (double& x : values) x = spread(rng) * std::ldexp(1.0, static_cast<int>(rng() % 40) - 20);
        // Bits are compared because a nearly equal total would be the mark of a different tree.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(tree_total(*r.revealed, values)),
                  std::bit_cast<std::uint64_t>(c.sum(values)))
            << c.name;
    }
}

TEST(Reveal, RecoversTrees) {
    for (const tree_case& c : tree_cases) {
        const reveal_result r = reveal(oracle_of(c.sum), c.n);
        expect_tree_of(c, r);
        EXPECT_NE(r.described.words.find(c.words), std::string::npos) << c.name << ": " << r.described.words;
        if (*c.member) {
            EXPECT_NE(std::find(r.members.begin(), r.members.end(), c.member), r.members.end()) << c.name;
        }
        EXPECT_EQ(r.n, c.n);
    }
}

TEST(Reveal, MeasuresTreesWithoutGuessing) {
    reveal_options measuring;
    // With guessing off, the tree has to come from the answers alone, so a fault in measuring
    // cannot hide behind a lucky match with a known shape.
    measuring.guess_known_shapes = false;
    for (const tree_case& c : tree_cases) {
        // This passes over the rows of 10000 values; the largest left has 1003.
        if (c.n > 2000) continue;
        const reveal_result r = reveal(oracle_of(c.sum), c.n, measuring);
        expect_tree_of(c, r);
        EXPECT_FALSE(r.guessed) << c.name;
    }
}

// A routine of several totals: each output sums the values at its indices with its routine.
struct output_case {
    std::vector<int> support;
    routine sum;
    recorded (*symbolic)(const std::vector<recorded>&);
};

outputs_oracle outputs_of(std::vector<output_case> outputs) {
    return [outputs](std::span<const request> batch) {
        std::vector<std::vector<std::uint64_t>> answers;
        for (const request& r : batch) {
            std::vector<double> values(static_cast<std::size_t>(r.n), 1.0);
            for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
            std::vector<std::uint64_t> totals;
            for (const output_case& o : outputs) {
                std::vector<double> own;
                for (const int i : o.support) own.push_back(values[static_cast<std::size_t>(i)]);
                totals.push_back(std::bit_cast<std::uint64_t>(o.sum(own)));
            }
            answers.push_back(std::move(totals));
        }
        return answers;
    };
}

// Returns the indices first, first + stride, … below n.
std::vector<int> strided(int first, int stride, int n) {
    std::vector<int> indices;
    for (int i = first; i < n; i += stride) indices.push_back(i);
    return indices;
}

// Expects output k of r to be the tree of expected (its routine) over its support.
void expect_output(const outputs_result& r, std::size_t k, const output_case& expected) {
    ASSERT_EQ(r.support[k], std::vector<std::int64_t>(expected.support.begin(), expected.support.end()))
        << "output " << k;
    const int size = static_cast<int>(expected.support.size());
    expect_tree_of({"output", size, expected.sum, expected.symbolic, "", ""}, r.results[k]);
}

TEST(RevealOutputs, RevealsEachOutputOverItsOwnValuesAndGroupsTheAlike) {
    constexpr int n = 24;
    const std::vector<output_case> outputs = {
        {strided(0, 1, n), strict_sum<double>, strict_sum<recorded>},                  // every value, in order
        {strided(0, 1, n), reverse_sum<double>, reverse_sum<recorded>},                // every value, reversed
        {strided(0, 1, n), strict_sum<double>, strict_sum<recorded>},                  // as output 0
        {strided(1, 3, n), lanes_sum<double, 4, true>, lanes_sum<recorded, 4, true>},  // values 1, 4, 7, …
        {{5}, strict_sum<double>, strict_sum<recorded>},                               // one value
    };
    const outputs_result r = reveal_outputs(outputs_of(outputs), n);
    ASSERT_EQ(r.results.size(), outputs.size());
    for (std::size_t k = 0; k < outputs.size(); ++k) expect_output(r, k, outputs[k]);
    ASSERT_EQ(r.groups.size(), 4u);
    EXPECT_EQ(r.groups[0].outputs, (std::vector<std::int32_t>{0, 2}));
    EXPECT_EQ(r.groups[1].outputs, (std::vector<std::int32_t>{1}));
    EXPECT_EQ(r.groups[3].support, (std::vector<std::int64_t>{5}));
    EXPECT_TRUE(r.results[4].revealed->additions.empty());
}

TEST(RevealOutputs, OutputsThatAnswerAlikeShareTheirRequests) {
    // Every rank of an allreduce receiving the same total: the eight reveals ask the same
    // requests, and the routine answers each once.
    constexpr int n = 1000;
    const std::vector<output_case> same(8, {strided(0, 1, n), strict_sum<double>, strict_sum<recorded>});
    std::int64_t answered = 0;
    const outputs_oracle ranks = [&, routine = outputs_of(same)](std::span<const request> batch) {
        answered += static_cast<std::int64_t>(batch.size());
        return routine(batch);
    };
    const outputs_result all = reveal_outputs(ranks, n);
    const reveal_result one = reveal(oracle_of(strict_sum<double>), n);
    ASSERT_EQ(all.groups.size(), 1u);
    EXPECT_EQ(all.groups[0].outputs.size(), 8u);
    EXPECT_EQ(all.requests, answered);
    // One reveal's requests, the supports' (the ones, then 42 values a request: 2^10 · 2^42 < 2^52),
    // and the first round, asked before the answers showed eight totals.
    const std::int64_t support_requests = 1 + (n + 41) / 42;
    EXPECT_GT(answered, one.requests + support_requests);
    EXPECT_LT(answered, 2 * one.requests);
}

TEST(RevealOutputs, OutputsOverDisjointValuesShareTheirRequests) {
    // Each element of a vector sum over 8 ranks: output e adds values e, e + 16, … (in order, or
    // pairwise for the odd ones). Their supports are disjoint, so one request asks all of them.
    constexpr int n = 128, elements = 16;
    std::vector<output_case> outputs;
    for (int e = 0; e < elements; ++e) {
        outputs.push_back(e % 2 ? output_case{strided(e, elements, n), numpy_sum<double>, numpy_sum<recorded>}
                                : output_case{strided(e, elements, n), strict_sum<double>, strict_sum<recorded>});
    }
    const outputs_result r = reveal_outputs(outputs_of(outputs), n);
    for (std::size_t k = 0; k < outputs.size(); ++k) expect_output(r, k, outputs[k]);
    std::int64_t alone = 0;
    for (const routine sum : {strict_sum<double>, numpy_sum<double>})
        alone = std::max(alone, reveal(oracle_of(sum), 8).requests);
    const std::int64_t support_requests = 1 + (n + 43) / 44;  // the ones, then 44 values a request: 2^8 · 2^44 < 2^52
    EXPECT_LE(r.requests, alone + support_requests + 2 * 32) << "one round of a few dozen asked before K was known";
}

TEST(RevealOutputs, StepsAreToldOnTheCallersThreadAlone) {
    // Progress is told from the thread that called: the outputs' reveals, each on a thread of
    // its own, do not tell theirs (a caller's progress line is not made for many writers).
    std::mutex guard;
    std::set<std::thread::id> tellers;
    reveal_options options;
    options.on_step = [&](const reveal_step&) {
        const std::lock_guard<std::mutex> hold(guard);
        tellers.insert(std::this_thread::get_id());
    };
    const std::vector<output_case> outputs(4, {strided(0, 1, 40), strict_sum<double>, strict_sum<recorded>});
    reveal_outputs(outputs_of(outputs), 40, options);
    EXPECT_EQ(tellers, std::set<std::thread::id>{std::this_thread::get_id()});
}

TEST(RevealOutputs, OneTotalIsRevealedAsBefore) {
    const outputs_result r =
        reveal_outputs(outputs_of({{strided(0, 1, 300), reverse_sum<double>, reverse_sum<recorded>}}), 300);
    const reveal_result one = reveal(oracle_of(reverse_sum<double>), 300);
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.requests, one.requests);
    EXPECT_EQ(r.results[0].revealed, one.revealed);
}

TEST(RevealOutputs, RefusesAnswersThatAreNoSumsOfTheirValues) {
    const outputs_oracle varying = [asked = 0](std::span<const request> batch) mutable {
        std::vector<std::vector<std::uint64_t>> answers;
        for (const request& r : batch) {
            answers.push_back(
                std::vector<std::uint64_t>(++asked == 3 ? 3 : 2, std::bit_cast<std::uint64_t>(double(r.n))));
        }
        return answers;
    };
    // Output 1 is always the same number.
    const auto constant = [](std::uint64_t bits) -> outputs_oracle {
        return [bits](std::span<const request> batch) {
            std::vector<std::vector<std::uint64_t>> answers;
            for (const request& r : batch) {
                answers.push_back({std::bit_cast<std::uint64_t>(strict_sum(values_of_request(r))), bits});
            }
            return answers;
        };
    };
    const outputs_oracle doubled = [](std::span<const request> batch) {  // output 1 counts each value twice
        std::vector<std::vector<std::uint64_t>> answers;
        for (const request& r : batch) {
            double s = 0;
            for (const double x : values_of_request(r)) s += x;
            answers.push_back({std::bit_cast<std::uint64_t>(s), std::bit_cast<std::uint64_t>(s + s)});
        }
        return answers;
    };
    const struct {
        const char* name;
        outputs_oracle routine;
        const char* message;
    } cases[] = {
        {"a third total in the third answer", varying, "answer to request 3 gives 3 totals where its first gave 2"},
        {"a total that is always 0", constant(0x0000000000000000), "output 1 depends on none of the 100 values"},
        {"a total that is always 2", constant(0x4000000000000000),
         "output 1 is not a sum of the values it depends on: its sum of ones counts 2, its sums of powers of two find "
         "0"},
        {"a total of every value twice", doubled, "output 1 of the sum of 100 ones is"},
    };
    for (const auto& c : cases) {
        try {
            reveal_outputs(c.routine, 100);
            ADD_FAILURE() << c.name << ": revealed";
        } catch (const shufadd::work_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// Many values: a known shape confirmed on a sample of its heights (sampled.h), the threshold
// lowered so that the tests stay small.
constexpr std::int32_t lowered_sampled_from = 4096;

// A strict loop but for values at and at + 1, added the other way round: one addition off the
// known shape, where the sample may not look.
template <class T>
T swapped_sum(const std::vector<T>& v, std::size_t at) {
    T s{};
    for (std::size_t i = 0; i < v.size(); ++i) s += i == at ? v[at + 1] : i == at + 1 ? v[at] : v[i];
    return s;
}

TEST(SampledConfirmation, AcceptsTheTrueTreeJustAboveTheThreshold) {
    reveal_options sampling;
    sampling.sampled_from = lowered_sampled_from;
    const struct {
        tree_case c;
        bool every_height;  // few heights: every one asked
        bool batched;       // some heights of more than four additions share requests
    } cases[] = {
        {{"strict (a chain)", 5000, strict_sum<double>, strict_sum<recorded>, "strict order", "strict"}, false, false},
        {{"numpy pairwise (balanced)", 5000, numpy_sum<double>, numpy_sum<recorded>, "numpy", ""}, true, true},
        {{"8 lanes chained", 4099, lanes_sum<double, 8, false>, lanes_sum<recorded, 8, false>, "8 interleaved", ""},
         true,
         true},
        {{"4 chunks in order", 12001, chunks_sum<double, false>, chunks_sum<recorded, false>, "4 chunks", ""},
         false,
         false},
    };
    for (const auto& [c, every_height, batched] : cases) {
        const reveal_result r = reveal(oracle_of(c.sum), c.n, sampling);
        expect_tree_of(c, r);
        EXPECT_NE(r.described.words.find(c.words), std::string::npos) << c.name << ": " << r.described.words;
        EXPECT_TRUE(r.guessed) << c.name;
        ASSERT_TRUE(r.confirmation) << c.name;
        const sampled_confirmation& how = *r.confirmation;
        EXPECT_EQ(how.additions, c.n - 1) << c.name;
        EXPECT_EQ(how.asked_heights == how.heights, every_height) << c.name;
        EXPECT_EQ(how.checked == how.additions, every_height) << c.name;
        EXPECT_EQ(how.batched_heights > 0, batched) << c.name;
        if (!every_height) {
            EXPECT_EQ(how.asked_heights, sampled_heights_all) << c.name;
        }
        // Fewer requests than one per addition.
        EXPECT_LT(r.requests, c.n) << c.name;
    }
    // Below the threshold, one request per addition as before.
    const reveal_result below = reveal(oracle_of(strict_sum<double>), lowered_sampled_from - 1, sampling);
    EXPECT_FALSE(below.confirmation);
    EXPECT_TRUE(below.guessed);
    EXPECT_GE(below.requests, lowered_sampled_from - 1);
}

TEST(SampledConfirmation, RevealsAStrictLoopWithTwoValuesSwapped) {
    reveal_options sampling;
    sampling.sampled_from = lowered_sampled_from;
    const std::int32_t n = 2 * lowered_sampled_from;
    // In the strict order's tree the addition of height h joins value h to the values before
    // it; the swap changes those of heights at and at + 1.
    const std::vector<std::int32_t> sampled = sampled_heights(n - 1, sampling.seed);
    const auto in_sample = [&](std::size_t at) {
        return std::binary_search(sampled.begin(), sampled.end(), static_cast<std::int32_t>(at)) ||
               std::binary_search(sampled.begin(), sampled.end(), static_cast<std::int32_t>(at + 1));
    };
    std::size_t outside = n / 2, inside = n / 2;
    while (in_sample(outside)) ++outside;
    while (!in_sample(inside)) ++inside;
    for (const std::size_t at : {outside, inside}) {
        const oracle routine = [at](std::span<const request> batch) {
            std::vector<std::uint64_t> answers;
            for (const request& r : batch)
                answers.push_back(std::bit_cast<std::uint64_t>(swapped_sum(values_of_request(r), at)));
            return answers;
        };
        const reveal_result r = reveal(routine, n, sampling);
        ASSERT_EQ(r.kind, verdict::tree) << at << ": " << r.described.words;
        std::vector<std::array<int, 2>> log;
        std::vector<recorded> leaves;
        for (int v = 0; v < n; ++v) leaves.push_back({v, &log, n});
        swapped_sum(leaves, at);
        EXPECT_EQ(sums_of(n, r.revealed->additions), sums_of(n, log)) << at;
        EXPECT_EQ(r.described.words.find("strict order"), std::string::npos) << at << ": " << r.described.words;
        // Measured, not the guess: the sample or the totals on values ruled it out.
        EXPECT_FALSE(r.guessed) << at;
        EXPECT_FALSE(r.confirmation) << at;
    }
}

TEST(SampledConfirmation, MasksEachPairWithItsOwnMagnitude) {
    const std::array<node_id, 2> pairs[] = {{0, 1}, {4, 5}, {7, 2}};
    const request r = multi_masked_request(8, pairs);
    // 2^80, 2^80 + 2^60 and 2^80 + 2^61, + at the first of each pair, − at the second; by index.
    const std::vector<item> expected = {{0, 0x44f0000000000000}, {1, 0xc4f0000000000000}, {2, 0xc4f0000200000000},
                                        {4, 0x44f0000100000000}, {5, 0xc4f0000100000000}, {7, 0x44f0000200000000}};
    EXPECT_EQ(r.n, 8);
    EXPECT_EQ(r.items, expected);
    // One pair: the plain masked request, which the ledger keeps.
    EXPECT_EQ(multi_masked_request(8, std::span(pairs, 1)), masked_request(8, 0, 1));
}

TEST(SampledConfirmation, PredictsTheGuessAnswersAndSeesAnotherTree) {
    // The guess: 8 values in pairs level by level, ((v0 + v1) + (v2 + v3)) + ((v4 + v5) + (v6 + v7)).
    const auto pairwise = [](const std::vector<double>& v) {
        return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
    };
    const auto strict = [](const std::vector<double>& v) {
        double s = 0;
        for (const double x : v) s += x;
        return s;
    };
    // Answers worked out by hand: the ones beside a mask are lost, the others counted.
    const struct {
        const char* name;
        std::vector<std::array<node_id, 2>> pairs;
        std::vector<std::int32_t> sizes;  // the guess's additions joining them
        std::uint64_t guess, strict;
    } cases[] = {
        // Half of height 1: the strict loop loses values 2 and 3 beside ±M_1.
        {"(0, 1) and (4, 5)", {{0, 1}, {4, 5}}, {2, 2}, 0x4010000000000000, 0x4000000000000000},
        // All of height 1: no ones left for the strict loop to lose; the half above tells.
        {"every pair of height 1", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}, {2, 2, 2, 2}, 0x0, 0x0},
        // Height 2: the strict loop keeps value 3 after ±M_0 and value 7 after ±M_1.
        {"(0, 2) and (4, 6)", {{0, 2}, {4, 6}}, {4, 4}, 0x0, 0x3ff0000000000000},
    };
    for (const auto& c : cases) {
        const std::vector<double> values = values_of_request(multi_masked_request(8, c.pairs));
        EXPECT_EQ(multi_masked_answer(8, c.sizes), c.guess) << c.name;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(pairwise(values)), c.guess) << c.name;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(strict(values)), c.strict) << c.name;
    }
}

}  // namespace