// A revealed tree read back from reveal's JSON, and its lines on the probe's workload.
#include "reveal/tree_file.h"

#include <bit>
#include <limits>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "common/shown_text.h"
#include "reveal/verify.h"

namespace shufadd::reveal {

namespace {

// Characters of a verdict quoted in a message.
constexpr std::size_t shown_verdict_limit = 40;

// Returns the error of a document that is not what reveal --json writes.
work_error not_revealed(const std::string& name, const std::string& why) {
    return {name, "not a revealed tree (the JSON reveal --json writes): " + why};
}

// Returns the type of a JSON value in words, for a message.
std::string type_words(const nlohmann::json& value) {
    const std::string type = value.type_name();
    return (type == "array" || type == "object" ? "an " : "a ") + type;
}

// Returns the document's member key, throwing if the document has none.
const nlohmann::json& member(const nlohmann::json& doc, const char* key, const std::string& name) {
    const auto found = doc.find(key);
    if (found == doc.end()) throw not_revealed(name, std::string("no \"") + key + "\"");
    return *found;
}

// Throws unless the verdict is "tree", saying which it is and, when reveal said, why not. A
// document without one is refused as a routine of several totals when it counts them.
void check_verdict(const nlohmann::json& doc, const std::string& name) {
    const auto outputs = doc.find("outputs");
    if (doc.find("verdict") == doc.end() && outputs != doc.end() && outputs->is_number_integer()) {
        throw work_error(name, "a routine of " + outputs->dump() +
                                   " totals per request (several outputs): the workload's evaluation has one total");
    }
    const nlohmann::json& verdict = member(doc, "verdict", name);
    if (!verdict.is_string()) throw not_revealed(name, "\"verdict\" is " + type_words(verdict) + ", not a text");
    const std::string said = verdict.get<std::string>();
    if (said == "tree") return;
    std::string why = "the verdict is \"" + shown_text(said, shown_verdict_limit) +
                      "\", not \"tree\": reveal found no tree of additions to evaluate";
    const auto reason = doc.find("reason");
    if (reason != doc.end() && reason->is_string()) why += " (" + reason->get<std::string>() + ")";
    throw work_error(name, why);
}

// Returns the tree's n, throwing unless it is the workload's N.
std::int32_t workload_n(const nlohmann::json& doc, const std::string& name) {
    const nlohmann::json& n = member(doc, "n", name);
    if (!n.is_number_integer()) throw not_revealed(name, "\"n\" is " + type_words(n) + ", not a count of values");
    if (n.get<std::int64_t>() != N) {
        throw work_error(name, "a tree of " + n.dump() + " values; the workload adds " + std::to_string(N) +
                                   " (reveal it with --n " + std::to_string(N) + ")");
    }
    return N;
}

// Returns an operand as a node id, or no_value if it is no integer a node id can be.
node_id operand_of(const nlohmann::json& operand) {
    if (!operand.is_number_integer()) return no_value;
    const auto id = operand.get<std::int64_t>();
    return id < 0 || id > std::numeric_limits<node_id>::max() ? no_value : static_cast<node_id>(id);
}

// Returns the additions, throwing for one that is not two operands, each a value or an
// earlier addition's result used once, or for additions that leave more than one total.
std::vector<std::array<node_id, 2>> additions_of(const nlohmann::json& doc, std::int32_t n, const std::string& name) {
    const nlohmann::json& list = member(doc, "additions", name);
    if (!list.is_array()) throw not_revealed(name, "\"additions\" is " + type_words(list) + ", not a list");
    if (list.empty()) throw not_revealed(name, "\"additions\" is empty");
    if (list.size() > static_cast<std::size_t>(n - 1)) {
        throw work_error(name, std::to_string(list.size()) + " additions for " + std::to_string(n) +
                                   " values: a tree of them has " + std::to_string(n - 1));
    }
    std::vector<std::array<node_id, 2>> additions;
    std::vector<bool> used(static_cast<std::size_t>(2 * n - 1), false);
    for (std::size_t k = 0; k < list.size(); ++k) {
        const nlohmann::json& pair = list[k];
        const std::string which = "addition " + std::to_string(k);
        if (pair.is_array() && pair.size() > 2) {
            throw work_error(name, which + " adds " + std::to_string(pair.size()) +
                                       " operands at once (a fused addition): the workload's evaluation adds two "
                                       "at a time, each sum rounded");
        }
        if (!pair.is_array() || pair.size() != 2) throw not_revealed(name, which + " is not a pair of operands");
        std::array<node_id, 2> operands{};
        for (std::size_t side = 0; side < 2; ++side) {
            const node_id id = operand_of(pair[side]);
            if (id == no_value || id >= n + static_cast<node_id>(k)) {
                throw not_revealed(name,
                                   which + " adds " + pair[side].dump() + ", not a value or an earlier addition's sum");
            }
            if (used[id]) throw not_revealed(name, which + " adds " + std::to_string(id) + ", already added");
            used[id] = true;
            operands[side] = id;
        }
        additions.push_back(operands);
    }
    if (additions.size() < static_cast<std::size_t>(n - 1)) {
        throw work_error(name, std::to_string(additions.size()) + " additions of " + std::to_string(n) +
                                   " values leave " + std::to_string(n - additions.size()) +
                                   " totals (several outputs): the workload's evaluation has one total");
    }
    return additions;
}

}  // namespace

tree workload_tree(const std::string& text, const std::string& name) {
    nlohmann::json doc;
    struct too_deep {};
    const auto shallow = [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > max_tree_file_depth) throw too_deep{};
        return true;
    };
    try {
        doc = nlohmann::json::parse(text, shallow);
    } catch (const nlohmann::json::parse_error& e) {
        throw not_revealed(name, "not JSON (a syntax error at byte " + std::to_string(e.byte) + ")");
    } catch (const too_deep&) {
        throw not_revealed(name, "nested deeper than " + std::to_string(max_tree_file_depth) + " levels");
    }
    if (!doc.is_object()) throw not_revealed(name, "the document is " + type_words(doc) + ", not an object");
    check_verdict(doc, name);
    tree t;
    t.n = workload_n(doc, name);
    t.additions = additions_of(doc, t.n, name);
    return t;
}

std::uint64_t workload_tree_bits(const tree& t, std::int32_t seed, scaling how) {
    return std::bit_cast<std::uint64_t>(evaluate(t, workload_values(t.n, seed, how)));
}

}  // namespace shufadd::reveal
