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
#include <random>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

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
    // Value-initialised, this is 0.0 for double and the id -1 for recorded, so one body serves
    // both.
    T s{};
    for (const T& x : v) s += x;
    return s;
}
template <class T>
T reverse_sum(const std::vector<T>& v) {
    T s{};
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping and
    // an empty vector gives the starting zero.
    for (std::size_t i = v.size(); i-- > 0;) s += v[i];
    return s;
}
// Value i joins lane i % L, then the lane totals are combined. The halving form needs L to be a
// power of two, or some lanes would be left out of the total.
template <class T, int L, bool halving>
T lanes_sum(const std::vector<T>& v) {
    std::array<T, L> t{};
    for (std::size_t i = 0; i < v.size(); ++i) t[i % L] += v[i];
    if (halving) {
        // With L = 8 the first pass adds lanes 4 to 7 onto 0 to 3, the second 2 and 3 onto 0 and
        // 1, the last 1 onto 0. Working in place is sound because a pass writes below h and reads
        // its second operand at h or above.
        for (int h = L / 2; h >= 1; h /= 2) {
            for (int l = 0; l < h; ++l) t[l] = t[l] + t[l + h];
        }
        return t[0];
    }
    T s = t[0];
    for (int l = 1; l < L; ++l) s = s + t[l];
    return s;
}
// Below 8 values this is a plain loop, up to 128 it keeps eight running totals, and above that it
// splits and recurses. The thresholds and the brackets decide the tree, so changing any of them
// changes what the test expects to be recovered.
template <class T>
T numpy_pairwise(const T* a, std::size_t n) {
    if (n < 8) {
        T s{};
        for (std::size_t i = 0; i < n; ++i) s += a[i];
        return s;
    }
    if (n <= 128) {
        T r[8];
        // The totals start from the first eight values rather than from zero, which is why the
        // block loop begins at 8.
        for (int j = 0; j < 8; ++j) r[j] = a[j];
        std::size_t i = 8;
        for (; i < n - n % 8; i += 8) {
            for (int j = 0; j < 8; ++j) r[j] += a[i + j];
        }
        // The totals are combined before the leftover values are added, so the leftovers sit
        // nearest the root. With n = 77 the blocks cover 72 values and the last 5 are added one by
        // one to the combined total.
        T res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < n; ++i) res += a[i];
        return res;
    }
    std::size_t n2 = n / 2;
    // The left part is rounded down to a multiple of 8: 1001 values give 500, then 496, leaving
    // 505 on the right. As n is above 128 here, the left part has at least 64 values and the
    // recursion ends.
    n2 -= n2 % 8;
    return numpy_pairwise(a, n2) + numpy_pairwise(a + n2, n - n2);
}
template <class T>
T numpy_sum(const std::vector<T>& v) {
    return numpy_pairwise(v.data(), v.size());
}
// Four threads of an OpenMP static schedule, their totals in order or as a tree.
template <class T, bool tree_combine>
T chunks_sum(const std::vector<T>& v) {
    std::array<T, 4> c{};
    std::size_t first = 0;
    for (std::size_t t = 0; t < 4; ++t) {
        // The first v.size() % 4 chunks take one value more: 1003 values give 251, 251, 251 and
        // 250, as the description expected in tree_cases says.
        const std::size_t size = v.size() / 4 + (t < v.size() % 4 ? 1 : 0);
        for (std::size_t i = first; i < first + size; ++i) c[t] += v[i];
        first += size;
    }
    return tree_combine ? (c[0] + c[1]) + (c[2] + c[3]) : ((c[0] + c[1]) + c[2]) + c[3];
}

using routine = double (*)(const std::vector<double>&);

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

// Sizes that do not divide evenly are there on purpose: 1001 leaves one value over in 8 lanes, and
// 1003 makes chunks of unequal size. The smallest rows, 2 and 3 values, are where a search for a
// tree has almost nothing to measure.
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
    {"three values", 3, strict_sum<double>, strict_sum<recorded>, "", "strict"},
    {"three values reversed", 3, reverse_sum<double>, reverse_sum<recorded>, "", ""},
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

}  // namespace
