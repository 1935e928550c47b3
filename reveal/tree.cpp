// Trees of additions: checks, evaluation in binary64, canonical form and node facts.
#include "reveal/tree.h"

#include <algorithm>
#include <utility>

namespace shufadd::reveal {

namespace {

// Returns the nodes of a tree of n values: the values and the addition results.
std::size_t node_count(std::int32_t n) { return static_cast<std::size_t>(2 * static_cast<std::int64_t>(n) - 1); }

}  // namespace

// Returning early keeps the later checks valid: the count check bounds the ids that index used.
// Passing means n − 1 additions take 2n − 2 distinct operands out of 2n − 1 nodes, and the last
// result can't be among them, so exactly one total remains. The functions below index by operand
// without checking and rely on this.
std::string tree_fault(const tree& t) {
    if (t.n < 1) return "a tree holds at least one value";
    if (t.additions.size() != static_cast<std::size_t>(t.n - 1)) {
        return std::to_string(t.additions.size()) + " additions for " + std::to_string(t.n) + " values (expected " +
               std::to_string(t.n - 1) + ")";
    }
    std::vector<bool> used(node_count(t.n), false);
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        // With n = 4, addition 1 may use ids 0 … 4: the values and addition 0's result, but not
        // its own id 5. This rules out cycles.
        const node_id limit = t.n + static_cast<node_id>(k);
        for (const node_id operand : t.additions[k]) {
            if (operand < 0 || operand >= limit) {
                return "addition " + std::to_string(k) + " uses operand " + std::to_string(operand) +
                       ", not a value or an earlier addition";
            }
            if (used[operand]) return "operand " + std::to_string(operand) + " is used twice";
            used[operand] = true;
        }
    }
    return {};
}

// Needs at least t.n values. A lone value has no additions, so it is itself the last node and is
// returned unrounded.
double evaluate(const tree& t, std::span<const double> values) {
    std::vector<double> node(node_count(t.n));
    std::copy(values.begin(), values.begin() + t.n, node.begin());
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const auto [a, b] = t.additions[k];
        node[t.n + k] = node[a] + node[b];
    }
    return node.back();
}

// Sizes and ranges flow up in addition order, since operands come before their sum; depths flow
// down in a second, reversed pass, since a node's depth needs its parent's.
node_facts facts_of(const tree& t) {
    const std::size_t nodes = node_count(t.n);
    node_facts f;
    f.size.assign(nodes, 1);
    f.low.resize(nodes);
    f.high.resize(nodes);
    f.parent.assign(nodes, no_value);
    f.depth.assign(nodes, 0);
    for (node_id v = 0; v < t.n; ++v) f.low[v] = f.high[v] = v;
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const auto [a, b] = t.additions[k];
        const std::size_t v = t.n + k;
        f.size[v] = f.size[a] + f.size[b];
        f.low[v] = std::min(f.low[a], f.low[b]);
        f.high[v] = std::max(f.high[a], f.high[b]);
        f.parent[a] = f.parent[b] = static_cast<node_id>(v);
    }
    // For additions {0, 1} and {3, 2} on three values, node 4 has depth 0, then 3 and 2 get 1,
    // then 0 and 1 get 2.
    for (std::size_t k = t.additions.size(); k-- > 0;) {
        for (const node_id operand : t.additions[k]) f.depth[operand] = f.depth[t.n + k] + 1;
    }
    return f;
}

// Each pair is listed under both its values. The value visited first finds the other not done and
// skips the pair; the second one answers it.
std::vector<std::int32_t> joined_sizes(const tree& t, std::span<const std::array<node_id, 2>> pairs) {
    // Tarjan's offline lowest common ancestors: a post-order walk in which each finished node
    // is merged into its parent's set, the set's ancestor being the node where the walk is.
    const node_facts facts = facts_of(t);
    const std::size_t nodes = facts.size.size();
    std::vector<std::size_t> first(nodes + 1, 0);  // pairs at each value, as compressed rows
    for (const auto& p : pairs) {
        ++first[p[0] + 1];
        ++first[p[1] + 1];
    }
    // Counts were stored one place up, so the running sum turns first[v] into the start of v's
    // row. Pairs {0, 2} and {0, 1} give 0, 2, 3, 4 for three values: value 0 owns entries 0 and 1.
    for (std::size_t v = 0; v < nodes; ++v) first[v + 1] += first[v];
    // The rows are filled through the copy at, because finish still needs first unchanged as the
    // row bounds.
    std::vector<std::size_t> at(first.begin(), first.end() - 1), asked(2 * pairs.size());
    for (std::size_t q = 0; q < pairs.size(); ++q) {
        asked[at[pairs[q][0]]++] = q;
        asked[at[pairs[q][1]]++] = q;
    }
    std::vector<node_id> set(nodes), ancestor(nodes);
    std::vector<bool> done(nodes, false);
    // The second loop points the nodes passed directly at the root, which shortens later searches.
    const auto find = [&set](node_id v) {
        node_id root = v;
        while (set[root] != root) root = set[root];
        while (set[v] != root) v = std::exchange(set[v], root);
        return root;
    };
    std::vector<std::int32_t> sizes(pairs.size(), 0);
    // Visits a value: the pairs whose other value is done are joined at that value's set's ancestor.
    const auto finish = [&](node_id v) {
        done[v] = true;
        for (std::size_t k = first[v]; k < first[v + 1]; ++k) {
            const auto& p = pairs[asked[k]];
            const node_id other = p[0] == v ? p[1] : p[0];
            // By now other's set has been merged up to the deepest node on the current path that
            // holds it, which is where the two values join.
            if (done[other]) sizes[asked[k]] = facts.size[ancestor[find(other)]];
        }
    };
    for (node_id v = 0; v < static_cast<node_id>(nodes); ++v) set[v] = ancestor[v] = v;
    // An explicit stack, as a chain of additions can be nearly n levels deep.
    std::vector<std::pair<node_id, int>> walk{{facts.root(), 0}};  // a node, and its children walked
    while (!walk.empty()) {
        auto& [v, walked] = walk.back();
        if (v < t.n) {
            finish(v);
            walk.pop_back();
            continue;
        }
        const auto& children = t.additions[v - t.n];
        if (walked > 0) {  // back from child walked − 1: it joins v's set
            set[find(children[walked - 1])] = find(v);
            ancestor[find(v)] = v;
        }
        if (walked == 2) {
            walk.pop_back();
        } else {
            // The push may move the stack and invalidate v and walked, so walked is advanced first
            // and neither is used afterwards.
            walk.push_back({children[walked++], 0});
        }
    }
    return sizes;
}

