#include "checkpoint.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "error.h"
#include "json_fields.h"
#include "summary_json.h"

namespace shufadd::sweep {

namespace {

using nlohmann::json;

// Identifies a checkpoint file and its layout; a checkpoint of another version is refused.
constexpr const char* format_name = "shufadd_sweep checkpoint";
constexpr int format_version = 1;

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
        const json& range = j.at("range");
        if (!range.is_array() || range.size() != 2) throw failure("\"range\" is not [first, last]");
        saved.plan.range = {seed_value(range[0]), seed_value(range[1])};
        if (saved.plan.range.first > saved.plan.range.last) throw failure("its range is empty");
        const json& outputs = j.at("outputs");
        saved.plan.json = outputs.at("json").get<std::string>();
        saved.plan.lines = outputs.at("lines").get<std::string>();
        saved.plan.svg = outputs.at("svg").get<std::string>();
        saved.save_every = j.at("checkpoint_every").get<double>();
        if (!(saved.save_every > 0)) throw failure("\"checkpoint_every\" is not a positive duration");
        saved.state.done = count_field(j, "done");
        saved.state.lines_bytes = count_field(j, "lines_bytes");
        saved.state.prefix = decode_summary(j.at("summary"), w, true);
        const auto& prefix = saved.state.prefix;
        const seed_range swept{saved.plan.range.first,
                               saved.plan.range.first + static_cast<std::int64_t>(saved.state.done) - 1};
        const bool prefix_matches = saved.state.done <= saved.plan.range.size() && prefix.seeds == saved.state.done &&
                                    (saved.state.done == 0 ? prefix.ranges.empty()
                                                           : prefix.ranges == std::vector<seed_range>{swept});
        if (!prefix_matches) throw failure("its summary is not of the seeds it says are done");
        if (saved.plan.lines.empty() && saved.state.lines_bytes != 0) {
            throw failure("it counts lines but names no lines file");
        }
        return saved;
    } catch (const json::exception& e) {
        throw failure(std::string("not a complete checkpoint: ") + e.what());
    }
}

}  // namespace shufadd::sweep
