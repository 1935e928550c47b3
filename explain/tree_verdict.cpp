// Whether a program performs a given tree: its lines against the tree's, in words and as JSON.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "common/report_line.h"
#include "common/shown_text.h"
#include "explain/explain.h"

namespace shufadd::explain {

namespace {

// Lines of one seed listed at most in a miss, in the text.
constexpr std::size_t max_printed_lines = 8;

// Returns the words of a scaling, as the family's descriptions say it.
std::string scaling_words(scaling how) {
    return how == scaling::division ? "values divided by 1000000.0" : "values multiplied by the reciprocal of 1000000";
}

// Returns the name of a scaling as evaluation names and --scaling spell it.
std::string scaling_name(scaling how) { return how == scaling::division ? "div" : "rcp"; }

// One seed's lines: each line once, in the order first seen.
struct seed_lines {
    std::int32_t seed;
    std::vector<std::uint64_t> lines;
};

// Returns the lines grouped by seed, seeds in the order first seen.
std::vector<seed_lines> by_seed(std::span<const observation> lines) {
    std::vector<seed_lines> seeds;
    std::vector<std::pair<std::int32_t, std::size_t>> index;  // seed → its entry, sorted by seed
    for (const observation& o : lines) {
        auto at = std::lower_bound(index.begin(), index.end(), std::pair{o.seed, std::size_t{0}});
        if (at == index.end() || at->first != o.seed) {
            at = index.insert(at, {o.seed, seeds.size()});
            seeds.push_back({o.seed, {}});
        }
        auto& seen = seeds[at->second].lines;
        if (std::find(seen.begin(), seen.end(), o.bits) == seen.end()) seen.push_back(o.bits);
    }
    return seeds;
}

// Returns the lines printed for a miss: "L1" or "L1 and L2 (in different runs)".
std::string printed_text(const std::vector<std::uint64_t>& printed) {
    std::string text;
    for (std::size_t i = 0; i < printed.size() && i < max_printed_lines; ++i) {
        text += (i == 0 ? "" : i + 1 == printed.size() ? " and " : ", ") + hex_line(printed[i]);
    }
    if (printed.size() > max_printed_lines) text += " … (" + std::to_string(printed.size()) + " lines)";
    return printed.size() > 1 ? text + " in different runs" : text;
}

}  // namespace

tree_verdict judge_tree(std::span<const observation> lines, const tree_line_of& tree_line,
                        std::span<const scaling> scalings) {
    tree_verdict v;
    v.runs = lines.size();
    const auto seeds = by_seed(lines);
    for (const seed_lines& s : seeds) v.lines.push_back({s.seed, s.lines.front()});
    for (const scaling how : scalings) {
        const auto missed = std::find_if(seeds.begin(), seeds.end(), [&](const seed_lines& s) {
            return s.lines.size() != 1 || s.lines.front() != tree_line(s.seed, how);
        });
        if (missed == seeds.end()) {
            v.performed = how;
            v.misses.clear();
            return v;
        }
        v.misses.push_back({how, missed->seed, missed->lines, tree_line(missed->seed, how)});
    }
    return v;
}

std::string tree_verdict_text(const tree_verdict& v, const std::string& tree) {
    const std::string seeds = std::to_string(v.lines.size()) + " seeds";
    std::string text;
    if (v.performed) {
        text += "verdict      performs the tree: every line is the tree's, " + scaling_words(*v.performed) + "\n";
        text += "tree         " + shown_path(tree) + "\n";
        return text + "lines        " + seeds + ", every line the tree's in " + std::to_string(v.runs) + " runs\n";
    }
    text += "verdict      does not perform the tree: on some seed its line is not the tree's\n";
    text += "tree         " + shown_path(tree) + "\n";
    for (const tree_miss& m : v.misses) {
        text += "first miss   seed " + std::to_string(m.seed) + ", " + scaling_words(m.how) + ": the program printed " +
                printed_text(m.printed) + ", the tree gives " + hex_line(m.tree_line) + "\n";
    }
    return text + "lines        " + seeds + " in " + std::to_string(v.runs) + " runs\n";
}

std::string tree_verdict_json(const tree_verdict& v, const std::string& tree) {
    nlohmann::ordered_json doc;
    doc["verdict"] = v.performed ? "performs" : "differs";
    doc["tree"] = tree;
    doc["scaling"] = v.performed ? nlohmann::ordered_json(scaling_name(*v.performed)) : nullptr;
    doc["first_misses"] = nlohmann::ordered_json::array();
    for (const tree_miss& m : v.misses) {
        nlohmann::ordered_json printed = nlohmann::ordered_json::array();
        for (const std::uint64_t line : m.printed) printed.push_back(hex_line(line));
        doc["first_misses"].push_back({{"scaling", scaling_name(m.how)},
                                       {"seed", m.seed},
                                       {"printed", printed},
                                       {"tree", hex_line(m.tree_line)}});
    }
    doc["lines"] = nlohmann::ordered_json::object();
    for (const auto& o : v.lines) doc["lines"][std::to_string(o.seed)] = hex_line(o.bits);
    doc["runs"] = v.runs;
    // A path that is not UTF-8 is written with its bad bytes replaced.
    return doc.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace shufadd::explain
