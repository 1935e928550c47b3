// The order of a reveal: checks, a confirmed guess or a recovery, verification, naming.
#include "reveal/reveal.h"

#include <chrono>
#include <random>

#include "common/error.h"
#include "reveal/checks.h"
#include "reveal/family.h"
#include "reveal/guess.h"

namespace shufadd::reveal {

namespace {

// Disputed requests asked again to tell a changing routine from a contradicting one.
constexpr std::size_t disputed_asked_again = 16;
// The fewest values the targeted requests of a compensated sum take.
constexpr std::int32_t compensation_values = 3;

// Returns the verdict not-a-tree for reason, with its evidence.
reveal_result not_a_tree(no_tree_reason reason, std::string evidence) {
    reveal_result r;
    r.kind = verdict::not_a_tree;
    r.reason = reason;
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
        default:
            return no_tree_reason::contradicting;
    }
}

// Returns the verdict when the masked answers describe no tree: they changed, or contradict.
reveal_result without_tree(const recovery& failed, asker& routine, std::int32_t asks) {
    const std::size_t kept = std::min(failed.disputed.size(), disputed_asked_again);
    const repeat_result again = ask_again(routine, std::span(failed.disputed).first(kept),
                                          std::span(failed.disputed_answers).first(kept), asks);
    if (again.distinct > 1) {
        return changing(again.asks, again.distinct,
                        std::to_string(again.asks) + " asks of one request (" + format_request(again.asked) +
                            ") gave " + std::to_string(again.distinct) +
                            " different answers; the answers had looked like this: " + failed.contradiction);
    }
    return not_a_tree(no_tree_reason::contradicting, "no binary tree gives these answers: " + failed.contradiction);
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
    if (f.proved && !f.less_accurate.empty()) {
        r = not_a_tree(no_tree_reason::contradicting, f.evidence + ", which no binary64 tree gives, but " +
                                                          f.less_accurate + " (before: " + suggested + ")");
    } else if (f.proved) {
        const std::string what = f.names.empty() ? "a compensated sum of no algorithm named here" : named(f, n);
        const std::string matched =
            f.names.empty() ? "no algorithm named here gives its totals on all " : "its totals on all ";
        r = not_a_tree(no_tree_reason::compensated,
                       what + ": " + f.evidence + ", more accurate than any binary64 tree could be; " + matched +
                           std::to_string(f.requests) + " targeted and random requests" +
                           (f.names.empty() ? "" : " are this algorithm's") + " (before: " + suggested + ")");
    } else if (f.neither) {
        r = not_a_tree(no_tree_reason::contradicting,
                       suggested + ", but " + f.evidence + ", which no binary64 tree gives and is not the exact sum");
    } else {
        const std::string what = f.names.empty() ? "an order that depends on the values" : named(f, n);
        r = not_a_tree(no_tree_reason::value_dependent, what + ": " + suggested + ", but " + f.evidence +
                                                            ", as a binary64 tree chosen by the values does");
    }
    r.compensation = f;
    return r;
}

// Returns the verdict when the tree's additions give other totals than the routine.
reveal_result unverified(const tree& t, const verification_result& v, asker& routine) {
    if (std::optional<std::string> wider = wider_additions_evidence(t, routine)) {
        return not_a_tree(no_tree_reason::extended_precision, *wider);
    }
    const std::string mismatch =
        "the masked answers describe a tree, but its binary64 additions give other totals on " +
        std::to_string(v.mismatched) + " of " + std::to_string(v.checked) + " requests (first: " + v.first_mismatch +
        ")";
    if (t.n >= compensation_values) {
        // A compensated sum's masked answers can describe a tree (Kahan's lose the ones between
        // ±M as the loop does): its totals show it.
        const compensation_finding f = examine_compensation(t.n, routine);
        if (f.proved || f.neither || !f.names.empty()) return compensation_verdict(f, t.n, mismatch);
    }
    return not_a_tree(no_tree_reason::verification_failed, mismatch);
}

}  // namespace

reveal_result reveal(const oracle& routine, std::int32_t n, const reveal_options& options) {
    if (n < 2 || n > max_values) {
        throw input_error("",
                          "reveal takes from 2 to " + std::to_string(max_values) + " values, not " + std::to_string(n));
    }
    const auto start = std::chrono::steady_clock::now();
    asker ask(routine, options.max_batch);
    std::mt19937_64 rng(options.seed);
    const auto step = [&](std::string name, std::int64_t expected) {
        if (options.on_step) options.on_step({std::move(name), expected});
    };
    reveal_result result = [&]() -> reveal_result {
        step("checking masked pairs", 0);
        const check_result pre = check_before_recovery(n, ask, rng, options.asks);
        if (pre.found == finding::nondeterministic) return changing(pre.asks, pre.distinct, pre.evidence);
        if (pre.found == finding::compensated) {
            return compensation_verdict(examine_compensation(n, ask), n, pre.evidence);
        }
        if (pre.found != finding::none) return not_a_tree(reason_of(pre.found), pre.evidence);
        std::optional<tree> t;
        bool guessed = false;
        if (options.guess_known_shapes) {
            std::optional<tree> guess = guess_tree(n, pre.samples);
            if (guess) step("confirming a known shape", n - 1);
            if (guess && confirm_tree(*guess, ask)) {
                t = std::move(guess);
                guessed = true;
            }
        }
        if (!t) {
            step("measuring the tree", 0);
            recovery found = recover_tree(n, ask, rng, options.recovery);
            if (!found.recovered) return without_tree(found, ask, options.asks);
            t = std::move(found.recovered);
        }
        step("verifying on values", 0);
        const verification_result v = verify_tree(*t, ask, options.verification, options.seed);
        if (v.distinct > 1) {
            return changing(v.asks, v.distinct,
                            std::to_string(v.asks) + " asks of one request listing every value gave " +
                                std::to_string(v.distinct) + " different answers");
        }
        if (v.mismatched > 0) return unverified(*t, v, ask);
        if (n >= compensation_values) {
            if (const verification_result targeted = verify_on_targeted(*t, ask); targeted.mismatched > 0) {
                return unverified(*t, targeted, ask);
            }
        }
        reveal_result r;
        r.revealed = std::move(t);
        r.guessed = guessed;
        if (options.describe) describe_result(r);
        return r;
    }();
    result.n = n;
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
