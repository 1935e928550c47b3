// The checks before recovery, asking again, and the test for wider additions.
#include "reveal/checks.h"

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

namespace shufadd::reveal {

namespace {

// Values masked pairwise first, and the pairs they make.
constexpr std::size_t triple_values = 3;
// Asks of each request whose answers contradicted a tree, to see whether they change from run to
// run (threads adding their parts in the order they finish) rather than contradict.
constexpr std::int32_t contradiction_asks = 8;
constexpr std::size_t triple_pairs = 3;
// Next to ±2^60 a binary64 tree keeps the sums beside ±M to multiples of this.
constexpr std::int64_t moderate_spacing = 128;
// Pairs drawn at random besides the three of the triple; with the fixed pairs below they let
// a known shape be told apart before it is confirmed.
constexpr std::int32_t random_pairs = 8;
// Pairs among the first values (joined early by most shapes) and the last ones.
constexpr std::pair<node_id, node_id> early_pairs[] = {{0, 1}, {1, 2}, {0, 2}, {2, 3}, {0, 3}, {1, 3},
                                                       {4, 5}, {0, 5}, {3, 7}, {0, 8}, {8, 9}, {5, 13}};
constexpr node_id late_offsets[][2] = {{2, 1}, {3, 1}, {4, 2}};  // (n − x, n − y)
// The smallest subtrees wider additions are tested on, and the largest: their ones are
// absorbed next to ±2^60 in binary64.
constexpr std::int32_t smallest_tested = 3;
constexpr std::int32_t largest_tested = 4;

// Returns "values a and b".
std::string pair_words(node_id a, node_id b) { return "values " + std::to_string(a) + " and " + std::to_string(b); }

// Returns an answer's hexadecimal digits, and the integer it spells if it spells one.
std::string answer_words(std::uint64_t bits) {
    const std::optional<std::int64_t> x = integer_answer(bits);
    return format_answer(bits) + (x ? " (" + std::to_string(*x) + ")" : "");
}

// Returns the pairs to mask: the triple's three first, then the fixed and random ones.
std::vector<std::pair<node_id, node_id>> sample_pairs(std::int32_t n, std::mt19937_64& rng) {
    std::vector<std::pair<node_id, node_id>> pairs;
    std::set<std::pair<node_id, node_id>> seen;
    const auto take = [&](node_id a, node_id b) {
        if (a == b || a < 0 || b < 0 || a >= n || b >= n) return;
        if (seen.insert(std::minmax(a, b)).second) pairs.emplace_back(a, b);
    };
    if (n >= static_cast<std::int32_t>(triple_values)) {
        std::vector<node_id> triple;
        while (triple.size() < triple_values) {
            const auto v = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
            if (std::find(triple.begin(), triple.end(), v) == triple.end()) triple.push_back(v);
        }
        take(triple[0], triple[1]);
        take(triple[0], triple[2]);
        take(triple[1], triple[2]);
    }
    for (const auto& [a, b] : early_pairs) take(a, b);
    for (const auto& [x, y] : late_offsets) take(n - x, n - y);
    for (std::int32_t k = 0; k < random_pairs; ++k) {
        // Drawn one after the other, the second value first (as GCC evaluated the two arguments
        // of a call drawing both), so that every compiler draws the same pairs.
        const auto second = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
        const auto first = static_cast<node_id>(rng() % static_cast<std::uint64_t>(n));
        take(first, second);
    }
    return pairs;
}

// Returns the result of finding f with its evidence.
check_result found(finding f, std::string evidence) { return {f, std::move(evidence), {}, 0, 0}; }

// Returns what the triple's answers next to ±2^80 (sizes) and ±2^60 say, if anything.
std::optional<check_result> read_triple(std::int32_t n, const std::vector<std::pair<node_id, node_id>>& pairs,
                                        std::span<const std::uint64_t> absorbing,
                                        std::span<const std::uint64_t> moderate) {
    std::string listed;
    bool all_kept_moderate = true, some_absorbed = false;
    std::optional<std::string> off_spacing;
    for (std::size_t k = 0; k < triple_pairs; ++k) {
        const std::int64_t at80 = *integer_answer(absorbing[k]);
        const std::optional<std::int64_t> at60 = integer_answer(moderate[k]);
        listed += (k ? "; " : "") + pair_words(pairs[k].first, pairs[k].second) + ": " + std::to_string(at80) +
                  " next to 2^80, " + answer_words(moderate[k]) + " next to 2^60";
        all_kept_moderate = all_kept_moderate && at60 == n - 2;
        some_absorbed = some_absorbed || at80 != n - 2;
        if ((!at60 || (*at60 - at80) % moderate_spacing != 0) && !off_spacing) {
            off_spacing = pair_words(pairs[k].first, pairs[k].second) + " answered " + answer_words(moderate[k]) +
                          " next to ±2^60 and " + std::to_string(at80) +
                          " next to ±2^80, where a binary64 tree's answers differ by a multiple of 128";
        }
    }
    if (!some_absorbed) {
        return found(finding::compensated,
                     "every masked sum came out exact (" + listed +
                         "), where a fixed binary64 tree joins at most one of three pairs first and loses the "
                         "ones beside ±M in the others");
    }
    if (all_kept_moderate && off_spacing) {
        return found(finding::extended_precision,
                     "the ones survive next to ±2^60 but are absorbed next to ±2^80 (" + listed +
                         "): the additions keep more than binary64's 53 bits (extended precision)");
    }
    if (off_spacing) return found(finding::contradicting, *off_spacing);
    std::int32_t sizes[triple_pairs];
    for (std::size_t k = 0; k < triple_pairs; ++k) sizes[k] = *joined_size(absorbing[k], n);
    std::sort(std::begin(sizes), std::end(sizes));
    if (!(sizes[0] < sizes[1] && sizes[1] == sizes[2])) {
        return found(finding::contradicting, "three values join pairwise in subtrees of " + std::to_string(sizes[0]) +
                                                 ", " + std::to_string(sizes[1]) + " and " + std::to_string(sizes[2]) +
                                                 " values (" + listed +
                                                 "), where in a binary tree two of the three "
                                                 "are the same and the third is smaller");
    }
    return std::nullopt;
}

// Returns contradiction, unless asking the requests behind it again gives other answers: then
// the routine's answers change from run to run, and it is nondeterministic.
check_result unless_varying(check_result contradiction, asker& routine, std::span<const request> requests,
                            std::span<const std::uint64_t> answers);

}  // namespace

check_result check_before_recovery(std::int32_t n, asker& routine, std::mt19937_64& rng, std::int32_t asks) {
    const std::vector<std::pair<node_id, node_id>> pairs = sample_pairs(n, rng);
    const std::size_t asked_pairs = n >= static_cast<std::int32_t>(triple_values) ? triple_pairs : 0;
    std::vector<request> requests;
    for (const auto& [a, b] : pairs) requests.push_back(masked_request(n, a, b));
    for (std::size_t k = 0; k < asked_pairs; ++k) {
        requests.push_back(masked_request(n, pairs[k].first, pairs[k].second, magnitude::moderate));
    }
    for (std::int32_t k = 1; k < asks; ++k) requests.push_back(requests.front());
    const std::vector<std::uint64_t> answers = routine.ask(requests);
    const std::span<const std::uint64_t> all(answers);
    const std::span<const std::uint64_t> again = all.subspan(pairs.size() + asked_pairs);
    std::set<std::uint64_t> different(again.begin(), again.end());
    different.insert(answers.front());
    if (different.size() > 1) {
        check_result r =
            found(finding::nondeterministic, std::to_string(asks) + " asks of one request (" +
                                                 pair_words(pairs[0].first, pairs[0].second) + " masked) gave " +
                                                 std::to_string(different.size()) + " different answers");
        r.asks = asks;
        r.distinct = static_cast<std::int32_t>(different.size());
        return r;
    }
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (!joined_size(answers[k], n)) {
            return unless_varying(
                found(finding::contradicting, pair_words(pairs[k].first, pairs[k].second) + " masked were answered " +
                                                  answer_words(answers[k]) + ", not a count of ones from 0 to " +
                                                  std::to_string(n - 2)),
                routine, requests, answers);
        }
    }
    if (asked_pairs > 0) {
        if (auto verdict = read_triple(n, pairs, all.first(asked_pairs), all.subspan(pairs.size(), asked_pairs))) {
            return verdict->found == finding::contradicting ? unless_varying(*verdict, routine, requests, answers)
                                                            : *verdict;
        }
    }
    check_result r;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        r.samples.push_back({pairs[k].first, pairs[k].second, *joined_size(answers[k], n)});
    }
    return r;
}

