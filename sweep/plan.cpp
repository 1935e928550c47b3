/*
 * Turns the options of a sweep into a checked plan, throwing an input_error at the first rule
 * broken. The checkpoint cadence and checkpoint paths are checked first; a resume then ends the
 * work early, because its plan comes from the saved state. A new sweep gets its range, cut to a
 * shard if asked, and its output paths, which must be ones a checkpoint can record when there is a
 * checkpoint.
 */
#include "sweep/plan.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "common/error.h"
#include "common/shown_text.h"
#include "files/descriptors.h"

namespace shufadd::sweep {

using namespace shufadd::files;

namespace {

// Returns the range the range options ask for.
seed_range requested_range(const sweep_request& request) {
    // Either end can be given alone and replaces that end of the base range: from = −5 gives −5 …
    // 65535, while from = 70000 gives an empty range and an error. The shard is cut last, from the
    // range so adjusted.
    seed_range range = request.all ? all_seeds : default_range;
    if (request.from) range.first = *request.from;
    if (request.to) range.last = *request.to;
    if (range.first > range.last) {
        throw input_error(
            "", "the range " + std::to_string(range.first) + " … " + std::to_string(range.last) + " is empty");
    }
    return request.shard ? shard_of(range, *request.shard) : range;
}

// Returns whether text is well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool is_utf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The high bits of the first byte tell how many bytes follow; −1 marks a byte that cannot
        // start a character, such as a stray continuation byte.
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x6  ? 1
                          : (lead >> 4) == 0xE  ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        // The last byte of the character must lie inside the text, so a sequence cut off at the
        // end is refused before it is read.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size()) return false;
        // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for 1, 2 or 3 more
        // bytes. For E2 82 AC the code goes 2, then 130, then 8364, which is U+20AC.
        std::uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next >> 6) != 0x2) return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        constexpr std::uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};  // below these, a form is overlong
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is refused as
        // overlong.
        if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// Returns why path cannot be kept in a checkpoint, or "" if it can.
std::string unrecordable(const std::string& path) {
    // NUL is valid UTF-8, so it needs a test of its own.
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

// Throws an input_error if the checkpoint path option names is a descriptor, not a file that
// can be replaced in one step.
void check_checkpoint_path(const char* option, const std::optional<std::string>& path) {
    if (!path) return;
    const named_fd named = descriptor_named_by(*path);
    // Every other kind of naming is refused, including a regular file that a descriptor of this
    // process already has open.
    if (named.how == descriptor_naming::none) return;
    const std::string whose = named.how == descriptor_naming::other_process
                                  ? "another process"
                                  : "this process (" + descriptor_name(named.fd) + ")";
    throw input_error(std::string(option) + " " + shown_path(*path),
                      "names a descriptor of " + whose + "; a checkpoint is a file replaced in one step");
}

// Throws an input_error unless seconds is a checkpoint cadence in bounds (not NaN, not infinite).
void check_checkpoint_every(double seconds) {
    // Written as a negated range test because comparisons with NaN are false: NaN fails it and is
    // refused, where testing for too small or too large would let it through.
    if (!(seconds >= min_checkpoint_every && seconds <= max_checkpoint_every)) {
        char text[128];
        std::snprintf(text, sizeof text, "%g is not a number of seconds from %g to %g", seconds, min_checkpoint_every,
                      max_checkpoint_every);
        throw input_error("--checkpoint-every", text);
    }
}

}  // namespace

std::optional<unrecordable_path> find_unrecordable(const sweep_plan& plan) {
    // The order here decides which option is named when several paths are unfit.
    for (const auto& [option, path] :
         {std::pair{"--json", &plan.json}, std::pair{"--lines", &plan.lines}, std::pair{"--svg", &plan.svg}}) {
        if (std::string why = unrecordable(*path); !why.empty()) {
            return unrecordable_path{std::string(option) + " " + shown_path(*path), std::move(why)};
        }
    }
    return std::nullopt;
}

// Needs 1 <= k <= n. Part k ends where part k + 1 begins, so the parts cover the range without gap
// or overlap.
seed_range shard_of(const seed_range& range, shard_part part) {
    // floor(size · part / n), without overflow: both products stay below 2^64.
    const std::uint64_t size = range.size(), n = part.n;
    // Dividing first keeps the products small. For 10 seeds in 3 parts the quotient is 3 and the
    // remainder 1, so the boundaries are 0, 3, 6 and 10, and the parts hold 3, 3 and 4 seeds.
    const auto boundary = [&](std::uint64_t k) { return static_cast<std::int64_t>(size / n * k + size % n * k / n); };
    const std::int64_t begin = boundary(part.k - 1), finish = boundary(part.k);
    // Happens when there are more parts than seeds: 2 seeds in 3 parts have boundaries 0, 0, 1 and
    // 2, so part 1 is empty.
    if (begin == finish) {
        throw input_error("--shard " + std::to_string(part.k) + "/" + std::to_string(part.n), "the part is empty");
    }
    return {range.first + begin, range.first + finish - 1};
}

planned_sweep plan_sweep(const sweep_request& request) {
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
        throw input_error("--checkpoint-every needs --checkpoint (or --resume)",
                          "without a checkpoint nothing is saved");
    }
    check_checkpoint_path("--checkpoint", request.checkpoint);
    check_checkpoint_path("--resume", request.resume);
    if (request.resume) {
        planned.settings.checkpoint = *request.resume;
        planned.settings.resuming = true;
        // The plan is left at its defaults; range and output options in the request are not looked
        // at on this way.
        return planned;
    }
    // The values follow the member order of sweep_plan: range, json, lines, svg. Swapping two
    // paths would still compile.
    planned.plan = {requested_range(request), request.json.value_or(""), request.lines.value_or(""),
                    request.svg.value_or("")};
    planned.settings.checkpoint = request.checkpoint.value_or("");
    if (request.resume_or_start && !request.checkpoint) throw input_error("", "--resume-or-start needs --checkpoint");
    // Without a checkpoint no later run needs the paths, so an output such as /dev/stdout is
    // accepted.
    if (request.checkpoint) {
        if (const auto unrecordable = find_unrecordable(planned.plan)) {
            throw input_error(unrecordable->subject, unrecordable->reason);
        }
    }
    planned.resume_if_saved = request.resume_or_start;
    return planned;
}

}  // namespace shufadd::sweep
