// shufadd reveal [--n N|N1,N2,...|A..B] [--format F] [--products] [--env VAR=v1,...] [--offsets K1,...]
// [--json FILE] [--svg FILE] [--timeout S] [--progress WHEN] -- COMMAND [ARG...]: the exact tree of additions of a
// summation routine that takes its values, learnt from its answers over the line protocol,
// verified, named, described and drawn; or, over several sizes, settings or offsets, a scan of
// where the tree changes (reveal/scan.h).
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/inputs.h"
#include "cli/standard_output.h"
#include "cli/verb.h"
#include "cli/work_progress.h"
#include "common/error.h"
#include "common/exit_status.h"
#include "common/report_line.h"
#include "common/shown_text.h"
#include "files/outputs.h"
#include "process/conversation.h"
#include "process/program_text.h"
#include "reveal/family.h"
#include "reveal/json.h"
#include "reveal/outputs.h"
#include "reveal/products.h"
#include "reveal/reveal.h"
#include "reveal/scan.h"
#include "reveal/svg.h"
#include "reveal/words.h"

namespace shufadd::cli {

namespace {

// Values summed by default: the probe's table.
constexpr std::int64_t default_values = 10000;
// Most seconds accepted as the time limit of one answer: a day.
constexpr double max_answer_seconds = 86400;
// Seconds added to the time limit of an answer per million values: a request listing every value
// of 10^6 is some 24 MB to write, read and parse.
constexpr double seconds_per_million_values = 10;
constexpr double values_per_million = 1e6;
// Characters of an argument quoted in a message.
constexpr std::size_t shown_argument_limit = 40;
// Digits of the widest answer: an x87 extended total.
constexpr std::size_t x87_digits = 20;
// Longest answer accepted, in bytes without its newline: the most totals an answer may give,
// each of the widest format's 20 digits and a space.
constexpr std::size_t answer_limit = (x87_digits + 1) * reveal::max_outputs;
// The values' format --format names by default.
constexpr const char* default_format = "binary64";

class reveal_verb : public verb {
public:
    void add_options(CLI::App& app) override {
        app.add_option("--n", values_text_,
                       "values the routine sums (default 10000, or the most the format takes; from 2 to 67108864 "
                       "binary64, 16777218 binary32, 2050 binary16, 258 bfloat16 values; 16386 binary16 and 16777218 "
                       "bfloat16 values added and answered in binary32); a list N1,N2,... (at most "
                       "64) or a range A..B scans them: a range at its ends, powers of 2 and 1.5 x powers of 2, "
                       "bisected where the shape changes")
            ->type_name("N|N1,N2,...|A..B");
        app.add_option("--format", format_text_,
                       "the values' format: binary64 (default), binary32, binary16 or bfloat16, each HEX of its "
                       "width (16, 8, 4, 4 digits); an answer's width is its format (4 the values' own, 8 binary32, "
                       "16 binary64, 20 x87 extended)")
            ->type_name("F");
        app.add_flag("--products", products_,
                     "reveal a dot, matrix-vector or matrix product: the tree with every weight 1.0, then whether "
                     "each product is rounded before it is added or fused into the addition (requests' items "
                     "INDEX=HEX*HEX give a value and its weight)");
        app.add_flag("--confirm-all", confirm_all_,
                     "confirm a known shape on every addition however many values (n - 1 requests of n values; "
                     "from 65536 binary64 values on, by default, on a sample of its heights)");
        env_option_ =
            app.add_option("--env", env_text_,
                           "run the routine under each value of an environment variable (at most 16) and say where "
                           "the tree depends on it")
                ->type_name("VAR=v1,v2,...");
        offsets_option_ =
            app.add_option("--offsets", offsets_text_,
                           "run the routine with its values at each offset (0 to 511 values) from an aligned buffer, "
                           "through SHUFADD_OFFSET, which the adapters read, and say where the tree depends on it")
                ->type_name("K1,K2,...|A..B");
        json_option_ =
            app.add_option("--json", json_path_,
                           "write the tree and the verdict as JSON (a scan: every size's result and the summaries)")
                ->type_name("FILE");
        svg_option_ = app.add_option("--svg", svg_path_, "draw the tree as SVG (one size only)")->type_name("FILE");
        app.add_option("--timeout", seconds_text_,
                       "seconds to wait for each answer before the routine counts as hung, plus 10 s per million "
                       "values (default 10); the clock restarts at every byte of an answer")
            ->type_name("SECONDS");
        add_progress_option(app, progress_text_);
        app.add_option("COMMAND", command_, "the routine's program and its arguments, after --")
            ->required()
            ->type_name("COMMAND [ARG...]");
        app.footer(
            "Each answer may take --timeout seconds plus 10 s per million values of N (default: 10 s at N = "
            "10000, 20 s at 10^6, 110 s at 10^7), counted from the previous answer's last byte, or from the "
            "request when it is the first of its round: a routine that keeps answering is never taken for hung, "
            "however long the whole reveal takes.\n\n"
            "A routine that gives several totals per request answers with all of them on one line, separated by "
            "single spaces: each total's tree is revealed, over the values it depends on.\n\n"
            "What the routine starts ends with it: on Linux even what leaves its process group (setsid), and, when "
            "reveal is killed by SIGKILL, what is still in the routine's process tree and what had left it and been "
            "handed to reveal (all but what was handed over in its last 50 ms); elsewhere (macOS) only the "
            "routine's process group is ended.");
    }

