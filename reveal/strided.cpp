// Strided kernels: their additions, their words, and finding one in a tree.
#include "reveal/strided.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace shufadd::reveal {

namespace {

// Cascades tried: steps 2 … 256 values, up to this many levels.
constexpr std::int32_t largest_cascade_step = 256;
constexpr std::int32_t most_cascade_levels = 4;
// Lanes a row of accumulators is tried with (doubles in a vector register), most likely first.
constexpr std::int32_t row_lanes[] = {4, 8, 2, 16};
// Most values before the first accumulator's (a head), and fewest values a kernel is sought in.
constexpr std::int32_t most_head = 64;
constexpr std::int32_t fewest_values = 8;
// Fold widths below this are taken for the combining of a vector's lanes rather than a loop's.
constexpr std::int32_t narrowest_fold = 4;
// Head and tail values named one by one in the words; more are given as a range.
constexpr std::int32_t values_listed = 6;

// Returns whether x is 1, 2, 4, 8 …
bool power_of_two(std::int32_t x) { return x > 0 && (x & (x - 1)) == 0; }

// Returns the id of x summed as each says: in order, or as a cascade.
node_id accumulate(sink& s, operand_list x, const accumulator_sum& each) {
    if (each.step == 0) return sum_in_order(s, x);
    std::vector<node_id> level(static_cast<std::size_t>(each.levels), no_value);
    std::int64_t i = 0;
    for (; i + each.step <= x.count;) {
        for (std::int32_t j = 0; j < each.step; ++j, ++i) level[0] = plus(s, level[0], x[static_cast<std::int32_t>(i)]);
        std::int64_t span = each.step;
        for (std::int32_t k = 1; k < each.levels; ++k) {
            level[k] = plus(s, level[k], level[k - 1]);
            level[k - 1] = no_value;
            span *= each.step;
            if (i % span != 0) break;
        }
    }
    for (; i < x.count; ++i) level[0] = plus(s, level[0], x[static_cast<std::int32_t>(i)]);
    for (std::int32_t k = 1; k < each.levels; ++k) level[0] = plus(s, level[0], level[k]);
    return level[0];
}

// Reduces items as how says: to one, or, halving once, to half of them.
void reduce(sink& s, std::vector<node_id>& items, combining how, bool once) {
    if (items.size() <= 1) return;
    if (how == combining::chain || how == combining::pairwise) {
        const node_id total = how == combining::chain ? sum_in_order(s, list_of(items)) : sum_levels(s, list_of(items));
        items = {total};
        return;
    }
    do {
        const std::size_t half = (items.size() + 1) / 2;
        for (std::size_t l = 0; l + half < items.size(); ++l) items[l] = plus(s, items[l], items[l + half]);
        items.resize(half);
    } while (!once && items.size() > 1);
}

// Returns the total of the grid (rows of lanes) combined by steps, the rest chained row by row.
node_id combine_grid(sink& s, std::vector<std::vector<node_id>> grid, const std::vector<grid_step>& steps) {
    for (const grid_step& step : steps) {
        if (step.axis == grid_axis::lanes) {
            for (std::vector<node_id>& row : grid) reduce(s, row, step.how, step.once);
            continue;
        }
        std::vector<std::vector<node_id>> joined(1);
        std::size_t widest = 0;
        for (const std::vector<node_id>& row : grid) widest = std::max(widest, row.size());
        for (std::size_t l = 0; l < widest; ++l) {
            std::vector<node_id> column;  // lane l of the rows that have one (a last row may be shorter)
            for (const std::vector<node_id>& row : grid) {
                if (l < row.size()) column.push_back(row[l]);
            }
            reduce(s, column, step.how, step.once);
            joined.resize(std::max(joined.size(), column.size()));
            for (std::size_t r = 0; r < column.size(); ++r) joined[r].push_back(column[r]);
        }
        grid = std::move(joined);
    }
    node_id total = no_value;
    for (const std::vector<node_id>& row : grid) {
        for (const node_id x : row) total = plus(s, total, x);
    }
    return total;
}

// Returns "values a, b, c" or "values a to b".
std::string listed_values(std::int32_t first, std::int32_t count) {
    if (count == 1) return "value " + std::to_string(first);
    if (count > values_listed) return "values " + std::to_string(first) + " to " + std::to_string(first + count - 1);
    std::string words = "values ";
    for (std::int32_t i = 0; i < count; ++i) words += (i == 0 ? "" : ", ") + std::to_string(first + i);
    return words;
}

// Returns the words of one combining step over rows × lanes accumulators.
std::string step_words(const grid_step& step, std::int32_t rows, std::int32_t lanes) {
    const bool along_rows = step.axis == grid_axis::rows;
    const std::int32_t count = along_rows ? rows : lanes;
    const std::string what = along_rows ? "rows" : "lanes", one = along_rows ? "row" : "lane";
    const std::string where = along_rows ? (lanes > 1 ? ", lane by lane" : "") : (rows > 1 ? " of each row" : "");
    const std::string the = "the " + std::to_string(count) + " " + what;
    if (count == 2) return the + " added" + where;
    switch (step.how) {
        case combining::chain:
            return the + " added in order" + where;
        case combining::pairwise:
            return the + " added pairwise ((" + one[0] + "0 + " + one[0] + "1) + (" + one[0] + "2 + " + one[0] +
                   "3) ...)" + where;
        case combining::halving:
            break;
    }
    return the + where + " halved" + (step.once ? " once (" : " (") + one + " k + " + one + " k + " +
           std::to_string(count / 2) + (step.once ? ")" : ", down to one)");
}

}  // namespace

