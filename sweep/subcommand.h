// The commands of shufadd_sweep: the sweep itself and its subcommands (merge, …). Each is one
// class in a file of its own; a subcommand is added with that file and one line in
// subcommands.cpp.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace CLI {
class App;
}

namespace shufadd::sweep {

// One command: the options it declares, and what it does once they are parsed.
class command {
public:
    virtual ~command() = default;
    // Declares the command's arguments and options on app, bound to the command's members.
    virtual void add_options(CLI::App& app) = 0;
    // Does the work. Returns the exit status or throws command_error; a command stopped by a
    // signal sets stopped_by to it, and the process then ends by that signal.
    virtual int run(int& stopped_by) = 0;
};

// A subcommand as listed on the command line: shufadd_sweep NAME ...
struct subcommand_entry {
    const char* name;
    const char* description;  // one line, for --help
    std::unique_ptr<command> (*make)();
};

// Returns value if option was given on the command line, else nothing.
template <class Option, class T>
std::optional<T> given(const Option* option, const T& value) {
    return option->count() > 0 ? std::optional<T>(value) : std::nullopt;
}

// Returns every subcommand, in the order --help lists them.
const std::vector<subcommand_entry>& subcommands();

// Returns the sweep itself, the command run when no subcommand is named.
std::unique_ptr<command> make_sweep_command();

}  // namespace shufadd::sweep
