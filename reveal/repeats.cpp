// The recovery's book: slots of measured and confirmed subtrees, patterns and kept trees.
#include "reveal/repeats.h"

#include <algorithm>
#include <utility>

#include "reveal/shapes.h"

namespace shufadd::reveal {

namespace {

// FNV-1a over 64-bit words: the hash that files a pattern's offsets.
constexpr std::uint64_t fnv_offset_basis = 0xcbf29ce484222325;
constexpr std::uint64_t fnv_prime = 0x100000001b3;

// Returns the hash a pattern's offsets are filed under.
std::uint64_t hash_of(const std::vector<node_id>& offsets) {
    std::uint64_t h = fnv_offset_basis;
    // The hash depends on the order of the offsets. Two different patterns may share a hash, so
    // pattern_of still compares the offsets themselves.
    for (const node_id x : offsets) h = (h ^ static_cast<std::uint64_t>(x)) * fnv_prime;
    return h;
}

}  // namespace

subtree_book::subtree_book(std::int32_t n, std::int32_t smallest_reused) : n_(n), smallest_reused_(smallest_reused) {
    // Slot 0 stands for the whole tree: whole() hands it out and assemble() starts from it. Its
    // parent stays -1, which ends the climb in recovered().
    slots_.emplace_back();
}

open_subtree subtree_book::whole() const { return {value_ids(n_), 0, -1}; }

std::int32_t subtree_book::new_slot(std::int32_t parent) {
    // Growing slots_ can move every slot in memory, so code that adds slots must hold indices, not
    // references, across this call.
    slots_.emplace_back();
    slots_.back().parent = parent;
    return static_cast<std::int32_t>(slots_.size()) - 1;
}

std::int32_t subtree_book::pattern_of(const std::vector<node_id>& values) {
    std::vector<node_id> offsets(values.size());
    // Subtracting the first value makes shifted copies equal: {3, 5, 9} and {10, 12, 16} both give
    // {0, 2, 6}. values must not be empty.
    for (std::size_t i = 0; i < values.size(); ++i) offsets[i] = values[i] - values[0];
    const std::uint64_t h = hash_of(offsets);
    for (auto [at, end] = pattern_index_.equal_range(h); at != end; ++at) {
        if (patterns_[at->second].offsets == offsets) return at->second;
    }
    patterns_.push_back({std::move(offsets), {}, false, {}});
    const auto made = static_cast<std::int32_t>(patterns_.size()) - 1;
    pattern_index_.emplace(h, made);
    return made;
}

bool subtree_book::queue_confirmation(const open_subtree& s, asker& routine) const {
    if (s.offered < 0) return false;
    const kept_tree& k = kept_[s.offered];
    for (const auto& [x, y] : k.shape.additions) {
        // low gives a rank within the kept shape, and s.values turns it into a value of s. A shape
        // of m values has m - 1 additions, which matches the m - 1 answers recover_tree sets aside
        // for each subtree.
        routine.queue(masked_request(n_, s.values[k.facts.low[x]], s.values[k.facts.low[y]]));
    }
    return true;
}

bool subtree_book::accept_confirmation(const open_subtree& s, std::span<const std::uint64_t> answers) {
    const kept_tree& k = kept_[s.offered];
    for (std::size_t a = 0; a < answers.size(); ++a) {
        // Addition a has the id shape.n + a, so for 8 values the first answer is compared with
        // size[8]. An unreadable answer is an empty optional, which equals no size and so refuses
        // the tree.
        if (joined_size(answers[a], n_) != k.facts.size[k.shape.n + a]) return false;
    }
    slots_[s.slot].kept = s.offered;
    slots_[s.slot].values = s.values;
    recovered(s.slot);
    return true;
}

open_subtree subtree_book::measure_instead(open_subtree s) {
    // With its pattern set, recovered() will keep this slot's tree beside the one that failed, and
    // offer the newest to later subtrees.
    slots_[s.slot].pattern = pattern_of(s.values);
    slots_[s.slot].values = s.values;
    s.offered = -1;
    return s;
}

void subtree_book::record_path(const open_subtree& s, node_id pivot, std::vector<std::vector<node_id>> groups,
                               std::vector<open_subtree>& next) {
    slots_[s.slot].pivot = pivot;
    for (std::vector<node_id>& group : groups) {
        const std::int32_t id = new_slot(s.slot);
        slots_[s.slot].path.push_back(id);
        // A lone value is known at once: its slot has a pivot and no path, and is not counted as
        // open. Groups {4} and {6, 7} give two path slots but an open_below of 1.
        if (group.size() == 1) {
            slots_[id].pivot = group[0];
        } else {
            ++slots_[s.slot].open_below;
            next.push_back({std::move(group), id, -1});
        }
    }
    if (slots_[s.slot].open_below == 0) recovered(s.slot);
}

void subtree_book::recovered(std::int32_t slot_index) {
    // Climbs in a loop rather than by recursion, so a long chain of nested subtrees cannot exhaust
    // the stack.
    for (std::int32_t i = slot_index; i >= 0;) {
        if (const std::int32_t p = slots_[i].pattern; p >= 0) {
            const std::vector<node_id>& values = slots_[i].values;
            const auto rank = [&values](node_id v) {
                // Renames each value to its position in the sorted values, so the kept shape fits
                // every shifted copy.
                return static_cast<node_id>(std::lower_bound(values.begin(), values.end(), v) - values.begin());
            };
            tree_builder builder(static_cast<std::int32_t>(values.size()));
            emit(i, builder, rank);
            tree shape = builder.take();
            node_facts facts = facts_of(shape);
            kept_.push_back({std::move(shape), std::move(facts)});
            pattern_entry& entry = patterns_[p];
            entry.kept.push_back(static_cast<std::int32_t>(kept_.size()) - 1);
            entry.measuring = false;
            for (open_subtree& w : entry.waiting) {
                // Released subtrees are confirmed in the next round, since recover_tree calls
                // release_waiting after it has read all answers of this one.
                w.offered = entry.kept.back();
                released_.push_back(std::move(w));
            }
            entry.waiting.clear();
        }
        const std::int32_t parent = slots_[i].parent;
        // The last open part to finish brings the count to 0 and lets the climb go on to the
        // parent.
        if (parent < 0 || --slots_[parent].open_below > 0) break;
        i = parent;
    }
}

std::vector<open_subtree> subtree_book::release_waiting(std::vector<open_subtree> next) {
    std::vector<open_subtree> open = std::move(released_);
    released_.clear();
    for (open_subtree& s : next) {
        // Small subtrees get no pattern and are measured directly. With reuse off, recover_tree
        // passes n + 1, which no subtree reaches.
        if (static_cast<std::int32_t>(s.values.size()) < smallest_reused_) {
            open.push_back(std::move(s));
            continue;
        }
        const std::int32_t p = pattern_of(s.values);
        pattern_entry& entry = patterns_[p];
        if (!entry.kept.empty()) {
            s.offered = entry.kept.back();
            open.push_back(std::move(s));
        } else if (entry.measuring) {
            // The wait must end: the subtree being measured has the same size, and its own parts
            // are smaller, so waits cannot form a circle.
            entry.waiting.push_back(std::move(s));
        } else {
            // Set at once, so a second subtree of this pattern later in the same next already
            // waits. The values are copied to the slot before s is moved away.
            entry.measuring = true;
            slots_[s.slot].pattern = p;
            slots_[s.slot].values = s.values;
            open.push_back(std::move(s));
        }
    }
    return open;
}

node_id subtree_book::emit(std::int32_t top, sink& out, const std::function<node_id(node_id)>& leaf_of) {
    // Post-order over slots; each finished slot leaves its total on sums.
    std::vector<std::pair<std::int32_t, bool>> pending{{top, false}};
    std::vector<node_id> sums;
    while (!pending.empty()) {
        const auto [i, expanded] = pending.back();
        pending.pop_back();
        const slot& x = slots_[i];
        if (x.kept >= 0) {
            const tree& shape = kept_[x.kept].shape;
            std::vector<node_id> inner;
            inner.reserve(shape.additions.size());
            // Ids below shape.n are ranks of values; higher ids name earlier additions of the
            // shape, whose ids in out are held in inner.
            const auto operand = [&](node_id v) { return v < shape.n ? leaf_of(x.values[v]) : inner[v - shape.n]; };
            for (const auto& [a, b] : shape.additions) inner.push_back(out.add(operand(a), operand(b)));
            sums.push_back(inner.empty() ? leaf_of(x.values[0]) : inner.back());
        } else if (!expanded && !x.path.empty()) {
            pending.push_back({i, true});
            // Pushed in reverse, so the path's slots finish smallest first and their totals lie on
            // sums in path order.
            for (auto g = x.path.rbegin(); g != x.path.rend(); ++g) pending.push_back({*g, false});
        } else {
            const std::size_t first = sums.size() - x.path.size();
            node_id total = leaf_of(x.pivot);
            // Rebuilds the path from the pivot upwards: pivot 5 with groups {4} and {6, 7} gives
            // (5 + 4) + (6 + 7). A lone value has no path and stays as it is.
            for (std::size_t g = first; g < sums.size(); ++g) total = out.add(total, sums[g]);
            sums.resize(first);
            sums.push_back(total);
        }
    }
    return sums.back();
}

tree subtree_book::assemble() {
    tree_builder builder(n_);
    emit(0, builder, [](node_id v) { return v; });
    return builder.take();
}

}  // namespace shufadd::reveal