// The values fill the first n of the 2n − 1 entries, hence the (size + 1) / 2. Sums can be
// skipped, since each lies above some value.
std::int32_t height(const node_facts& facts) {
    const auto leaves_end = facts.depth.begin() + (static_cast<std::ptrdiff_t>(facts.depth.size()) + 1) / 2;
    return *std::max_element(facts.depth.begin(), leaves_end);
}

std::vector<node_id> values_under(const tree& t, node_id node) {
    std::vector<node_id> values;
    std::vector<node_id> pending{node};
    while (!pending.empty()) {
        const node_id v = pending.back();
        pending.pop_back();
        if (v < t.n) {
            values.push_back(v);
        } else {
            pending.push_back(t.additions[v - t.n][0]);
            pending.push_back(t.additions[v - t.n][1]);
        }
    }
    // The stack yields values in an order set by the tree's shape, so they need sorting.
    std::sort(values.begin(), values.end());
    return values;
}

tree canonical(const tree& t) {
    const node_facts f = facts_of(t);
    tree out{t.n, {}};
    out.additions.reserve(t.additions.size());
    std::vector<node_id> renamed(node_count(t.n));
    for (node_id v = 0; v < t.n; ++v) renamed[v] = v;
    // Post-order: a node is pushed once to expand it and once more to emit its addition.
    std::vector<std::pair<node_id, bool>> pending{{f.root(), false}};
    while (!pending.empty()) {
        const auto [v, expanded] = pending.back();
        pending.pop_back();
        if (v < t.n) continue;
        auto [first, second] = t.additions[v - t.n];
        // The operands hold disjoint values, so their lowest indices can't tie. Both visits of a
        // node make the same choice.
        if (f.low[second] < f.low[first]) std::swap(first, second);
        if (expanded) {
            out.additions.push_back({renamed[first], renamed[second]});
            renamed[v] = t.n + static_cast<node_id>(out.additions.size()) - 1;
        } else {
            pending.push_back({v, true});
            // The second operand is pushed before the first so that the first's additions come out
            // first. Additions {2, 3}, {1, 0}, {4, 5} on four values become {0, 1}, {2, 3}, {4,
            // 5}.
            pending.push_back({second, false});
            pending.push_back({first, false});
        }
    }
    return out;
}

bool same_sums(const tree& a, const tree& b) { return a.n == b.n && canonical(a) == canonical(b); }

// Two empty sums give no_value again, and the sink sees an addition only when both operands are
// real.
node_id plus(sink& s, node_id a, node_id b) {
    if (a == no_value) return b;
    if (b == no_value) return a;
    return s.add(a, b);
}

tree_builder::tree_builder(std::int32_t n) : built_{n, {}} {
    // The max keeps n = 0 from turning into a huge unsigned size.
    built_.additions.reserve(static_cast<std::size_t>(std::max(n - 1, 0)));
}

node_id tree_builder::add(node_id a, node_id b) {
    built_.additions.push_back({a, b});
    return built_.n + static_cast<node_id>(built_.additions.size()) - 1;
}

node_id tree_matcher::add(node_id a, node_id b) {
    const node_id joined = facts_.parent[a];
    // A node shares its parent with itself, so a == b needs its own test. The ids index parent
    // directly, so no_value must be filtered out beforehand, as plus does.
    if (a == b || joined == no_value || joined != facts_.parent[b]) throw generation_stopped{};
    return joined;
}

}  // namespace shufadd::reveal
