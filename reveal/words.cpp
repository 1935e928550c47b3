#include "reveal/words.h"

#include <cstdio>
#include <string>

namespace shufadd::reveal {

namespace {

// Names of the family's members shown in the text when many share the tree (few values).
constexpr std::size_t max_names_shown = 4;

}  // namespace

std::string result_text(const reveal_result& r) {
    std::string text = "verdict      " + verdict_text(r.kind);
    if (r.kind == verdict::not_a_tree) text += ": " + reason_text(r.reason);
    if (r.kind == verdict::nondeterministic) {
        text += ": " + std::to_string(r.distinct) + " different answers to " + std::to_string(r.asks) +
                " asks of one request";
    }
    text += "\nvalues       " + std::to_string(r.n) +
            (r.values == number_format::binary64 ? "" : std::string(" ") + traits(r.values).name) + "\n";
    if (r.accumulator) text += std::string("accumulator  ") + traits(*r.accumulator).name + "\n";
    if (r.kind == verdict::tree) {
        std::string names;
        for (std::size_t i = 0; i < r.members.size() && i < max_names_shown; ++i) {
            names += (names.empty() ? "" : ", ") + r.members[i];
        }
        if (r.members.size() > max_names_shown) {
            names += " and " + std::to_string(r.members.size() - max_names_shown) +
                     " more with this tree (--json lists them)";
        }
        text += "name         " +
                (names.empty() ? std::string("none: no evaluation of the family has this tree") : names) + "\n";
    }
    if (!r.described.words.empty()) text += "description  " + r.described.words + "\n";
    char timing[64];
    std::snprintf(timing, sizeof timing, "%.2f s", r.seconds);
    return text + "requests     " + std::to_string(r.requests) + " in " + timing + "\n";
}

}  // namespace shufadd::reveal