std::vector<std::int32_t> strided_counts(const strided_kernel& k, std::int32_t count) {
    std::vector<std::int32_t> counts{std::min(k.head, count)};
    std::int32_t left = std::max(0, count - counts[0] - k.tail);
    for (const std::int32_t w : k.widths) {
        counts.push_back(left / w * w);
        left -= counts.back();
    }
    counts.push_back(count - std::accumulate(counts.begin(), counts.end(), 0));
    return counts;
}

node_id sum_strided(sink& s, operand_list ops, const strided_kernel& k) {
    const std::vector<std::int32_t> counts = strided_counts(k, ops.count);
    std::int32_t at = counts[0];
    std::vector<node_id> acc;
    for (std::size_t p = 0; p < k.widths.size(); ++p) {
        const std::int32_t w = k.widths[p];
        const std::int32_t values = counts[p + 1];
        if (p == 0) {
            for (std::int32_t j = 0; j < w; ++j)
                acc.push_back(accumulate(s, ops.slice(at, values).every(j, w), k.each));
        } else {
            // Accumulator j + w folded into j (and j + 2w after it, should the width more than halve).
            for (std::int32_t j = w; j < k.widths[p - 1]; ++j) acc[j % w] = plus(s, acc[j % w], acc[j]);
            acc.resize(static_cast<std::size_t>(w));
            for (std::int32_t i = 0; i < values; ++i) acc[i % w] = plus(s, acc[i % w], ops[at + i]);
        }
        at += values;
    }
    const std::int32_t lanes = std::max(1, std::min(k.lanes, static_cast<std::int32_t>(acc.size())));
    std::vector<std::vector<node_id>> grid;
    for (std::size_t a = 0; a < acc.size(); ++a) {
        if (a % lanes == 0) grid.emplace_back();
        grid.back().push_back(acc[a]);
    }
    node_id total = grid.empty() ? no_value : combine_grid(s, std::move(grid), k.steps);
    for (std::int32_t i = 0; i < counts[0]; ++i) total = plus(s, total, ops[i]);
    for (std::int32_t i = at; i < ops.count; ++i) total = plus(s, total, ops[i]);
    return total;
}