namespace {

check_result unless_varying(check_result contradiction, asker& routine, std::span<const request> requests,
                            std::span<const std::uint64_t> answers) {
    const repeat_result again = ask_again(routine, requests, answers, contradiction_asks);
    if (again.distinct <= 1) return contradiction;
    check_result r = found(finding::nondeterministic, std::to_string(again.asks) + " asks of one request gave " +
                                                          std::to_string(again.distinct) + " different answers");
    r.asks = again.asks;
    r.distinct = again.distinct;
    return r;
}

}  // namespace

repeat_result ask_again(asker& routine, std::span<const request> requests, std::span<const std::uint64_t> answers,
                        std::int32_t asks, std::size_t kept, std::span<const std::chrono::milliseconds> pauses) {
    if (requests.empty()) return {};
    std::vector<std::set<std::uint64_t>> different(requests.size());
    for (std::size_t k = 0; k < requests.size(); ++k) different[k].insert(answers[k]);
    std::vector<std::int32_t> asked(requests.size(), 1);
    // Asks requests[0 … count) once more, the order turned; a lone request after one of all ones.
    const auto round = [&](std::size_t count, std::size_t turn) {
        std::vector<request> batch;
        const std::size_t step = count == 1 ? 2 : 1;
        for (std::size_t j = 0; j < count; ++j) {
            const request& r = requests[(j + turn) % count];
            if (step == 2) batch.push_back({r.n, {}});
            batch.push_back(r);
        }
        const std::vector<std::uint64_t> got = routine.ask(batch);
        for (std::size_t j = 0; j < count; ++j) {
            const std::size_t k = (j + turn) % count;
            ++asked[k];
            different[k].insert(got[step * j + step - 1]);
        }
    };
    const std::size_t first_rounds = std::min(kept, requests.size());
    const auto varied = [&] {
        return std::any_of(different.begin(), different.end(), [](const auto& d) { return d.size() > 1; });
    };
    for (std::int32_t r = 1; r < asks; ++r) round(first_rounds, static_cast<std::size_t>(r));
    if (!varied() && first_rounds < requests.size()) round(requests.size(), 0);
    for (std::size_t p = 0; p < pauses.size() && !varied(); ++p) {
        std::this_thread::sleep_for(pauses[p]);
        round(first_rounds, static_cast<std::size_t>(asks) + p);
    }
    std::size_t most = 0;
    for (std::size_t k = 1; k < requests.size(); ++k) {
        if (different[k].size() > different[most].size()) most = k;
    }
    repeat_result r{asked[most], static_cast<std::int32_t>(different[most].size()), requests[most], answers[most],
                    answers[most]};
    for (const std::uint64_t a : different[most]) {
        if (a != answers[most]) r.other = a;
    }
    return r;
}

std::string repeat_words(const repeat_result& again) {
    return std::to_string(again.asks) + " asks of one request (" + format_request(again.asked) + ") gave " +
           std::to_string(again.distinct) + " different answers (" + format_answer(again.first) + ", then " +
           format_answer(again.other) + ")";
}

std::optional<std::string> wider_additions_evidence(const tree& t, asker& routine) {
    const node_facts facts = facts_of(t);
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const std::int32_t size = facts.size[t.n + k];
        if (size < smallest_tested || size > largest_tested) continue;
        const node_id a = facts.low[t.additions[k][0]], b = facts.low[t.additions[k][1]];
        const request moderate = masked_request(t.n, a, b, magnitude::moderate);
        const std::uint64_t answer = routine.ask(std::span(&moderate, 1)).front();
        if (integer_answer(answer) != t.n - 2) return std::nullopt;
        return pair_words(a, b) + " masked next to ±2^60 keep every one (answer " + answer_words(answer) +
               "), where binary64 additions absorb the " + std::to_string(size - 2) +
               " beside ±M in their subtree of " + std::to_string(size) +
               " values: the additions keep more than "
               "binary64's 53 bits (extended precision)";
    }
    return std::nullopt;
}

}  // namespace shufadd::reveal
