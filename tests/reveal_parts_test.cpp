// The parts of reveal: the family's trees against the family's own totals, the shapes' sizes,
// trees' canonical form and faults, descriptions, and the JSON and SVG forms of a result.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "evaluations/evaluations.h"
#include "reveal/family.h"
#include "reveal/json.h"
#include "reveal/reveal.h"
#include "reveal/shapes.h"
#include "reveal/svg.h"
#include "tests/plain_model.h"

namespace {

using namespace shufadd::reveal;
namespace ev = shufadd::evaluations;

// The one coding of the shapes, over the ids of additions: each member's tree, evaluated over
// many seeds' values under both scalings, adds as the plain model's straightforward evaluation.
TEST(RevealFamily, TreesAddAsThePlainModelOnManySeeds) {
    constexpr std::int32_t seeds[] = {7,  0,   -1,        2147483647, -2147483647 - 1, 296369474, 92,
                                      22, 168, 123456789, -31337,     65535,           -42,       1000000007};
    std::vector<std::vector<double>> visited;
    for (const std::int32_t seed : seeds) {
        for (const shufadd::scaling how : {shufadd::scaling::division, shufadd::scaling::reciprocal}) {
            visited.push_back(testing_support::plain::plain_visited(how, seed));
        }
    }
    std::size_t trees = 0;
    for (const ev::evaluation& e : ev::family()) {
        const std::optional<tree> t = member_tree(e, shufadd::N);
        // The x87's wider additions, the library methods (exact, compensated, numpy's),
        // OpenMP teams and clang's regrouped arrivals are no tree built here.
        if (e.accumulation == ev::precision::x87 || e.algorithm != ev::method::plain || e.threads != 1 ||
            e.pass == ev::grouping::arrivals_121 || e.pass == ev::grouping::arrivals_rising) {
            EXPECT_FALSE(t) << ev::canonical_text(e);
            continue;
        }
        ASSERT_TRUE(t) << ev::canonical_text(e);
        // The same tree as its div member's; Eigen's redux has its golden lines from the simulation.
        if (e.value_scaling != shufadd::scaling::division || e.rest == ev::tail::eigen_redux) continue;
        ++trees;
        for (std::size_t v = 0; v < visited.size(); ++v) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(evaluate(*t, visited[v])),
                      std::bit_cast<std::uint64_t>(testing_support::plain::plain_total(e, visited[v])))
                << ev::canonical_text(e) << " seed " << seeds[v / 2] << (v % 2 == 0 ? " div" : " rcp");
        }
    }
    EXPECT_GT(trees, 1000u);
}

// numpy's pairwise sum written straight from its rules: under 8 values in order from 0; up to 128,
// 8 partial sums seeded with the first 8, r[k] += v[8j + k], ((r0 + r1) + (r2 + r3)) +
// ((r4 + r5) + (r6 + r7)), the rest in order; more, split at n / 2 rounded down to a multiple of 8.
double numpy_rules(const std::vector<double>& v, std::size_t lo, std::size_t hi) {
    const std::size_t n = hi - lo;
    if (n < 8) {
        double t = 0.0;
        for (std::size_t i = lo; i < hi; ++i) t += v[i];
        return t;
    }
    if (n <= 128) {
        double r[8];
        for (int k = 0; k < 8; ++k) r[k] = v[lo + k];
        std::size_t i = lo + 8;
        for (; i + 8 <= hi; i += 8) {
            for (int k = 0; k < 8; ++k) r[k] += v[i + k];
        }
        double t = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
        for (; i < hi; ++i) t += v[i];
        return t;
    }
    const std::size_t half = n / 2 - (n / 2) % 8;
    return numpy_rules(v, lo, lo + half) + numpy_rules(v, lo + half, hi);
}

// reveal's numpy shape, the family's one coding of the pairwise tree over the ids of additions,
// adds as numpy's rules over many seeds' values and counts.
TEST(RevealFamily, NumpyPairwiseTreeAddsAsNumpysRules) {
    for (const std::int32_t seed : {7, -1, 92, 123456789, -42}) {
        const std::vector<double> all = testing_support::plain::plain_visited(shufadd::scaling::division, seed);
        for (const std::int32_t n : {1, 7, 8, 9, 127, 128, 129, 136, 1000, 8192, 10000}) {
            const std::vector<double> v(all.begin(), all.begin() + n);
            tree_builder builder(n);
            const std::vector<node_id> ids = value_ids(n);
            sum_numpy_pairwise(builder, list_of(ids));
            const tree t = builder.take();
            EXPECT_EQ(std::bit_cast<std::uint64_t>(evaluate(t, v)),
                      std::bit_cast<std::uint64_t>(numpy_rules(v, 0, v.size())))
                << "seed " << seed << " n " << n;
        }
    }
}

