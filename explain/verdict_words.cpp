// The verdict in words for a reader, and as JSON.
#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "common/report_line.h"
#include "explain/explain.h"

namespace shufadd::explain {

namespace {

using evaluations::evaluation;

// The share of the lines a nearest member must reproduce to be named at all: half.
constexpr std::size_t nearest_named_denominator = 2;
// Members listed for varying lines at most, in the text.
constexpr std::size_t max_varying_members = 12;
// Varying seeds listed at most, in the text, and the lines listed of each.
constexpr std::size_t max_varying_seeds = 8;
constexpr std::size_t max_lines_of_a_seed = 8;
// Decimal places of a mean distance.
constexpr int mean_decimals = 2;

// The verdicts' names, in the order of verdict_kind.
constexpr const char* kind_names[] = {"strict", "explained", "unexplained", "nondeterministic"};

// Returns whether v names its nearest member: one that reproduces at least half of the lines.
bool nearest_named(const verdict& v) {
    // Multiplying instead of dividing keeps the half exact for odd counts: of 5 lines, 3 matched
    // gives 6 >= 5 and the member is named, while 2 gives 4 >= 5 and it is not. The test for more
    // than 0 matters when there are no lines, since 0 >= 0 would otherwise name a member that
    // matched nothing.
    return v.found.nearest_matched > 0 && v.found.nearest_matched * nearest_named_denominator >= v.lines.size();
}

// Returns member e's name and description.
std::string named(const evaluation& e) { return evaluations::canonical_text(e) + ": " + evaluations::describe(e); }

// Returns d as text: "mean M, largest L".
std::string distance_text(const distance& d) {
    char mean[32];
    // Always prints two decimals, so 0.5 becomes "0.50". The size passed to snprintf bounds the
    // write: a mean too long for the buffer is cut short, not written past its end.
    std::snprintf(mean, sizeof mean, "%.*f", mean_decimals, d.mean);
    return std::string("mean ") + mean + ", largest " + std::to_string(d.largest);
}

// Returns the lines of the text that tell how far the lines lie from the two references.
std::string distance_lines(const verdict& v) {
    return "from exact   " + distance_text(v.from_exact) + " units in the last place from the correctly rounded sum\n" +
           "from strict  " + distance_text(v.from_strict) + " units in the last place from the strict line\n";
}

// Returns the line that names the teams whose chunks, added in the order their threads finish,
// give every line seen.
std::string arrivals_text(const verdict& v) {
    // Returning here also keeps front() below valid, which needs at least one team.
    if (v.arrival_teams.empty()) {
        return "arrivals     no OpenMP team of the family gives every line seen, its chunks added in any order\n";
    }
    // Only this first team is described with its thread count; the others are listed by canonical
    // text alone.
    const evaluations::evaluation& team = v.arrival_teams.front();
    std::string text = "arrivals     every line seen is a total of " + evaluations::canonical_text(team) + "'s " +
                       std::to_string(team.threads) + " chunks added in some order (its threads finishing in turn)";
    if (v.arrival_teams.size() > 1) {
        text += "; so are " + std::to_string(v.arrival_teams.size() - 1) + " other teams':";
        // Starts at 1 because the front team is already named, so with i <= max_varying_members up
        // to 12 further teams follow it.
        for (std::size_t i = 1; i < v.arrival_teams.size() && i <= max_varying_members; ++i) {
            text.append(" ").append(evaluations::canonical_text(v.arrival_teams[i]));
        }
        // The + 1 counts the front team. With 13 teams, indices 1 to 12 are all listed and nothing
        // is cut; with 14, one is left out and the ellipsis shows it.
        if (v.arrival_teams.size() > max_varying_members + 1) text += " …";
    }
    return text + "\n";
}

// Returns the line that names the few members whose lines are every line seen.
std::string covering_text(const verdict& v) {
    // The full count is printed even when the list after it stops at 12 names. varying_text calls
    // this only for a non-empty list.
    const std::size_t count = v.covering_members.size();
    std::string text = "together     " + std::to_string(count) +
                       (count == 1 ? " evaluation gives" : " evaluations give") + " every line seen between them:";
    for (std::size_t i = 0; i < count && i < max_varying_members; ++i) {
        text.append(" ").append(evaluations::canonical_text(v.covering_members[i]));
    }
    return text + (count > max_varying_members ? " …\n" : "\n");
}

// Returns the text of a nondeterministic verdict's details.
std::string varying_text(const verdict& v) {
    std::string text = "varying      " + std::to_string(v.varying.size()) + " of " + std::to_string(v.lines.size()) +
                       " seeds printed more than one line in " + std::to_string(v.runs) + " runs\n";
    // Seeds past the eighth are dropped without a mark here; the count in the first line still
    // includes them.
    for (std::size_t i = 0; i < v.varying.size() && i < max_varying_seeds; ++i) {
        text += "seed         " + std::to_string(v.varying[i].seed) + ":";
        const auto& lines = v.varying[i].lines;
        for (std::size_t k = 0; k < lines.size() && k < max_lines_of_a_seed; ++k)
            text.append(" ").append(hex_line(lines[k]));
        // A cut row ends with the seed's full count: 10 different lines print as the first 8 and
        // then "… (10 lines)", while exactly 8 print with no ending.
        text += lines.size() > max_lines_of_a_seed ? " … (" + std::to_string(lines.size()) + " lines)\n" : "\n";
    }
    // The order of these branches matters. Lines left unmatched are reported first, whatever
    // every_varying_line_a_member says; verdict_json likewise writes null for the flag in that
    // case. Next comes a true flag with members to list, then a true flag with none, which is
    // worded as nothing having varied among explain's seeds. Only a false flag reaches the last
    // branch.
    if (v.lines_not_matched > 0) {
        text += "each line    not matched: " + std::to_string(v.lines_not_matched) +
                " different lines of explain's seeds are too many to match one by one\n";
    } else if (v.every_varying_line_a_member && !v.varying_members.empty()) {
        text += "each line    is the line of one of " + std::to_string(v.varying_members.size()) + " evaluations:";
        for (std::size_t i = 0; i < v.varying_members.size() && i < max_varying_members; ++i) {
            text.append(" ").append(evaluations::canonical_text(v.varying_members[i]));
        }
        text += v.varying_members.size() > max_varying_members ? " …\n" : "\n";
        if (!v.covering_members.empty()) text += covering_text(v);
    } else if (v.every_varying_line_a_member) {
        text += "each line    no seed of explain's varied: the lines of further seeds are not matched one by one\n";
    } else {
        text += "each line    not every line seen is the line of an evaluation of the family\n";
    }
    // The arrivals line is added whichever branch ran, as it rests on arrival_teams alone.
    return text + arrivals_text(v);
}

}  // namespace

// Builds the text by verdict kind: nondeterministic returns first, then strict and explained share
// one form, and unexplained is what remains. Each form ends with distance_lines, and the long
// lists inside varying_text are capped, unlike those in verdict_json.
std::string verdict_text(const verdict& v) {
    const std::string seeds = std::to_string(v.lines.size()) + " seeds";
    std::string text;
    if (v.kind == verdict_kind::nondeterministic) {
        text += "verdict      nondeterministic: the program printed different lines for one seed\n";
        return text + varying_text(v) + distance_lines(v);
    }
    if (v.kind != verdict_kind::unexplained) {
        text += "verdict      " + std::string(kind_names[static_cast<int>(v.kind)]) + "\n";
        // front() requires a reproducing member, so a strict or explained verdict must carry at
        // least one. The first is given as the evaluation and the rest follow as "also".
        text += "evaluation   " + named(v.found.reproducing.front()) + "\n";
        for (std::size_t i = 1; i < v.found.reproducing.size(); ++i) {
            text += "also         " + named(v.found.reproducing[i]) + "\n";
        }
        if (v.found.reproducing.size() > 1) {
            text +=
                "alike        these give the same line on every seed checked: this workload cannot tell them apart\n";
        }
        return text + "lines        " + seeds + ", every line reproduced in " + std::to_string(v.runs) + " runs\n" +
               distance_lines(v);
    }
    text += "verdict      unexplained: no evaluation of the family reproduces every line\n";
    // Used by both outcomes below: as the score of a named nearest member, or as the best score
    // reached when none is named.
    const std::string matched = std::to_string(v.found.nearest_matched) + " of " + seeds;
    if (nearest_named(v)) {
        const auto& nearest = v.found.nearest;
        // Looks up what the program printed for the seed the nearest member missed. If no
        // observation has that seed, the message shows "?" in place of the line.
        const auto missed = std::find_if(v.lines.begin(), v.lines.end(),
                                         [&](const observation& o) { return o.seed == v.found.nearest_miss; });
        // The member's own line is not stored in the verdict, so it is computed again from this
        // seed to set beside the printed one.
        const evaluations::prepared_seed seed(v.found.nearest_miss);
        text += "nearest      " + named(nearest) + "\n";
        text += "matched      " + matched + ": not an explanation\n";
        text += "first miss   seed " + std::to_string(v.found.nearest_miss) + ": the program printed " +
                (missed != v.lines.end() ? hex_line(missed->bits) : std::string("?")) + ", " +
                evaluations::canonical_text(nearest) + " gives " + hex_line(evaluations::total_bits(nearest, seed)) +
                "\n";
    } else {
        text += "nearest      none: no evaluation reproduces half of the lines (the most reproduce " + matched + ")\n";
    }
    return text + distance_lines(v);
}

// Writes the verdict as an object whose keys keep the order of insertion, which ordered_json
// preserves, so moving a statement here moves its key in the output. Lists are written in full,
// without the caps of the text form. The keys about varying models appear only for a
// nondeterministic verdict.
std::string verdict_json(const verdict& v) {
    nlohmann::ordered_json doc;
    doc["verdict"] = kind_names[static_cast<int>(v.kind)];
    doc["models"] = nlohmann::ordered_json::array();
    for (const auto& e : v.found.reproducing) doc["models"].push_back(evaluations::canonical_text(e));
    doc["lines"] = nlohmann::ordered_json::object();
    // JSON object keys are strings, hence to_string on the seed. Were a seed observed twice in
    // v.lines, the later line would replace the earlier one.
    for (const auto& o : v.lines) doc["lines"][std::to_string(o.seed)] = hex_line(o.bits);
    // Set to null first so that the key is present, and in this place, even when no nearest member
    // is named.
    doc["nearest"] = nullptr;
    if (v.kind == verdict_kind::unexplained && nearest_named(v)) {
        doc["nearest"] = {{"model", evaluations::canonical_text(v.found.nearest)},
                          {"matched", v.found.nearest_matched},
                          {"of", v.lines.size()}};
    }
    doc["runs"] = v.runs;
    doc["distance"] = {{"exact", {{"mean", v.from_exact.mean}, {"largest", v.from_exact.largest}}},
                       {"strict", {{"mean", v.from_strict.mean}, {"largest", v.from_strict.largest}}}};
    doc["varying"] = nlohmann::ordered_json::object();
    for (const auto& s : v.varying) {
        // The array is created before the reference is bound, so push_back appends to the stored
        // value. The reference is taken anew for each seed because adding a key to an ordered
        // object can move its elements.
        auto& lines = doc["varying"][std::to_string(s.seed)] = nlohmann::ordered_json::array();
        for (const std::uint64_t line : s.lines) lines.push_back(hex_line(line));
    }
    if (v.kind == verdict_kind::nondeterministic) {
        doc["varying_models"] = nlohmann::ordered_json::array();
        for (const auto& e : v.varying_members) doc["varying_models"].push_back(evaluations::canonical_text(e));
        // null means that the lines were not matched, which a reader must be able to tell from
        // false, where some line seen belongs to no member.
        doc["every_varying_line_a_model"] = v.lines_not_matched > 0
                                                ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(v.every_varying_line_a_member);
        doc["covering_models"] = nlohmann::ordered_json::array();
        for (const auto& e : v.covering_members) doc["covering_models"].push_back(evaluations::canonical_text(e));
        doc["arrival_models"] = nlohmann::ordered_json::array();
        for (const auto& e : v.arrival_teams) doc["arrival_models"].push_back(evaluations::canonical_text(e));
    }
    // An indent of 1 puts each element on its own line, one space deeper per level.
    return doc.dump(1) + "\n";
}

}  // namespace shufadd::explain
