// shufadd_sweep: the strict and relaxed lines of every seed in a range, their spread around
// the exact sum, and the merge of sweeps of disjoint ranges.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "exact.h"
#include "output_file.h"
#include "report.h"
#include "runner.h"

namespace {

using namespace shufadd::sweep;

// Exit statuses: bad options or arguments, and failures to read or write.
constexpr int exit_usage = 2;
// Also what main returns for an exception that is not a failure.
constexpr int exit_io = EXIT_FAILURE;
// The range swept when none is given: quick, and enough to see the spread.
constexpr std::int64_t default_first = 0, default_last = 65535;
// Limits are held in 64 bits so that the size of the full range, 2^32, and one past its last seed
// can be represented.
constexpr std::int64_t seed_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t seed_max = std::numeric_limits<std::int32_t>::max();
// Most parts a range can be split into: one per seed.
constexpr std::uint64_t max_shards = std::uint64_t{1} << 32;
// Most threads accepted, far beyond any machine's cores.
constexpr unsigned max_threads = 4096;

// A failure to report with a one-line message and an exit status.
struct failure : std::runtime_error {
    // What main returns to the shell after printing the message.
    int status;
    failure(int s, const std::string& what) : std::runtime_error(what), status(s) {}
};

// Returns part K of N (1-based) of range, split into N nearly equal consecutive parts.
seed_range shard_of(const seed_range& range, const std::string& text) {
    // Both start at 0, which the check below rejects, so a number too large for from_chars to
    // store is refused as well.
    std::uint64_t k = 0, n = 0;
    const char* const end = text.data() + text.size();
    const auto [slash, k_error] = std::from_chars(text.data(), end, k);
    // The second number must reach the end of the text, so "1/4x" fails; "1/" fails because
    // nothing follows the slash.
    const bool parsed = k_error == std::errc() && slash != end && *slash == '/' &&
                        std::from_chars(slash + 1, end, n).ptr == end && slash + 1 != end;
    if (!parsed || n == 0 || n > max_shards || k < 1 || k > n) {
        throw failure(exit_usage, "--shard: expected K/N with 1 <= K <= N <= 2^32, got \"" + text + "\"");
    }
    // floor(size · part / n), without overflow: both products stay below 2^64.
    const std::uint64_t size = range.size();
    const auto boundary = [&](std::uint64_t part) {
        // For 10 seeds in 3 parts the boundaries are 0, 3, 6 and 10, giving parts of 3, 3 and 4
        // seeds.
        return static_cast<std::int64_t>(size / n * part + size % n * part / n);
    };
    // Each part begins where the one before it finishes, so the N parts cover the range without
    // gap or overlap, as merge requires.
    const std::int64_t begin = boundary(k - 1), finish = boundary(k);
    // Happens when N exceeds the number of seeds: 2 seeds in 4 parts have boundaries 0, 0, 1, 1,
    // 2, so parts 1 and 3 are empty.
    if (begin == finish) throw failure(exit_usage, "--shard " + text + ": the part is empty");
    // The offsets are half-open while seed_range includes its last seed, hence the 1 taken off.
    return {range.first + begin, range.first + finish - 1};
}

// Reads the whole file unchanged. An empty file is an error too, since inserting no characters
// sets the stream's failure bit.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf())) throw failure(exit_io, path + ": cannot read");
    return text.str();
}

// These patterns are the reference for every distance and also mark a JSON summary with the tables
// it was made from, which from_json compares.
exact_sums exact_sums_of(const shared_tables& tables) {
    return {std::bit_cast<std::uint64_t>(exact_sum(tables.divided)),
            std::bit_cast<std::uint64_t>(exact_sum(tables.reciprocal))};
}

// Output files named on the command line, created before the work so that an unwritable path
// fails at once, and committed only once everything is written.
struct outputs {
    // Null where no path was given. Destroying one that was not committed removes its temporary
    // file.
    std::unique_ptr<output_file> json, lines, svg;

    // If a later path fails, the members already made are destroyed and clean up after themselves.
    outputs(const std::string& json_path, const std::string& lines_path, const std::string& svg_path) {
        try {
            if (!json_path.empty()) json = std::make_unique<output_file>(json_path);
            if (!lines_path.empty()) lines = std::make_unique<output_file>(lines_path);
            if (!svg_path.empty()) svg = std::make_unique<output_file>(svg_path);
        } catch (const std::runtime_error& e) {
            throw failure(exit_io, e.what());
        }
    }

    // Writes the summary to standard output and the files, then commits the files.
    void finish(const summary& s, const exact_sums& exact, unsigned threads) {
        // Standard output goes first, so that no file takes its final name if the summary could
        // not be printed.
        write_text(stdout, s, exact, threads);
        if (std::fflush(stdout) != 0) throw failure(exit_io, "cannot write the summary");
        try {
            // Write errors need no check here: they stay recorded in the stream, and commit()
            // tests for them.
            if (json) std::fputs(to_json(s, exact).c_str(), json->stream());
            if (svg) write_svg(svg->stream(), s, exact);
            // Files are renamed one at a time; a failure ends the loop, and the files not yet
            // committed are removed when this object goes.
            for (const auto* file : {&json, &lines, &svg}) {
                if (*file) (*file)->commit();
            }
        } catch (const std::runtime_error& e) {
            throw failure(exit_io, e.what());
        }
    }
};

