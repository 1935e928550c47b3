// shufadd_sweep: the strict and relaxed lines of every seed in a range, their spread around
// the exact sum, the merge of sweeps of disjoint ranges, and resuming an interrupted sweep.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "checkpoint.h"
#include "output_file.h"
#include "process_guard.h"
#include "report.h"
#include "runner.h"

namespace {

using namespace shufadd::sweep;

// Exit statuses: bad options or arguments, and failures to read or write.
constexpr int exit_usage = 2;
constexpr int exit_io = EXIT_FAILURE;
// The range swept when none is given: quick, and enough to see the spread.
constexpr std::int64_t default_first = 0, default_last = 65535;
constexpr std::int64_t seed_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t seed_max = std::numeric_limits<std::int32_t>::max();
// Most parts a range can be split into: one per seed.
constexpr std::uint64_t max_shards = std::uint64_t{1} << 32;
// Most threads accepted, far beyond any machine's cores.
constexpr unsigned max_threads = 4096;
// How often a checkpoint is saved by default, and the bounds accepted, in seconds.
constexpr double default_checkpoint_every = 60, min_checkpoint_every = 0.001, max_checkpoint_every = 86400;
// The header row of the lines file.
constexpr char lines_header[] = "seed,strict,relaxed\n";

// A failure to report with a one-line message and an exit status.
struct failure : std::runtime_error {
    int status;
    failure(int s, const std::string& what) : std::runtime_error(what), status(s) {}
};

// Returns the seed in text: decimal digits with an optional sign, within the signed 32-bit
// seeds; option names the option in a message.
std::int64_t seed_option(const std::string& option, const std::string& text) {
    const char* begin = text.data();
    const char* const end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    std::int64_t seed = 0;
    const auto [stop, error] = std::from_chars(begin, end, seed);
    const bool decimal = begin != end && *begin != '+' && stop == end &&
                         (error == std::errc() || error == std::errc::result_out_of_range);
    if (!decimal) throw failure(exit_usage, option + ": \"" + text + "\" is not a decimal integer");
    if (error != std::errc() || seed < seed_min || seed > seed_max) {
        throw failure(exit_usage, option + ": " + text + " is outside the seeds " + std::to_string(seed_min) + " … " +
                                      std::to_string(seed_max));
    }
    return seed;
}

// Returns part K of N (1-based) of range, split into N nearly equal consecutive parts.
seed_range shard_of(const seed_range& range, const std::string& text) {
    std::uint64_t k = 0, n = 0;
    const char* const end = text.data() + text.size();
    const auto [slash, k_error] = std::from_chars(text.data(), end, k);
    const bool parsed = k_error == std::errc() && slash != end && *slash == '/' &&
                        std::from_chars(slash + 1, end, n).ptr == end && slash + 1 != end;
    if (!parsed || n == 0 || n > max_shards || k < 1 || k > n) {
        throw failure(exit_usage, "--shard: expected K/N with 1 <= K <= N <= 2^32, got \"" + text + "\"");
    }
    // floor(size · part / n), without overflow: both products stay below 2^64.
    const std::uint64_t size = range.size();
    const auto boundary = [&](std::uint64_t part) {
        return static_cast<std::int64_t>(size / n * part + size % n * part / n);
    };
    const std::int64_t begin = boundary(k - 1), finish = boundary(k);
    if (begin == finish) throw failure(exit_usage, "--shard " + text + ": the part is empty");
    return {range.first + begin, range.first + finish - 1};
}

// Returns path quoted for a POSIX shell where it needs to be.
std::string shell_quoted(const std::string& path) {
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-./+,:@") ==
        std::string::npos) {
        return path;
    }
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// Returns the size of the file at path, or −1 if there is none.
long long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Throws a usage failure if two of the named paths are one file. Each entry: what names it
// (an option) and the path; empty paths are skipped.
void check_distinct(const std::vector<std::pair<std::string, std::string>>& named) {
    std::map<std::string, std::string> seen;  // identity -> what named it first
    for (const auto& [what, path] : named) {
        if (path.empty()) continue;
        const auto [it, fresh] = seen.try_emplace(file_identity(path), what);
        if (!fresh) throw failure(exit_usage, it->second + " and " + what + " name the same file: " + path);
    }
}

// Opens an output, turning its error into a failure with the option named.
std::unique_ptr<output_file> open_output(const std::string& option, const std::string& path,
                                         output_mode mode = output_mode::replace,
                                         std::optional<std::uint64_t> resume_bytes = std::nullopt) {
    if (path.empty()) return nullptr;
    try {
        return std::make_unique<output_file>(path, mode, resume_bytes);
    } catch (const output_error& e) {
        throw failure(e.status, option + " " + e.what());
    }
}

// Writes the readable summary on standard output after the files are complete.
void print_summary(const summary& s, const exact_sums& exact, unsigned threads) {
    write_text(stdout, s, exact, threads);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw failure(exit_io, std::string("cannot write the summary on standard output: ") + std::strerror(errno));
    }
}