// Small and odd counts reach the cases where a shape has no full step or leaves values over. A
// member without a tree at a count is passed over; a tree that is returned must have no fault.
TEST(RevealFamily, TreesOfOtherCounts) {
    for (const std::int32_t n : {1, 2, 3, 17, 1001}) {
        for (const ev::evaluation& e : member_shapes()) {
            if (const std::optional<tree> t = member_tree(e, n)) {
                EXPECT_EQ(tree_fault(*t), "") << ev::canonical_text(e) << " n " << n;
            }
        }
    }
    // Tails that need a count of values left over have no tree where it is not left.
    const struct {
        const char* member;
        std::int32_t n;
        bool defined;
    } tails[] = {{"rcp-v16b2-th", 10000, true},   {"rcp-v16b2-th", 10001, false},   {"rcp-g4p-v8-te", 10000, true},
                 {"rcp-g4p-v8-te", 10004, false}, {"rcp-l4h-v8b2-tp", 10000, true}, {"rcp-l4h-v8b2-tp", 9996, false},
                 {"rcp-v8", 10003, true}};
    // Whether a tree exists depends on the count as well as the member: rcp-v16b2-th has one for
    // 10000 values and none for 10001. Callers must therefore test the optional before using it.
    for (const auto& c : tails) {
        EXPECT_EQ(member_tree(*ev::parse(c.member).member, c.n).has_value(), c.defined) << c.member << " n " << c.n;
    }
}

