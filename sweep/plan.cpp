#include "sweep/plan.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

#include "common/error.h"
#include "common/shown_text.h"
#include "files/descriptors.h"

namespace shufadd::sweep {

using namespace shufadd::files;

namespace {

// Characters of an option's value quoted in a message at most.
constexpr std::size_t value_chars = 40;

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

// Returns whether text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
        std::uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};  // below these, a form is overlong
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Returns why path cannot be kept in a checkpoint, or "" if it can.
std::string unrecordable(const std::string& path) {
    if (path.find('\0') != std::string::npos) return "holds a NUL character";
    if (!is_utf8(path)) return "is not UTF-8 text, which a checkpoint cannot keep";
    const named_fd named = descriptor_named_by(path);
    switch (named.how) {
        case descriptor_naming::spelled:
            return "names a descriptor of this process (" + descriptor_name(named.fd) +
                   "), which a later run does not share";
        case descriptor_naming::same_file:
            return "is this process's " + descriptor_name(named.fd) +
                   " too (the same file), which a sweep with a checkpoint cannot write: it replaces its outputs whole";
        case descriptor_naming::other_process:
            return "names a descriptor of another process, which a later run does not share";
        case descriptor_naming::none:
            break;
    }
    return "";
}

// Throws a usage error if the checkpoint path option names is a descriptor, not a file that
// can be replaced in one step.
void check_checkpoint_path(const char* option, const std::optional<std::string>& path) {
    if (!path) return;
    const named_fd named = descriptor_named_by(*path);
    if (named.how == descriptor_naming::none) return;
    const std::string whose = named.how == descriptor_naming::other_process
                                  ? "another process"
                                  : "this process (" + descriptor_name(named.fd) + ")";
    throw usage_error(std::string(option) + " " + shown_path(*path) + ": names a descriptor of " + whose +
                      "; a checkpoint is a file replaced in one step");
}

// Throws a usage error unless seconds is a checkpoint cadence in bounds (not NaN, not infinite).
void check_checkpoint_every(double seconds) {
    if (!(seconds >= min_checkpoint_every && seconds <= max_checkpoint_every)) {
        char text[128];
        std::snprintf(text, sizeof text, "--checkpoint-every: %g is not a number of seconds from %g to %g", seconds,
                      min_checkpoint_every, max_checkpoint_every);
        throw usage_error(text);
    }
}

}  // namespace

void check_recordable(const sweep_plan& plan, int status) {
    for (const auto& [option, path] :
         {std::pair{"--json", &plan.json}, std::pair{"--lines", &plan.lines}, std::pair{"--svg", &plan.svg}}) {
        if (const std::string why = unrecordable(*path); !why.empty()) {
            throw command_error(status, std::string(option) + " " + shown_path(*path) + ": " + why);
        }
    }
}

void check_not_empty(const char* option, const std::optional<std::string>& path) {
    if (path && path->empty()) throw usage_error(std::string(option) + ": an empty path");
}

std::int64_t seed_option(const std::string& option, const std::string& text) {
    const char* begin = text.data();
    const char* const end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    std::int64_t seed = 0;
    const auto [stop, error] = std::from_chars(begin, end, seed);
    // One sign at most: after a plus, from_chars would still take a minus.
    const bool signed_twice = begin != text.data() && begin != end && *begin == '-';
    const bool decimal = begin != end && *begin != '+' && !signed_twice && stop == end &&
                         (error == std::errc() || error == std::errc::result_out_of_range);
    if (!decimal) throw usage_error(option + ": \"" + shown_text(text, value_chars) + "\" is not a decimal integer");
    if (error != std::errc() || seed < all_seeds.first || seed > all_seeds.last) {
        throw usage_error(option + ": " + shown_text(text, value_chars) + " is outside the seeds " +
                          std::to_string(all_seeds.first) + " … " + std::to_string(all_seeds.last));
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
        throw usage_error("--shard: expected K/N with 1 <= K <= N <= 2^32, got \"" + shown_text(text, value_chars) +
                          "\"");
    }
    // floor(size · part / n), without overflow: both products stay below 2^64.
    const std::uint64_t size = range.size();
    const auto boundary = [&](std::uint64_t part) {
        return static_cast<std::int64_t>(size / n * part + size % n * part / n);
    };
    const std::int64_t begin = boundary(k - 1), finish = boundary(k);
    if (begin == finish) throw usage_error("--shard " + shown_text(text, value_chars) + ": the part is empty");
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
    if (request.checkpoint_every) {
        check_checkpoint_every(*request.checkpoint_every);
        planned.settings.checkpoint_every = *request.checkpoint_every;
    }
    // A resumed sweep saves to its checkpoint too, and may take another cadence.
    if (request.checkpoint_every && !request.checkpoint && !request.resume) {
        throw usage_error("--checkpoint-every needs --checkpoint (or --resume): without a checkpoint nothing is saved");
    }
    check_checkpoint_path("--checkpoint", request.checkpoint);
    check_checkpoint_path("--resume", request.resume);
    if (request.resume) {
        planned.settings.checkpoint = *request.resume;
        planned.settings.resuming = true;
        return planned;
    }
    planned.plan = {requested_range(request), request.json.value_or(""), request.lines.value_or(""),
                    request.svg.value_or("")};
    planned.settings.checkpoint = request.checkpoint.value_or("");
    if (request.resume_or_start && !request.checkpoint) throw usage_error("--resume-or-start needs --checkpoint");
    if (request.checkpoint) check_recordable(planned.plan, exit_usage);
    planned.resume_if_saved = request.resume_or_start;
    return planned;
}

}  // namespace shufadd::sweep