// Writes the JSON and SVG forms of s to their files, if any, and commits them.
void commit_summary_files(output_file* json, output_file* svg, const summary& s, const fingerprint& print) {
    try {
        if (json != nullptr) {
            std::fputs(to_json(s, print).c_str(), json->stream());
            json->commit();
        }
        if (svg != nullptr) {
            write_svg(svg->stream(), s, print.exact);
            svg->commit();
        }
    } catch (const output_error& e) {
        throw failure(exit_io, e.what());
    }
}

int merge_summaries(const std::vector<std::string>& inputs, const std::string& json_path,
                    const std::string& svg_path, const fingerprint& print) {
    check_distinct({{"--json", json_path}, {"--svg", svg_path}});
    const auto json = open_output("--json", json_path);
    const auto svg = open_output("--svg", svg_path);
    summary combined;
    for (const auto& path : inputs) {
        try {
            merge_into(combined, from_json(read_whole_file(path), print));
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            throw failure(exit_io, what.rfind(path + ": ", 0) == 0 ? what : path + ": " + what);
        }
    }
    commit_summary_files(json.get(), svg.get(), combined, print);
    print_summary(combined, print.exact, 0);
    return EXIT_SUCCESS;
}

// What a sweep run is given besides its plan.
struct run_settings {
    unsigned threads;
    progress_mode progress;
    std::string checkpoint;  // where its state is saved; empty for none
    double checkpoint_every;
    bool resuming;
};

