/*
 * Turns a sweep's checkpoint into JSON text and back. Reading checks the format and version first,
 * decodes the fields one by one, and last compares range, seeds done, summary and byte count with
 * each other, since each may be well formed and still not fit the rest. Writer and reader share
 * their key names only by convention, so a key changed in one must change in the other.
 */
#include "sweep/checkpoint.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "sweep/json_fields.h"
#include "sweep/lines_file.h"
#include "sweep/summary_json.h"

namespace shufadd::sweep {

namespace {

using nlohmann::json;

// Identifies a checkpoint file and its layout; a checkpoint of another version is refused.
constexpr const char* format_name = "shufadd_sweep checkpoint";
// Raise this when the layout changes, so that older files are refused by check_format instead of
// being misread.
constexpr int format_version = 1;

// Returns the range and outputs recorded in j.
sweep_plan decode_plan(const json& j) {
    sweep_plan plan;
    const json& range = field(j, "range");
    if (!range.is_array() || range.size() != 2) throw work_error("", "\"range\" is not [first, last]");
    plan.range = {seed_value(range[0]), seed_value(range[1])};
    // Both ends are included, so first equal to last is a range of one seed.
    if (plan.range.first > plan.range.last) throw work_error("", "its range is empty");
    const json& outputs = field(j, "outputs");
    plan.json = string_field(outputs, "json");
    plan.lines = string_field(outputs, "lines");
    plan.svg = string_field(outputs, "svg");
    return plan;
}

// Throws unless the summary and the lines' byte count are those of the seeds it says are done.
void check_state(const checkpoint& saved) {
    const std::uint64_t done = saved.state.done;
    const seed_range& range = saved.plan.range;
    const auto& prefix = saved.state.prefix;
    // The last seed is included, hence the 1 taken off: first -5 with 3 done gives [-5, -3]. With
    // nothing done the formula has no meaning, and the test below asks for an empty list of ranges
    // instead.
    const seed_range swept{range.first, range.first + static_cast<std::int64_t>(done) - 1};
    const bool prefix_matches = done <= range.size() && prefix.seeds == done &&
                                (done == 0 ? prefix.ranges.empty() : prefix.ranges == std::vector<seed_range>{swept});
    if (!prefix_matches) throw work_error("", "its summary is not of the seeds it says are done");
    // Comes after the prefix test, so done is known to lie within the range here. A plan without a
    // lines file must record 0 bytes.
    const std::uint64_t lines_bytes = saved.plan.lines.empty() ? 0 : lines_file_bytes(range.first, done);
    if (saved.state.lines_bytes != lines_bytes) {
        throw work_error(
            "", "\"lines_bytes\" is " + std::to_string(saved.state.lines_bytes) + ", but " +
                    (saved.plan.lines.empty() ? std::string("it names no lines file")
                                              : "the header and rows of its " + std::to_string(done) +
                                                    " seeds done take " + std::to_string(lines_bytes) + " bytes"));
    }
}

}  // namespace

std::string checkpoint_text(const checkpoint& saved, const fingerprint& identity) {
    const json j = {
        {"format", format_name},
        {"version", format_version},
        {"range", {saved.plan.range.first, saved.plan.range.last}},
        {"outputs", {{"json", saved.plan.json}, {"lines", saved.plan.lines}, {"svg", saved.plan.svg}}},
        {"checkpoint_every", saved.save_every},
        {"done", saved.state.done},
        {"lines_bytes", saved.state.lines_bytes},
        {"summary", encode_summary(saved.state.prefix, identity)},
    };
    return j.dump(1) + "\n";
}

checkpoint read_checkpoint_text(const std::string& text, const workload& w) {
    const json j = parse_json_text(text);
    try {
        check_format(j, format_name, format_version, "checkpoint");
        checkpoint saved;
        saved.plan = decode_plan(j);
        saved.save_every = number_field(j, "checkpoint_every");
        // Stated as a negated "within bounds", so that a NaN, which fails both comparisons, would
        // be refused as well.
        if (!(saved.save_every >= min_checkpoint_every && saved.save_every <= max_checkpoint_every)) {
            throw work_error("", "\"checkpoint_every\" is not a number of seconds the sweep takes");
        }
        saved.state.done = count_field(j, "done");
        saved.state.lines_bytes = count_field(j, "lines_bytes");
        saved.state.prefix = decode_summary(field(j, "summary"), w, true);
        // Needs every field decoded, so it runs last.
        check_state(saved);
        return saved;
    } catch (const json::exception& e) {
        // Only the JSON library's own exceptions are reworded here; a work_error thrown above
        // keeps its more precise message.
        throw work_error("", std::string("not a complete checkpoint: ") + e.what());
    }
}

}  // namespace shufadd::sweep
