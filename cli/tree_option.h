// The options --tree FILE and --scaling div|rcp, which model and explain share: a tree that
// reveal --json wrote, taken as an evaluation of the probe's workload.
#pragma once

#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "reveal/tree.h"
#include "workload/workload.h"

namespace shufadd::cli {

class tree_option {
public:
    // Declares --tree (what says what the verb does with the tree) and --scaling (scaling_help
    // says what happens without it) on app.
    void add(CLI::App& app, const std::string& what, const std::string& scaling_help);

    // Returns whether --tree was given.
    bool given() const { return path_option_->count() > 0; }

    // Returns the path --tree gave.
    const std::string& path() const { return path_; }

    // Throws an input_error for an empty --tree path, a --scaling that is not div or rcp, or a
    // --scaling without --tree.
    void check() const;

    // Returns the scaling --scaling gave, or nothing when it was not given.
    std::optional<scaling> chosen_scaling() const;

    // Returns the tree of the --tree file; throws a work_error naming the file and why it cannot
    // be read or is not a tree the workload can take.
    reveal::tree read() const;

private:
    std::string path_, scaling_text_;
    CLI::Option* path_option_ = nullptr;
    CLI::Option* scaling_option_ = nullptr;
};

}  // namespace shufadd::cli