// Parses the options, builds the tables, then either merges summaries or sweeps a range. Expected
// errors leave as failure, carrying their exit status.
int run(int argc, char** argv) {
    CLI::App app{"Sweeps a range of seeds in-process: the line shufadd_plain and shufadd_unrolled "
                 "print (strict) and the line shufadd_relaxed prints (relaxed) for every seed, "
                 "their distance from the exact sum, and how often they agree."};
    app.name("shufadd_sweep");
    std::int64_t first = default_first, last = default_last;
    // hardware_concurrency() may return 0 when the count is unknown.
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string shard, json_path, lines_path, svg_path;
    std::string progress = "auto";
    // The keys must match the names accepted by --progress below, since the lookup with at()
    // throws on a missing one.
    const std::map<std::string, progress_mode> progress_modes{
        {"auto", progress_mode::automatic}, {"never", progress_mode::never}, {"always", progress_mode::always}};

    // The limits guarantee that every seed fits the 32-bit type the runner casts it to.
    auto* from_option = app.add_option("--from", first, "first seed (default 0)")
                            ->check(CLI::Range(seed_min, seed_max));
    auto* to_option = app.add_option("--to", last, "last seed, inclusive (default 65535)")
                          ->check(CLI::Range(seed_min, seed_max));
    bool all = false;
    auto* all_option = app.add_flag("--all", all, "every seed, -2147483648 … 2147483647");
    all_option->excludes(from_option)->excludes(to_option);
    app.add_option("--threads", threads, "threads to sweep on (default: all cores)")
        ->check(CLI::Range(1u, max_threads));
    app.add_option("--shard", shard, "sweep only part K of N equal parts of the range")->type_name("K/N");
    app.add_option("--json", json_path, "write the summary as JSON, for merge")->type_name("FILE");
    app.add_option("--lines", lines_path, "write one CSV row seed,strict,relaxed per seed")->type_name("FILE");
    app.add_option("--svg", svg_path, "write the distance histograms as an SVG plot")->type_name("FILE");
    app.add_option("--progress", progress, "progress line on standard error (default auto: when it is a terminal)")
        ->check(CLI::IsMember({"auto", "never", "always"}));

    auto* merge = app.add_subcommand("merge", "combine summaries of sweeps of disjoint ranges");
    std::vector<std::string> inputs;
    // Kept apart from json_path and svg_path, so that options given before the word merge can be
    // noticed and refused.
    std::string merge_json, merge_svg;
    merge->add_option("summaries", inputs, "JSON summaries written by --json")->required()->type_name("FILE");
    merge->add_option("--json", merge_json, "write the combined summary as JSON")->type_name("FILE");
    merge->add_option("--svg", merge_svg, "write the combined histograms as an SVG plot")->type_name("FILE");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        throw failure(exit_usage, e.what());
    }

    // Built only after parsing, so that help and most usage errors do not wait for it.
    const shared_tables tables;
    const exact_sums exact = exact_sums_of(tables);

    if (merge->parsed()) {
        // The count includes the named application itself, hence the 1. Anything beyond that and
        // merge's own count is a top-level option, such as --threads 4 before merge.
        if (app.count_all() > 1 + merge->count_all()) {
            throw failure(exit_usage, "merge takes only summaries, --json and --svg");
        }
        outputs out(merge_json, "", merge_svg);
        summary combined;
        for (const auto& path : inputs) {
            const std::string text = read_file(path);
            try {
                // Listing the same summary twice fails here, because its seeds would be counted
                // twice.
                merge_into(combined, from_json(text, exact));
            } catch (const std::runtime_error& e) {
                throw failure(exit_io, path + ": " + e.what());
            }
        }
        out.finish(combined, exact, 0);
        return EXIT_SUCCESS;
    }

    seed_range range{first, last};
    if (all) range = {seed_min, seed_max};
    if (range.first > range.last) {
        throw failure(exit_usage, "the range " + std::to_string(first) + " … " + std::to_string(last) + " is empty");
    }
    // Applied last, so it divides whichever range was chosen: --all --shard 1/4 is the first
    // quarter of all seeds.
    if (!shard.empty()) range = shard_of(range, shard);

    outputs out(json_path, lines_path, svg_path);
    sweep_options options{range, threads, progress_modes.at(progress), nullptr};
    if (out.lines) {
        options.lines = out.lines->stream();
        // The heading has to be in the stream before run_sweep appends its rows.
        std::fputs("seed,strict,relaxed\n", options.lines);
    }
    summary result;
    try {
        result = run_sweep(tables, options);
    } catch (const std::runtime_error& e) {
        throw failure(exit_io, lines_path + ": " + e.what());
    }
    out.finish(result, exact, threads);
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The handler for failure precedes the general one, which would otherwise catch it and
        // lose its status.
        return run(argc, argv);
    } catch (const failure& f) {
        std::fprintf(stderr, "shufadd_sweep: %s\n", f.what());
        return f.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shufadd_sweep: %s\n", e.what());
        return exit_io;
    }
}
