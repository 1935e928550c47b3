// Recovery and evaluation of trees with fused additions.
#include "reveal/fused.h"

#include <algorithm>
#include <functional>
#include <map>
#include <utility>

namespace shufadd::reveal {

namespace {

// A recovery in progress: the additions found so far, in post-order.
class fused_builder {
public:
    // The builder borrows routine and rng, so both must outlive it. n goes into the tree at once
    // because operand numbers from n upward mean additions.
    fused_builder(std::int32_t n, asker& routine, std::mt19937_64& rng) : n_(n), routine_(routine), rng_(rng) {
        built_.n = n;
    }

    // Returns the subtrees of the operands forest holds (values of one or more operands of an
    // addition of size joined, sorted): the values joined at that size to one drawn from them
    // belong to other operands. Empty with contradiction_ set if the answers fit no tree.
    std::vector<node_id> split(std::vector<node_id> forest, std::int32_t joined) {
        // Each round settles one operand: the pivot's own subtree goes to path_of, and what joins
        // it only at joined waits for another pivot. The pivot itself leaves the forest every
        // time, so the loop ends.
        std::vector<node_id> operands;
        while (!forest.empty() && contradiction_.empty()) {
            const node_id pivot = forest[rng_() % forest.size()];
            for (const node_id v : forest) {
                if (v != pivot) routine_.queue(masked_request(n_, pivot, v));
            }
            // The whole batch is answered before path_of can call split again, so a nested split
            // queues into the same asker without mixing its requests with these.
            const std::vector<std::uint64_t> answers = routine_.take_answers();
            std::vector<node_id> rest;
            std::vector<std::pair<std::int32_t, node_id>> own;  // (size joined, value) below joined
            std::size_t k = 0;
            for (const node_id v : forest) {
                if (v == pivot) continue;
                // k advances only for values that had a request. The pivot had none, so indexing
                // answers by position in forest would shift every size after it.
                const std::optional<std::int32_t> size = joined_size(answers[k++], n_);
                // All values of forest lie under one addition of joined values, so no pair can
                // need a larger subtree to meet.
                if (!size || *size > joined) {
                    contradiction_ = "value " + std::to_string(v) + " masked against value " + std::to_string(pivot) +
                                     " joins it in no subtree of at most " + std::to_string(joined) + " values";
                    return {};
                }
                if (*size == joined) {
                    rest.push_back(v);
                } else {
                    own.emplace_back(*size, v);
                }
            }
            operands.push_back(path_of(pivot, std::move(own)));
            forest = std::move(rest);
        }
        return operands;
    }

    fused_tree take() { return std::move(built_); }
    const std::string& contradiction() const { return contradiction_; }

private:
    // Returns the node of the subtree of pivot whose other values joined it at the sizes own
    // gives: the additions along pivot's path, each adding the operands of one size's group.
    node_id path_of(node_id pivot, std::vector<std::pair<std::int32_t, node_id>> own) {
        // Increasing size is the order of the additions from the pivot up to the root of its
        // subtree, so below always holds the sum made so far.
        std::stable_sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        node_id below = pivot;
        std::int32_t below_size = 1;
        for (std::size_t first = 0; first < own.size() && contradiction_.empty();) {
            const std::int32_t size = own[first].first;
            std::size_t last = first;
            while (last < own.size() && own[last].first == size) ++last;
            // Growing from below_size to size takes exactly the difference in new values. For
            // (0+1)+(2+3) and pivot 0, value 1 joins at 2 (2 − 1 = 1 value), then 2 and 3 at 4 (4
            // − 2 = 2 values).
            if (static_cast<std::int32_t>(last - first) != size - below_size) {
                contradiction_ = std::to_string(last - first) + " values join value " + std::to_string(pivot) +
                                 " in a subtree of " + std::to_string(size) + " values, where a tree has exactly " +
                                 std::to_string(size - below_size);
                return below;
            }
            std::vector<node_id> group;
            for (std::size_t j = first; j < last; ++j) group.push_back(own[j].second);
            std::sort(group.begin(), group.end());
            std::vector<node_id> operands = {below};
            if (group.size() == 1) {
                operands.push_back(group[0]);
            } else {
                // Several values at one size may be one subtree or several operands, and only
                // further requests tell. With size 4 and group {1, 2, 3} beside pivot 0, a single
                // fused addition gives three operands, while 0+((1+2)+3) gives one.
                for (const node_id o : split(std::move(group), size)) operands.push_back(o);
            }
            // The addition is appended after split has appended those inside its operands, which
            // keeps operands ahead of their sums. Its number is its position plus n, so entries
            // must not be reordered or removed later.
            built_.additions.push_back(std::move(operands));
            below = n_ + static_cast<node_id>(built_.additions.size()) - 1;
            below_size = size;
            first = last;
        }
        return below;
    }