    int run(int&) override {
        const std::optional<reveal::number_format> format = reveal::format_named(format_text_);
        if (!format || std::find(std::begin(reveal::value_formats), std::end(reveal::value_formats), *format) ==
                           std::end(reveal::value_formats)) {
            throw input_error("--format", shown_text(format_text_, shown_argument_limit) +
                                              " is not a format of values: binary64, binary32, binary16 or bfloat16");
        }
        values_format_ = *format;
        const reveal::size_plan plan = sizes();
        std::vector<reveal::setting> settings;
        if (env_option_->count() > 0) settings.push_back(reveal::parse_setting(env_text_, "--env"));
        if (offsets_option_->count() > 0) settings.push_back(reveal::parse_offsets(offsets_text_, "--offsets"));
        const bool scanning = plan.sizes.size() > 1 || !settings.empty();
        if (scanning && products_) {
            throw input_error("--products",
                              "reveals one routine at one size, and a scan (several sizes, --env or "
                              "--offsets) reveals many");
        }
        if (scanning && svg_option_->count() > 0) {
            throw input_error("--svg", "draws one tree, and a scan (several sizes, --env or --offsets) reveals many");
        }
        const double seconds = seconds_of(seconds_text_);
        if (!(seconds > 0 && seconds <= max_answer_seconds)) {
            throw input_error("--timeout", shown_text(seconds_text_, shown_argument_limit) +
                                               " is not a number of seconds above 0 and at most 86400");
        }
        const std::string program = command_file(command_.front());
        if (program.empty() || access(program.c_str(), X_OK) != 0) {
            throw work_error("cannot run " + shown_path(command_.front()),
                             program.empty() ? "not found in PATH" : std::strerror(errno));
        }
        check_not_empty("--json", given(json_option_, json_path_));
        check_not_empty("--svg", given(svg_option_, svg_path_));
        files::check_distinct({{"--json", json_path_}, {"--svg", svg_path_}});
        check_outputs_not_inputs({{json_path_, "--json"}, {svg_path_, "--svg"}}, command_files(program));
        const auto json = files::open_output("--json", json_path_);
        const auto svg = files::open_output("--svg", svg_path_);

        work_progress progress(progress_mode_of(progress_text_), "requests");
        process::conversation_options how;
        how.time_limit = answer_time_limit(seconds, *std::max_element(plan.sizes.begin(), plan.sizes.end()));
        how.answer_limit = answer_limit;
        how.answer_fault = [this](std::string_view line) { return answer_fault(line); };
        how.on_progress = [&progress](std::size_t answered) { progress.update(static_cast<std::int64_t>(answered)); };
        if (scanning) return run_scan(plan, settings, how, json.get(), progress);

        process::conversation routine = start(how);
        const std::jthread naming = members_prepared_aside();
        const reveal::outputs_result result = [&] {
            try {
                // A routine that takes no weights refuses at once, not after the tree is revealed.
                if (products_) reveal::ask_a_weight(answers_of(routine, progress), plan.sizes.front());
                reveal::outputs_result r =
                    reveal::reveal_outputs(answers_of(routine, progress), plan.sizes.front(), reveal_options(progress));
                if (products_) {
                    progress.step("probing how products are added", 0);
                    reveal::reveal_products(answers_of(routine, progress), r, values_format_,
                                            answers_format_.value_or(values_format_));
                }
                return r;
            } catch (reveal::answer_order_error& e) {
                e.within(shown_path(command_.front()));  // a break of the protocol, as the conversation's
                throw;
            }
        }();
        progress.end();
        finish(routine);

        // The SVG is renamed into place first and the JSON last: a new JSON, the record a
        // script reads, always has its drawing beside it.
        std::exception_ptr unwritten;
        try {
            files::write_all_or_none({{"--svg", svg.get(), svg ? reveal::outputs_svg(result) : ""},
                                      {"--json", json.get(), json ? reveal::outputs_json(result).dump(1) + "\n" : ""}});
        } catch (const shufadd::error&) {
            unwritten = std::current_exception();  // reported after the verdict, which was reached
        }
        write_verdict(reveal::outputs_text(result), unwritten);
        if (unwritten) std::rethrow_exception(unwritten);
        return exit_ok;
    }

private:
    // Returns a thread building what naming the tree takes while the routine starts (a Python
    // routine takes a tenth of a second to), or none when no thread can be started: the tree
    // is then named without it.
    static std::jthread members_prepared_aside() {
        try {
            return std::jthread([] {
                try {
                    reveal::prepare_members();
                } catch (...) {}  // naming the tree does it again, and says what fails
            });
        } catch (const std::system_error&) {
            return {};
        }
    }