// Sweeps plan from state and writes its outputs. Returns the exit status, or sets stopped_by
// to the signal that stopped it (the caller then ends the process by that signal).
int sweep(const sweep_plan& plan, sweep_state state, const run_settings& run, const shared_tables& tables,
          const fingerprint& print, int& stopped_by) {
    const bool saving = !run.checkpoint.empty();
    const std::string unfinished_lines = saving && !plan.lines.empty() ? plan.lines + ".unfinished" : "";
    check_distinct({{"--checkpoint", run.checkpoint},
                    {"--json", plan.json},
                    {"--lines", plan.lines},
                    {"--svg", plan.svg},
                    {"the unfinished lines", unfinished_lines}});

    // A finished sweep killed after committing its lines has no unfinished lines left.
    const bool lines_committed = run.resuming && state.done == plan.range.size() && !unfinished_lines.empty() &&
                                 !exists(unfinished_lines);
    if (lines_committed && file_size(plan.lines) != static_cast<long long>(state.lines_bytes)) {
        throw failure(exit_io, plan.lines + ": neither its unfinished lines nor the complete file of " +
                                   std::to_string(state.lines_bytes) + " bytes is there");
    }
    const auto json = open_output("--json", plan.json);
    const auto svg = open_output("--svg", plan.svg);
    std::unique_ptr<output_file> lines;
    if (!lines_committed) {
        if (saving) {
            lines = open_output("--lines", plan.lines, output_mode::resumable,
                                run.resuming ? std::optional(state.lines_bytes) : std::nullopt);
        } else {
            lines = open_output("--lines", plan.lines);
        }
    }
    if (lines && !run.resuming) {
        std::fputs(lines_header, lines->stream());
        state.lines_bytes = sizeof lines_header - 1;
    }

    std::uint64_t saved_done = state.done;
    const auto save = [&](const sweep_state& now) -> std::string {
        try {
            write_file_atomically(run.checkpoint, checkpoint_text({plan, now, run.checkpoint_every}, print));
            saved_done = now.done;
            return "";
        } catch (const output_error& e) {
            return "--checkpoint " + std::string(e.what());
        }
    };
    if (saving && !run.resuming) {
        if (lines) lines->sync();
        if (const std::string error = save(state); !error.empty()) {
            if (!unfinished_lines.empty()) unlink(unfinished_lines.c_str());
            throw failure(error.find(": not a regular file") != std::string::npos ? exit_usage : exit_io, error);
        }
    }

    sweep_options options{plan.range, run.threads, run.progress, lines.get(), {},
                          std::chrono::duration<double>(run.checkpoint_every), &stop_signals::requested()};
    if (saving) options.save = save;
    sweep_result result;
    {
        const stop_signals signals;
        result = run_sweep(tables, options, std::move(state));
    }
    const std::uint64_t total = plan.range.size();
    const auto how_far = [&](std::uint64_t done) {
        char share[32];
        std::snprintf(share, sizeof share, "%.1f", 100.0 * static_cast<double>(done) / static_cast<double>(total));
        return std::to_string(done) + " of " + std::to_string(total) + " seeds (" + share + " %)";
    };
    const std::string resume_hint =
        saving ? run.checkpoint + " keeps " + how_far(saved_done) + "; resume with: shufadd_sweep --resume " +
                     shell_quoted(run.checkpoint)
               : "swept " + how_far(result.state.done) + ", none of them kept without --checkpoint";
    if (result.end == sweep_end::stopped) {
        stopped_by = stop_signals::requested().load();
        std::fprintf(stderr, "shufadd_sweep: stopped by %s; %s\n", signal_name(stopped_by), resume_hint.c_str());
        return exit_io;
    }
    if (result.end == sweep_end::failed) throw failure(exit_io, result.failure + "; " + resume_hint);

    commit_summary_files(json.get(), svg.get(), result.state.prefix, print);
    if (lines) {
        try {
            lines->commit();
        } catch (const output_error& e) {
            throw failure(exit_io, std::string(e.what()) + "; " + resume_hint);
        }
    }
    if (saving) unlink(run.checkpoint.c_str());
    print_summary(result.state.prefix, print.exact, run.threads);
    return EXIT_SUCCESS;
}

