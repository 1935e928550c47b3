// The --tree and --scaling options: reading the tree, checking the scaling.
#include "cli/tree_option.h"

#include "cli/arguments.h"
#include "common/error.h"
#include "common/shown_text.h"
#include "files/bounded_read.h"
#include "reveal/tree_file.h"

namespace shufadd::cli {

namespace {

// Characters of a --scaling value quoted in a message.
constexpr std::size_t shown_scaling_limit = 40;

}  // namespace

// CLI11 writes the parsed words into path_ and scaling_text_ by reference, so this object must
// stay in place until parsing is over. The other methods dereference the two option pointers kept
// here, so add comes before any of them.
void tree_option::add(CLI::App& app, const std::string& what, const std::string& scaling_help) {
    path_option_ = app.add_option("--tree", path_, what)->type_name("FILE");
    scaling_option_ =
        app.add_option("--scaling", scaling_text_,
                       "with --tree, the values divided by 1000000.0 (div) or multiplied by its reciprocal (rcp); " +
                           scaling_help)
            ->type_name("div|rcp");
}

void tree_option::check() const {
    // An absent --tree is passed as nothing, which keeps it distinct from one given as an empty
    // string.
    check_not_empty("--tree", given() ? std::optional(path_) : std::nullopt);
    if (scaling_option_->count() == 0) return;
    if (!given()) throw input_error("", "--scaling is for the values of a --tree, and no --tree is given");
    // Called only for its throw on a bad word; the result is dropped.
    chosen_scaling();
}

// The match is exact, so "DIV" throws, with at most the limit's worth of it quoted.
std::optional<scaling> tree_option::chosen_scaling() const {
    if (scaling_option_->count() == 0) return std::nullopt;
    if (scaling_text_ == "div") return scaling::division;
    if (scaling_text_ == "rcp") return scaling::reciprocal;
    throw input_error("--scaling", "\"" + shown_text(scaling_text_, shown_scaling_limit) + "\" is not div or rcp");
}

reveal::tree tree_option::read() const {
    return reveal::workload_tree(files::read_whole_file(path_, "a revealed tree", reveal::max_tree_file_bytes), path_);
}

}  // namespace shufadd::cli
