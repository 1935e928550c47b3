// Every output of a routine of several totals revealed at once: supports first, then one reveal
// per output, their rounds asked of the routine together.
#include "reveal/outputs.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "common/error.h"
#include "reveal/requests.h"

namespace shufadd::reveal {

namespace {

// Significand bits left unused by the supports' sums: sums of integers below 2^(p − 1), p the
// values' significand bits (2^52 in binary64), stay exact in every order of additions, however
// their partial sums are rounded, and however wide the accumulator.
constexpr int exact_sum_margin = 1;
// Exponent field of binary64 for 2^0, and the field's place in the bit pattern.
constexpr std::uint64_t unit_exponent = 1023;
constexpr int exponent_shift = 52;
// Outputs revealed side by side at most: each reveal runs on a thread of its own, waiting for
// its round's answers while the others' rounds are gathered (every element of a vector of 1024
// on one rank in one wave).
constexpr std::size_t max_side_by_side = 1024;

// Thrown by the first-output oracle when the first answer gives more than one total.
struct several_totals {};

// Returns the bit pattern of 2^e (0 <= e < 1023).
std::uint64_t power_of_two_bits(int e) { return (unit_exponent + static_cast<std::uint64_t>(e)) << exponent_shift; }

// Asks the routine and holds its answers to one number of totals: the one its first answer gave.
class counted_routine {
public:
    explicit counted_routine(const outputs_oracle& routine) : routine_(routine) {}

    // Returns the routine's answers to batch; throws a work_error naming the request (from 1
    // over the run) whose number of totals differs from the first answer's, or that gives none.
    std::vector<std::vector<std::uint64_t>> ask(std::span<const request> batch) {
        std::vector<std::vector<std::uint64_t>> answers = routine_(batch);
        if (answers.size() != batch.size()) {
            throw work_error("", "the routine gave " + std::to_string(answers.size()) + " answers to " +
                                     std::to_string(batch.size()) + " requests");
        }
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const std::int64_t number = asked_ + static_cast<std::int64_t>(i) + 1;
            if (totals_ == 0) totals_ = answers[i].size();
            if (answers[i].empty() || answers[i].size() != totals_) {
                throw work_error("", "the routine's answer to request " + std::to_string(number) + " gives " +
                                         std::to_string(answers[i].size()) + " totals where its first gave " +
                                         std::to_string(totals_) +
                                         " (a routine gives the same number of totals for every request)");
            }
        }
        asked_ += static_cast<std::int64_t>(batch.size());
        return answers;
    }