    // Returns the conversation with the routine, started; throws a work_error if it cannot start.
    process::conversation start(const process::conversation_options& how) const {
        try {
            return process::conversation(command_.front(), {command_.begin() + 1, command_.end()}, how);
        } catch (const process::conversation_error& e) {
            throw work_error("cannot run " + shown_path(command_.front()), e.reason());
        }
    }

    // Returns how long one answer may take: seconds, plus seconds_per_million_values for every
    // million values of n (requests that list every value take longer to write and read).
    static std::chrono::milliseconds answer_time_limit(double seconds, std::int64_t n) {
        const double total = seconds + seconds_per_million_values * static_cast<double>(n) / values_per_million;
        return std::chrono::milliseconds(static_cast<long long>(std::ceil(total * 1000)));
    }

    // Returns the sizes --n names (10000 without it, or the most the values' format takes if
    // smaller); throws an input_error for sizes parse_sizes refuses or more than the format counts,
    // saying why there is a most.
    reveal::size_plan sizes() const {
        const reveal::value_limit most = reveal::limit_when_wider(values_format_);
        const std::int32_t own = reveal::limit_in(values_format_).most;
        const std::string text =
            values_text_.empty() ? std::to_string(std::min<std::int64_t>(default_values, own)) : values_text_;
        const reveal::size_plan plan =
            reveal::parse_sizes(text, "--n", " (" + reveal::limit_in(reveal::number_format::binary64).why + ")");
        if (plan.high > most.most || plan.sizes.back() > most.most) {
            throw input_error("--n", shown_text(text, shown_argument_limit) + " is not a number of " +
                                         reveal::traits(values_format_).name + " values from 2 to " +
                                         std::to_string(most.most) + " (" + most.why +
                                         (own < most.most ? "; " + std::to_string(own) + " when added in " +
                                                                reveal::traits(values_format_).name
                                                          : "") +
                                         ")");
        }
        return plan;
    }

    // Returns the options of a reveal in the values' format, the answers' format as the first
    // answer gave it, each step told to progress.
    reveal::reveal_options reveal_options(work_progress& progress) const {
        reveal::reveal_options options;
        options.on_step = [&progress](const reveal::reveal_step& s) { progress.step(s.name, s.expected); };
        options.values = values_format_;
        options.answers = [this] { return answers_format_.value_or(values_format_); };
        if (confirm_all_) options.sampled_from = std::numeric_limits<std::int32_t>::max();
        return options;
    }

