// Running a program under test once per seed (and again), and reading its one line.
#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "common/cores.h"
#include "common/error.h"
#include "common/report_line.h"
#include "common/shown_text.h"
#include "explain/explain.h"
#include "process/process.h"
#include "process/program_text.h"

namespace shufadd::explain {

namespace {

// Runs of a program under way at once: enough to hide a process start, few enough for a
// machine that also runs an emulator per run.
constexpr unsigned max_concurrent_runs = 8;
// Characters of a program's output shown in a message.
constexpr std::size_t shown_characters = 40;
// Bytes of a run's standard output kept: a report line is 17; past this the run is stopped at
// once, so that a program pouring out text is neither held nor waited for.
constexpr std::size_t max_output_bytes = 1024;
// The seeds run besides the separating ones: the documented seeds, both ends of the range, and
// seeds spread over it. Near evaluations (two tails, say) agree on many seeds; each further
// seed halves, or better, the chance that an evaluation outside the family passes for a member.
constexpr std::int32_t confirming_seeds[] = {0,
                                             1,
                                             -1,
                                             7,
                                             42,
                                             -42,
                                             12345,
                                             -5,
                                             1000,
                                             -1000,
                                             65535,
                                             -65536,
                                             zero_state_seed,
                                             2147483647,
                                             -2147483647 - 1,
                                             123456789,
                                             -987654321,
                                             1000000007,
                                             -1234567890,
                                             2000000000,
                                             -31337,
                                             777777777};

// Returns the bit pattern of a report line: exactly 16 lower-case hexadecimal digits and a
// newline; nothing for any other output.
std::optional<std::uint64_t> parse_report(const std::string& out) {
    if (out.size() != line_length || out.back() != '\n') return std::nullopt;
    const read_line got = read_hex_line(std::string_view(out).substr(0, line_digits));
    if (got.fault != line_fault::none) return std::nullopt;
    return got.bits;
}

// Returns what a message says of a run's standard error when its standard output has no line:
// that it wrote nothing there, and the end of its standard error; "" when that is empty too.
std::string standard_error_alone(const process::outcome& result) {
    if (!result.out.empty() || result.err.empty()) return "";
    return "wrote nothing on standard output; on standard error: " + process::quoted_error_tail(result.err);
}

// Returns why out is not a report line, for a message.
std::string not_a_report_line(const std::string& out) {
    if (out.starts_with(process::byte_order_mark)) return "a byte-order mark before its digits";
    return "not one line of 16 lower-case hexadecimal digits";
}

// Returns the outcome of one run of program for seed, retrying an emulator's silent failure.
process::outcome run_once(const program_under_test& program, std::int32_t seed) {
    process::options how;
    how.emulator = program.emulator;
    how.time_limit = program.time_limit;
    how.out_limit = max_output_bytes;
    return process::run_retrying_emulator(program.path, {std::to_string(seed)}, how);
}

// Returns the line in a run's outcome; throws a work_error saying what went wrong instead.
observation line_of(const program_under_test& program, std::int32_t seed, const process::outcome& result) {
    const std::string run = shown_path(program.path) + " " + std::to_string(seed);
    if (result.out_capped) {
        throw work_error(run, "printed more than " + std::to_string(max_output_bytes) + " bytes (" +
                                  process::quoted_output(result.out, shown_characters) +
                                  "), not one report line; the run was stopped");
    }
    if (result.timed_out) {
        const std::string limit = "the time limit of " + program.time_limit_text + " s; the run was stopped";
        if (parse_report(result.out)) throw work_error(run, "printed its line but did not exit within " + limit);
        if (!result.out.empty()) {
            throw work_error(run, "printed " + process::quoted_output(result.out, shown_characters) +
                                      " and did not exit within " + limit);
        }
        const std::string alone = standard_error_alone(result);
        throw work_error(run, "no line within " + limit + (alone.empty() ? "" : "; it " + alone));
    }
    if (result.status != 0) {
        throw work_error(run,
                         "ended with status " + std::to_string(result.status) +
                             (result.err.empty() ? " and no message" : ": " + process::quoted_error_tail(result.err)));
    }
    const auto bits = parse_report(result.out);
    if (!bits) {
        if (const std::string alone = standard_error_alone(result); !alone.empty()) throw work_error(run, alone);
        throw work_error(run, "printed " + process::quoted_output(result.out, shown_characters) + ", " +
                                  not_a_report_line(result.out));
    }
    return {seed, *bits};
}

// Returns the failure of a program that could not be started: why, after the word that could
// not be (the emulator), unless it is the program itself.
work_error cannot_run(const program_under_test& program, const process::start_error& e) {
    return {"cannot run " + shown_path(program.path), e.word() == program.path ? e.reason() : e.what()};
}

}  // namespace

std::vector<std::int32_t> explain_seeds() {
    const auto separating = evaluations::separating_seeds();
    std::vector<std::int32_t> seeds(separating.begin(), separating.end());
    for (const std::int32_t seed : confirming_seeds) {
        if (std::find(seeds.begin(), seeds.end(), seed) == seeds.end()) seeds.push_back(seed);
    }
    return seeds;
}

std::vector<observation> run_for_seeds(const program_under_test& program, std::span<const std::int32_t> seeds,
                                       int repeats) {
    const std::size_t runs = seeds.size() * static_cast<std::size_t>(std::max(repeats, 1));
    // Each run's line, or the error that took its place; once a run fails no new run starts.
    // Run r is seed r % seeds.size(): every seed once, then every seed again.
    std::vector<std::optional<observation>> lines(runs);
    std::vector<std::optional<work_error>> errors(runs);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto worker = [&] {
        for (std::size_t r = next++; r < runs && !failed; r = next++) {
            const std::int32_t seed = seeds[r % seeds.size()];
            try {
                lines[r] = line_of(program, seed, run_once(program, seed));
            } catch (const process::start_error& e) {
                errors[r] = cannot_run(program, e);
            } catch (const work_error& e) {
                errors[r] = e;
            } catch (const std::exception& e) {
                errors[r] = work_error("cannot run " + shown_path(program.path), terminal_safe(e.what()));
            }
            if (errors[r]) failed = true;
        }
    };
    const unsigned workers = std::min<std::size_t>({runs, max_concurrent_runs, std::max(1u, available_cores())});
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();

    std::vector<observation> found;
    for (std::size_t r = 0; r < runs; ++r) {
        if (errors[r]) throw *errors[r];
        if (lines[r]) found.push_back(*lines[r]);
    }
    return found;
}

}  // namespace shufadd::explain
