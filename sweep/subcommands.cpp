// The subcommands of shufadd_sweep: one line each, the command itself in a file of its own.
#include "subcommand.h"

namespace shufadd::sweep {

std::unique_ptr<command> make_merge_command();
std::unique_ptr<command> make_model_command();
std::unique_ptr<command> make_explain_command();

const std::vector<subcommand_entry>& subcommands() {
    static const std::vector<subcommand_entry> entries{
        {"merge", "combine summaries of sweeps of disjoint ranges", make_merge_command},
        {"model", "print each seed's line under one evaluation of the family", make_model_command},
        {"explain", "name the evaluation a build of a probe program performed", make_explain_command},
    };
    return entries;
}

}  // namespace shufadd::sweep
