// The order of a reveal: checks, a confirmed guess or a recovery, verification, naming.
#include "reveal/reveal.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>
#include <variant>

#include "common/error.h"
#include "reveal/checks.h"
#include "reveal/family.h"
#include "reveal/guess.h"

namespace shufadd::reveal {

namespace {

// Disputed requests asked again asks − 1 times to tell a changing routine from a contradicting
// one; the others are asked once more if none of these changed.
constexpr std::size_t disputed_asked_again = 16;
// Up to this many values, every value is masked against every other, each pair both ways
// round, so that the tree is checked against every pair's answer.
constexpr std::int32_t every_pair_values = 16;
// Steered requests (verify.h) verifying a tree confirmed on a sample of its heights: two values
// of a chain added the other way round outside the sample give another total on about a quarter
// of them, so that on 24 such a routine is missed about once in a thousand.
constexpr std::int32_t sampled_steered_requests = 24;
// Times more random and cancelling requests verify a tree in an accumulator wider than the values.
constexpr std::int32_t wider_trials = 8;
// Counts of 1.0 the x87's 64-bit significand absorbs next to ±2^80: half its spacing below 2^80.
constexpr std::int32_t x87_absorbed_counts = 1 << 15;
// The fewest values the targeted requests of a compensated sum take.
constexpr std::int32_t compensation_values = 3;

// Returns the verdict not-a-tree for reason, with its evidence.
reveal_result not_a_tree(no_tree_reason reason, std::string evidence) {
    reveal_result r;
    r.kind = verdict::not_a_tree;
    r.reason = reason;
    // The evidence travels in described.words, the same field that holds the description of a
    // recovered tree.
    r.described.words = std::move(evidence);
    return r;
}

// Returns the verdict nondeterministic: asks of one request gave distinct answers.
reveal_result changing(std::int32_t asks, std::int32_t distinct, std::string evidence) {
    reveal_result r;
    r.kind = verdict::nondeterministic;
    r.asks = asks;
    r.distinct = distinct;
    r.described.words = std::move(evidence);
    return r;
}

// Returns the reason a check's finding gives.
no_tree_reason reason_of(finding f) {
    switch (f) {
        case finding::compensated:
            return no_tree_reason::compensated;
        case finding::extended_precision:
            return no_tree_reason::extended_precision;
        // Every other finding counts as contradicting. reveal handles none and nondeterministic
        // before it calls this function.
        default:
            return no_tree_reason::contradicting;
    }
}

// Returns the verdict when the masked answers describe no tree: they changed, or contradict.
reveal_result without_tree(const recovery& failed, asker& routine, std::int32_t asks, number_format values) {
    const repeat_result again =
        ask_again(routine, failed.disputed, failed.disputed_answers, asks, disputed_asked_again);
    if (again.distinct > 1) {
        return changing(again.asks, again.distinct,
                        std::to_string(again.asks) + " asks of one request (" +
                            format_request(in_format(again.asked, values), values) + ") gave " +
                            std::to_string(again.distinct) + " different answers (" + format_answer(again.first) +
                            ", then " + format_answer(again.other) +
                            "); the answers had looked like this: " + failed.contradiction);
    }
    return not_a_tree(no_tree_reason::contradicting, "no binary tree gives these answers: " + failed.contradiction);
}

// Asks every value masked against every other of n, each pair both ways round.
void ask_every_pair(std::int32_t n, asker& routine) {
    std::vector<request> pairs;
    for (node_id a = 0; a < n; ++a) {
        for (node_id b = 0; b < n; ++b) {
            if (a != b) pairs.push_back(masked_request(n, a, b));
        }
    }
    routine.ask(pairs);
}

// Returns "values a (+2^80) and b (−2^80) masked".
std::string masked_words(const masked_answer& m) {
    const std::string e = m.m == magnitude::absorbing ? "2^80" : "2^60";
    return "values " + std::to_string(m.plus) + " (+" + e + ") and " + std::to_string(m.minus) + " (−" + e + ") masked";
}

// Returns the first ask of every distinct request of the ledger, in the order asked; or, if one
// was answered two ways, the two asks.
std::variant<std::vector<std::size_t>, std::pair<std::size_t, std::size_t>> first_asks(
    const std::vector<masked_answer>& ledger) {
    std::vector<std::size_t> order(ledger.size());
    std::iota(order.begin(), order.end(), 0);
    const auto key = [&ledger](std::size_t k) { return std::tuple(ledger[k].m, ledger[k].plus, ledger[k].minus, k); };
    std::sort(order.begin(), order.end(), [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<std::size_t> firsts;
    for (std::size_t j = 0; j < order.size(); ++j) {
        const masked_answer& m = ledger[order[j]];
        const masked_answer* before = j > 0 ? &ledger[order[j - 1]] : nullptr;
        if (!before || before->m != m.m || before->plus != m.plus || before->minus != m.minus) {
            firsts.push_back(order[j]);
        } else if (ledger[firsts.back()].answer != m.answer) {
            return std::pair(firsts.back(), order[j]);
        }
    }
    std::sort(firsts.begin(), firsts.end());
    return firsts;
}

// The masked requests of one magnitude whose first answers t does not give.
struct disagreement {
    std::vector<request> requests;
    std::vector<std::uint64_t> answers;
    std::string first;   // the first of them, its answer and t's
    std::size_t of = 0;  // distinct masked requests of that magnitude asked
};

// Returns the requests of magnitude m among the first asks (entries) of ledger whose answers t
// does not give: a count of ones next to ±2^80, t's binary64 additions next to ±2^60.
disagreement disagreeing(const tree& t, const std::vector<masked_answer>& ledger,
                         const std::vector<std::size_t>& entries, magnitude m) {
    std::vector<std::size_t> mine;
    std::vector<std::array<node_id, 2>> pairs;
    for (const std::size_t k : entries) {
        if (ledger[k].m != m) continue;
        mine.push_back(k);
        pairs.push_back({ledger[k].plus, ledger[k].minus});
    }
    const std::vector<std::int32_t> sizes =
        m == magnitude::absorbing ? joined_sizes(t, pairs) : std::vector<std::int32_t>(pairs.size());
    disagreement d;
    d.of = mine.size();
    for (std::size_t q = 0; q < mine.size(); ++q) {
        const masked_answer& a = ledger[mine[q]];
        const request asked = masked_request(t.n, a.plus, a.minus, m);
        const std::uint64_t tree_answer = m == magnitude::absorbing ? bits_of(static_cast<double>(t.n - sizes[q]))
                                                                    : bits_of(evaluate(t, request_values(asked)));
        if (a.answer == tree_answer) continue;
        if (d.first.empty()) {
            d.first = masked_words(a) + " were answered " + format_answer(a.answer) +
                      ", where the tree that the other answers describe gives " + format_answer(tree_answer);
        }
        d.requests.push_back(asked);
        d.answers.push_back(a.answer);
    }
    return d;
}

// Returns the verdict the masked answers give against t, if any: a request answered two ways
// in the run, or counts of ones that t does not give, asked again (nondeterministic if they
// change, contradicting if not). Answers next to ±2^60 that t does not give, unchanged when
// asked again, are added to v's mismatches (when moderate: t adds in binary64): a routine of
// wider or compensated additions gives them, as it gives other totals than t's.
std::optional<reveal_result> disputed(const tree& t, asker& routine, std::int32_t asks,
                                      std::span<const std::chrono::milliseconds> pauses, bool moderate,
                                      verification_result& v) {
    const std::vector<masked_answer> ledger = routine.ledger();  // a copy: asking again adds to it
    const auto firsts = first_asks(ledger);
    if (const auto* two = std::get_if<std::pair<std::size_t, std::size_t>>(&firsts)) {
        return changing(2, 2,
                        "one request (" + masked_words(ledger[two->first]) + ") asked at two moments of the run gave " +
                            format_answer(ledger[two->first].answer) + ", then " +
                            format_answer(ledger[two->second].answer));
    }
    const std::vector<std::size_t>& entries = std::get<std::vector<std::size_t>>(firsts);
    for (const magnitude m : {magnitude::absorbing, magnitude::moderate}) {
        if (m == magnitude::moderate && !moderate) continue;
        const disagreement d = disagreeing(t, ledger, entries, m);
        if (d.requests.empty()) continue;
        const repeat_result again = ask_again(routine, d.requests, d.answers, asks, disputed_asked_again, pauses);
        if (again.distinct > 1) {
            return changing(again.asks, again.distinct,
                            repeat_words(again) + "; its first answer disagreed with the tree the others describe");
        }
        if (m == magnitude::absorbing) {
            return not_a_tree(no_tree_reason::contradicting,
                              "no binary tree gives these answers: " + d.first + " (" +
                                  std::to_string(d.requests.size()) + " of " + std::to_string(d.of) +
                                  " masked requests disagree with that tree, and asked again they did not change)");
        }
        v.checked += static_cast<std::int32_t>(d.of);
        if (v.mismatched == 0) v.first_mismatch = d.first;
        v.mismatched += static_cast<std::int32_t>(d.requests.size());
    }
    return std::nullopt;
}

// Returns the fused tree the masked answers describe when they fit no binary tree, verified:
// each addition's operands added exactly and rounded once, in the first accumulator of tried
// whose totals are the routine's (then set as accumulator). None when the answers fit no such
// tree, its additions all add two, or the totals differ.
std::optional<fused_tree> verified_fused(std::int32_t n, asker& routine, std::mt19937_64& rng,
                                         const reveal_options& options, const std::vector<number_format>& tried,
                                         std::optional<number_format>& accumulator) {
    fused_recovery found = recover_fused(n, routine, rng);
    if (!found.recovered || widest_addition(*found.recovered) <= 2) return std::nullopt;
    const fused_tree t = canonical(*found.recovered);
    verification_options how = options.verification;
    const number_format values = options.values;
    if (values != number_format::binary64) how.accuracy_requests = 0;  // their exact sums are binary64's
    for (const number_format wide : tried) {
        how.total = [&t, values, wide, &options](const tree&, std::span<const double> given) {
            std::vector<double> in_values(given.begin(), given.end());
            for (double& x : in_values) x = value_in(values, x);
            const number_format answers = options.answers ? options.answers() : values;
            return bits_of(evaluate_fused_in(t, in_values, wide, answers));
        };
        const verification_result v = verify_tree(tree{n, {}}, routine, how, options.seed);
        if (v.mismatched == 0 && v.distinct == 1) {
            accumulator = wide;
            return t;
        }
    }
    return std::nullopt;
}

// Returns the verdict tree for the fused tree t, its additions rounded to accumulator.
reveal_result fused_result(fused_tree t, std::optional<number_format> accumulator) {
    reveal_result r;
    r.described = describe_fused(t);
    r.fused = std::move(t);
    r.accumulator = accumulator;
    return r;
}

// Returns the names of a finding: the first, and the others that gave the same totals.
std::string named(const compensation_finding& f, std::int32_t n) {
    std::string words = f.names.front() + (f.note.empty() ? "" : ", " + f.note);
    if (f.names.size() > 1) {
        words += " (at " + std::to_string(n) + " values the same totals on every request as ";
        for (std::size_t k = 1; k < f.names.size(); ++k) words += (k > 1 ? " and " : "") + f.names[k];
        words += ")";
    }
    return words;
}

// Returns the verdict a compensation finding gives, after what had suggested it: compensated
// with a proof (and, when no algorithm is named, ordinary values summed as well as plain sums
// do), contradicting when a proof got a total neither a tree nor the exact sum gives or the
// ordinary values are summed worse, value-dependent otherwise.
reveal_result compensation_verdict(const compensation_finding& f, std::int32_t n, const std::string& suggested) {
    reveal_result r;
    const std::string trees = std::string(traits(f.accumulator).name) + " tree";
    if (f.proved && !f.less_accurate.empty()) {
        r = not_a_tree(no_tree_reason::contradicting, f.evidence + ", which no " + trees + " gives, but " +
                                                          f.less_accurate + " (before: " + suggested + ")");
    } else if (f.proved) {
        const std::string what = f.names.empty() ? "a compensated sum of no algorithm named here" : named(f, n);
        const std::string matched =
            f.names.empty() ? "no algorithm named here gives its totals on all " : "its totals on all ";
        r = not_a_tree(no_tree_reason::compensated,
                       what + ": " + f.evidence + ", more accurate than any " + trees + " could be; " + matched +
                           std::to_string(f.requests) + " targeted and random requests" +
                           (f.names.empty() ? "" : " are this algorithm's") + " (before: " + suggested + ")");
    } else if (f.unprovable) {
        const std::string no_proof = "no request of " + std::string(traits(f.accumulator).name) +
                                     " additions of these values can show the exact sum's rounding beside every tree's";
        r = f.names.empty()
                ? not_a_tree(no_tree_reason::contradicting,
                             suggested + ", but no algorithm named here gives its totals on all " +
                                 std::to_string(f.requests) + " targeted and random requests (" + no_proof + ")")
                : not_a_tree(no_tree_reason::compensated, named(f, n) + ": its totals on all " +
                                                              std::to_string(f.requests) +
                                                              " targeted and random requests are this algorithm's (" +
                                                              no_proof + ") (before: " + suggested + ")");
    } else if (f.neither) {
        r = not_a_tree(no_tree_reason::contradicting,
                       suggested + ", but " + f.evidence + ", which no " + trees + " gives and is not the exact sum");
    } else {
        const std::string what = f.names.empty() ? "an order that depends on the values" : named(f, n);
        r = not_a_tree(no_tree_reason::value_dependent, what + ": " + suggested + ", but " + f.evidence + ", as a " +
                                                            trees + " chosen by the values does");
    }
    r.compensation = f;
    return r;
}

// Returns the formats of a sum of options' values added in accumulator.
summation_formats formats_of(const reveal_options& options, number_format accumulator) {
    return {options.values, accumulator, options.answers ? options.answers() : options.values};
}

// Returns what the targeted requests show of a routine over n values. Binary64 values: weighed
// against binary64 trees. Others: against the trees and the candidates of each accumulator of
// tried (the x87's only when it answers in it), the first proof that names an algorithm, else
// the first proof, else what the trees of the answers' format show, else the values' format.
compensation_finding examined(std::int32_t n, asker& routine, const reveal_options& options,
                              const std::vector<number_format>& tried) {
    if (options.values == number_format::binary64) return examine_compensation(n, routine);
    std::vector<compensation_finding> found;
    for (const number_format a : tried) {
        const summation_formats formats = formats_of(options, a);
        if (a == number_format::x87_extended && formats.answers != a) continue;
        found.push_back(examine_compensation(n, routine, formats));
    }
    for (const bool with_names : {true, false}) {
        for (const compensation_finding& f : found) {
            if (f.proved && (!with_names || !f.names.empty())) return f;
        }
    }
    // No proof: what the trees of the format the routine answers in show (wider answers than the
    // values are a wider accumulator's).
    const number_format answers = formats_of(options, options.values).answers;
    for (const compensation_finding& f : found) {
        if (f.accumulator == answers) return f;
    }
    return found.front();
}

// Returns the verdict when the tree's additions, in each of the accumulators tried, give other
// totals than the routine.
reveal_result unverified(const tree& t, const verification_result& v, asker& routine, const reveal_options& options,
                         const std::vector<number_format>& tried) {
    if (std::optional<std::string> wider = wider_additions_evidence(t, routine)) {
        return not_a_tree(no_tree_reason::extended_precision, *wider);
    }
    // The accumulators tried, "binary32, binary64 or x87-extended".
    std::string rounded;
    for (std::size_t k = 0; k < tried.size(); ++k) {
        rounded += (k == 0 ? "" : k + 1 == tried.size() ? " or " : ", ") + std::string(traits(tried[k]).name);
    }
    const std::string mismatch = "the masked answers describe a tree, but its additions, rounded to " + rounded +
                                 ", give other totals on " + std::to_string(v.mismatched) + " of " +
                                 std::to_string(v.checked) + " requests (first: " + v.first_mismatch + ")";
    if (t.n >= compensation_values) {
        // A compensated sum's masked answers can describe a tree (Kahan's lose the ones between
        // ±M as the loop does): its totals show it.
        const compensation_finding f = examined(t.n, routine, options, tried);
        if (f.proved || f.neither || !f.names.empty()) return compensation_verdict(f, t.n, mismatch);
    }
    return not_a_tree(no_tree_reason::verification_failed, mismatch);
}

// Returns whether the masks still count when the additions keep more bits than the values:
// binary64 values added in the x87's 64 bits, few enough that their ones stay absorbed.
bool counts_when_wider(std::int32_t n, const reveal_options& options) {
    return options.values == number_format::binary64 && n - 2 <= x87_absorbed_counts;
}

// Returns the accumulators to verify a tree in, narrowest first: every format that holds the
// values; for binary64 values the x87's only when the masked answers showed wider additions (a
// compensated binary64 sum of a few values can give the totals of a tree in 64 bits).
std::vector<number_format> accumulators_to_try(const reveal_options& options, bool wider_seen) {
    std::vector<number_format> tried = accumulators_for(options.values);
    if (options.values == number_format::binary64 && !wider_seen) std::erase(tried, number_format::x87_extended);
    return tried;
}

// Returns the verification of t in each accumulator of tried, in turn, up to the first whose
// totals are the routine's (then set as accumulator); else the first's.
verification_result verify_in_formats(const tree& t, asker& routine, const reveal_options& options,
                                      const std::vector<number_format>& tried,
                                      std::optional<number_format>& accumulator) {
    verification_options how = options.verification;
    const number_format values = options.values;
    if (values != number_format::binary64) how.accuracy_requests = 0;  // their exact sums are binary64's
    std::optional<verification_result> first;
    for (const number_format wide : tried) {
        if (wide != values) {
            // A wider accumulator is a second guess, and a few values' compensated sum can give
            // its totals on a few requests: it is tried on many more.
            how.random_requests = options.verification.random_requests * wider_trials;
            how.cancelling_requests = options.verification.cancelling_requests * wider_trials;
        }
        how.total = [values, wide, &options](const tree& shape, std::span<const double> given) {
            std::vector<double> in_values(given.begin(), given.end());
            for (double& x : in_values) x = value_in(values, x);
            const number_format answers = options.answers ? options.answers() : values;
            return bits_of(evaluate_in(shape, in_values, wide, answers));
        };
        verification_result v = verify_tree(t, routine, how, options.seed);
        if (v.distinct > 1) return v;
        if (v.mismatched == 0) {
            accumulator = wide;
            return v;
        }
        if (!first) first = std::move(v);
    }
    return *first;
}

// Asks a routine over more values than the values' format counts for an odd count of units (1.0,
// or the format's own unit; one value 0 when n is even), which no total as narrow as the values
// holds; throws an input_error unless it answers that count exactly, as additions and answers
// wider than the values do.
void require_wider_counts(std::int32_t n, const oracle& routine, number_format values, const value_limit& own) {
    const double unit = counting_in(values).unit;
    const std::int32_t zeros = n % 2 == 0 ? 1 : 0;
    const std::int32_t count = n - zeros;
    request units{n, {}};
    if (zeros > 0) units.items.push_back({0, bits_of(0.0)});
    if (unit != 1.0) units.others = bits_of(unit);
    const std::vector<std::uint64_t> answers = routine(std::span(&units, 1));
    if (answers.size() == 1 && answers.front() == bits_of(count * unit)) return;
    const std::string asked = std::to_string(count) + " units" + (zeros > 0 ? " (and one value 0)" : "") +
                              (unit != 1.0 ? " of 2^" + std::to_string(std::ilogb(unit)) : "");
    throw input_error("", "reveal takes from 2 to " + std::to_string(own.most) + " " + traits(values).name +
                              " values added and answered in " + traits(values).name + ", not " + std::to_string(n) +
                              " (" + own.why + "): the routine's sum of " + asked + " is " +
                              (answers.size() == 1 ? format_answer(answers.front()) : "no one answer") +
                              ", not their count, so its additions or its answers keep no more bits than the values");
}

}  // namespace

reveal_result reveal(const oracle& routine, std::int32_t n, const reveal_options& options) {
    const value_limit own = limit_in(options.values), most = limit_when_wider(options.values);
    if (n < 2 || n > most.most) {
        throw input_error("", "reveal takes from 2 to " + std::to_string(most.most) + " " +
                                  traits(options.values).name + " values" +
                                  (most.most > own.most ? " added in a wider format (" + std::to_string(own.most) +
                                                              " added in " + traits(options.values).name + ")"
                                                        : "") +
                                  ", not " + std::to_string(n) + (n > most.most ? " (" + most.why + ")" : ""));
    }
    const auto start = std::chrono::steady_clock::now();
    if (n > own.most) require_wider_counts(n, routine, options.values, own);
    const oracle in_values = in_format(routine, options.values);
    asker ask(in_values, options.max_batch);
    std::optional<number_format> accumulator;
    std::mt19937_64 rng(options.seed);
    const auto step = [&](std::string name, std::int64_t expected) {
        if (options.on_step) options.on_step({std::move(name), expected});
    };
    reveal_result result = [&]() -> reveal_result {
        step("checking masked pairs", 0);
        const check_result pre = check_before_recovery(n, ask, rng, options.asks);
        if (pre.found == finding::nondeterministic) return changing(pre.asks, pre.distinct, pre.evidence);
        const bool wider = pre.found == finding::extended_precision && counts_when_wider(n, options);
        if (pre.found == finding::extended_precision && !wider) {
            return not_a_tree(
                no_tree_reason::extended_precision,
                pre.evidence + "; beyond " + std::to_string(x87_absorbed_counts + 2) +
                    " values a 64-bit significand (the x87's) no longer absorbs the ones beside ±2^80, so the "
                    "masked sums cannot count its tree");
        }
        if (pre.found == finding::compensated) {
            const std::vector<number_format> tried = accumulators_to_try(options, false);
            return compensation_verdict(examined(n, ask, options, tried), n, pre.evidence);
        }
        if (pre.found != finding::none && !wider) return not_a_tree(reason_of(pre.found), pre.evidence);
        std::optional<tree> t;
        bool guessed = false;
        std::optional<sampled_confirmation> sampled;
        if (options.guess_known_shapes) {
            std::optional<tree> guess = guess_tree(n, pre.samples);
            if (guess && n >= options.sampled_from && options.values == number_format::binary64 && !wider) {
                const sampled_plan plan = plan_on_sample(*guess, options.seed);
                step("confirming a known shape on a sample", static_cast<std::int64_t>(plan.requests.size()));
                // A sample that disagrees rules the guess out: the guess's own tree gives its answers.
                if (sampled_confirmation c = confirm_on_sample(plan, ask); c.confirmed) {
                    sampled = c;
                    t = std::move(guess);
                    guessed = true;
                }
            } else {
                if (guess) step("confirming a known shape", n - 1);
                if (guess && confirm_tree(*guess, ask)) {
                    t = std::move(guess);
                    guessed = true;
                }
            }
        }
        bool confirmed_late = false;  // every addition confirmed after the verification on values
        // Confirms a tree confirmed on a sample on every addition, before a verdict rests on
        // totals that differ from its own; returns false, the tree dropped, if it is not the
        // routine's after all.
        const auto confirmed_whole = [&] {
            if (!sampled) return true;
            sampled.reset();
            step("confirming a known shape", n - 1);
            if (confirm_tree(*t, ask)) return confirmed_late = true;
            t.reset();
            guessed = false;
            accumulator.reset();
            return false;
        };
        for (;;) {
            if (!t) {
                step("measuring the tree", 0);
                recovery found = recover_tree(n, ask, rng, options.recovery);
                if (!found.recovered) {
                    const std::vector<number_format> tried = accumulators_to_try(options, wider);
                    if (std::optional<fused_tree> f = verified_fused(n, ask, rng, options, tried, accumulator)) {
                        return fused_result(std::move(*f), accumulator);
                    }
                    return without_tree(found, ask, options.asks, options.values);
                }
                t = std::move(found.recovered);
            }
            if (n <= every_pair_values) ask_every_pair(n, ask);
            step("verifying on values", 0);
            const std::vector<number_format> tried = accumulators_to_try(options, wider);
            reveal_options checking = options;
            if (sampled) checking.verification.steered_requests = sampled_steered_requests;
            verification_result v = verify_in_formats(*t, ask, checking, tried, accumulator);
            if (v.distinct > 1) {
                return changing(v.asks, v.distinct,
                                !v.varying.empty()
                                    ? v.varying
                                    : std::to_string(v.asks) + " asks of one request listing every value gave " +
                                          std::to_string(v.distinct) + " different answers");
            }
            // Answers next to ±2^60 are a binary64 tree's only when the tree adds in binary64.
            const bool moderate = accumulator == number_format::binary64 && options.values == number_format::binary64;
            if (std::optional<reveal_result> against =
                    disputed(*t, ask, options.asks, options.verification.pauses, moderate, v)) {
                return *against;
            }
            if (v.mismatched > 0) {
                if (!confirmed_whole()) continue;
                // Before the tree is refused, its confirmation asked now, late in the run: a routine
                // whose order changed since its masked answers were read shows it there.
                if (!confirmed_late) confirm_tree(*t, ask);
                verification_result again = v;
                if (std::optional<reveal_result> against =
                        disputed(*t, ask, options.asks, options.verification.pauses, moderate, again)) {
                    return *against;
                }
                // Masked answers of fused additions can fit a binary tree that does not add as they do.
                if (std::optional<fused_tree> f = verified_fused(n, ask, rng, options, tried, accumulator)) {
                    return fused_result(std::move(*f), accumulator);
                }
                return unverified(*t, v, ask, options, tried);
            }
            // Binary64 values in the x87's additions: no targeted requests of its precision.
            if (n >= compensation_values && accumulator &&
                (options.values != number_format::binary64 || accumulator == number_format::binary64)) {
                const summation_formats formats = formats_of(options, *accumulator);
                if (const verification_result targeted = verify_on_targeted(
                        *t, ask, options.values == number_format::binary64 ? summation_formats{} : formats);
                    targeted.mismatched > 0) {
                    if (!confirmed_whole()) continue;
                    return unverified(*t, targeted, ask, options, tried);
                }
            }
            break;
        }
        reveal_result r;
        r.revealed = std::move(t);
        r.accumulator = accumulator;
        r.guessed = guessed;
        r.confirmation = sampled;
        if (options.describe) describe_result(r);
        return r;
    }();
    result.n = n;
    result.values = options.values;
    result.requests = ask.requests();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

void describe_result(reveal_result& r) {
    const tree& t = *r.revealed;
    r.members = members_with_tree(t);
    r.described = describe_tree(t);
    if (!r.described.named && !r.members.empty() && t.n == shufadd::N) {
        r.described.words = "as the family's member " + r.members.front() + ": " +
                            member_shape_words(*evaluations::parse(r.members.front()).member);
        r.described.named = true;
    }
}

std::string verdict_text(verdict kind) {
    switch (kind) {
        case verdict::tree:
            return "tree";
        case verdict::not_a_tree:
            return "not-a-tree";
        case verdict::nondeterministic:
            return "nondeterministic";
    }
    // Reached only by a value outside the enumeration; the switch has no default.
    return "tree";
}

std::string reason_text(no_tree_reason reason) {
    switch (reason) {
        case no_tree_reason::none:
            return "";
        case no_tree_reason::compensated:
            return "compensated";
        case no_tree_reason::extended_precision:
            return "extended-precision";
        case no_tree_reason::contradicting:
            return "contradicting";
        case no_tree_reason::verification_failed:
            return "verification-failed";
        case no_tree_reason::value_dependent:
            return "value-dependent";
    }
    return "";
}

}  // namespace shufadd::reveal
