// Binary trees of additions: the form reveal reports a summation routine in.
//
// A tree of n values has n − 1 additions. Operands 0 … n−1 are the values; n + k is the result
// of addition k. Each addition comes after its operands, each operand is used exactly once,
// and the last addition is the total. Addition is commutative, so the two operands of an
// addition are unordered: trees are compared by the sets of values their sums hold.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shufadd::reveal {

using node_id = std::int32_t;

// The id of an empty sum (+0): adding it leaves the other operand as it is.
inline constexpr node_id no_value = -1;

struct tree {
    std::int32_t n = 0;
    std::vector<std::array<node_id, 2>> additions;

    friend bool operator==(const tree&, const tree&) = default;
};

// Returns why t is not a tree of its n values (n >= 1), or an empty text if it is one.
std::string tree_fault(const tree& t);

// Returns t's total of values (t.n of them): one rounded binary64 addition per addition of t.
double evaluate(const tree& t, std::span<const double> values);

// Returns t written canonically: the operand holding the smaller value index first, additions
// in the post-order that this ordering gives. Trees with the same sums have the same canonical
// form.
tree canonical(const tree& t);

// Returns whether a and b make the same sums (equal up to the order of operands and additions).
bool same_sums(const tree& a, const tree& b);

// What each node of a tree holds: nodes 0 … 2n−2 (values, then addition results).
struct node_facts {
    std::vector<std::int32_t> size;   // values under the node
    std::vector<node_id> low, high;   // smallest and largest value index under the node
    std::vector<node_id> parent;      // the addition using the node; no_value for the total
    std::vector<std::int32_t> depth;  // additions above the node; 0 for the total

    node_id root() const { return static_cast<node_id>(size.size()) - 1; }
    // Returns whether the values under node are exactly the indices low … high.
    bool contiguous(node_id node) const { return high[node] - low[node] + 1 == size[node]; }
};

// Returns the facts of every node of t (a tree without faults).
node_facts facts_of(const tree& t);

// Returns, for each pair of values of t, the number of values under their smallest common
// subtree (the pair's two values being distinct values of t).
std::vector<std::int32_t> joined_sizes(const tree& t, std::span<const std::array<node_id, 2>> pairs);

// Returns the value indices under node, in increasing order.
std::vector<node_id> values_under(const tree& t, node_id node);

// Returns the number of additions on the longest path from the total to a value.
std::int32_t height(const node_facts& facts);

// Receives the additions a generator of a shape makes, in order, and returns the id of each
// sum. A sink may stop the generator by throwing generation_stopped.
class sink {
public:
    virtual node_id add(node_id a, node_id b) = 0;

protected:
    ~sink() = default;
};

// Thrown by a sink that needs no more of a generator's additions.
struct generation_stopped {};

// Returns the id of a + b from s, or the other operand when one is the empty sum.
node_id plus(sink& s, node_id a, node_id b);

// Collects a generator's additions into a tree of n values.
class tree_builder final : public sink {
public:
    explicit tree_builder(std::int32_t n);
    node_id add(node_id a, node_id b) override;
    // Returns the tree collected (n − 1 additions when the generator summed every value).
    tree take() { return std::move(built_); }

private:
    tree built_;
};

// Follows a generator's additions on a known tree, the generator being given the known tree's
// node ids as its operands: each addition must join two nodes whose parent is the same, and
// returns that parent. Stops the generator at the first addition the tree does not make.
class tree_matcher final : public sink {
public:
    explicit tree_matcher(const node_facts& facts) : facts_(facts) {}
    node_id add(node_id a, node_id b) override;

private:
    const node_facts& facts_;
};

}  // namespace shufadd::reveal