std::string strided_combining_words(const strided_kernel& k) {
    const std::int32_t last = k.widths.back();
    const std::int32_t lanes = std::min(k.lanes, last), rows = last / lanes;
    std::string combined;
    std::int32_t r = rows, l = lanes;
    for (const grid_step& step : k.steps) {
        if ((step.axis == grid_axis::rows ? r : l) <= 1) continue;
        combined += (combined.empty() ? "" : ", then ") + step_words(step, r, l);
        std::int32_t& shrunk = step.axis == grid_axis::rows ? r : l;
        shrunk = step.once ? (shrunk + 1) / 2 : 1;
    }
    return combined;
}

std::string strided_words(const strided_kernel& k, std::int32_t count, bool counted) {
    const std::vector<std::int32_t> counts = strided_counts(k, count);
    const std::int32_t w0 = k.widths.front(), last = k.widths.back();
    const std::int32_t lanes = std::min(k.lanes, last), rows = last / lanes;
    const std::string i = k.head == 0 ? "i" : "(i \u2212 " + std::to_string(k.head) + ")";
    std::string words = std::to_string(w0) + " strided sums";
    if (k.head > 0) words += " starting at value " + std::to_string(k.head);
    if (k.widths.size() == 1 && rows > 1) {
        words += " (value i to lane " + i + " mod " + std::to_string(lanes) + " of row (" + i + "/" +
                 std::to_string(lanes) + ") mod " + std::to_string(rows) + ")";
    } else {
        words += " (value i to sum " + i + " mod " + std::to_string(w0) + ")";
    }
    if (k.each.step == 0) {
        words += ", each summed in order";
    } else {
        const std::string b = std::to_string(k.each.step);
        words += ", each summed as a cascade in steps of " + b + " (a running total of " + b +
                 " values flushed into the level above, each level flushed into the next every " + b + " flushes, " +
                 std::to_string(k.each.levels) + " levels, added lowest first at the end)";
    }
    if (k.widths.size() > 1) {
        words += "; folded to ";
        for (std::size_t p = 1; p < k.widths.size(); ++p) words += (p == 1 ? "" : ", ") + std::to_string(k.widths[p]);
        words += " as the loop shortens (sum j + sum j + " + std::to_string(k.widths[1]) + ", and so on)";
        std::string steps, none;
        for (std::size_t p = 0; p < k.widths.size(); ++p) {
            const std::int32_t n = counts[p + 1] / k.widths[p];
            std::string& listed = n == 0 ? none : steps;
            listed += listed.empty() ? "" : ", ";
            if (n > 0) listed += std::to_string(n) + (n == 1 ? " step of " : " steps of ");
            listed += std::to_string(k.widths[p]);
        }
        if (counted) words += "; here " + steps + (none.empty() ? "" : " and none of " + none);
    }
    const std::string combined = strided_combining_words(k);
    if (!combined.empty()) words += "; " + combined;
    const std::int32_t tail = counts.back();
    if (!counted) {
        if (k.head > 0) words += "; then values 0 to " + std::to_string(k.head - 1) + " (the head)";
        return words + (k.head > 0 ? " and" : "; then") +
               " the values after the last full step (the tail) added one by one";
    }
    if (k.head > 0 || tail > 0) {
        words += "; then ";
        if (k.head > 0) words += listed_values(0, counts[0]) + " (the head)" + (tail > 0 ? " and " : "");
        if (tail > 0) words += listed_values(count - tail, tail) + " (the tail)";
        words += " added one by one";
    }
    return words;
}

namespace {

// A tree, the steps of the values under each node, and the kernels tried on part of it.
class kernel_finder {
public:
    kernel_finder(const tree& t, const node_facts& f, const std::vector<std::int32_t>& steps, std::int32_t first,
                  std::int32_t count, node_id node)
        : t_(t), f_(f), steps_(steps), first_(first), count_(count), node_(node), values_(value_ids(count)) {
        for (node_id& v : values_) v += first;
    }

