// Describing a tree: its whole shape, its chunks, its repeated blocks, or its top levels.
#include "reveal/describe.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include "reveal/shapes.h"

namespace shufadd::reveal {

namespace {

// Most chunks tried: threads of an OpenMP team on one machine, as the shapes take them.
constexpr std::int32_t max_chunks = 64;
// numpy's pairwise sum adds runs shorter than this in order, longer ones by accumulators.
constexpr std::int32_t numpy_unrolled = 8;
// Levels below the total a tree of no known shape is sketched to.
constexpr std::int32_t sketched_levels = 2;
// Most runs of equal blocks a tree of chained blocks is described by, and fewest blocks.
constexpr std::size_t most_block_runs = 4;
constexpr std::size_t fewest_blocks = 3;

// A tree with what describing it needs: node facts and its contiguous subtrees by range.
class tree_reader {
public:
    explicit tree_reader(const tree& t)
        : t_(t), facts_(facts_of(t)), steps_(even_steps(t, facts_)), values_(value_ids(t.n)) {
        for (node_id v = t.n; v <= facts_.root(); ++v) {
            if (facts_.contiguous(v)) ranges_.emplace(key(facts_.low[v], facts_.size[v]), v);
        }
    }

    const tree& shape() const { return t_; }
    const node_facts& facts() const { return facts_; }
    const std::vector<std::int32_t>& steps() const { return steps_; }
    operand_list values(std::int32_t first, std::int32_t count) const { return list_of(values_).slice(first, count); }

    // Returns the node holding exactly the values first … first + size − 1, if there is one.
    std::optional<node_id> range(std::int32_t first, std::int32_t size) const {
        if (size == 1) return first;
        const auto at = ranges_.find(key(first, size));
        return at == ranges_.end() ? std::nullopt : std::optional<node_id>(at->second);
    }

    // Returns the first simple shape that sums ops to node, if any; every shape sums one operand.
    const named_shape* simple_shape(operand_list ops, node_id node) const {
        for (const named_shape& shape : simple_shapes()) {
            if (!degenerate(shape, ops.count) && sums_to(shape, ops, node)) return &shape;
        }
        return nullptr;
    }

    // Returns whether shape sums ops to node in this tree.
    bool sums_to(const named_shape& shape, operand_list ops, node_id node) const {
        tree_matcher matcher(facts_);
        try {
            return shape.sum(matcher, ops) == node;
        } catch (const generation_stopped&) {
            return false;
        }
    }

    // Returns whether the subtree at b is the subtree at a with every value shifted by shift.
    bool shifted_copy(node_id a, node_id b, std::int32_t shift) const {
        std::vector<std::pair<node_id, node_id>> pending{{a, b}};
        while (!pending.empty()) {
            const auto [x, y] = pending.back();
            pending.pop_back();
            if (facts_.size[x] != facts_.size[y] || facts_.low[x] + shift != facts_.low[y]) return false;
            if (x < t_.n) continue;
            const auto ordered = [this](node_id v) {
                auto [c0, c1] = t_.additions[v - t_.n];
                return facts_.low[c0] < facts_.low[c1] ? std::pair(c0, c1) : std::pair(c1, c0);
            };
            const auto [x0, x1] = ordered(x);
            const auto [y0, y1] = ordered(y);
            pending.push_back({x0, y0});
            pending.push_back({x1, y1});
        }
        return true;
    }

private:
    static std::int64_t key(std::int32_t first, std::int32_t size) {
        return (static_cast<std::int64_t>(first) << 32) | static_cast<std::uint32_t>(size);
    }

