// The one error of every verb: a one-line message and the exit status the command ends with.
#pragma once

#include <stdexcept>
#include <string>

#include "common/exit_status.h"

namespace shufadd {

// Every failure of a verb, thrown wherever it is found and turned into one line on standard
// error and the exit status by main.
struct command_error : std::runtime_error {
    int status;  // shufadd::exit_usage or shufadd::exit_failure
    command_error(int exit_status, const std::string& message) : std::runtime_error(message), status(exit_status) {}
};

// Returns the error of a command line at fault (status 2): a bad option, argument or path.
inline command_error usage_error(const std::string& message) { return {exit_usage, message}; }

// Returns the error of work that could not be done (status 1): a file, the system or the data
// refused.
inline command_error failure(const std::string& message) { return {exit_failure, message}; }

// Returns error with context put before its message ("CONTEXT: MESSAGE"), unless the message
// already starts with it; the status is kept.
inline command_error in_context(const std::string& context, const command_error& error) {
    const std::string message = error.what();
    if (message.rfind(context + ": ", 0) == 0) return error;
    return {error.status, context + ": " + message};
}

}  // namespace shufadd
