// The name the running command goes by in its messages.
#pragma once

#include <string>

namespace shufadd {

// Returns the name that starts every message of this process ("shufadd", or the alias it was
// started as); main sets it once, before any work.
inline std::string& command_name() {
    static std::string name = "shufadd";
    return name;
}

// Returns the command line that runs a sweep under the running command's name: "shufadd
// sweep", or the alias alone (a sweep is what it runs when no verb is named).
inline std::string sweep_command_text() { return command_name() == "shufadd" ? "shufadd sweep" : command_name(); }

}  // namespace shufadd
