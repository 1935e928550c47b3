/*
 * Finds the file a command word would run, and refuses an output that is the same file as an
 * input. A caller can add what command_file returns to the inputs, and check_outputs_not_inputs
 * then throws at the first match.
 */
#include "cli/inputs.h"

#include <unistd.h>

#include <cstdlib>

#include "common/error.h"
#include "common/shown_text.h"
#include "files/output_file.h"

namespace shufadd::cli {

std::string command_file(const std::string& word) {
    if (word.find('/') != std::string::npos) return word;
    const char* const path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        // An empty entry in PATH means the current folder. The loop runs while start <= size so
        // that a trailing colon, as in "/bin:", still yields its empty last entry.
        const std::string folder = colon == start ? "." : folders.substr(start, colon - start);
        const std::string candidate = folder + "/" + word;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = colon + 1;
    }
    return "";
}

void check_outputs_not_inputs(const std::vector<named_file>& outputs, const std::vector<named_file>& inputs) {
    for (const auto& [output, output_name] : outputs) {
        if (output.empty()) continue;
        const std::string written = files::file_identity(output);
        for (const auto& [input, input_name] : inputs) {
            if (input.empty() || files::file_identity(input) != written) continue;
            throw input_error(
                output_name + " " + shown_path(output),
                "is " + input_name + " (" + shown_path(input) + "); an output never replaces what is read or run");
        }
    }
}

}  // namespace shufadd::cli