    std::int32_t n_;
    asker& routine_;
    std::mt19937_64& rng_;
    fused_tree built_;
    // Once set, this ends the loops of split and path_of at every depth. Additions may still be
    // appended while the recursion unwinds, so built_ is meaningful only while this is empty.
    std::string contradiction_;
};

}  // namespace

std::size_t widest_addition(const fused_tree& t) {
    std::size_t widest = 0;
    for (const std::vector<node_id>& a : t.additions) widest = std::max(widest, a.size());
    return widest;
}

// Recovered trees list operands and additions in an order that depends on the pivots drawn, and
// operator== compares them literally, so trees should pass through here before being compared.
fused_tree canonical(const fused_tree& t) {
    const std::int32_t n = t.n;
    std::vector<node_id> low(static_cast<std::size_t>(n) + t.additions.size());
    for (node_id v = 0; v < n; ++v) low[v] = v;
    // One forward pass is enough because every addition comes after its operands, whose low is
    // then already known.
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        node_id least = n;
        for (const node_id o : t.additions[k]) least = std::min(least, low[o]);
        low[n + k] = least;
    }
    fused_tree out{n, {}};
    std::vector<node_id> renamed(low.size(), no_value);
    for (node_id v = 0; v < n; ++v) renamed[v] = v;
    // Post-order from the total, operands by their smallest value.
    const std::function<node_id(node_id)> visit = [&](node_id node) -> node_id {
        if (node < n) return node;
        std::vector<node_id> operands = t.additions[node - n];
        // Sorting must precede the renaming below, since low is indexed by t's numbers. With n =
        // 3, additions {2, 1}, {3, 0} have low 1 and 0 and become {1, 2}, {0, 3}.
        std::sort(operands.begin(), operands.end(), [&](node_id a, node_id b) { return low[a] < low[b]; });
        for (node_id& o : operands) o = visit(o);
        out.additions.push_back(std::move(operands));
        return n + static_cast<node_id>(out.additions.size()) - 1;
    };
    if (!t.additions.empty()) visit(n + static_cast<node_id>(t.additions.size()) - 1);
    return out;
}

description describe_fused(const fused_tree& t) {
    std::map<std::size_t, std::int32_t> by_width;  // operands → additions adding as many
    for (const std::vector<node_id>& a : t.additions) ++by_width[a.size()];
    std::string words = std::to_string(t.additions.size()) + " additions, each rounded once: ";
    bool first = true;
    // Walking the map backwards puts the widest additions first, as in "1 of 4 operands, 1 of 2
    // operands".
    for (auto w = by_width.rbegin(); w != by_width.rend(); ++w) {
        words += (first ? "" : ", ") + std::to_string(w->second) + " of " + std::to_string(w->first) + " operands";
        first = false;
    }
    const std::size_t widest = widest_addition(t);
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        if (t.additions[k].size() != widest) continue;
        words += "; the first of " + std::to_string(widest) + " adds";
        // Operands are named in stored order, so the smallest value comes first only if t is
        // canonical. A sum is shown by its node number, n + k, not by k.
        for (const node_id o : t.additions[k]) words.append(o < t.n ? " value " : " sum ").append(std::to_string(o));
        break;
    }
    description d;
    d.words = std::move(words);
    d.named = false;
    return d;
}

fused_recovery recover_fused(std::int32_t n, asker& routine, std::mt19937_64& rng) {
    fused_builder builder(n, routine, rng);
    std::vector<node_id> all(static_cast<std::size_t>(n));
    for (node_id v = 0; v < n; ++v) all[v] = v;
    // The whole tree is one subtree: no value joins another beyond n values.
    const std::vector<node_id> top = builder.split(std::move(all), n + 1);
    // This check must come before take, because a contradiction leaves a partial tree in the
    // builder.
    if (!builder.contradiction().empty()) return {std::nullopt, builder.contradiction()};
    if (top.size() != 1) return {std::nullopt, "the values form no single tree"};
    return {builder.take(), {}};
}

double evaluate_fused_in(const fused_tree& t, std::span<const double> values, number_format accumulator,
                         number_format answers) {
    // One slot per node, values first and then sums, matches the operand numbering, so an operand
    // indexes it directly.
    std::vector<format_bits> node(static_cast<std::size_t>(t.n) + t.additions.size());
    for (std::int32_t i = 0; i < t.n; ++i) node[i] = from_binary64(accumulator, values[i]);
    std::vector<format_bits> terms;
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        terms.clear();
        for (const node_id o : t.additions[k]) terms.push_back(node[o]);
        node[t.n + k] = add_exactly_in(accumulator, terms);
    }
    // The last node is the total, or the value itself when n is 1 and there are no additions.
    // Rounding to answers happens only here, after every sum was rounded to accumulator, so a
    // narrower answer format rounds the total a second time.
    return to_binary64(answers, convert(accumulator, answers, node.back()));
}

}  // namespace shufadd::reveal
