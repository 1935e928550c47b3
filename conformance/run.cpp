// Runs one build's three programs over a table of expected lines and prints one result per
// program: "pass"; "wrong lines: seed S: expected X, got Y" for the first mismatch (control
// characters shown as escapes); "wrong usage: …" if a call without a seed does not print the
// usage line with status 2; or "could not run: …" if the program cannot be started.
//
// Under an emulator, a run that ends with a failing status and no output at all, which the
// programs themselves never do (each of their failures says why on standard error), is the
// emulator failing to start the program (wine does so, rarely, on a loaded machine): it is
// tried again, up to twice, and each retry is noted on standard error ("retried: …").
//
// Usage: conformance_run TABLE PLAIN UNROLLED RELAXED [EMULATOR [ARG...]]
// Exit status 0 when every program passed, 1 otherwise, 2 for usage.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/exit_status.h"
#include "common/shown_text.h"
#include "process/process.h"

namespace {

namespace process = shufadd::process;

// Exit statuses a shell gives a command it could not execute or find.
constexpr int cannot_execute = 126, not_found = 127;
// Characters of a message quoted in a result.
constexpr std::size_t quoted_length = 200;

struct expected_row {
    std::string seed, strict, relaxed;
};

// Returns text as a message quotes it: escaped, and cut at quoted_length.
std::string visible(const std::string& text) { return shufadd::shown_text(text, quoted_length); }

// Returns the basename of a program path without a .exe or .js suffix: the name it reports.
std::string program_name(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    for (const std::string suffix : {".exe", ".js"}) {
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
        }
    }
    return name;
}

// Runs program with args through the emulator command, if any, trying again a run that the
// emulator ended silently, with a note on standard error.
process::outcome run_through(const std::vector<std::string>& emulator, const std::string& program,
                             const std::vector<std::string>& args) {
    process::options how;
    how.emulator = emulator;
    return process::run_retrying_emulator(program, args, how, [&](const process::outcome& got, int next_try) {
        std::cerr << "retried: " << program_name(program) << (args.empty() ? "" : " " + args.front()) << " under "
                  << emulator.front() << " ended with status " << got.status << " and no output; try " << next_try
                  << '\n';
    });
}

// Returns why got shows that the program could not run at all, or "" if it ran.
std::string run_failure(const process::outcome& got) {
    const bool killed = got.status > process::signal_status_base;
    if (got.out.empty() && (got.status == cannot_execute || got.status == not_found || killed)) {
        return "could not run: exit " + std::to_string(got.status) + " (stderr: " + visible(got.err) + ")";
    }
    return "";
}

// Returns the result for one program: "pass" or what went wrong first.
std::string check_program(const std::vector<std::string>& emulator, const std::string& program,
                          const std::vector<expected_row>& table, bool strict) {
    try {
        for (const auto& row : table) {
            const auto got = run_through(emulator, program, {row.seed});
            if (const std::string failure = run_failure(got); !failure.empty()) return failure;
            const std::string& want = strict ? row.strict : row.relaxed;
            if (got.status != 0 || got.out != want + "\n" || !got.err.empty()) {
                std::string seen = got.out.empty() ? "nothing" : visible(got.out);
                if (got.status != 0) seen += " (exit " + std::to_string(got.status) + ")";
                if (!got.err.empty()) seen += " (stderr: " + visible(got.err) + ")";
                return "wrong lines: seed " + row.seed + ": expected " + want + "\\n, got " + seen;
            }
        }
        const auto usage = run_through(emulator, program, {});
        const std::string usage_line = "usage: " + program_name(program) + " SEED\n";
        if (usage.status != shufadd::exit_usage || !usage.out.empty() || usage.err != usage_line) {
            return "wrong usage: expected status " + std::to_string(shufadd::exit_usage) + " and \"" +
                   visible(usage_line) + "\" on standard error, got status " + std::to_string(usage.status) +
                   " and \"" + visible(usage.err) + "\"";
        }
    } catch (const shufadd::error& e) {
        return std::string("could not run: ") + e.what();
    }
    return "pass";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: conformance_run TABLE PLAIN UNROLLED RELAXED [EMULATOR [ARG...]]\n";
        return shufadd::exit_usage;
    }
    std::ifstream in(argv[1]);
    std::vector<expected_row> table;
    for (expected_row row; in >> row.seed >> row.strict >> row.relaxed;) table.push_back(row);
    if (table.empty()) {
        std::cerr << "conformance_run: no expected lines in " << argv[1] << '\n';
        return shufadd::exit_failure;
    }
    const std::vector<std::string> emulator(argv + 5, argv + argc);
    bool all_pass = true;
    for (int p = 0; p < 3; ++p) {
        const std::string result = check_program(emulator, argv[2 + p], table, p < 2);
        all_pass = all_pass && result == "pass";
        std::cout << result << '\n';
    }
    return all_pass ? shufadd::exit_ok : shufadd::exit_failure;
}
