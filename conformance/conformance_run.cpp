// Runs one build's three programs over a table of expected lines and prints one result per
// program: "pass", or the first mismatch as "seed S: expected X, got Y".
//
// Usage: conformance_run TABLE PLAIN UNROLLED RELAXED [EMULATOR [ARG...]]
// Exit status 0 when every program printed every expected line, 1 otherwise, 2 for usage.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "process.h"

namespace {

struct expected_row {
    std::string seed, strict, relaxed;
};

// Returns the result for one program, run through the emulator command if it is not empty:
// "pass" or its first mismatch.
std::string check_program(const std::vector<std::string>& emulator, const std::string& program,
                          const std::vector<expected_row>& table, bool strict) {
    for (const auto& row : table) {
        std::vector<std::string> command = emulator;
        command.push_back(program);
        command.push_back(row.seed);
        const auto got = testing_support::run(
            command.front(), std::vector<std::string>(command.begin() + 1, command.end()));
        const std::string& want = strict ? row.strict : row.relaxed;
        if (got.status != 0 || got.out != want + "\n" || !got.err.empty()) {
            std::string seen = got.out.empty() ? "nothing" : got.out.substr(0, got.out.find('\n'));
            if (got.status != 0) seen += " (exit " + std::to_string(got.status) + ")";
            if (!got.err.empty()) seen += " (stderr: " + got.err.substr(0, got.err.find('\n')) + ")";
            return "seed " + row.seed + ": expected " + want + ", got " + seen;
        }
    }
    return "pass";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: conformance_run TABLE PLAIN UNROLLED RELAXED [EMULATOR [ARG...]]\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<expected_row> table;
    for (expected_row row; in >> row.seed >> row.strict >> row.relaxed;) table.push_back(row);
    if (table.empty()) {
        std::cerr << "conformance_run: no expected lines in " << argv[1] << '\n';
        return 1;
    }
    const std::vector<std::string> emulator(argv + 5, argv + argc);
    bool all_pass = true;
    for (int p = 0; p < 3; ++p) {
        const std::string result = check_program(emulator, argv[2 + p], table, p < 2);
        all_pass = all_pass && result == "pass";
        std::cout << result << '\n';
    }
    return all_pass ? 0 : 1;
}
