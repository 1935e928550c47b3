#include "plan.h"

#include <charconv>

#include "error.h"

namespace shufadd::sweep {

namespace {

// Returns the range the range options ask for.
seed_range requested_range(const sweep_request& request) {
    seed_range range = request.all ? all_seeds : default_range;
    if (request.from) range.first = seed_option("--from", *request.from);
    if (request.to) range.last = seed_option("--to", *request.to);
    if (range.first > range.last) {
        throw usage_error("the range " + std::to_string(range.first) + " … " + std::to_string(range.last) +
                          " is empty");
    }
    return request.shard ? shard_of(range, *request.shard) : range;
}

}  // namespace

void check_not_empty(const char* option, const std::optional<std::string>& path) {
    if (path && path->empty()) throw usage_error(std::string(option) + ": an empty path");
}

std::int64_t seed_option(const std::string& option, const std::string& text) {
    const char* begin = text.data();
    const char* const end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    std::int64_t seed = 0;
    const auto [stop, error] = std::from_chars(begin, end, seed);
    const bool decimal = begin != end && *begin != '+' && stop == end &&
                         (error == std::errc() || error == std::errc::result_out_of_range);
    if (!decimal) throw usage_error(option + ": \"" + text + "\" is not a decimal integer");
    if (error != std::errc() || seed < all_seeds.first || seed > all_seeds.last) {
        throw usage_error(option + ": " + text + " is outside the seeds " + std::to_string(all_seeds.first) + " … " +
                          std::to_string(all_seeds.last));
    }
    return seed;
}

seed_range shard_of(const seed_range& range, const std::string& text) {
    std::uint64_t k = 0, n = 0;
    const char* const end = text.data() + text.size();
    const auto [slash, k_error] = std::from_chars(text.data(), end, k);
    const bool parsed = k_error == std::errc() && slash != end && *slash == '/' &&
                        std::from_chars(slash + 1, end, n).ptr == end && slash + 1 != end;
    if (!parsed || n == 0 || n > max_shards || k < 1 || k > n) {
        throw usage_error("--shard: expected K/N with 1 <= K <= N <= 2^32, got \"" + text + "\"");
    }
    // floor(size · part / n), without overflow: both products stay below 2^64.
    const std::uint64_t size = range.size();
    const auto boundary = [&](std::uint64_t part) {
        return static_cast<std::int64_t>(size / n * part + size % n * part / n);
    };
    const std::int64_t begin = boundary(k - 1), finish = boundary(k);
    if (begin == finish) throw usage_error("--shard " + text + ": the part is empty");
    return {range.first + begin, range.first + finish - 1};
}

planned_sweep plan_sweep(const sweep_request& request) {
    check_not_empty("--json", request.json);
    check_not_empty("--lines", request.lines);
    check_not_empty("--svg", request.svg);
    check_not_empty("--checkpoint", request.checkpoint);
    check_not_empty("--resume", request.resume);
    planned_sweep planned;
    planned.settings.threads = request.threads;
    planned.settings.progress = request.progress;
    planned.checkpoint_every_given = request.checkpoint_every.has_value();
    if (request.checkpoint_every) planned.settings.checkpoint_every = *request.checkpoint_every;
    if (request.resume) {
        planned.settings.checkpoint = *request.resume;
        planned.settings.resuming = true;
        return planned;
    }
    planned.plan = {requested_range(request), request.json.value_or(""), request.lines.value_or(""),
                    request.svg.value_or("")};
    planned.settings.checkpoint = request.checkpoint.value_or("");
    if (request.resume_or_start && !request.checkpoint) throw usage_error("--resume-or-start needs --checkpoint");
    planned.resume_if_saved = request.resume_or_start;
    return planned;
}

}  // namespace shufadd::sweep
