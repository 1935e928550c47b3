// Whether a sum that keeps what binary64 additions lose is compensated, and which algorithm.
//
// Masked pairs can only suggest it: a routine that chooses its order by the values (the
// largest magnitudes first, say) joins ±M first and keeps every one. So targeted requests
// decide. A proof request has three nonzero values (zeros elsewhere, which every tree adds
// exactly) of which every binary64 tree gives the same total while the exact sum rounds to
// another: a routine that answers the exact sum's rounding there is more accurate than any
// binary tree could be, whatever its order. The other requests, targeted (values where the
// algorithms round their compensations differently) and random, are compared with each
// algorithm below in index and in reverse order, simulated here; the algorithms whose totals
// are the routine's on every request name it. Without a proof, the routine's totals are
// compared with plain sums in orders chosen by the values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reveal/requests.h"
#include "reveal/tree.h"
#include "reveal/verify.h"

namespace shufadd::reveal {

// An algorithm in an order.
struct summation_candidate {
    std::string algorithm;  // "Neumaier's sum", ...
    std::string order;      // "in index order", "in reverse order"; empty when it makes no difference
    double (*sum)(const std::vector<double>&);
    bool reversed = false;                                                 // added from the last value to the first
    std::vector<double> (*arrange)(const std::vector<double>&) = nullptr;  // else this order, if any
    std::string note;  // what else gives the same totals, if anything
};

// Returns "algorithm, order" (or the algorithm alone).
std::string candidate_words(const summation_candidate& c);

// The compensated and correctly rounded algorithms named, each in index and in reverse order
// (the correctly rounded sum once).
const std::vector<summation_candidate>& compensated_candidates();

// Plain running sums in orders chosen by the values.
const std::vector<summation_candidate>& value_dependent_candidates();

// Returns c's total of values (given in index order).
double candidate_total(const summation_candidate& c, const std::vector<double>& values);

// One request of the examination: its values, what it is, whether it is a proof.
struct targeted_request {
    std::string label;
    std::vector<double> values;
    bool proof = false;
    bool ordinary = false;  // random or cancelling values
};

// Returns every total a binary64 tree gives of values' nonzero ones (at most a few).
std::vector<double> tree_totals(const std::vector<double>& values);

// The sums: each over values in the order it adds them.
double sum_kahan(const std::vector<double>& v);                 // y = x − c; t = s + y; c = (t − s) − y; s = t; s
double sum_neumaier(const std::vector<double>& v);              // c += the exact error of each s + x; s + c
double sum_pairwise_compensated(const std::vector<double>& v);  // halves (s, e) joined by TwoSum
double sum_correctly_rounded(const std::vector<double>& v);     // the exact sum rounded once

// What the examination found.
struct compensation_finding {
    bool proved = false;        // a proof request answered with the exact sum's rounding, which no tree gives
    bool neither = false;       // a proof request answered with a total that neither a tree nor the exact sum gives
    std::int32_t requests = 0;  // requests asked
    std::vector<std::string> names;  // the candidates whose totals are all the routine's answers
    std::string algorithm, order;    // the first of them, apart
    std::string note;                // the first's note
    std::string evidence;            // the proof, or the answer neither gives, or the tree's total given
    // proved, no name: an ordinary request on which the routine is further from the exact sum
    // than plain sums in index and in reverse order (empty when it is nowhere)
    std::string less_accurate;
};

// Asks routine the requests of n >= 3 values and returns what they show.
compensation_finding examine_compensation(std::int32_t n, asker& routine);

// Returns how the routine's answers to the requests of t.n >= 3 values compare with t's
// binary64 additions: a compensated sum can agree with a tree on the ordinary verification
// requests at few values, never on these.
verification_result verify_on_targeted(const tree& t, asker& routine);

}  // namespace shufadd::reveal