    const tree& t_;
    node_facts facts_;
    std::vector<std::int32_t> steps_;
    std::vector<node_id> values_;
    std::unordered_map<std::int64_t, node_id> ranges_;
};

// How a part is summed: its short words and its form.
struct part_shape {
    std::string brief;
    nlohmann::json form;
};

// Returns how the values first … first + size − 1 are summed to node: by a simple shape or by a
// strided kernel, if either does.
std::optional<part_shape> shape_of(const tree_reader& r, std::int32_t first, std::int32_t size, node_id node) {
    if (const named_shape* simple = r.simple_shape(r.values(first, size), node)) {
        return part_shape{simple->brief, simple->form};
    }
    if (const auto k = find_strided(r.shape(), r.facts(), r.steps(), first, size, node)) {
        return part_shape{"as " + strided_words(*k, size, false) + " (i counted from the part's first value)",
                          strided_form(*k)};
    }
    return std::nullopt;
}

// Returns parts (size, how each is summed) in runs of equal size and shape.
std::vector<part_run> runs_of(const std::vector<std::pair<std::int32_t, part_shape>>& parts, const std::string& kind) {
    std::vector<part_run> runs;
    std::int32_t first = 0;
    for (const auto& [size, shape] : parts) {
        if (runs.empty() || runs.back().size != size || runs.back().shape != shape.brief) {
            runs.push_back({0, size, first, shape.brief, kind, shape.form});
        }
        ++runs.back().count;
        first += size;
    }
    return runs;
}

// Returns the form of parts in runs whose totals are combined as combined says, or null when a
// run's own shape has none.
nlohmann::json parts_form(const std::vector<part_run>& runs, const nlohmann::json& combined) {
    nlohmann::json list = nlohmann::json::array();
    for (const part_run& run : runs) {
        if (run.form.is_null() || combined.is_null()) return nullptr;
        list.push_back({{"count", run.count}, {"size", run.size}, {"shape", run.form}});
    }
    return {{"kind", "parts"}, {"parts", list}, {"combined", combined}};
}

// Returns "4 chunks of 2500 values, each summed in order", or "4 chunks (3 of 251 values, 1 of
// 250), each summed in order", or each run with its own shape when they differ.
std::string runs_words(const std::vector<part_run>& runs) {
    std::int32_t parts = 0;
    bool one_shape = true;
    for (const part_run& r : runs) {
        parts += r.count;
        one_shape = one_shape && r.shape == runs.front().shape;
    }
    const std::string kinds = std::to_string(parts) + " " + runs.front().kind + (parts == 1 ? "" : "s");
    if (runs.size() == 1) {
        return kinds + " of " + std::to_string(runs.front().size) + " values, each summed " + runs.front().shape;
    }
    std::string listed;
    for (std::size_t k = 0; k < runs.size(); ++k) {
        listed += (k == 0 ? "" : ", ") + std::to_string(runs[k].count) + " of " + std::to_string(runs[k].size) +
                  (k == 0 ? " values" : "") + (one_shape ? "" : " summed " + runs[k].shape);
    }
    return kinds + " (" + listed + ")" + (one_shape ? ", each summed " + runs.front().shape : "");
}

// Returns the order a chain adds its values in (the first two in either order), if t is one:
// every addition adds one value to the sum before it.
std::optional<std::vector<node_id>> chain_order(const tree_reader& r) {
    const tree& t = r.shape();
    std::vector<node_id> order;
    node_id at = r.facts().root();
    while (at >= t.n) {
        const auto [a, b] = t.additions[at - t.n];
        if (a >= t.n && b >= t.n) return std::nullopt;
        order.push_back(b < t.n ? b : a);
        at = b < t.n ? a : b;
    }
    order.push_back(at);
    std::reverse(order.begin(), order.end());
    return order;
}

// Returns the description of a chain in index order or its reverse that starts elsewhere than
// at an end and wraps round (a ring's order: each segment of a ring allreduce starts at another
// rank), if t is one.
std::optional<description> as_rotation(const tree_reader& r) {
    const std::int32_t n = r.shape().n;
    std::optional<std::vector<node_id>> order = chain_order(r);
    if (!order || n < 3) return std::nullopt;
    for (const int step : {1, -1}) {
        for (int swapped = 0; swapped < 2; ++swapped, std::swap((*order)[0], (*order)[1])) {
            const node_id start = (*order)[0];
            bool rotated = true;
            for (std::int32_t i = 0; i < n && rotated; ++i) rotated = (*order)[i] == ((start + step * i) % n + n) % n;
            if (!rotated || start == (step == 1 ? 0 : n - 1)) continue;
            const node_id last = ((start - step) % n + n) % n;
            const node_id end = step == 1 ? n - 1 : 0;  // where the order wraps round
            const auto span = [](node_id a, node_id b) {
                return a == b ? std::to_string(a) : std::to_string(a) + ", …, " + std::to_string(b);
            };
            return description{std::string(step == 1 ? "rotated order" : "rotated reverse order") +
                                   ": one running total, the values added in " + (step == 1 ? "" : "reverse ") +
                                   "index order from value " + std::to_string(start) + " round to value " +
                                   std::to_string(last) + " (" + span(start, end) + ", then " +
                                   span(n - 1 - end, last) + ")",
                               true,
                               {},
                               {},
                               {{"kind", "rotated order"}, {"start", start}, {"reverse", step == -1}},
                               {}};
        }
    }
    return std::nullopt;
}

// Returns the description of the values as contiguous chunks (OpenMP's static schedules, 2 to
// 64 threads), each summed by a simple shape and their totals by another, if they are.
std::optional<description> as_chunks(const tree_reader& r) {
    const std::int32_t n = r.shape().n;
    for (std::int32_t chunks = 2; chunks <= std::min(max_chunks, n / 2); ++chunks) {
        for (const chunk_split how : {chunk_split::balanced, chunk_split::greedy}) {
            const std::vector<std::int32_t> sizes = chunk_sizes(n, chunks, how);
            if (how == chunk_split::greedy &&
                (sizes == chunk_sizes(n, chunks, chunk_split::balanced) || sizes.back() == 0))
                continue;
            std::vector<node_id> totals;
            std::vector<std::pair<std::int32_t, part_shape>> parts;
            for (std::int32_t first = 0; const std::int32_t size : sizes) {
                const std::optional<node_id> node = r.range(first, size);
                std::optional<part_shape> shape = node ? shape_of(r, first, size, *node) : std::nullopt;
                if (!shape) break;
                totals.push_back(*node);
                parts.emplace_back(size, std::move(*shape));
                first += size;
            }
            if (totals.size() != sizes.size()) continue;
            const named_shape* outer = r.simple_shape(list_of(totals), r.facts().root());
            if (!outer) continue;
            description d;
            d.parts = runs_of(parts, "chunk");
            d.combined = "the chunk totals combined " + outer->brief;
            d.shape = parts_form(d.parts, outer->form);
            d.words = runs_words(d.parts) + "; contiguous, as " +
                      (how == chunk_split::balanced
                           ? "OpenMP's static schedule splits values among " + std::to_string(chunks) +
                                 " threads (the first m mod T one value longer)"
                           : "libomp's greedy static schedule splits them (ceil(m/T) each, the "
                             "last the rest)") +
                      "; " + d.combined;
            return d;
        }
    }
    return std::nullopt;
}

// Blocks found, and whether their totals are added in order.
struct blocks_found {
    description d;
    bool in_order = false;
};

// Returns the description of n values as blocks of the given size with a tail, if they are.
std::optional<blocks_found> as_blocks_of(const tree_reader& r, std::int32_t block) {
    const std::int32_t n = r.shape().n, count = n / block, left = n % block;
    std::vector<node_id> items;
    for (std::int32_t j = 0; j < count; ++j) {
        const std::optional<node_id> b = r.range(j * block, block);
        if (!b) return std::nullopt;
        items.push_back(*b);
    }
    const named_shape* shape = r.simple_shape(r.values(0, block), items[0]);
    for (std::int32_t j = 1; j < count; ++j) {
        if (!(shape ? r.sums_to(*shape, r.values(j * block, block), items[j])
                    : r.shifted_copy(items[0], items[j], j * block))) {
            return std::nullopt;
        }
    }
    // Blocks alike of no simple shape may each be a strided kernel.
    const std::optional<strided_kernel> kernel =
        shape ? std::nullopt : find_strided(r.shape(), r.facts(), r.steps(), 0, block, items[0]);
    const std::optional<node_id> tail = left >= 2 ? r.range(count * block, left) : std::nullopt;
    const named_shape* tail_shape = tail ? r.simple_shape(r.values(count * block, left), *tail) : nullptr;
    if (tail_shape) {
        items.push_back(*tail);
    } else {
        for (node_id v = count * block; v < n; ++v) items.push_back(v);
    }
    const named_shape* outer = r.simple_shape(list_of(items), r.facts().root());
    if (!outer) return std::nullopt;
    const std::string each =
        shape    ? shape->brief
        : kernel ? "as " + strided_words(*kernel, block, false) + " (i counted from the block's first value)"
                 : "the same way (a shape not named here)";
    const nlohmann::json each_form = shape ? shape->form : kernel ? strided_form(*kernel) : nlohmann::json(nullptr);
    const nlohmann::json one_value = {{"kind", "in order"}};
    description d;
    d.parts = {{count, block, 0, each, "block", each_form}};
    if (tail_shape) d.parts.push_back({1, left, count * block, tail_shape->brief, "tail", tail_shape->form});
    for (node_id v = count * block; !tail_shape && v < n; ++v) {
        if (d.parts.back().kind == "tail" && d.parts.back().size == 1) {
            ++d.parts.back().count;
        } else {
            d.parts.push_back({1, 1, v, "a value", "tail", one_value});
        }
    }
    d.shape = parts_form(d.parts, outer->form);
    d.combined = (left == 0    ? "the block totals combined "
                  : tail_shape ? "the block totals and the tail's combined "
                               : "the block totals and the last values combined ") +
                 outer->brief;
    d.words = std::to_string(count) + " blocks of " + std::to_string(block) + " values, each summed " + each +
              (left == 0    ? ""
               : tail_shape ? "; a tail of the last " + std::to_string(left) + " values summed " + tail_shape->brief
                            : "; a tail of the last " + std::to_string(left) + " value" + (left == 1 ? "" : "s") +
                                  " added one by one") +
              "; " + d.combined;
    return blocks_found{std::move(d), outer == &simple_shapes().front()};
}

// Returns the blocks the values form, if any: the first block size whose totals are added in
// order, else the smallest.
std::optional<description> as_blocks(const tree_reader& r) {
    const node_facts& f = r.facts();
    std::optional<description> first;
    // Blocks start at value 0: each candidate is a contiguous subtree above it.
    for (node_id v = f.parent[0]; v != no_value && f.size[v] <= r.shape().n / 2; v = f.parent[v]) {
        if (!f.contiguous(v)) continue;
        std::optional<blocks_found> found = as_blocks_of(r, f.size[v]);
        if (found && found->in_order) return std::move(found->d);
        if (found && !first) first = std::move(found->d);
    }
    return first;
}

// Returns the words for the part of the tree at v: its size, values and shape.
std::string part_words(const tree_reader& r, node_id v) {
    const node_facts& f = r.facts();
    if (v < r.shape().n) return "value " + std::to_string(v);
    const std::string range = std::to_string(f.low[v]) + " to " + std::to_string(f.high[v]);
    if (!f.contiguous(v)) {
        return "a part of " + std::to_string(f.size[v]) + " values from " + range + " (not contiguous)";
    }
    const named_shape* shape = r.simple_shape(r.values(f.low[v], f.size[v]), v);
    return "a part of " + std::to_string(f.size[v]) + " values (" + range + (shape ? ", summed " + shape->brief : "") +
           ")";
}

// Returns a sketch of a tree of no known shape: its depth and its top two levels of parts.
description sketch(const tree_reader& r) {
    const tree& t = r.shape();
    std::string words = "a tree of no shape named here, " + std::to_string(height(r.facts())) + " additions deep";
    std::vector<std::pair<node_id, std::string>> level{{r.facts().root(), "the total"}};
    for (std::int32_t depth = 0; depth < sketched_levels; ++depth) {
        std::vector<std::pair<node_id, std::string>> below;
        for (const auto& [v, name] : level) {
            if (v < t.n) continue;
            const auto [a, b] = t.additions[v - t.n];
            words += "; " + name + " adds " + part_words(r, a) + " and " + part_words(r, b);
            below.emplace_back(a, "the " + std::to_string(r.facts().size[a]) + "-value part");
            below.emplace_back(b, "the " + std::to_string(r.facts().size[b]) + "-value part");
        }
        level = std::move(below);
    }
    return {words, false, {}, {}, nullptr, {}};
}

// Returns the description of the whole tree as a strided kernel, if it is one.
std::optional<description> as_strided(const tree_reader& r) {
    const std::int32_t n = r.shape().n;
    const std::optional<strided_kernel> k = find_strided(r.shape(), r.facts(), r.steps(), 0, n, r.facts().root());
    if (!k) return std::nullopt;
    return description{strided_words(*k, n), true, {}, {}, strided_form(*k), k};
}

// Returns the description of a tree whose contiguous blocks, of sizes that may change, have
// their totals added in order (a running total restarted at each block), each block of a known
// shape, if it is one.
std::optional<description> as_chained_blocks(const tree_reader& r) {
    const tree& t = r.shape();
    const node_facts& f = r.facts();
    std::vector<node_id> blocks;  // from the last
    node_id v = f.root();
    while (v >= t.n) {
        auto [a, b] = t.additions[v - t.n];
        if (f.low[b] < f.low[a]) std::swap(a, b);
        if (!f.contiguous(a) || !f.contiguous(b) || f.size[b] == 1) break;
        blocks.push_back(b);
        v = a;
    }
    blocks.push_back(v);
    if (blocks.size() < fewest_blocks || !f.contiguous(v)) return std::nullopt;
    std::vector<std::pair<std::int32_t, part_shape>> parts;
    for (auto at = blocks.rbegin(); at != blocks.rend(); ++at) {
        std::optional<part_shape> shape = shape_of(r, f.low[*at], f.size[*at], *at);
        if (!shape) return std::nullopt;
        parts.emplace_back(f.size[*at], std::move(*shape));
    }
    description d;
    d.parts = runs_of(parts, "block");
    if (d.parts.size() > most_block_runs) return std::nullopt;
    const named_shape& in_order = simple_shapes().front();
    d.combined = "the block totals combined " + in_order.brief;
    d.words = runs_words(d.parts) + "; " + d.combined;
    if (std::all_of(d.parts.begin(), d.parts.end(), [&](const part_run& p) { return p.shape == in_order.brief; })) {
        d.words += ": a running total restarted at each block";
    }
    d.shape = parts_form(d.parts, in_order.form);
    return d;
}

// Returns the parts the drawing shows for a whole known shape: lanes, or numpy's runs.
description with_parts(const named_shape& shape, std::int32_t n) {
    description d{shape.words, true, {}, {}, shape.form, {}};
    if (shape.parts == shape_parts::numpy_runs) {
        std::vector<std::pair<std::int32_t, part_shape>> runs;
        std::map<std::int32_t, std::int32_t> runs_of_size;
        for (const std::int32_t m : numpy_runs(n)) {
            runs.emplace_back(m, part_shape{m < numpy_unrolled ? "in order" : "by 8 accumulators", nullptr});
            ++runs_of_size[m];
        }
        d.parts = runs_of(runs, "run");
        d.combined = "the runs' totals combined by halving, split at multiples of 8";
        std::string sizes;
        for (const auto& [size, count] : runs_of_size) {
            sizes += (sizes.empty() ? "" : ", ") + std::to_string(count) + " of " + std::to_string(size) +
                     (sizes.empty() ? " values" : "");
        }
        d.words += "; here " + std::to_string(runs.size()) + " runs (" + sizes + ")";
    } else if (shape.parts == shape_parts::lanes) {
        const std::string each = "one value in " + std::to_string(shape.lanes) + ", in order";
        for (std::int32_t l = 0; l < std::min(shape.lanes, n); ++l) {
            const std::int32_t size = (n - l + shape.lanes - 1) / shape.lanes;
            if (d.parts.empty() || d.parts.back().size != size) d.parts.push_back({0, size, l, each, "lane"});
            ++d.parts.back().count;
        }
        d.combined = "the lane totals " + shape.brief.substr(shape.brief.find(", ") + 2);
    }
    return d;
}

}  // namespace

nlohmann::json strided_form(const strided_kernel& k) {
    nlohmann::json steps = nlohmann::json::array();
    for (const grid_step& step : k.steps) {
        steps.push_back({{"along", step.axis == grid_axis::rows ? "rows" : "lanes"},
                         {"how", combining_name(step.how)},
                         {"once", step.once}});
    }
    const nlohmann::json each =
        k.each.step == 0 ? nlohmann::json{{"kind", "in order"}}
                         : nlohmann::json{{"kind", "cascade"}, {"step", k.each.step}, {"levels", k.each.levels}};
    return {{"kind", "strided"}, {"head", k.head}, {"tail", k.tail}, {"widths", k.widths},
            {"lanes", k.lanes},  {"each", each},   {"steps", steps}, {"then", "head, then tail, one by one"}};
}

description describe_tree(const tree& t) {
    const tree_reader r(t);
    if (auto d = as_rotation(r)) return *d;
    if (const named_shape* whole = r.simple_shape(r.values(0, t.n), r.facts().root())) return with_parts(*whole, t.n);
    if (auto d = as_chunks(r)) return *d;
    if (auto d = as_blocks(r)) return *d;
    if (auto d = as_strided(r)) return *d;
    if (auto d = as_chained_blocks(r)) return *d;
    return sketch(r);
}

}  // namespace shufadd::reveal