    std::size_t totals() const { return totals_; }
    std::int64_t asked() const { return asked_; }

private:
    const outputs_oracle& routine_;
    std::size_t totals_ = 0;
    std::int64_t asked_ = 0;
};

// Returns the value indices each output depends on, read from the all-ones count and from
// requests that set blocks of values to distinct powers of two above the count; throws a
// work_error for an output whose answers are no such sum.
std::vector<std::vector<std::int64_t>> read_supports(counted_routine& routine, std::int32_t n, number_format values) {
    const int count_bits = std::bit_width(static_cast<std::uint32_t>(n));  // every count of ones is below 2^count_bits
    const int exact_bits = traits(values).precision - exact_sum_margin;
    const int block = exact_bits - count_bits;  // values told apart per request
    if (block < 1) {
        throw input_error(
            "", "several totals over " + std::string(traits(values).name) + " values are revealed for at most " +
                    std::to_string((std::int64_t{1} << (exact_bits - 1)) - 1) + " values, not " + std::to_string(n) +
                    " (the values each total depends on are read from sums of ones and " +
                    "distinct powers of two, which " + traits(values).name + " holds exactly only below 2^" +
                    std::to_string(exact_bits) + ")");
    }
    std::vector<request> batch{request{n, {}}};
    for (std::int64_t first = 0; first < n; first += block) {
        request r{n, {}};
        for (std::int64_t i = first; i < std::min<std::int64_t>(n, first + block); ++i) {
            r.items.push_back({i, power_of_two_bits(count_bits + static_cast<int>(i - first))});
        }
        batch.push_back(std::move(r));
    }
    const std::vector<std::vector<std::uint64_t>> answers = routine.ask(batch);
    const std::size_t outputs = routine.totals();
    if (outputs > static_cast<std::size_t>(max_outputs)) {
        throw work_error("", "the routine's answers give " + std::to_string(outputs) +
                                 " totals; reveal takes at most " + std::to_string(max_outputs));
    }
    std::vector<std::vector<std::int64_t>> support(outputs);
    for (std::size_t k = 0; k < outputs; ++k) {
        const std::optional<std::int64_t> ones = integer_answer(answers[0][k]);
        const std::string which = "the routine's output " + std::to_string(k);
        if (!ones || *ones < 0 || *ones > n) {
            throw work_error("", which + " of the sum of " + std::to_string(n) + " ones is " +
                                     format_answer(answers[0][k]) + ", not a count of them");
        }
        std::int64_t ones_outside = 0;
        for (std::size_t b = 1; b < answers.size(); ++b) {
            const std::optional<std::int64_t> total = integer_answer(answers[b][k]);
            if (!total || *total < 0) {
                throw work_error("", which + " of the sum of distinct powers of two in request " +
                                         std::to_string(b + 1) + " is " + format_answer(answers[b][k]) +
                                         ", not their exact sum");
            }
            const std::int64_t first = static_cast<std::int64_t>(b - 1) * block;
            for (int j = 0; j < block && first + j < n; ++j) {
                if ((*total >> (count_bits + j)) & 1) support[k].push_back(first + j);
            }
            ones_outside += *total & ((std::int64_t{1} << count_bits) - 1);
        }
        // Every request but the first leaves at 1.0 the values of the others' blocks.
        const auto found = static_cast<std::int64_t>(support[k].size());
        const std::int64_t expected_outside = found * static_cast<std::int64_t>(answers.size() - 2);
        if (ones_outside != expected_outside || found != *ones) {
            throw work_error("", which + " is not a sum of the values it depends on: its sum of ones counts " +
                                     std::to_string(*ones) + ", its sums of powers of two find " +
                                     std::to_string(found) + " values");
        }
        if (found == 0) {
            throw work_error("", which + " depends on none of the " + std::to_string(n) +
                                     " values (its total is the same whatever they are)");
        }
    }
    return support;
}

// The outputs' reveals side by side: each asks its batch, and the routine is asked once all
// reveals still running have asked theirs, one batch holding every distinct one.
class side_by_side {
public:
    side_by_side(counted_routine& routine, std::int32_t n, std::size_t reveals)
        : routine_(routine), routine_n_(n), running_(reveals) {}

    // Returns the totals of output `output` (over support) for batch (of all n values), asked
    // together with the others' batches.
    std::vector<std::uint64_t> ask(std::size_t slot, std::size_t output, std::span<const std::int64_t> support,
                                   std::vector<request> batch) {
        std::unique_lock lock(mutex_);
        if (failure_) std::rethrow_exception(failure_);
        waiting_.push_back({slot, output, support, std::move(batch)});
        const std::uint64_t round = round_;
        if (waiting_.size() == running_) {
            ask_round();
        } else {
            asked_.wait(lock, [&] { return round_ != round || failure_; });
        }
        if (failure_) std::rethrow_exception(failure_);
        return std::move(answered_.at(slot));
    }

    // Takes a finished reveal out of the rounds.
    void finished() {
        std::lock_guard lock(mutex_);
        --running_;
        if (!waiting_.empty() && waiting_.size() == running_ && !failure_) ask_round();
    }

private:
    struct waiting {
        std::size_t slot, output;
        std::span<const std::int64_t> support;  // of the output
        std::vector<request> batch;
    };

