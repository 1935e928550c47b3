// Naming the evaluation a build performed: a program's lines for the separating seeds, gathered
// by running it or read from a file, matched against every member of the family of evaluations.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "evaluations.h"

namespace shufadd::explain {

using evaluations::observation;

// How long one run of a program may take by default before it counts as hung, in seconds: far
// beyond a native run's milliseconds, and enough for an emulator's slow first start.
inline constexpr double default_run_seconds = 60;

// Returns the seeds explain needs a line for: the family's separating seeds, on which every two
// members differ, then further seeds that make a build matching a member by coincidence on
// all of them, while performing another evaluation, far less likely.
std::vector<std::int32_t> explain_seeds();

// Largest lines file read: far more rows than any table of seeds needs.
inline constexpr std::uint64_t max_lines_file_bytes = std::uint64_t{1} << 20;

// A program to run once per seed, natively or under an emulator command (one word each).
struct program_under_test {
    std::string path;
    std::vector<std::string> emulator;
    std::chrono::milliseconds time_limit{0};
};

// Returns the program's line for each seed, in the order of seeds, running a few at once.
// Throws command_error (status 1) naming the seed and what happened if a run cannot be
// started, outruns its time limit, fails, or prints anything but one report line.
std::vector<observation> run_for_seeds(const program_under_test& program, std::span<const std::int32_t> seeds);

// Returns the rows of a lines file: "SEED,LINE" (a decimal seed, 16 hexadecimal digits), one a
// line, an optional "seed,line" header, blank lines and a CR before a newline allowed. Every seed
// of required must be there. Throws command_error (status 1) naming the file, the line number
// and what is wrong.
std::vector<observation> read_lines_file(const std::string& text, const std::string& name,
                                         std::span<const std::int32_t> required);

// What a program's lines say of the build that made it.
enum class verdict_kind { strict, explained, unexplained };

struct verdict {
    verdict_kind kind;
    evaluations::search_result found;
    std::vector<observation> lines;
};

// Returns the verdict on lines: strict, the members that reproduce every line, or none.
verdict judge(std::vector<observation> lines);

// Returns the verdict for a reader, a few lines ending in a newline.
std::string verdict_text(const verdict& v);

// Returns the verdict as a JSON document: {"verdict": …, "models": […], "lines": {"SEED": "LINE"}}.
std::string verdict_json(const verdict& v);

}  // namespace shufadd::explain
