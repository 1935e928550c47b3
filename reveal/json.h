// The JSON form of a reveal's result.
//
//   {"verdict": "tree" | "not-a-tree" | "nondeterministic", "n": N,
//    "name": the family's members with this tree, simplest first, joined by ", " | null,
//    "members": [the same names], "description": the words,
//    "shape": the tree's shape, from which it can be built again (describe.h) | null,
//    "reason": why not a tree | null,
//    "parts": [{"kind", "count", "size", "first", "shape"}], "combined": how the parts are added,
//    "additions": [[a, b], ...] (N − 1 of them for a tree, each after its operands; operands
//    0 … N−1 are the values, N + k the result of addition k; the last is the total; empty
//    otherwise), "found_by": "confirmed guess" | "measurement" | null,
//    "confirmation": a guess confirmed on a sample of its heights (many values): {"additions":
//    N − 1, "checked": additions whose masked pair was asked, "alone": of them in a request of
//    their own, "heights": the tree's, "asked_heights", "batched_heights": asked heights of more
//    than four additions, their pairs in shared requests, "requests"} | null,
//    "asks": times one request was asked | null, "different_answers": answers it got | null,
//    "requests": requests asked, "seconds": time taken}
//
// A routine of several totals per request has the form
//
//   {"n": N, "outputs": K, "groups": [{"outputs": [k, ...], "support": [value index, ...],
//    and the fields above of the group's reveal, but "n" its support's size and the operands of
//    "additions" numbered as value indices (sums from N on)}, ...],
//    "requests": requests asked in all, "seconds": time taken}
//
// and one of one total the form above.
#pragma once

#include <nlohmann/json.hpp>

#include "reveal/outputs.h"
#include "reveal/reveal.h"

namespace shufadd::reveal {

// Returns r in the JSON form above.
nlohmann::json result_json(const reveal_result& r);

// Returns r in the form of several totals, or of one when its routine gives one total.
nlohmann::json outputs_json(const outputs_result& r);

}  // namespace shufadd::reveal
