// Masked requests and the counted, batched asking of an oracle.
//
// A masked request sets value a to +M and value b to −M, every other value 1.0. With M = 2^80
// every count of ones added next to ±M is absorbed (a count c is absorbed while c <= 2^26,
// half the spacing of binary64 just below 2^80), so a binary64 tree answers n − |S|, S the
// smallest subtree holding both a and b: the ones inside S are lost with ±M, those outside
// are added exactly. That needs n − 2 <= 2^26; reveal takes at most max_values values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"
#include "reveal/protocol.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// Most values reveal takes: every count of ones stays absorbed next to ±2^80 (see above).
inline constexpr std::int32_t max_values = 1 << 26;

// The magnitude M of a masked pair.
enum class magnitude {
    absorbing,  // 2^80: binary64 and the x87's 64-bit significand both absorb the ones
    moderate,   // 2^60: binary64 keeps sums next to ±M to multiples of 128; 64 bits keep every one
};

// Returns the request with +M at value a, −M at value b, 1.0 elsewhere, of n values.
request masked_request(std::int32_t n, node_id a, node_id b, magnitude m = magnitude::absorbing);

// Returns the integer an answer spells, if it is a finite integer of magnitude below 2^53 and
// not −0.0: no binary64 tree of these values gives −0.0 (x + −x is +0, and +0 + ±0 is +0), so it
// is no count of ones.
std::optional<std::int64_t> integer_answer(std::uint64_t bits);

// Returns whether r is one of the marker requests the asker adds to its batches (see asker).
bool is_marker(const request& r);

// Returns the size of the smallest subtree holding both masked values that an answer to an
// absorbing masked request of n values says (n − answer), if it is an integer from 2 to n.
std::optional<std::int32_t> joined_size(std::uint64_t bits, std::int32_t n);

// A masked request asked, and its answer: what the tree was read from.
struct masked_answer {
    node_id plus = 0;   // the value set to +M
    node_id minus = 0;  // the value set to −M
    std::uint64_t answer = 0;
    magnitude m = magnitude::absorbing;
};

// The routine answered out of order: a marker request's answer came at another request's place.
// A break of the protocol, not a verdict; request() is the request (from 1, over the run) whose
// place the answer came at.
class answer_order_error : public work_error {
public:
    answer_order_error(const std::string& message, std::int64_t request) : work_error("", message), request_(request) {}
    std::int64_t request() const { return request_; }

private:
    std::int64_t request_;
};

// Asks an oracle in batches of at most max_batch requests and counts the requests asked.
//
// Every batch of two or more requests carries marker requests too, at its start, its middle and
// its end: all ones but one value, a large integer, so that every sum of them is exact and each
// marker's answer differs from every other's and from any count. A marker's answer found at
// another place of its batch shows answers given out of order. The answers to masked requests
// are kept (ledger()), so that the tree finally revealed can be checked against every one.
class asker {
public:
    asker(const oracle& ask, std::size_t max_batch) : oracle_(ask), max_batch_(max_batch) {}

    // Returns the answers to requests, in order. Throws a work_error if the oracle gives
    // another number of answers than it was asked for, an answer_order_error if a marker's
    // answer comes at another place; passes on what the oracle throws.
    std::vector<std::uint64_t> ask(std::span<const request> requests);

    // Queues r, and asks the queued requests as soon as a batch of them waits.
    void queue(request r);

    // Asks what is still queued; returns the answers to every request queued since the last
    // call, in order.
    std::vector<std::uint64_t> take_answers();

    std::int64_t requests() const { return asked_; }

    // Returns the masked requests asked so far and their answers, in the order asked.
    const std::vector<masked_answer>& ledger() const { return ledger_; }

private:
    // Asks one batch (at most max_batch requests) with its markers; returns its own answers.
    std::vector<std::uint64_t> ask_batch(std::span<const request> batch);

    const oracle& oracle_;
    std::size_t max_batch_;
    std::int64_t asked_ = 0;
    std::int64_t markers_ = 0;  // markers asked so far: each marker's large value is its own
    std::vector<masked_answer> ledger_;
    std::vector<request> queued_;
    std::vector<std::uint64_t> answered_;  // answers to queued requests already asked
};

}  // namespace shufadd::reveal