    // Asks the waiting batches and wakes their reveals. Called locked. A batch equal to another
    // is asked once; batches of outputs that depend on disjoint values are merged request by
    // request (each output's total is the same whatever the values it does not depend on).
    void ask_round() {
        try {
            std::vector<std::size_t> same_as(waiting_.size());
            std::vector<bundle> bundles;
            std::vector<std::size_t> bundle_of(waiting_.size());
            for (std::size_t w = 0; w < waiting_.size(); ++w) {
                same_as[w] = w;
                for (std::size_t v = 0; v < w; ++v) {
                    if (same_as[v] == v && waiting_[v].batch == waiting_[w].batch) {
                        same_as[w] = v;
                        break;
                    }
                }
                if (same_as[w] == w) bundle_of[w] = join_bundle(bundles, w);
            }
            std::vector<request> all;
            for (bundle& b : bundles) {
                b.start = all.size();
                for (std::size_t i = 0; i < b.length; ++i) {
                    if (b.members.size() == 1) {
                        all.push_back(waiting_[b.members.front()].batch[i]);
                        continue;
                    }
                    request merged{routine_n_, {}};
                    for (const std::size_t m : b.members) {
                        if (i < waiting_[m].batch.size()) add_items(merged, waiting_[m].batch[i], waiting_[m].support);
                    }
                    all.push_back(std::move(merged));
                }
            }
            const std::vector<std::vector<std::uint64_t>> answers = routine_.ask(all);
            answered_.clear();
            for (std::size_t w = 0; w < waiting_.size(); ++w) {
                const std::size_t first = bundles[bundle_of[same_as[w]]].start;
                std::vector<std::uint64_t> totals(waiting_[w].batch.size());
                for (std::size_t i = 0; i < totals.size(); ++i) totals[i] = answers[first + i][waiting_[w].output];
                answered_[waiting_[w].slot] = std::move(totals);
            }
        } catch (...) {
            failure_ = std::current_exception();
        }
        waiting_.clear();
        ++round_;
        asked_.notify_all();
    }

    // Batches merged request by request: their outputs' supports are disjoint.
    struct bundle {
        std::vector<std::size_t> members;  // waiting batches
        std::vector<bool> used;            // the values their supports hold; empty: all of them
        std::size_t length = 0;            // requests: the longest member's
        std::size_t start = 0;             // where its requests begin in the round
    };

    // Adds to merged the items of r, a request over support's values, and the value r gives
    // every index of support it does not list, when that is not 1.0 (merged requests list it).
    static void add_items(request& merged, const request& r, std::span<const std::int64_t> support) {
        merged.items.insert(merged.items.end(), r.items.begin(), r.items.end());
        if (!r.others) return;
        std::vector<bool> listed(static_cast<std::size_t>(merged.n), false);
        for (const item& it : r.items) listed[static_cast<std::size_t>(it.index)] = true;
        for (const std::int64_t i : support) {
            if (!listed[static_cast<std::size_t>(i)]) merged.items.push_back({i, *r.others});
        }
    }

    // Puts waiting batch w in the first bundle whose supports are disjoint from its output's, or
    // a new one; returns the bundle's position.
    std::size_t join_bundle(std::vector<bundle>& bundles, std::size_t w) {
        const std::span<const std::int64_t> support = waiting_[w].support;
        const bool every_value = support.size() == static_cast<std::size_t>(routine_n_);
        std::size_t b = 0;
        for (; !every_value && b < bundles.size(); ++b) {
            if (bundles[b].used.empty()) continue;
            if (std::none_of(support.begin(), support.end(),
                             [&](std::int64_t i) { return bool(bundles[b].used[i]); })) {
                break;
            }
        }
        if (every_value || b == bundles.size()) {
            bundles.emplace_back();
            b = bundles.size() - 1;
            if (!every_value) bundles[b].used.assign(static_cast<std::size_t>(routine_n_), false);
        }
        for (const std::int64_t i : support) {
            if (!bundles[b].used.empty()) bundles[b].used[static_cast<std::size_t>(i)] = true;
        }
        bundles[b].members.push_back(w);
        bundles[b].length = std::max(bundles[b].length, waiting_[w].batch.size());
        return b;
    }