int run(int argc, char** argv, int& stopped_by) {
    CLI::App app{"Sweeps a range of seeds in-process: the line shufadd_plain and shufadd_unrolled "
                 "print (strict) and the line shufadd_relaxed prints (relaxed) for every seed, "
                 "their distance from the exact sum, and how often they agree."};
    app.name("shufadd_sweep");
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::string from_text, to_text, shard, json_path, lines_path, svg_path, checkpoint_path, resume_path;
    std::string progress = "auto";
    double checkpoint_every = default_checkpoint_every;
    const std::map<std::string, progress_mode> progress_modes{
        {"auto", progress_mode::automatic}, {"never", progress_mode::never}, {"always", progress_mode::always}};

    auto* from_option = app.add_option("--from", from_text, "first seed, a decimal integer (default 0)")
                            ->type_name("SEED");
    auto* to_option = app.add_option("--to", to_text, "last seed, inclusive (default 65535)")->type_name("SEED");
    bool all = false;
    auto* all_option = app.add_flag("--all", all, "every seed, -2147483648 … 2147483647");
    all_option->excludes(from_option)->excludes(to_option);
    app.add_option("--threads", threads, "threads to sweep on (default: all cores)")
        ->check(CLI::Range(1u, max_threads));
    auto* shard_option =
        app.add_option("--shard", shard, "sweep only part K of N equal parts of the range")->type_name("K/N");
    auto* json_option = app.add_option("--json", json_path, "write the summary as JSON, for merge")->type_name("FILE");
    auto* lines_option =
        app.add_option("--lines", lines_path, "write one CSV row seed,strict,relaxed per seed")->type_name("FILE");
    auto* svg_option =
        app.add_option("--svg", svg_path, "write the distance histograms as an SVG plot")->type_name("FILE");
    app.add_option("--progress", progress, "progress line on standard error (default auto: when it is a terminal)")
        ->check(CLI::IsMember({"auto", "never", "always"}));
    auto* checkpoint_option =
        app.add_option("--checkpoint", checkpoint_path, "save the sweep's state in FILE, to resume it after a stop")
            ->type_name("FILE");
    auto* checkpoint_every_option = app.add_option("--checkpoint-every", checkpoint_every, "seconds between saves of the checkpoint (default 60)")
        ->check(CLI::Range(min_checkpoint_every, max_checkpoint_every));
    auto* resume_option =
        app.add_option("--resume", resume_path, "continue the sweep saved in FILE, with the options recorded there")
            ->type_name("FILE");
    for (auto* recorded : {from_option, to_option, all_option, shard_option, json_option, lines_option, svg_option,
                           checkpoint_option}) {
        resume_option->excludes(recorded);
    }

    auto* merge = app.add_subcommand("merge", "combine summaries of sweeps of disjoint ranges");
    std::vector<std::string> inputs;
    std::string merge_json, merge_svg;
    merge->add_option("summaries", inputs, "JSON summaries written by --json")->required()->type_name("FILE");
    auto* merge_json_option =
        merge->add_option("--json", merge_json, "write the combined summary as JSON")->type_name("FILE");
    auto* merge_svg_option =
        merge->add_option("--svg", merge_svg, "write the combined histograms as an SVG plot")->type_name("FILE");

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        throw failure(exit_usage, e.what());
    }
    for (const auto* option : {json_option, lines_option, svg_option, checkpoint_option, resume_option,
                               merge_json_option, merge_svg_option}) {
        if (option->count() > 0 && option->as<std::string>().empty()) {
            throw failure(exit_usage, option->get_name() + ": an empty path");
        }
    }
    if (occupy_closed_standard_descriptors()) {
        throw failure(exit_io, "cannot write the summary: standard output is closed");
    }
    std::signal(SIGPIPE, SIG_IGN);  // a reader that has gone shows as a write error instead

    const shared_tables tables;
    const fingerprint print = fingerprint_of(tables);

    if (merge->parsed()) {
        if (app.count_all() > 1 + merge->count_all()) {
            throw failure(exit_usage, "merge takes only summaries, --json and --svg");
        }
        return merge_summaries(inputs, merge_json, merge_svg, print);
    }

    run_settings settings{threads, progress_modes.at(progress), checkpoint_path, checkpoint_every,
                          resume_option->count() > 0};
    if (settings.resuming) {
        checkpoint saved;
        try {
            saved = checkpoint_from_text(read_whole_file(resume_path), print);
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            throw failure(exit_io, what.rfind(resume_path + ": ", 0) == 0 ? what : resume_path + ": " + what);
        }
        settings.checkpoint = resume_path;
        if (checkpoint_every_option->count() == 0) settings.checkpoint_every = saved.save_every;
        return sweep(saved.plan, std::move(saved.state), settings, tables, print, stopped_by);
    }

    seed_range range{default_first, default_last};
    if (all) range = {seed_min, seed_max};
    if (from_option->count() > 0) range.first = seed_option("--from", from_text);
    if (to_option->count() > 0) range.last = seed_option("--to", to_text);
    if (range.first > range.last) {
        throw failure(exit_usage, "the range " + std::to_string(range.first) + " … " + std::to_string(range.last) +
                                      " is empty");
    }
    if (shard_option->count() > 0) range = shard_of(range, shard);
    if (!checkpoint_path.empty() && exists(checkpoint_path)) {
        throw failure(exit_usage, "--checkpoint " + checkpoint_path + ": already exists; resume it with --resume " +
                                      shell_quoted(checkpoint_path) + ", or remove it to start afresh");
    }
    return sweep({range, json_path, lines_path, svg_path}, {}, settings, tables, print, stopped_by);
}

}  // namespace

int main(int argc, char** argv) {
    int stopped_by = 0;
    int status = EXIT_SUCCESS;
    try {
        status = run(argc, argv, stopped_by);
    } catch (const failure& f) {
        std::fprintf(stderr, "shufadd_sweep: %s\n", f.what());
        status = f.status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shufadd_sweep: %s\n", e.what());
        status = exit_io;
    }
    if (stopped_by != 0) end_by_signal(stopped_by);
    return status;
}
