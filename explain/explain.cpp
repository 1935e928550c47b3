#include "explain.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <thread>

#include <nlohmann/json.hpp>

#include "error.h"
#include "process.h"
#include "shown_text.h"
#include "report_line.h"

namespace shufadd::explain {


namespace {

// Runs of a program under way at once: enough to hide a process start, few enough for a
// machine that also runs an emulator per run.
constexpr unsigned max_concurrent_runs = 8;
// Characters of a program's output or of a bad row shown in a message.
constexpr std::size_t shown_characters = 40;
// The seeds run besides the separating ones: the documented seeds, both ends of the range, and
// seeds spread over it. Near evaluations (two tails, say) agree on many seeds; each further
// seed halves, or better, the chance that an evaluation outside the family passes for a member.
constexpr std::int32_t confirming_seeds[] = {
    0,          1,          -1,         7,           42,          -42,        12345,     -5,
    1000,       -1000,      65535,      -65536,      zero_state_seed,   2147483647, -2147483647 - 1,
    123456789,  -987654321, 1000000007, -1234567890, 2000000000,  -31337,     777777777};
// Milliseconds in a second, for the time limit in messages.
constexpr double milliseconds_per_second = 1000;

// Returns text as a message quotes it: escaped, and cut at shown_characters.
std::string shown(const std::string& text) {
    return shown_text(text, shown_characters);
}

// Returns the bit pattern of a report line: exactly 16 lower-case hexadecimal digits and a
// newline; nothing for any other output.
std::optional<std::uint64_t> parse_report(const std::string& out) {
    if (out.size() != line_length || out.back() != '\n') return std::nullopt;
    const read_line got = read_hex_line(std::string_view(out).substr(0, line_digits));
    if (got.fault != line_fault::none) return std::nullopt;
    return got.bits;
}

// Returns the first line of text, for a program's message.
std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// Returns the outcome of one run of program for seed, retrying an emulator's silent failure.
process::outcome run_once(const program_under_test& program, std::int32_t seed) {
    process::options how;
    how.emulator = program.emulator;
    how.time_limit = program.time_limit;
    return process::run_retrying_emulator(program.path, {std::to_string(seed)}, how);
}

// Returns the line in a run's outcome; throws command_error saying what went wrong instead.
observation line_of(const program_under_test& program, std::int32_t seed, const process::outcome& result) {
    const std::string run = "explain: " + program.path + " " + std::to_string(seed);
    if (result.timed_out) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", program.time_limit.count() / milliseconds_per_second);
        throw failure(run + ": no line within the time limit of " + seconds + " s; the run was stopped");
    }
    if (result.status != 0) {
        const std::string said = first_line(result.err);
        throw failure(run + ": ended with status " + std::to_string(result.status) +
                      (said.empty() ? " and no message" : ": \"" + shown(said) + "\""));
    }
    const auto bits = parse_report(result.out);
    if (!bits) {
        throw failure(run + ": printed \"" + shown(result.out) + "\", not one line of 16 hexadecimal digits");
    }
    return {seed, *bits};
}

// Returns the seed and line of a lines file's row "SEED,LINE"; throws command_error, where
// naming the file and line, if it is anything else.
observation parse_row(const std::string& row, const std::string& where) {
    const std::size_t comma = row.find(',');
    if (comma == std::string::npos) {
        throw failure(where + "\"" + shown(row) + "\" is not SEED,LINE");
    }
    std::int32_t seed = 0;
    const char* const seed_end = row.data() + comma;
    const auto [stop, error] = std::from_chars(row.data(), seed_end, seed);
    if (comma == 0 || error != std::errc() || stop != seed_end) {
        throw failure(where + "\"" + shown(row.substr(0, comma)) + "\" is not a seed (a signed 32-bit decimal)");
    }
    const read_line got = read_hex_line(std::string_view(row).substr(comma + 1));
    if (got.fault != line_fault::none) {
        throw failure(where + "\"" + shown(row.substr(comma + 1)) + "\" is not a report line: " +
                      line_fault_reason(got.fault));
    }
    return {seed, got.bits};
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

std::vector<observation> run_for_seeds(const program_under_test& program, std::span<const std::int32_t> seeds) {
    // Each seed's line, or the error that took its place; once a run fails no new run starts.
    std::vector<std::optional<observation>> lines(seeds.size());
    std::vector<std::optional<command_error>> errors(seeds.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto worker = [&] {
        for (std::size_t i = next++; i < seeds.size() && !failed; i = next++) {
            try {
                lines[i] = line_of(program, seeds[i], run_once(program, seeds[i]));
            } catch (const command_error& e) {
                errors[i] = e;
            } catch (const std::exception& e) {
                errors[i] = failure("explain: cannot run " + program.path + ": " + e.what());
            }
            if (errors[i]) failed = true;
        }
    };
    const unsigned workers = std::min<std::size_t>({seeds.size(), max_concurrent_runs,
                                                    std::max(1u, std::thread::hardware_concurrency())});
    std::vector<std::thread> threads;
    for (unsigned w = 1; w < workers; ++w) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();

    std::vector<observation> found;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        if (errors[i]) throw *errors[i];
        if (lines[i]) found.push_back(*lines[i]);
    }
    return found;
}

std::vector<observation> read_lines_file(const std::string& text, const std::string& name,
                                         std::span<const std::int32_t> required) {
    std::map<std::int32_t, std::uint64_t> rows;
    std::vector<observation> lines;
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string row = text.substr(start, end - start);
        start = end + 1;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (row.empty() || (number == 1 && row == "seed,line")) continue;
        const std::string where = name + ":" + std::to_string(number) + ": ";
        const observation o = parse_row(row, where);
        const auto [known, added] = rows.emplace(o.seed, o.bits);
        if (!added && known->second != o.bits) {
            throw failure(where + "seed " + std::to_string(o.seed) + " has two different lines");
        }
        if (added) lines.push_back(o);
    }
    for (const std::int32_t seed : required) {
        if (!rows.contains(seed)) {
            throw failure(name + ": no line for seed " + std::to_string(seed) +
                          "; every seed of `shufadd explain --print-seeds` is needed");
        }
    }
    return lines;
}

verdict judge(std::vector<observation> lines) {
    auto found = evaluations::search(lines, evaluations::family());
    verdict_kind kind = verdict_kind::unexplained;
    if (!found.reproducing.empty()) {
        kind = found.reproducing.front() == evaluations::strict ? verdict_kind::strict : verdict_kind::explained;
    }
    return {kind, std::move(found), std::move(lines)};
}

std::string verdict_text(const verdict& v) {
    const auto named = [](const evaluations::evaluation& e) {
        return evaluations::canonical_text(e) + ": " + evaluations::describe(e);
    };
    const std::string seeds = std::to_string(v.lines.size()) + " seeds";
    std::string text;
    if (v.kind != verdict_kind::unexplained) {
        text += "verdict      " + std::string(v.kind == verdict_kind::strict ? "strict" : "explained") + "\n";
        text += "evaluation   " + named(v.found.reproducing.front()) + "\n";
        for (std::size_t i = 1; i < v.found.reproducing.size(); ++i) {
            text += "also         " + named(v.found.reproducing[i]) + "\n";
        }
        return text + "lines        " + seeds + ", every line reproduced\n";
    }
    const auto& nearest = v.found.nearest;
    const auto missed = std::find_if(v.lines.begin(), v.lines.end(),
                                     [&](const observation& o) { return o.seed == v.found.nearest_miss; });
    const evaluations::prepared_seed seed(v.found.nearest_miss);
    text += "verdict      unexplained: no evaluation of the family reproduces every line\n";
    text += "nearest      " + named(nearest) + "\n";
    text += "first miss   seed " + std::to_string(v.found.nearest_miss) + ": the program printed " +
            (missed != v.lines.end() ? hex_line(missed->bits) : std::string("?")) + ", " +
            evaluations::canonical_text(nearest) + " gives " + hex_line(evaluations::total_bits(nearest, seed)) +
            " (after " + std::to_string(v.found.nearest_run) + " of " + seeds + " reproduced)\n";
    return text;
}

std::string verdict_json(const verdict& v) {
    static constexpr const char* kinds[] = {"strict", "explained", "unexplained"};
    nlohmann::ordered_json doc;
    doc["verdict"] = kinds[static_cast<int>(v.kind)];
    doc["models"] = nlohmann::ordered_json::array();
    for (const auto& e : v.found.reproducing) doc["models"].push_back(evaluations::canonical_text(e));
    doc["lines"] = nlohmann::ordered_json::object();
    for (const auto& o : v.lines) doc["lines"][std::to_string(o.seed)] = hex_line(o.bits);
    return doc.dump(1) + "\n";
}

}  // namespace shufadd::explain