    // Reveals the routine over plan's sizes under every combination of settings, each
    // combination in a conversation of its own, each size's line printed as it is revealed; writes
    // the scan's JSON (also when it stopped) and its summary. Returns exit_ok, or throws the
    // reason the scan stopped after what it kept is written.
    int run_scan(const reveal::size_plan& plan, const std::vector<reveal::setting>& settings,
                 process::conversation_options how, files::output_file* json, work_progress& progress) const {
        std::optional<process::conversation> routine;
        std::size_t routine_run = 0;
        const auto reveal_at = [&](std::size_t run, std::int32_t n) {
            if (!routine || routine_run != run) {
                routine.reset();
                how.environment = environment_of(settings, run);
                routine.emplace(start(how));
                routine_run = run;
            }
            try {
                return reveal::reveal(one_total_each(answers_of(*routine, progress)), n, reveal_options(progress));
            } catch (reveal::answer_order_error& e) {
                e.within(shown_path(command_.front()));  // a break of the protocol, as the conversation's
                throw;
            }
        };
        const auto told = [&progress](const reveal::scan_result& s, std::size_t run, const reveal::reveal_result& r) {
            progress.pause();  // the size's line starts a line of its own
            std::string text;
            if (s.runs[run].results.size() == 1 && !s.settings.empty()) {
                text = std::string("under        ") + reveal::run_label(s, run) + "\n";
            }
            write_standard_output(text + reveal::size_line(r), "the scan on standard output");
        };
        const auto ended = [&](std::size_t) {
            if (routine) finish(*routine);
            routine.reset();
        };
        const reveal::scan_result result = reveal::scan(plan, settings, reveal_at, told, ended);
        progress.end();
        routine.reset();
        std::exception_ptr unwritten;
        try {
            files::write_all_or_none({{"--json", json, json ? reveal::scan_json(result).dump(1) + "\n" : ""}});
        } catch (const shufadd::error&) {
            unwritten = std::current_exception();  // reported after the summary, which was reached
        }
        write_verdict(reveal::scan_text(result), unwritten);
        if (unwritten) std::rethrow_exception(unwritten);
        if (result.stopped) {
            throw work_error("", "the scan stopped " + reveal::stop_words(result) +
                                     ", the sizes before it kept: " + result.stopped->message);
        }
        return exit_ok;
    }

    // Returns the "NAME=value" settings of run (an index of the combinations of settings'
    // values, the last setting varying fastest).
    static std::vector<std::string> environment_of(const std::vector<reveal::setting>& settings, std::size_t run) {
        std::vector<std::string> env(settings.size());
        for (std::size_t d = settings.size(); d-- > 0;) {
            const std::size_t count = settings[d].values.size();
            env[d] = settings[d].name + "=" + settings[d].values[run % count];
            run /= count;
        }
        return env;
    }

    // Returns why a line the routine printed is not an answer: a sum's lower-case hexadecimal
    // digits, or several such totals separated by single spaces, each in a width that is a format
    // at least as wide as the values', the same as every total before it ("" when it is one);
    // notes the answers' format from the first.
    std::string answer_fault(std::string_view line) {
        if (line.starts_with(process::byte_order_mark)) return "a byte-order mark before its digits";
        const std::vector<std::string_view> totals = totals_of(line);
        for (std::size_t k = 0; k < totals.size(); ++k) {
            std::string fault = total_fault(totals[k]);
            if (fault.empty()) continue;
            if (totals.size() > 1) {
                fault = "total " + std::to_string(k + 1) + " of " + std::to_string(totals.size()) +
                        " (separated by single spaces): " + fault;
            }
            return fault;
        }
        return "";
    }

    // Returns why one total is not a sum's lower-case hexadecimal digits in a width that is a
    // format at least as wide as the values', the same as the totals before it ("" when it is
    // one); notes the answers' format from the first.
    std::string total_fault(std::string_view total) {
        const std::string own = std::to_string(reveal::traits(values_format_).digits);
        const std::optional<reveal::number_format> f = reveal::answer_format(values_format_, total.size());
        if (!f) {
            return "not a sum's " + own + " lower-case hexadecimal digits: " + std::to_string(total.size()) +
                   " characters, the width of no answer (" + answer_widths() + ")";
        }
        const std::string digits = std::to_string(total.size());
        if (!reveal::holds(*f, values_format_)) {
            return digits + " digits, a " + reveal::traits(*f).name + " answer: narrower than the " +
                   reveal::traits(values_format_).name + " values";
        }
        if (!reveal::parse_hex(*f, total)) {
            const bool upper = total.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
            return "not a sum's " + digits + " lower-case hexadecimal digits: " +
                   line_fault_reason(upper ? line_fault::upper_case : line_fault::not_hex);
        }
        if (answers_format_ && *answers_format_ != *f) {
            return digits + " digits where the answers before it had " +
                   std::to_string(reveal::traits(*answers_format_).digits) + " (" +
                   reveal::traits(*answers_format_).name + ")";
        }
        answers_format_ = f;
        return "";
    }

    // Returns the widths an answer may have for the values' format, each with its format.
    std::string answer_widths() const {
        std::string text;
        for (const reveal::number_format f : reveal::accumulators_for(values_format_)) {
            if (reveal::answer_format(values_format_, reveal::traits(f).digits) != f) continue;
            text +=
                (text.empty() ? "" : ", ") + std::to_string(reveal::traits(f).digits) + " " + reveal::traits(f).name;
        }
        return text;
    }

