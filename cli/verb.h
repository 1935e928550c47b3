// The verbs of the shufadd command (sweep, merge, model, explain, …). Each is one class in a
// file of its own; a verb is added with that file and one line in verbs.cpp.
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace CLI {
class App;
}

namespace shufadd::cli {

// One verb: the options it declares, and what it does once they are parsed.
class verb {
public:
    virtual ~verb() = default;
    // Declares the verb's arguments and options on app, bound to the verb's members.
    virtual void add_options(CLI::App& app) = 0;
    // Does the work. Returns the exit status or throws an error (error.h); a verb stopped by a
    // signal sets stopped_by to it, and the process then ends by that signal.
    virtual int run(int& stopped_by) = 0;
};

// A verb as named on the command line: shufadd NAME ...
struct verb_entry {
    const char* name;
    const char* summary;  // one line, for the usage and --help
    std::unique_ptr<verb> (*make)();
};

// Returns value if option was given on the command line, else nothing.
template <class Option, class T>
std::optional<T> given(const Option* option, const T& value) {
    return option->count() > 0 ? std::optional<T>(value) : std::nullopt;
}

// Returns every verb, in the order the usage lists them.
const std::vector<verb_entry>& verbs();

}  // namespace shufadd::cli
