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
//
// Values of a narrower format (binary32, binary16, bfloat16) are examined the same way, the
// requests scaled to their precision: the proof is 1, 1 + ulp and 3/8 ulp of the accumulator's
// precision when the values are the accumulator's, and, when a wider accumulator's total is
// answered rounded to the values' format, 1, half a unit of the answer and half a unit of the
// accumulator, where every tree's total rounds to the same answer but the exact sum's does not.
// A request whose values the format does not hold is left out, and one is a proof only when
// every tree of its values, in the accumulator, gives one total and the exact sum another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reveal/format.h"
#include "reveal/requests.h"
#include "reveal/tree.h"
#include "reveal/verify.h"

namespace shufadd::reveal {

// The formats of a sum: of its values, of its additions, and of the totals it answers.
struct summation_formats {
    number_format values = number_format::binary64;
    number_format accumulator = number_format::binary64;
    number_format answers = number_format::binary64;
};

// Returns whether every one of f is binary64 (the examination's first form).
bool all_binary64(const summation_formats& f);

// An algorithm in an order.
struct summation_candidate {
    std::string algorithm;  // "Neumaier's sum", ...
    std::string order;      // "in index order", "in reverse order"; empty when it makes no difference
    double (*sum)(const std::vector<double>&);
    // The same with each operation rounded to the format given, its total that format's, as a
    // binary64 (none for the correctly rounded sum, which rounds once to the answers).
    double (*sum_in)(const std::vector<double>&, number_format) = nullptr;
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

// Returns c's total of values (of formats.values, given in index order) added in the
// accumulator, rounded to the answers' format.
double candidate_total(const summation_candidate& c, const std::vector<double>& values,
                       const summation_formats& formats);

// One request of the examination: its values, what it is, whether it is a proof.
struct targeted_request {
    std::string label;
    std::vector<double> values;
    bool proof = false;
    bool ordinary = false;  // random or cancelling values
};

// Returns every total a binary64 tree gives of values' nonzero ones (at most a few).
std::vector<double> tree_totals(const std::vector<double>& values);

// Returns every total a tree of additions in formats.accumulator gives of values' nonzero ones,
// rounded to formats.answers.
std::vector<double> tree_totals(const std::vector<double>& values, const summation_formats& formats);

// Returns the exact sum of values rounded once to formats.answers.
double exact_total(const std::vector<double>& values, const summation_formats& formats);

// The sums: each over values in the order it adds them.
double sum_kahan(const std::vector<double>& v);                 // y = x − c; t = s + y; c = (t − s) − y; s = t; s
double sum_neumaier(const std::vector<double>& v);              // c += the exact error of each s + x; s + c
double sum_pairwise_compensated(const std::vector<double>& v);  // halves (s, e) joined by TwoSum
double sum_correctly_rounded(const std::vector<double>& v);     // the exact sum rounded once

// What the examination found.
struct compensation_finding {
    bool proved = false;   // a proof request answered with the exact sum's rounding, which no tree gives
    bool neither = false;  // a proof request answered with a total that neither a tree nor the exact sum gives
    // No proof request fits the formats (binary32 values in binary64 additions answered in
    // binary64): names are then the compensated candidates whose totals are the routine's.
    bool unprovable = false;
    std::int32_t requests = 0;       // requests asked
    std::vector<std::string> names;  // the candidates whose totals are all the routine's answers
    std::string algorithm, order;    // the first of them, apart
    std::string note;                // the first's note
    std::string evidence;            // the proof, or the answer neither gives, or the tree's total given
    number_format accumulator = number_format::binary64;  // the format of the trees it was weighed against
    // proved, no name: an ordinary request on which the routine is further from the exact sum
    // than plain sums in index and in reverse order (empty when it is nowhere)
    std::string less_accurate;
};

// Asks routine the requests of n >= 3 values (of formats.values, the candidates added in
// formats.accumulator) and returns what they show.
compensation_finding examine_compensation(std::int32_t n, asker& routine, const summation_formats& formats = {});

// Returns how the routine's answers to the requests of t.n >= 3 values compare with t's
// additions in formats.accumulator, rounded to formats.answers: a compensated sum can agree
// with a tree on the ordinary verification requests at few values, never on these.
verification_result verify_on_targeted(const tree& t, asker& routine, const summation_formats& formats = {});

}  // namespace shufadd::reveal
