// Masked requests, the reading of their answers, and batched asking.
#include "reveal/requests.h"

#include <algorithm>
#include <cmath>
#include <string>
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

}  // namespace

request masked_request(std::int32_t n, node_id a, node_id b, magnitude m) {
    const bool absorbing = m == magnitude::absorbing;
    request r{n, {{a, absorbing ? plus_2p80 : plus_2p60}, {b, absorbing ? minus_2p80 : minus_2p60}}};
    if (b < a) std::swap(r.items[0], r.items[1]);
    r.counting = true;
    return r;
}

std::optional<std::int64_t> integer_answer(std::uint64_t bits) {
    const double x = from_bits(bits);
    if (!std::isfinite(x) || std::fabs(x) >= exact_integer_limit || std::trunc(x) != x) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

std::optional<std::int32_t> joined_size(std::uint64_t bits, std::int32_t n) {
    const std::optional<std::int64_t> ones = integer_answer(bits);
    if (!ones || *ones < 0 || *ones > n - 2) return std::nullopt;
    return static_cast<std::int32_t>(n - *ones);
}

std::vector<std::uint64_t> asker::ask(std::span<const request> requests) {
    std::vector<std::uint64_t> answers;
    answers.reserve(requests.size());
    for (std::size_t first = 0; first < requests.size(); first += max_batch_) {
        const std::span<const request> batch = requests.subspan(first, std::min(max_batch_, requests.size() - first));
        const std::vector<std::uint64_t> got = oracle_(batch);
        asked_ += static_cast<std::int64_t>(batch.size());
        if (got.size() != batch.size()) {
            throw work_error("", "the routine gave " + std::to_string(got.size()) + " answers to " +
                                     std::to_string(batch.size()) + " requests");
        }
        answers.insert(answers.end(), got.begin(), got.end());
    }
    return answers;
}

void asker::queue(request r) {
    queued_.push_back(std::move(r));
    if (queued_.size() >= max_batch_) {
        const std::vector<std::uint64_t> got = ask(queued_);
        answered_.insert(answered_.end(), got.begin(), got.end());
        queued_.clear();
    }
}

std::vector<std::uint64_t> asker::take_answers() {
    const std::vector<std::uint64_t> got = ask(queued_);
    answered_.insert(answered_.end(), got.begin(), got.end());
    queued_.clear();
    return std::exchange(answered_, {});
}

}  // namespace shufadd::reveal
