#include "checkpoint.h"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace shufadd::sweep {

namespace {

using nlohmann::json;

// Identifies a checkpoint file and its layout; a checkpoint of another version is refused.
constexpr const char* format_name = "shufadd_sweep checkpoint";
constexpr int format_version = 1;

}  // namespace

std::string checkpoint_text(const checkpoint& saved, const fingerprint& print) {
    const json j = {
        {"format", format_name},
        {"version", format_version},
        {"range", {saved.plan.range.first, saved.plan.range.last}},
        {"outputs", {{"json", saved.plan.json}, {"lines", saved.plan.lines}, {"svg", saved.plan.svg}}},
        {"checkpoint_every", saved.save_every},
        {"done", saved.state.done},
        {"lines_bytes", saved.state.lines_bytes},
        {"summary", summary_json(saved.state.prefix, print)},
    };
    return j.dump(1) + "\n";
}

checkpoint checkpoint_from_text(const std::string& text, const fingerprint& print) {
    const json j = parse_json(text);
    try {
        check_format(j, format_name, format_version, "checkpoint");
        checkpoint saved;
        const json& range = j.at("range");
        if (!range.is_array() || range.size() != 2) throw std::runtime_error("\"range\" is not [first, last]");
        saved.plan.range = {seed_from_json(range[0]), seed_from_json(range[1])};
        if (saved.plan.range.first > saved.plan.range.last) throw std::runtime_error("its range is empty");
        const json& outputs = j.at("outputs");
        saved.plan.json = outputs.at("json").get<std::string>();
        saved.plan.lines = outputs.at("lines").get<std::string>();
        saved.plan.svg = outputs.at("svg").get<std::string>();
        saved.save_every = j.at("checkpoint_every").get<double>();
        if (!(saved.save_every > 0)) throw std::runtime_error("\"checkpoint_every\" is not a positive duration");
        saved.state.done = count_from_json(j, "done");
        saved.state.lines_bytes = count_from_json(j, "lines_bytes");
        saved.state.prefix = summary_from_json(j.at("summary"), print, true);
        const auto& prefix = saved.state.prefix;
        const seed_range swept{saved.plan.range.first,
                               saved.plan.range.first + static_cast<std::int64_t>(saved.state.done) - 1};
        const bool prefix_matches = saved.state.done <= saved.plan.range.size() && prefix.seeds == saved.state.done &&
                                    (saved.state.done == 0 ? prefix.ranges.empty()
                                                           : prefix.ranges == std::vector<seed_range>{swept});
        if (!prefix_matches) throw std::runtime_error("its summary is not of the seeds it says are done");
        if (saved.plan.lines.empty() && saved.state.lines_bytes != 0) {
            throw std::runtime_error("it counts lines but names no lines file");
        }
        return saved;
    } catch (const json::exception& e) {
        throw std::runtime_error(std::string("not a complete checkpoint: ") + e.what());
    }
}

}  // namespace shufadd::sweep
