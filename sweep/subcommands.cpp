// The subcommands of shufadd_sweep: one line each, the command itself in a file of its own.
#include "subcommand.h"

namespace shufadd::sweep {

std::unique_ptr<command> make_merge_command();

const std::vector<subcommand_entry>& subcommands() {
    static const std::vector<subcommand_entry> entries{
        {"merge", "combine summaries of sweeps of disjoint ranges", make_merge_command},
    };
    return entries;
}

}  // namespace shufadd::sweep