    // Returns the totals of an answer: its text between single spaces.
    static std::vector<std::string_view> totals_of(std::string_view line) {
        std::vector<std::string_view> totals;
        for (std::size_t at = 0;;) {
            const std::size_t space = line.find(' ', at);
            totals.push_back(line.substr(at, space == std::string_view::npos ? line.npos : space - at));
            if (space == std::string_view::npos) return totals;
            at = space + 1;
        }
    }

    // Returns the oracle of routine's totals when it gives one total a request, as a scan takes
    // it; the oracle throws a work_error naming the routine when it gives more.
    reveal::oracle one_total_each(reveal::outputs_oracle routine) const {
        return [this, routine = std::move(routine)](std::span<const reveal::request> requests) {
            std::vector<std::uint64_t> bits;
            bits.reserve(requests.size());
            for (const std::vector<std::uint64_t>& totals : routine(requests)) {
                if (totals.size() != 1) {
                    throw work_error(shown_path(command_.front()),
                                     "gave " + std::to_string(totals.size()) +
                                         " totals to a request: a scan reveals routines of one total");
                }
                bits.push_back(totals.front());
            }
            return bits;
        };
    }

    // Returns the oracle that asks the routine: each request a protocol line, each answer read
    // as a report line. A failure names the routine, the request (from 1, over the whole run) and
    // what went wrong.
    reveal::outputs_oracle answers_of(process::conversation& routine, work_progress& progress) const {
        return [this, &routine, &progress](std::span<const reveal::request> requests) {
            progress.batch(static_cast<std::int64_t>(requests.size()), static_cast<std::int64_t>(routine.answered()));
            std::vector<std::string> lines;
            lines.reserve(requests.size());
            for (const auto& r : requests) lines.push_back(reveal::format_request(r, values_format_));
            std::vector<std::string> answers;
            try {
                answers = routine.ask(lines);
            } catch (process::conversation_error& e) {
                e.within(shown_path(command_.front()));
                throw;
            }
            // Every answer has passed answer_fault in the conversation: it is sums' digits in the
            // answers' format, each given on as a binary64.
            const reveal::number_format f = answers_format_.value_or(values_format_);
            std::vector<std::vector<std::uint64_t>> bits(answers.size());
            for (std::size_t i = 0; i < answers.size(); ++i) {
                for (const std::string_view total : totals_of(answers[i])) {
                    bits[i].push_back(reveal::bits_of(reveal::to_binary64(f, *reveal::parse_hex(f, total))));
                }
            }
            return bits;
        };
    }

    // Ends the conversation; throws a work_error if the routine did not end well.
    void finish(process::conversation& routine) const {
        try {
            routine.finish();
        } catch (process::conversation_error& e) {
            e.within(shown_path(command_.front()));
            throw;
        }
    }

    // Writes the verdict on standard output and flushes it; throws a work_error if it cannot,
    // or the outputs' error unwritten (when there is one) with that failure added to it.
    static void write_verdict(const std::string& text, const std::exception_ptr& unwritten) {
        try {
            write_standard_output(text, "the verdict on standard output");
        } catch (const work_error& e) {
            if (!unwritten) throw;
            try {
                std::rethrow_exception(unwritten);
            } catch (shufadd::error& first) {
                first.add_note("and " + e.reason());
                throw;
            }
        }
    }

    // Returns the files the routine's command names, each with what names it in a message: its
    // program, and every argument that names an existing file (a script, a data file).
    std::vector<named_file> command_files(const std::string& program) const {
        std::vector<named_file> files{{program, "the routine's program"}};
        for (std::size_t i = 1; i < command_.size(); ++i) {
            struct stat st {};
            if (stat(command_[i].c_str(), &st) == 0) {
                files.emplace_back(command_[i], "the routine's argument " + std::to_string(i));
            }
        }
        return files;
    }

    std::string values_text_;
    std::string format_text_ = default_format;
    bool products_ = false;
    bool confirm_all_ = false;  // every addition of a known shape confirmed, however many values
    reveal::number_format values_format_ = reveal::number_format::binary64;
    std::optional<reveal::number_format> answers_format_;  // the first answer's
    std::string env_text_, offsets_text_;
    CLI::Option* env_option_ = nullptr;
    CLI::Option* offsets_option_ = nullptr;
    std::string seconds_text_ = "10";
    std::string progress_text_ = "auto";
    std::string json_path_, svg_path_;
    std::vector<std::string> command_;
    CLI::Option* json_option_ = nullptr;
    CLI::Option* svg_option_ = nullptr;
};

}  // namespace

std::unique_ptr<verb> make_reveal_verb() { return std::make_unique<reveal_verb>(); }

}  // namespace shufadd::cli