// The names are compared as a whole vector, so their order counts too. Few values make shapes
// coincide: with 17, one tree answers to three names.
TEST(RevealFamily, MembersNamedSimplestFirst) {
    const struct {
        const char* member;
        std::int32_t n;
        std::vector<std::string> names;
    } cases[] = {
        {"strict", shufadd::N, {"strict"}},
        {"relaxed", shufadd::N, {"div-v1x4"}},  // a shape is named by its member that divides
        {"rcp-g4p-seq", 17, {"div-g4p-seq", "div-g4p-v1x4", "div-g22-v1x4"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(members_with_tree(*member_tree(*ev::parse(c.member).member, c.n)), c.names) << c.member;
    }
    // Additions are numbered on from the values, so with 5 values 4 + 3 is node 5, which then
    // takes 2, 1 and 0 in turn. No member adds from the last value down, so the list is empty.
    tree reversed{5, {{4, 3}, {5, 2}, {6, 1}, {7, 0}}};
    EXPECT_TRUE(members_with_tree(reversed).empty());
}

TEST(RevealFamily, WorkloadValuesAreTheProbes) {
    for (const std::int32_t seed : {1, 7}) {
        const ev::prepared_seed prepared(seed);
        for (const shufadd::scaling how : {shufadd::scaling::division, shufadd::scaling::reciprocal}) {
            const std::vector<double> values = workload_values(shufadd::N, seed, how);
            // Passing both ends of both ranges makes a difference in length fail as well as a
            // difference in value.
            EXPECT_TRUE(
                std::equal(values.begin(), values.end(), prepared.values(how).begin(), prepared.values(how).end()));
        }
    }
}

TEST(RevealTree, CanonicalFormAndFaults) {
    // Values are nodes 0 to 3 and the additions nodes 4 to 6, so the last one adds 0 + 1 to 2 + 3.
    const tree a{4, {{0, 1}, {2, 3}, {4, 5}}};
    // Here 3 + 2 is node 4 and 1 + 0 is node 5: the operands are swapped and the independent
    // additions renumbered, yet the same sums are formed. The next tree pairs 0 with 2, which is a
    // different sum.
    const tree same{4, {{3, 2}, {1, 0}, {5, 4}}};
    const tree other{4, {{0, 2}, {1, 3}, {4, 5}}};
    EXPECT_TRUE(same_sums(a, same));
    EXPECT_FALSE(same_sums(a, other));
    EXPECT_EQ(tree_fault(a), "");
    // A tree of n values needs n - 1 additions, and each may use only values and earlier results.
    // With 3 values the first addition is node 3, so its operand 4 would be the result of the one
    // after it.
    const struct {
        tree t;
        const char* words;
    } faults[] = {
        {{0, {}}, "at least one value"},
        {{3, {{0, 1}}}, "1 additions for 3 values"},
        {{3, {{0, 1}, {3, 1}}}, "used twice"},
        {{3, {{0, 4}, {3, 2}}}, "not a value or an earlier addition"},
        {{3, {{0, -1}, {3, 2}}}, "not a value or an earlier addition"},
    };
    for (const auto& f : faults) EXPECT_NE(tree_fault(f.t).find(f.words), std::string::npos) << tree_fault(f.t);
}

TEST(RevealShapes, Sizes) {
    // Balanced chunks differ by at most one: 10 over 4 is 2 each, and the 2 left over go to the
    // first chunks.
    EXPECT_EQ(chunk_sizes(10, 4, chunk_split::balanced), (std::vector<std::int32_t>{3, 3, 2, 2}));
    EXPECT_EQ(chunk_sizes(10, 4, chunk_split::greedy), (std::vector<std::int32_t>{3, 3, 3, 1}));
    // Greedy chunks take the quotient rounded up, here 2, until the values run out; the chunk left
    // empty is still listed.
    EXPECT_EQ(chunk_sizes(5, 4, chunk_split::greedy), (std::vector<std::int32_t>{2, 2, 1, 0}));
    EXPECT_EQ(block_sizes(10, 4), (std::vector<std::int32_t>{4, 4, 2}));
    // 300 halves to 150, rounded down to 144, a multiple of 8, leaving 156. These split again into
    // 72 + 72 and 72 + 84, all within the limit of 128 at which splitting stops.
    EXPECT_EQ(numpy_runs(300), (std::vector<std::int32_t>{72, 72, 72, 84}));
    EXPECT_EQ(numpy_runs(128), (std::vector<std::int32_t>{128}));
}

// Returns the tree of blocks of `block` values each summed in order, the block totals and
// then the values left over added in order.
tree blocks_in_order(std::int32_t n, std::int32_t block) {
    tree t{n, {}};
    // -1 stands for no total yet, as node ids start at 0.
    node_id total = -1;
    // Appends an addition and returns its node id, which is n plus its index: with 10002 values
    // the first addition is node 10002.
    const auto add = [&t](node_id a, node_id b) {
        t.additions.push_back({a, b});
        return t.n + static_cast<node_id>(t.additions.size()) - 1;
    };
    std::int32_t v = 0;
    for (; v + block <= n; v += block) {
        node_id s = v;
        for (std::int32_t k = 1; k < block; ++k) s = add(s, v + k);
        // The first block's sum becomes the total itself; adding it to a zero would be one
        // addition too many.
        total = total < 0 ? s : add(total, s);
    }
    // The callers keep n at or above block, so the total is a real node by the time the leftovers
    // are added.
    for (; v < n; ++v) total = add(total, v);
    return t;
}

// Returns numpy's pairwise sum of the values first … first + count − 1 into t, as it adds them.
node_id numpy_into(tree& t, node_id first, std::int32_t count) {
    const auto add = [&t](node_id a, node_id b) {
        t.additions.push_back({a, b});
        return t.n + static_cast<node_id>(t.additions.size()) - 1;
    };
    if (count < 8) {
        node_id s = first;
        for (std::int32_t i = 1; i < count; ++i) s = add(s, first + i);
        return s;
    }
    if (count <= 128) {
        // Eight running sums, each taking every eighth value; a run of 84 fills them with 80
        // values and leaves 4.
        node_id r[8];
        for (int j = 0; j < 8; ++j) r[j] = first + j;
        std::int32_t i = 8;
        for (; i < count - count % 8; i += 8) {
            for (int j = 0; j < 8; ++j) r[j] = add(r[j], first + i + j);
        }
        // C++ does not fix which argument is evaluated first, so the numbering of these nodes may
        // vary, but the sums they stand for do not.
        node_id s = add(add(add(r[0], r[1]), add(r[2], r[3])), add(add(r[4], r[5]), add(r[6], r[7])));
        for (; i < count; ++i) s = add(s, first + i);
        return s;
    }
    // The left half is rounded down to a multiple of 8, so only the last run can have values left
    // over from its groups of eight.
    const std::int32_t half = count / 2 - count / 2 % 8;
    // The left half is built in its own statement so that its additions are numbered before those
    // of the right half.
    const node_id left = numpy_into(t, first, half);
    return add(left, numpy_into(t, first + half, count - half));
}

// Returns the tree of numpy's sum through a buffer: blocks of 8192 values, each pairwise,
// added in order.
tree numpy_buffered(std::int32_t n) {
    constexpr std::int32_t buffer = 8192;
    tree t{n, {}};
    node_id total = -1;
    for (std::int32_t first = 0; first < n; first += buffer) {
        const node_id block = numpy_into(t, first, std::min(buffer, n - first));
        // This must come before total is updated, because the next line takes the id of the
        // addition just appended. The first block needs no addition.
        if (total >= 0) t.additions.push_back({total, block});
        total = total < 0 ? block : t.n + static_cast<node_id>(t.additions.size()) - 1;
    }
    return t;
}

// The expected words follow from the sizes: 20000 is 2 * 8192 + 3616 and 10002 is 2500 * 4 + 2,
// while 96 is 3 * 32 with no tail.
TEST(RevealDescribe, PartsOfTrees) {
    const struct {
        tree t;
        const char* words;
    } cases[] = {
        {numpy_buffered(20000),
         "2 blocks of 8192 values, each summed pairwise as numpy; a tail of the last 3616 values "
         "summed pairwise as numpy; the block totals and the tail's combined in order"},
        {blocks_in_order(10002, 4),
         "2500 blocks of 4 values, each summed in order; a tail of the last 2 values added one by one"},
        {blocks_in_order(96, 32), "3 chunks of 32 values, each summed in order"},
        {tree{5, {{0, 3}, {1, 4}, {5, 2}, {6, 7}}}, "no shape named here"},
    };
    for (const auto& c : cases) {
        const description d = describe_tree(c.t);
        EXPECT_NE(d.words.find(c.words), std::string::npos) << d.words;
    }
}

// Returns an oracle that answers each request, in order, with the bits of a plain left-to-right
// sum.
oracle strict_oracle() {
    return [](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) {
            // A request lists only some of its values; those it does not list are 1.0.
            std::vector<double> values(static_cast<std::size_t>(r.n), 1.0);
            for (const item& it : r.items) values[static_cast<std::size_t>(it.index)] = std::bit_cast<double>(it.bits);
            double s = 0;
            for (const double x : values) s += x;
            answers.push_back(std::bit_cast<std::uint64_t>(s));
        }
        return answers;
    };
}

TEST(RevealOutput, Json) {
    constexpr std::int32_t n = 50;
    const reveal_result r = reveal(strict_oracle(), n);
    const nlohmann::json j = result_json(r);
    EXPECT_EQ(j["verdict"], "tree");
    EXPECT_EQ(j["n"], n);
    // Below a shape's first full step every value is in its in-order tail: many members share
    // the strict order's tree here, the simplest first.
    EXPECT_EQ(j["name"].get<std::string>().rfind("strict, div-", 0), 0u);
    EXPECT_EQ(j["members"].size(), r.members.size());
    EXPECT_EQ(j["requests"], r.requests);
    ASSERT_EQ(j["additions"].size(), static_cast<std::size_t>(n - 1));
    // 50 values and 49 additions make 99 nodes. The 98 operands must all differ, which leaves one
    // node unused.
    std::vector<bool> used(2 * n - 1, false);
    for (std::size_t k = 0; k < j["additions"].size(); ++k) {
        for (const auto& operand : j["additions"][k]) {
            const int id = operand.get<int>();
            // Addition k is itself node n + k, so an operand must have a lower id.
            EXPECT_LT(id, n + static_cast<int>(k));
            EXPECT_FALSE(used[id]);
            used[id] = true;
        }
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 1);  // the total, used by none
    // A routine that answers zero bits whatever it is asked cannot be summing its input, so the
    // result carries a reason in place of a name and additions.
    const reveal_result refused =
        reveal([](std::span<const request> b) { return std::vector<std::uint64_t>(b.size(), 0); }, n);
    const nlohmann::json k = result_json(refused);
    EXPECT_EQ(k["verdict"], "not-a-tree");
    EXPECT_EQ(k["reason"], "contradicting");
    EXPECT_TRUE(k["name"].is_null());
    EXPECT_TRUE(k["additions"].empty());
}

TEST(RevealOutput, SvgCollapsesRepeatedParts) {
    tree blocks = blocks_in_order(10000, 128);
    // The result is filled in by hand, without running reveal. The count and the description are
    // taken from the tree before it is moved into the result.
    reveal_result r;
    r.n = blocks.n;
    r.described = describe_tree(blocks);
    r.revealed = std::move(blocks);
    const std::string svg = result_svg(r);
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // 10000 values hold 78 blocks of 128, 9984 in all, with 16 left over. The escape takes exactly
    // four hexadecimal digits, so the text is a multiplication sign followed by 78.
    EXPECT_NE(svg.find("\u00d778 blocks of 128 values"), std::string::npos) << svg;
    const auto count = [&svg](const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1)) ++found;
        return found;
    };
    // Text is escaped: every angle bracket belongs to a tag, and every text element is closed.
    EXPECT_EQ(count("<"), count(">"));
    EXPECT_EQ(count("<text"), count("</text>"));
}

}  // namespace
