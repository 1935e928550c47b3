// Naming the evaluation a build performed: a program's lines for the separating seeds, gathered
// by running it (each seed more than once) or read from a file, matched against every member of
// the family of evaluations, with how far the lines lie from the correctly rounded sum.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ulp_distance.h"
#include "evaluations/evaluations.h"

namespace shufadd::explain {

using evaluations::observation;

// How long one run of a program may take by default before it counts as hung, in seconds: far
// beyond a native run's milliseconds, and enough for an emulator's slow first start.
inline constexpr double default_run_seconds = 60;
// Runs of each seed by default: a program whose line changes from run to run (threads adding
// their parts in the order they finish) shows it within a few runs.
inline constexpr int default_repeats = 3;
// Most runs of each seed.
inline constexpr int max_repeats = 1000;

// Returns the seeds explain needs a line for: the family's separating seeds, on which every two
// members differ, then further seeds that make a build matching a member by coincidence on
// all of them, while performing another evaluation, far less likely.
std::vector<std::int32_t> explain_seeds();

// Largest lines file read, 16 MiB: some 700,000 rows, far more than any table of seeds needs.
inline constexpr std::uint64_t max_lines_file_bytes = std::uint64_t{16} << 20;

// A program to run once per seed, natively or under an emulator command (one word each).
struct program_under_test {
    std::string path;
    std::vector<std::string> emulator;
    std::chrono::milliseconds time_limit{0};
    std::string time_limit_text;  // the limit as given, for messages
};

// Returns the program's lines: repeats runs of each seed, in the order of seeds, a few at once.
// Throws a work_error naming the seed and what happened if a run cannot be
// started, outruns its time limit, fails, or prints anything but one report line.
std::vector<observation> run_for_seeds(const program_under_test& program, std::span<const std::int32_t> seeds,
                                       int repeats);

// Returns the rows of a lines file: "SEED,LINE" (a decimal seed, 16 hexadecimal digits), one a
// line, an optional "seed,line" header, blank lines and a CR before a newline allowed; a seed
// may have several rows (runs), with different lines if the program's lines vary. Every seed of
// required must be there. Throws a work_error naming the file, the line number and
// what is wrong.
std::vector<observation> read_lines_file(const std::string& text, const std::string& name,
                                         std::span<const std::int32_t> required);

// What a program's lines say of the build that made it.
enum class verdict_kind { strict, explained, unexplained, nondeterministic };

// How far lines lie from a reference line of their seed, in units in the last place.
struct distance {
    double mean = 0;           // of the absolute distances
    std::int64_t largest = 0;  // absolute
};

// A seed whose runs printed different lines.
struct varying_seed {
    std::int32_t seed;
    std::vector<std::uint64_t> lines;  // each distinct line, in the order first seen
};

struct verdict {
    verdict_kind kind;
    evaluations::search_result found;  // of the lines of a program whose lines do not vary
    std::vector<observation> lines;    // one per seed: the first line seen
    std::vector<varying_seed> varying;
    // For varying lines: the members that give some line seen, simplest first, and whether
    // every line seen is one of theirs.
    std::vector<evaluations::evaluation> varying_members;
    bool every_varying_line_a_member = false;
    // For varying lines: how many different lines explain's seeds printed, if too many to match
    // them one by one (then no member is said to give them); else 0.
    std::size_t lines_not_matched = 0;
    // For varying lines every one of which is a member's: a few members that give every line of
    // every seed between them (the fewest a greedy choice finds, each adding the most lines), in
    // that order; none unless each gives the lines of at least half of the seeds.
    std::vector<evaluations::evaluation> covering_members;
    // For varying lines: the OpenMP teams (chain members, simplest first) whose chunks, added in
    // some order of arrival, give every line seen of every seed.
    std::vector<evaluations::evaluation> arrival_teams;
    std::size_t runs = 0;  // lines read or run, repeats included
    distance from_exact, from_strict;
};

// Told how far a long judgement has come: its step, and the seeds done of those in all (both 0
// for a step that is not counted).
using judge_progress = std::function<void(const std::string& step, std::size_t done, std::size_t total)>;

// Returns the verdict on lines (every run of every seed): nondeterministic if a seed has two
// lines, else strict, the members that reproduce every line, or none; tells progress, if set,
// how far it has come.
verdict judge(std::span<const observation> lines, const judge_progress& progress = {});

// Returns the verdict for a reader, a few lines ending in a newline.
std::string verdict_text(const verdict& v);

// Returns the verdict as a JSON document: {"verdict": …, "models": […], "lines": {"SEED": "LINE"},
// "nearest": …, "distance": …, "varying": …}.
std::string verdict_json(const verdict& v);

// Whether a program performs one tree of additions (a tree reveal found in a routine): its
// lines compared with the tree's over the workload's values, under either scaling.

// Returns the line a tree gives for a seed, its values scaled as how says.
using tree_line_of = std::function<std::uint64_t(std::int32_t seed, scaling how)>;

// The first seed, in the order of the lines, on which a program's lines are not a tree's line
// under one scaling.
struct tree_miss {
    scaling how;
    std::int32_t seed;
    std::vector<std::uint64_t> printed;  // the seed's lines, each once, in the order first seen
    std::uint64_t tree_line;
};

struct tree_verdict {
    // The scaling (the first of those tried) under which every line of every seed is the tree's;
    // nothing if there is none.
    std::optional<scaling> performed;
    std::vector<tree_miss> misses;   // when none: the first miss under each scaling tried
    std::vector<observation> lines;  // one per seed, in the order first seen: the first line seen
    std::size_t runs = 0;            // lines read or run, repeats included
};

// Returns whether every line (every run of every seed) is tree_line's for its seed under one of
// scalings, tried in their order.
tree_verdict judge_tree(std::span<const observation> lines, const tree_line_of& tree_line,
                        std::span<const scaling> scalings);

// Returns the verdict for a reader, a few lines ending in a newline; tree names the tree's file
// (shown escaped).
std::string tree_verdict_text(const tree_verdict& v, const std::string& tree);

// Returns the verdict as a JSON document: {"verdict": "performs" | "differs", "tree": FILE,
// "scaling": "div" | "rcp" | null, "first_misses": [{"scaling", "seed", "printed", "tree"}],
// "lines": {"SEED": "LINE"}, "runs": N}.
std::string tree_verdict_json(const tree_verdict& v, const std::string& tree);

}  // namespace shufadd::explain
