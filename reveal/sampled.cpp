// The heights sampled, their masked requests, and the comparison with the guess's answers.
#include "reveal/sampled.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace shufadd::reveal {

namespace {

// The magnitude of the first pair of a request, and the step between pairs' magnitudes: every
// 2^80 + k × 2^60 (k < 2^20) has the exponent of 2^80.
constexpr int first_exponent = 80;
constexpr int step_exponent = 60;
// The seed of the heights drawn: the reveal's seed and this, so that the draw leaves the
// reveal's own random draws as they were.
constexpr std::uint64_t heights_salt = 0x5a3d1e0fc4b29e77;
// Values listed per batch of requests at most (the sampled requests list two per pair).
constexpr std::size_t most_items_per_batch = std::size_t{1} << 22;

// Returns the height of every addition of t: 1 + the larger of its operands' (values 0).
std::vector<std::int32_t> addition_heights(const tree& t) {
    std::vector<std::int32_t> h(static_cast<std::size_t>(t.n) + t.additions.size(), 0);
    std::vector<std::int32_t> of(t.additions.size());
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const auto& [a, b] = t.additions[k];
        of[k] = h[static_cast<std::size_t>(t.n) + k] = 1 + std::max(h[a], h[b]);
    }
    return of;
}

// Adds to plan the requests masking the given additions of guess, most_pairs_per_request at most
// in each.
void add_requests(sampled_plan& plan, const tree& guess, const node_facts& facts, std::span<const std::size_t> of) {
    for (std::size_t first = 0; first < of.size(); first += most_pairs_per_request) {
        const std::size_t last = std::min(of.size(), first + most_pairs_per_request);
        std::vector<std::array<node_id, 2>> pairs;
        std::vector<std::int32_t> sizes;
        for (std::size_t j = first; j < last; ++j) {
            const auto& [x, y] = guess.additions[of[j]];
            pairs.push_back({facts.low[x], facts.low[y]});
            sizes.push_back(facts.size[static_cast<std::size_t>(guess.n) + of[j]]);
        }
        plan.requests.push_back(multi_masked_request(guess.n, pairs));
        plan.answers.push_back(multi_masked_answer(guess.n, sizes));
    }
}

}  // namespace

std::vector<std::int32_t> sampled_heights(std::int32_t top, std::uint64_t seed) {
    std::vector<std::int32_t> asked;
    if (top <= sampled_heights_all) {
        for (std::int32_t h = 1; h <= top; ++h) asked.push_back(h);
        return asked;
    }
    std::vector<bool> taken(static_cast<std::size_t>(top) + 1, false);
    for (std::int32_t h = 1; h <= edge_heights; ++h) taken[h] = taken[top + 1 - h] = true;
    std::mt19937_64 rng(seed ^ heights_salt);
    const auto between = static_cast<std::uint64_t>(top - 2 * edge_heights);
    for (std::int32_t drawn = 0; drawn < random_heights;) {
        const auto h = static_cast<std::int32_t>(edge_heights + 1 + rng() % between);
        if (!taken[h]) {
            taken[h] = true;
            ++drawn;
        }
    }
    for (std::int32_t h = 1; h <= top; ++h) {
        if (taken[h]) asked.push_back(h);
    }
    return asked;
}

request multi_masked_request(std::int32_t n, std::span<const std::array<node_id, 2>> pairs) {
    if (pairs.size() == 1) return masked_request(n, pairs[0][0], pairs[0][1]);
    request r{n, {}};
    r.items.reserve(2 * pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const double m = std::ldexp(1.0, first_exponent) + static_cast<double>(k) * std::ldexp(1.0, step_exponent);
        r.items.push_back({pairs[k][0], bits_of(m)});
        r.items.push_back({pairs[k][1], bits_of(-m)});
    }
    std::sort(r.items.begin(), r.items.end(), [](const item& a, const item& b) { return a.index < b.index; });
    return r;
}

std::uint64_t multi_masked_answer(std::int32_t n, std::span<const std::int32_t> sizes) {
    std::int64_t ones = n;
    for (const std::int32_t s : sizes) ones -= s;
    return bits_of(static_cast<double>(ones));
}

sampled_plan plan_on_sample(const tree& guess, std::uint64_t seed) {
    sampled_plan plan;
    plan.n = guess.n;
    const node_facts facts = facts_of(guess);
    const std::vector<std::int32_t> heights = addition_heights(guess);
    const std::int32_t top = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
    std::vector<std::vector<std::size_t>> at(static_cast<std::size_t>(top) + 1);
    for (std::size_t k = 0; k < heights.size(); ++k) at[heights[k]].push_back(k);
    sampled_confirmation& c = plan.counts;
    c.additions = static_cast<std::int64_t>(guess.additions.size());
    c.heights = top;
    std::mt19937_64 halves(seed ^ heights_salt ^ 1);
    for (const std::int32_t h : sampled_heights(top, seed)) {
        const std::vector<std::size_t>& level = at[h];
        ++c.asked_heights;
        c.checked += static_cast<std::int64_t>(level.size());
        if (level.size() <= static_cast<std::size_t>(asked_alone)) {
            for (const std::size_t k : level) add_requests(plan, guess, facts, std::span(&k, 1));
            c.alone += static_cast<std::int64_t>(level.size());
            continue;
        }
        ++c.batched_heights;
        add_requests(plan, guess, facts, level);
        for (int again = 0; again < random_halves; ++again) {
            // A random half of them (at least one, not all): the values of the others are ones.
            std::vector<std::size_t> half;
            for (const std::size_t k : level) {
                if (halves() & 1) half.push_back(k);
            }
            if (half.empty()) half.push_back(level.front());
            if (half.size() == level.size()) half.pop_back();
            add_requests(plan, guess, facts, half);
        }
    }
    c.requests = static_cast<std::int64_t>(plan.requests.size());
    return plan;
}

sampled_confirmation confirm_on_sample(const sampled_plan& plan, asker& routine) {
    sampled_confirmation c = plan.counts;
    c.confirmed = true;
    std::size_t first = 0, listed = 0;
    for (std::size_t k = 0; k <= plan.requests.size(); ++k) {
        if (k < plan.requests.size() && listed < most_items_per_batch) {
            listed += plan.requests[k].items.size();
            continue;
        }
        const std::vector<std::uint64_t> got = routine.ask(std::span(plan.requests).subspan(first, k - first));
        for (std::size_t j = 0; j < got.size(); ++j) {
            if (got[j] != plan.answers[first + j]) c.confirmed = false;
        }
        if (!c.confirmed) return c;
        first = k;
        listed = k < plan.requests.size() ? plan.requests[k].items.size() : 0;
    }
    return c;
}

}  // namespace shufadd::reveal
