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
#include <vector>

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

// Returns the integer an answer spells, if it is a finite integer of magnitude below 2^53.
std::optional<std::int64_t> integer_answer(std::uint64_t bits);

// Returns the size of the smallest subtree holding both masked values that an answer to an
// absorbing masked request of n values says (n − answer), if it is an integer from 2 to n.
std::optional<std::int32_t> joined_size(std::uint64_t bits, std::int32_t n);

// Asks an oracle in batches of at most max_batch requests and counts the requests asked.
class asker {
public:
    asker(const oracle& ask, std::size_t max_batch) : oracle_(ask), max_batch_(max_batch) {}

    // Returns the answers to requests, in order. Throws a work_error if the oracle gives
    // another number of answers than it was asked for; passes on what the oracle throws.
    std::vector<std::uint64_t> ask(std::span<const request> requests);

    // Queues r, and asks the queued requests as soon as a batch of them waits.
    void queue(request r);

    // Asks what is still queued; returns the answers to every request queued since the last
    // call, in order.
    std::vector<std::uint64_t> take_answers();

    std::int64_t requests() const { return asked_; }

private:
    const oracle& oracle_;
    std::size_t max_batch_;
    std::int64_t asked_ = 0;
    std::vector<request> queued_;
    std::vector<std::uint64_t> answered_;  // answers to queued requests already asked
};

}  // namespace shufadd::reveal