    counted_routine& routine_;
    std::int32_t routine_n_;
    std::size_t running_;
    std::mutex mutex_;
    std::condition_variable asked_;
    std::vector<waiting> waiting_;
    std::map<std::size_t, std::vector<std::uint64_t>> answered_;
    std::uint64_t round_ = 0;
    std::exception_ptr failure_;
};

// Returns the request r of the support's values as a request of all n values.
request over_all_values(const request& r, std::span<const std::int64_t> support, std::int32_t n) {
    request all{n, r.items, r.others, r.counting};
    for (item& it : all.items) it.index = support[static_cast<std::size_t>(it.index)];
    return all;
}

// Returns the result for an output of one value: the value itself, no additions.
reveal_result one_value() {
    reveal_result r;
    r.n = 1;
    r.revealed = tree{1, {}};
    r.described.words = "the value itself";
    return r;
}

// Reveals the outputs whose supports hold at least two values, side by side in waves of as many
// as threads can be started for (at most max_side_by_side); throws a work_error when not one can.
void reveal_side_by_side(counted_routine& routine, const reveal_options& options, outputs_result& result) {
    std::vector<std::size_t> pending;
    for (std::size_t k = result.support.size(); k-- > 0;) {
        if (result.support[k].size() >= 2) pending.push_back(k);
    }
    while (!pending.empty()) {
        const std::size_t wave = std::min(max_side_by_side, pending.size());
        std::vector<std::size_t> outputs(pending.end() - static_cast<std::ptrdiff_t>(wave), pending.end());
        pending.resize(pending.size() - wave);
        side_by_side rounds(routine, result.n, wave);
        std::vector<std::exception_ptr> failures(wave);
        std::vector<std::thread> threads;
        threads.reserve(wave);
        for (std::size_t slot = 0; slot < wave; ++slot) {
            const auto reveal_output = [&, slot] {
                const std::size_t k = outputs[slot];
                const std::vector<std::int64_t>& support = result.support[k];
                const oracle one_output = [&](std::span<const request> batch) {
                    std::vector<request> all;
                    all.reserve(batch.size());
                    for (const request& r : batch) all.push_back(over_all_values(r, support, result.n));
                    return rounds.ask(slot, k, support, std::move(all));
                };
                try {
                    reveal_options undescribed = options;  // described once per tree, after the waves
                    undescribed.describe = false;
                    undescribed.on_step = nullptr;  // told once for all outputs, not from every thread
                    result.results[k] = reveal(one_output, static_cast<std::int32_t>(support.size()), undescribed);
                } catch (...) {
                    failures[slot] = std::current_exception();
                }
                rounds.finished();
            };
            // No more threads now (their stacks take address space): the rest wait for a later wave.
            bool started = false;
            try {
                threads.emplace_back(reveal_output);
                started = true;
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {}
            if (!started) {
                if (threads.empty()) throw work_error("", "cannot start a thread to reveal an output on");
                pending.push_back(outputs[slot]);
                rounds.finished();
            }
        }
        for (std::thread& t : threads) t.join();
        for (const std::exception_ptr& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
    }
}

// Describes every revealed tree of several outputs, each distinct tree once (outputs of one
// shape over their own values share it).
void describe_trees(outputs_result& result) {
    std::vector<std::pair<tree, const reveal_result*>> described;
    for (reveal_result& r : result.results) {
        if (!r.revealed || r.n < 2 || !r.members.empty() || !r.described.words.empty()) continue;
        tree c = canonical(*r.revealed);
        const auto same = std::find_if(described.begin(), described.end(), [&](const auto& d) { return d.first == c; });
        if (same != described.end()) {
            r.members = same->second->members;
            r.described = same->second->described;
        } else {
            describe_result(r);
            described.emplace_back(std::move(c), &r);
        }
    }
}

// Returns whether outputs a and b were revealed alike: the same verdict over the same values,
// the same additions.
bool alike(const outputs_result& r, std::size_t a, std::size_t b) {
    const reveal_result &x = r.results[a], &y = r.results[b];
    if (r.support[a] != r.support[b] || x.kind != y.kind || x.reason != y.reason) return false;
    if (x.products.has_value() != y.products.has_value()) return false;
    if (x.products &&
        (x.products->found != y.products->found || x.products->unexplained.empty() != y.products->unexplained.empty() ||
         (x.products->mismatched == 0) != (y.products->mismatched == 0))) {
        return false;
    }
    if (x.revealed.has_value() != y.revealed.has_value()) return false;
    if (x.revealed) return same_sums(*x.revealed, *y.revealed);
    if (x.fused.has_value() != y.fused.has_value()) return false;
    if (x.fused) return x.fused == y.fused;
    return x.described.words == y.described.words;
}

}  // namespace

std::vector<output_group> group_outputs(const outputs_result& r) {
    std::vector<output_group> groups;
    for (std::size_t k = 0; k < r.results.size(); ++k) {
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const output_group& g) {
            return alike(r, static_cast<std::size_t>(g.first), k);
        });
        if (group != groups.end()) {
            group->outputs.push_back(static_cast<std::int32_t>(k));
        } else {
            groups.push_back({{static_cast<std::int32_t>(k)}, r.support[k], static_cast<std::int32_t>(k)});
        }
    }
    return groups;
}

