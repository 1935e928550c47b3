// Masked requests, the reading of their answers, and batched asking.
#include "reveal/requests.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "common/error.h"

namespace shufadd::reveal {

namespace {

// ±2^80 and ±2^60 as binary64 bit patterns.
constexpr std::uint64_t plus_2p80 = 0x44f0000000000000;
constexpr std::uint64_t minus_2p80 = 0xc4f0000000000000;
constexpr std::uint64_t plus_2p60 = 0x43b0000000000000;
constexpr std::uint64_t minus_2p60 = 0xc3b0000000000000;
// Integers below this magnitude are exact in binary64.
constexpr double exact_integer_limit = 0x1p53;
// Marker k's large value: marker_base + (k mod marker_cycle) × marker_step. With n − 1 < 2^26
// ones its sums stay integers below 2^53, exact however they are grouped, and no two markers
// of a run's first marker_cycle share a total.
constexpr std::int64_t marker_base = std::int64_t{3} << 50;
// The step exceeds the n − 1 ones added to a marker, so two markers' totals cannot meet. The
// largest value, 3 × 2^50 + (2^22 − 1) × 2^27, stays under 2^52.
constexpr std::int64_t marker_step = std::int64_t{1} << 27;
constexpr std::int64_t marker_cycle = std::int64_t{1} << 22;
// Batches of this many requests or more carry a marker in their middle too.
constexpr std::size_t middle_marker_batch = 16;

// Returns whether r is a masked request, and which values it sets to +M and −M.
std::optional<masked_answer> masked_of(const request& r) {
    if (r.items.size() != 2) return std::nullopt;
    for (const auto& [plus, minus, m] : {std::tuple{plus_2p80, minus_2p80, magnitude::absorbing},
                                         std::tuple{plus_2p60, minus_2p60, magnitude::moderate}}) {
        const item &x = r.items[0], &y = r.items[1];
        if (x.bits == plus && y.bits == minus) {
            return masked_answer{static_cast<node_id>(x.index), static_cast<node_id>(y.index), 0, m};
        }
        // masked_request puts the lower index first, so −M leads whenever b < a; without this case
        // those requests would be missing from the ledger.
        if (x.bits == minus && y.bits == plus) {
            return masked_answer{static_cast<node_id>(y.index), static_cast<node_id>(x.index), 0, m};
        }
    }
    return std::nullopt;
}

}  // namespace

request masked_request(std::int32_t n, node_id a, node_id b, magnitude m) {
    const bool absorbing = m == magnitude::absorbing;
    request r{n, {{a, absorbing ? plus_2p80 : plus_2p60}, {b, absorbing ? minus_2p80 : minus_2p60}}};
    // Items go in increasing index order: a = 5, b = 2 gives value 2 with −M, then value 5 with
    // +M. The signs travel with their values.
    if (b < a) std::swap(r.items[0], r.items[1]);
    r.counting = true;
    return r;
}

std::optional<std::int64_t> integer_answer(std::uint64_t bits) {
    const double x = from_bits(bits);
    // The finiteness test also turns away NaN, and the magnitude test keeps the cast below in
    // range.
    if (!std::isfinite(x) || std::fabs(x) >= exact_integer_limit || std::trunc(x) != x) return std::nullopt;
    // −0.0 compares equal to 0, so only its sign bit tells it apart.
    if (x == 0 && std::signbit(x)) return std::nullopt;  // −0.0: no tree's count
    return static_cast<std::int64_t>(x);
}

std::optional<std::int32_t> joined_size(std::uint64_t bits, std::int32_t n) {
    const std::optional<std::int64_t> ones = integer_answer(bits);
    // With n = 8, an answer of 5 gives size 3 and 0 gives the whole tree, 8; 7 is refused, since
    // two values cannot share a subtree of one. The range is checked in 64 bits, before the
    // narrowing cast.
    if (!ones || *ones < 0 || *ones > n - 2) return std::nullopt;
    return static_cast<std::int32_t>(n - *ones);
}

bool is_marker(const request& r) {
    if (r.items.size() != 1 || r.items[0].index != 0) return false;
    const double x = from_bits(r.items[0].bits);
    const double first = static_cast<double>(marker_base),
                 last = first + static_cast<double>(marker_cycle - 1) * marker_step;
    return x >= first && x <= last && std::fmod(x - first, static_cast<double>(marker_step)) == 0;
}

std::vector<std::uint64_t> asker::ask(std::span<const request> requests) {
    std::vector<std::uint64_t> answers;
    answers.reserve(requests.size());
    // max_batch_ is the stride, so it must be at least 1. Markers are added on top of each slice
    // by ask_batch.
    for (std::size_t first = 0; first < requests.size(); first += max_batch_) {
        const std::span<const request> batch = requests.subspan(first, std::min(max_batch_, requests.size() - first));
        const std::vector<std::uint64_t> got = ask_batch(batch);
        for (std::size_t k = 0; k < batch.size(); ++k) {
            // Recorded only once ask_batch has returned, so a batch that throws leaves nothing in
            // the ledger.
            if (std::optional<masked_answer> m = masked_of(batch[k])) {
                m->answer = got[k];
                ledger_.push_back(*m);
            }
        }
        answers.insert(answers.end(), got.begin(), got.end());
    }
    return answers;
}

std::vector<std::uint64_t> asker::ask_batch(std::span<const request> batch) {
    std::vector<std::size_t> marked;  // where the markers go, among batch.size() + their count
    // A lone request has no other place for its answer to land, so it goes without markers.
    if (batch.size() >= 2) {
        marked.push_back(0);
        if (batch.size() >= middle_marker_batch) marked.push_back(batch.size() / 2 + 1);
        // Positions count the markers already placed: 2 requests give 0 and 3 of 4 sent; 16 give
        // 0, 9 and 18 of 19.
        marked.push_back(batch.size() + marked.size());
    }
    std::vector<request> sent;
    std::vector<std::uint64_t> expected;
    sent.reserve(batch.size() + marked.size());
    for (std::size_t k = 0, next = 0; k < batch.size() + marked.size(); ++k) {
        // expected grows by one per marker placed, so its size is also the index of the next
        // marker.
        if (expected.size() < marked.size() && marked[expected.size()] == k) {
            const std::int64_t n = batch[0].n;
            // markers_ runs on across batches, so consecutive batches carry different large
            // values.
            const std::int64_t large = marker_base + (markers_++ % marker_cycle) * marker_step;
            sent.push_back({n, {{0, bits_of(static_cast<double>(large))}}});
            expected.push_back(bits_of(static_cast<double>(large + n - 1)));
        } else {
            sent.push_back(batch[next++]);
        }
    }
    const std::int64_t before = asked_;
    const std::vector<std::uint64_t> got = oracle_(sent);
    // Markers count as requests too, and the count rises even if the size check below throws.
    asked_ += static_cast<std::int64_t>(sent.size());
    // This must precede the marker checks, which index got by positions in sent.
    if (got.size() != sent.size()) {
        throw work_error("", "the routine gave " + std::to_string(got.size()) + " answers to " +
                                 std::to_string(sent.size()) + " requests");
    }
    for (std::size_t m = 0; m < marked.size(); ++m) {
        if (got[marked[m]] == expected[m]) continue;
        const auto at = std::find(got.begin(), got.end(), expected[m]);
        if (at == got.end()) continue;  // a wrong sum, not a misplaced one: the verdict will say
        // Places count from 1 over the run, markers included: with 100 asked before, an answer
        // found at index 4 belongs to request 105.
        const std::int64_t place = before + (at - got.begin()) + 1, asked = before + marked[m] + 1;
        throw answer_order_error("answered request " + std::to_string(place) + " with the sum of request " +
                                     std::to_string(asked) + " (" + format_answer(expected[m]) +
                                     ", which no other request has): its answers are out of order",
                                 place);
    }
    std::vector<std::uint64_t> answers;
    answers.reserve(batch.size());
    // Dropping the marker positions leaves the k-th answer beside the k-th request of batch, as
    // ask relies on for the ledger.
    for (std::size_t k = 0, m = 0; k < got.size(); ++k) {
        if (m < marked.size() && marked[m] == k) {
            ++m;
        } else {
            answers.push_back(got[k]);
        }
    }
    return answers;
}

void asker::queue(request r) {
    queued_.push_back(std::move(r));
    // A full batch is asked early, but its answers wait in answered_ until take_answers; the
    // caller sees no difference in order.
    if (queued_.size() >= max_batch_) {
        const std::vector<std::uint64_t> got = ask(queued_);
        answered_.insert(answered_.end(), got.begin(), got.end());
        queued_.clear();
    }
}

std::vector<std::uint64_t> asker::take_answers() {
    // With nothing queued, ask makes no oracle call and returns no answers.
    const std::vector<std::uint64_t> got = ask(queued_);
    answered_.insert(answered_.end(), got.begin(), got.end());
    queued_.clear();
    // Emptying answered_ starts the next round afresh; recover_tree cuts the result into runs by
    // position, so leftovers would shift every subtree's share.
    return std::exchange(answered_, {});
}

}  // namespace shufadd::reveal