    std::optional<strided_kernel> find() const {
        if (count_ < fewest_values) return std::nullopt;
        const node_id middle = first_ + count_ / 2;
        const node_id above = f_.parent[middle];
        if (above == no_value || f_.size[above] < 2) return std::nullopt;
        const std::int32_t w0 = step_of(above);
        if (w0 < 2 || w0 > count_ / 2) return std::nullopt;
        std::int32_t head = 0;
        while (head < std::min(most_head, count_) && step_of(f_.parent[first_ + head]) != w0) ++head;
        if (head == std::min(most_head, count_) || head + w0 > count_) return std::nullopt;
        strided_kernel k{head, 0, {w0}, 1, {}, {}};
        // The first phase ends at its accumulators' last value: the rest is the later phases' and
        // the tail's, or the tail's alone.
        node_id end = 0;
        for (std::int32_t j = 0; j < w0; ++j) end = std::max(end, f_.high[top(first_ + head + j, w0)] + 1);
        const std::int32_t per_lane = (end - first_ - head) / w0;
        const operand_list lane0 = operands().slice(head, per_lane * w0).every(0, w0);
        const node_id acc0 = top(first_ + head, w0);
        if (per_lane < 1 || !inner_sum(lane0, acc0, k.each)) return std::nullopt;
        for (const std::int32_t tail : {0, first_ + count_ - end}) {
            k.tail = tail;
            for (const std::vector<std::int32_t>& widths : fold_candidates(acc0, head, per_lane * w0)) {
                k.widths = widths;
                trim_halvings(k);
                if (combining_found(k)) return k;
            }
        }
        return std::nullopt;
    }

private:
    // Returns the operands: the values first … first + count − 1.
    operand_list operands() const { return list_of(values_); }

    // Returns the common step of the values under v when they are evenly spaced, else 0.
    std::int32_t step_of(node_id v) const { return v == no_value ? 0 : steps_[v]; }

    // Returns the highest node above value v whose values are spaced by step.
    node_id top(node_id v, std::int32_t step) const {
        while (f_.parent[v] != no_value && f_.size[f_.parent[v]] <= count_ / 2 && step_of(f_.parent[v]) == step) {
            v = f_.parent[v];
        }
        return v;
    }

    // Sets each to the first way that sums lane to acc (in order, or a cascade); false if none does.
    bool inner_sum(operand_list lane, node_id acc, accumulator_sum& each) const {
        std::vector<accumulator_sum> tried{{0, 0}};
        for (std::int32_t step = 2; step <= largest_cascade_step; step *= 2) {
            for (std::int32_t levels = 2; levels <= most_cascade_levels; ++levels) tried.push_back({step, levels});
        }
        for (const accumulator_sum& a : tried) {
            tree_matcher matcher(f_);
            try {
                if (accumulate(matcher, lane, a) == acc) {
                    each = a;
                    return true;
                }
            } catch (const generation_stopped&) {}
        }
        return false;
    }

    // Returns the widths to try: the first accumulator's (acc0, its first phase first_phase values
    // from the head) and its folds as the tree shows them, down to 4 first, then each shorter and
    // longer list.
    std::vector<std::vector<std::int32_t>> fold_candidates(node_id acc0, std::int32_t head,
                                                           std::int32_t first_phase) const {
        std::vector<std::int32_t> folds{step_of(acc0)};
        for (node_id v = acc0; f_.parent[v] != no_value && f_.size[f_.parent[v]] <= count_;) {
            const node_id p = f_.parent[v];
            const auto [a, b] = t_.additions[p - t_.n];
            const node_id other = a == v ? b : a;
            const std::int32_t offset = f_.low[other] - first_ - head;
            if (f_.size[other] == 1 && offset >= first_phase) {
                v = p;  // a later phase's value added to the first accumulator
                continue;
            }
            if (!(offset > 0 && offset < folds.back() && folds.back() <= 2 * offset)) break;
            folds.push_back(offset);
            v = p;
        }
        std::size_t preferred = 1;
        while (preferred < folds.size() && folds[preferred] >= narrowest_fold) ++preferred;
        std::vector<std::vector<std::int32_t>> lists{{folds.begin(), folds.begin() + preferred}};
        for (std::size_t length = 1; length <= folds.size(); ++length) {
            if (length != preferred) lists.emplace_back(folds.begin(), folds.begin() + length);
        }
        return lists;
    }