outputs_result reveal_outputs(const outputs_oracle& routine, std::int32_t n, const reveal_options& options) {
    if (n < 2 || n > max_values) {
        throw input_error("",
                          "reveal takes from 2 to " + std::to_string(max_values) + " values, not " + std::to_string(n));
    }
    const auto start = std::chrono::steady_clock::now();
    counted_routine counted(routine);
    outputs_result result;
    result.n = n;
    // One total: the reveal of a routine of one output, unchanged. Its first answer tells.
    const oracle first_output = [&](std::span<const request> batch) {
        std::vector<std::vector<std::uint64_t>> answers = counted.ask(batch);
        if (counted.totals() != 1) throw several_totals{};
        std::vector<std::uint64_t> totals;
        totals.reserve(answers.size());
        for (const auto& answer : answers) totals.push_back(answer.front());
        return totals;
    };
    try {
        result.results.push_back(reveal(first_output, n, options));
        std::vector<std::int64_t> all(static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) all[static_cast<std::size_t>(i)] = i;
        result.support.push_back(std::move(all));
    } catch (const several_totals&) {
        result.support = read_supports(counted, n, options.values);
        result.results.assign(result.support.size(), reveal_result{});
        for (std::size_t k = 0; k < result.support.size(); ++k) {
            if (result.support[k].size() == 1) result.results[k] = one_value();
        }
        if (options.on_step) {
            options.on_step({"revealing " + std::to_string(result.support.size()) + " outputs side by side", 0});
        }
        reveal_side_by_side(counted, options, result);
        describe_trees(result);
    }
    result.groups = group_outputs(result);
    result.requests = counted.asked();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (reveal_result& r : result.results) r.requests = result.requests, r.seconds = result.seconds;
    return result;
}

std::vector<std::array<std::int64_t, 2>> additions_over_values(const tree& t, std::span<const std::int64_t> support,
                                                               std::int32_t n) {
    std::vector<std::array<std::int64_t, 2>> additions;
    additions.reserve(t.additions.size());
    const auto id = [&](node_id node) -> std::int64_t {
        return node < t.n ? support[static_cast<std::size_t>(node)] : std::int64_t{n} + (node - t.n);
    };
    for (const auto& [a, b] : t.additions) additions.push_back({id(a), id(b)});
    return additions;
}

}  // namespace shufadd::reveal
