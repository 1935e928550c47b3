// The verbs of shufadd: one line each, the verb itself in a file of its own.
#include "cli/verb.h"

namespace shufadd::cli {

std::unique_ptr<verb> make_sweep_verb();
std::unique_ptr<verb> make_merge_verb();
std::unique_ptr<verb> make_model_verb();
std::unique_ptr<verb> make_explain_verb();
std::unique_ptr<verb> make_reveal_verb();

const std::vector<verb_entry>& verbs() {
    static const std::vector<verb_entry> entries{
        {"sweep", "every seed's strict and relaxed lines in a range, summarised, resumable", make_sweep_verb},
        {"merge", "combine summaries of sweeps of disjoint ranges", make_merge_verb},
        {"model", "print each seed's line under one evaluation of the family", make_model_verb},
        {"explain", "name the evaluation a build of a probe program performed", make_explain_verb},
        {"reveal", "the exact tree of additions of a summation routine that takes its values", make_reveal_verb},
    };
    return entries;
}

}  // namespace shufadd::cli