    // Drops from k the last folds that halve the accumulators and take no values, when every fold
    // halves: the lanes' combining then names them.
    void trim_halvings(strided_kernel& k) const {
        for (std::size_t p = 1; p < k.widths.size(); ++p) {
            if (2 * k.widths[p] != k.widths[p - 1]) return;
        }
        while (k.widths.size() > 1 && strided_counts(k, count_)[k.widths.size()] == 0) k.widths.pop_back();
    }

    // Returns whether some grid of the last accumulators and steps combine k to the node; sets them.
    bool combining_found(strided_kernel& k) const {
        const std::int32_t last = k.widths.back();
        std::vector<std::int32_t> lanes_tried{last};
        for (const std::int32_t l : row_lanes) {
            if (l < last && last % l == 0) lanes_tried.push_back(l);
        }
        const std::vector<combining> ways = {combining::chain, combining::halving, combining::pairwise};
        for (const std::int32_t lanes : lanes_tried) {
            const std::int32_t rows = last / lanes;
            std::vector<std::vector<grid_step>> tried;
            for (const combining y : ways) {
                if (y == combining::halving && !power_of_two(lanes)) continue;
                if (rows == 1) {
                    tried.push_back({{grid_axis::lanes, y}});
                    continue;
                }
                for (const combining x : ways) {
                    if (x == combining::halving && !power_of_two(rows)) continue;
                    tried.push_back({{grid_axis::rows, x}, {grid_axis::lanes, y}});
                    tried.push_back({{grid_axis::lanes, y}, {grid_axis::rows, x}});
                    if (lanes >= 4 && power_of_two(lanes)) {
                        tried.push_back({{grid_axis::lanes, combining::halving, true},
                                         {grid_axis::rows, x},
                                         {grid_axis::lanes, y}});
                    }
                }
            }
            for (const std::vector<grid_step>& steps : tried) {
                k.lanes = lanes;
                k.steps = steps;
                if (sums_to(k)) return true;
            }
        }
        return false;
    }

    // Returns whether k sums the operands to the node.
    bool sums_to(const strided_kernel& k) const {
        tree_matcher matcher(f_);
        try {
            return sum_strided(matcher, operands(), k) == node_;
        } catch (const generation_stopped&) {
            return false;
        }
    }

    const tree& t_;
    const node_facts& f_;
    const std::vector<std::int32_t>& steps_;
    std::int32_t first_, count_;
    node_id node_;
    std::vector<node_id> values_;
};

}  // namespace

std::vector<std::int32_t> even_steps(const tree& t, const node_facts& facts) {
    std::vector<std::int32_t> gcd(facts.size.size(), 0), steps(facts.size.size(), 0);
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const auto [a, b] = t.additions[k];
        const std::size_t v = t.n + k;
        gcd[v] = std::gcd(std::gcd(gcd[a], gcd[b]), std::abs(facts.low[a] - facts.low[b]));
        if (gcd[v] > 0 && facts.high[v] - facts.low[v] == static_cast<std::int64_t>(gcd[v]) * (facts.size[v] - 1)) {
            steps[v] = gcd[v];
        }
    }
    return steps;
}

std::optional<strided_kernel> find_strided(const tree& t, const node_facts& facts,
                                           const std::vector<std::int32_t>& steps, std::int32_t first,
                                           std::int32_t count, node_id node) {
    return kernel_finder(t, facts, steps, first, count, node).find();
}

}  // namespace shufadd::reveal
