// Recovery round by round: every open subtree's pivot requests in one batch.
#include "reveal/recover.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "reveal/repeats.h"

namespace shufadd::reveal {

namespace {

// The answers the routine gave to one pivot's requests in a subtree, and what they say.
struct pivot_reading {
    std::vector<std::vector<node_id>> groups;  // the subtrees along the pivot's path, smallest first
    std::string contradiction;                 // set when no binary tree gives these answers
};

// Returns "value v".
std::string value_words(node_id v) { return "value " + std::to_string(v); }

// Returns the groups that the answers of a pivot's requests (one per other value of values,
// in order) form, or why they form none.
pivot_reading read_pivot(std::int32_t n, const std::vector<node_id>& values, node_id pivot,
                         std::span<const std::uint64_t> answers) {
    const auto m = static_cast<std::int32_t>(values.size());
    const std::string where = "in a subtree of " + std::to_string(m) + " values, masked against " + value_words(pivot);
    std::vector<std::pair<std::int32_t, node_id>> joined;  // (size of the common subtree, value)
    joined.reserve(values.size());
    std::size_t k = 0;
    for (const node_id v : values) {
        if (v == pivot) continue;
        const std::optional<std::int32_t> size = joined_size(answers[k++], n);
        if (!size) {
            return {{},
                    where + ", " + value_words(v) + " was answered " + format_answer(answers[k - 1]) +
                        ": not a count of ones from 0 to " + std::to_string(n - 2)};
        }
        if (*size > m) {
            return {{},
                    where + ", " + value_words(v) + " joins it in a subtree of " + std::to_string(*size) +
                        " values, larger than the subtree holding both"};
        }
        joined.emplace_back(*size, v);
    }
    std::stable_sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pivot_reading reading;
    std::int32_t below = 1;  // values under the pivot's path so far: the pivot
    for (std::size_t first = 0; first < joined.size();) {
        const std::int32_t size = joined[first].first;
        std::size_t last = first;
        while (last < joined.size() && joined[last].first == size) ++last;
        if (static_cast<std::int32_t>(last - first) != size - below) {
            return {{},
                    where + ", " + std::to_string(last - first) + " values join it in a subtree of " +
                        std::to_string(size) + " values, where a binary tree has exactly " +
                        std::to_string(size - below)};
        }
        std::vector<node_id> group;
        for (std::size_t j = first; j < last; ++j) group.push_back(joined[j].second);
        reading.groups.push_back(std::move(group));
        below = size;
        first = last;
    }
    return reading;
}

}  // namespace

recovery recover_tree(std::int32_t n, asker& routine, std::mt19937_64& rng, const recovery_options& options) {
    subtree_book book(n, options.reuse_repeats ? options.smallest_reused : n + 1);
    std::vector<open_subtree> open = {book.whole()};
    while (!open.empty()) {
        // Subtrees with a tree to reuse are confirmed; the others are measured from a pivot.
        std::vector<node_id> pivots(open.size(), no_value);
        for (std::size_t t = 0; t < open.size(); ++t) {
            if (book.queue_confirmation(open[t], routine)) continue;
            const std::vector<node_id>& values = open[t].values;
            pivots[t] = values[rng() % values.size()];
            for (const node_id v : values) {
                if (v != pivots[t]) routine.queue(masked_request(n, pivots[t], v));
            }
        }
        const std::vector<std::uint64_t> answers = routine.take_answers();
        std::span<const std::uint64_t> rest(answers);
        std::vector<open_subtree> next;
        for (std::size_t t = 0; t < open.size(); ++t) {
            const std::size_t used = open[t].values.size() - 1;
            const std::span<const std::uint64_t> mine = rest.first(used);
            rest = rest.subspan(used);
            if (pivots[t] == no_value) {
                if (!book.accept_confirmation(open[t], mine)) next.push_back(book.measure_instead(open[t]));
                continue;
            }
            pivot_reading reading = read_pivot(n, open[t].values, pivots[t], mine);
            if (!reading.contradiction.empty()) {
                std::vector<request> disputed;
                for (const node_id v : open[t].values) {
                    if (v != pivots[t]) disputed.push_back(masked_request(n, pivots[t], v));
                }
                return {std::nullopt, reading.contradiction, std::move(disputed),
                        std::vector<std::uint64_t>(mine.begin(), mine.end())};
            }
            book.record_path(open[t], pivots[t], std::move(reading.groups), next);
        }
        open = book.release_waiting(std::move(next));
    }
    return {book.assemble(), {}, {}, {}};
}

bool confirm_tree(const tree& guess, asker& routine) {
    const node_facts facts = facts_of(guess);
    for (const auto& [x, y] : guess.additions) routine.queue(masked_request(guess.n, facts.low[x], facts.low[y]));
    const std::vector<std::uint64_t> answers = routine.take_answers();
    for (std::size_t k = 0; k < answers.size(); ++k) {
        if (joined_size(answers[k], guess.n) != facts.size[guess.n + k]) return false;
    }
    return true;
}

}  // namespace shufadd::reveal
