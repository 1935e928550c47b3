// shufadd: a probe's lines for every seed of a range, summaries merged, the lines of the family
// of evaluations, and what a build did to the sum, as verbs of one command (shufadd VERB …).
// Here: the command line read into the verb it names, and failures into exit statuses.
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/parse_errors.h"
#include "cli/verb.h"
#include "common/command_name.h"
#include "common/error.h"
#include "common/exit_status.h"
#include "common/shown_text.h"
#include "process/signals.h"

namespace {

using namespace shufadd;
using namespace shufadd::cli;

// The former name of the command, kept as an alias for one release: it runs a sweep when no
// verb is named, as it always did, so that saved resume hints and scripts keep working.
constexpr std::string_view sweep_alias = "shufadd_sweep";
// The verb that shows the help of another.
constexpr std::string_view help_verb = "help";
// The heading --help lists the verbs under.
constexpr const char* verbs_heading = "Verbs";
// Longest verb or argument quoted in a message about it.
constexpr std::size_t shown_argument_limit = 60;

// A verb's options on the command line, and the verb that runs with them.
using declared_verb = std::pair<CLI::App*, std::unique_ptr<verb>>;

// Returns what starts this run's error messages: the command's name ("shufadd", or the alias it
// was started as), then the verb once one is named ("shufadd sweep").
std::string& message_prefix() {
    static std::string prefix = command_name();
    return prefix;
}

// Names in the messages the verb of app's command line, if one was named (parsed or not).
void name_verb_of(const CLI::App& app) {
    const auto named = app.get_subcommands();
    if (!named.empty()) message_prefix() = command_name() + " " + named.front()->get_name();
}

// Makes the process safe to write from: no output can take a closed standard stream's place,
// and a reader that has gone or a file size limit (ulimit -f) shows as a write error with its
// reason, instead of ending the process. Throws a work_error if standard output is closed.
void prepare_process() {
    if (process::occupy_closed_standard_descriptors()) throw work_error("", "cannot write: standard output is closed");
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Returns whether the process was started under the alias's name.
bool started_as_alias(const char* argv0) {
    const std::string_view path = argv0 != nullptr ? argv0 : "";
    const auto slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == sweep_alias;
}

// Returns the short usage: the grammar and one line per verb.
std::string usage_text() {
    std::string text = "usage: shufadd VERB [OPTIONS] [ARGUMENTS]\n\nverbs:\n";
    for (const auto& entry : verbs())
        text += "  " + std::string(entry.name) + std::string(9 - std::string_view(entry.name).size(), ' ') +
                entry.summary + "\n";
    text += "  help     show the options of a verb: shufadd help VERB\n\n";
    text += "shufadd --help for this list with the options, shufadd --version, man shufadd\n";
    return text;
}

// Declares every verb on app as a subcommand; sweep_on_root declares the sweep's options on
// app itself instead (the alias's grammar). Returns the declared verbs.
std::vector<declared_verb> declare_verbs(CLI::App& app, bool sweep_on_root, std::unique_ptr<verb>& root_sweep) {
    std::vector<declared_verb> declared;
    for (const auto& entry : verbs()) {
        if (sweep_on_root && std::string_view(entry.name) == "sweep") {
            root_sweep = entry.make();
            root_sweep->add_options(app);
            continue;
        }
        CLI::App* options = app.add_subcommand(entry.name, entry.summary);
        options->group(verbs_heading);
        declared.emplace_back(options, entry.make());
        declared.back().second->add_options(*options);
    }
    return declared;
}

// Parses the command line into app; returns the status of --help or --version if one was asked
// for. Throws an input_error, in this project's words, for a command line at fault.
std::optional<int> parse(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        name_verb_of(app);
        throw in_words(e, app);
    }
    return std::nullopt;
}

// Runs the command line under the alias's grammar: a sweep unless a verb is named.
int run_as_alias(int argc, char** argv, int& stopped_by) {
    CLI::App app{
        "The former name of shufadd, kept for one release: shufadd_sweep [OPTIONS] is shufadd sweep "
        "[OPTIONS], and shufadd_sweep VERB is shufadd VERB."};
    app.name(std::string(sweep_alias));
    app.set_version_flag("--version", std::string(sweep_alias) + " (shufadd) " SHUFADD_VERSION);
    app.get_formatter()->label("SUBCOMMAND", "VERB");
    std::unique_ptr<verb> sweep;
    const auto declared = declare_verbs(app, true, sweep);
    if (const auto status = parse(app, argc, argv)) return *status;
    prepare_process();
    for (const auto& [options, named] : declared) {
        if (!options->parsed()) continue;
        if (app.count_all() > 1 + options->count_all()) {
            throw input_error("", options->get_name() + " takes only its own arguments and options");
        }
        name_verb_of(app);
        return named->run(stopped_by);
    }
    return sweep->run(stopped_by);
}

// Returns whether name is a verb of the command.
bool is_verb(std::string_view name) {
    for (const auto& entry : verbs()) {
        if (name == entry.name) return true;
    }
    return name == help_verb;
}

// Runs the command line: shufadd VERB …, help, --help or --version.
int run(int argc, char** argv, int& stopped_by) {
    if (started_as_alias(argv[0])) {
        command_name() = std::string(sweep_alias);
        message_prefix() = command_name();
        return run_as_alias(argc, argv, stopped_by);
    }
    if (argc < 2) {
        std::fputs(usage_text().c_str(), stderr);
        return exit_usage;
    }
    const std::string_view first = argv[1];
    if (!first.empty() && first.front() != '-' && !is_verb(first)) {
        throw input_error(
            "", "\"" + shown_text(first, shown_argument_limit) + "\" is not a verb (shufadd help lists them)");
    }
    CLI::App app{"Probes of how addition order and relaxed floating-point rules change a binary64 sum."};
    app.name("shufadd");
    app.set_version_flag("--version", "shufadd " SHUFADD_VERSION);
    app.require_subcommand(0, 1);
    app.get_formatter()->label("SUBCOMMAND", "VERB");
    std::unique_ptr<verb> unused;
    const auto declared = declare_verbs(app, false, unused);
    std::string help_topic;
    CLI::App* help = app.add_subcommand(std::string(help_verb), "show the options of a verb: shufadd help VERB");
    help->group(verbs_heading);
    help->add_option("VERB", help_topic, "the verb")->type_name("VERB");
    if (const auto status = parse(app, argc, argv)) return *status;
    name_verb_of(app);
    if (help->parsed()) {
        if (help_topic.empty()) {
            std::fputs(app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal).c_str(),
                       stdout);
            return exit_ok;
        }
        for (const auto& [options, named] : declared) {
            if (options->get_name() == help_topic) {
                std::fputs(options->help("shufadd").c_str(), stdout);
                return exit_ok;
            }
        }
        throw input_error(
            "", "\"" + shown_text(help_topic, shown_argument_limit) + "\" is not a verb (shufadd help lists them)");
    }
    prepare_process();
    for (const auto& [options, named] : declared) {
        if (options->parsed()) return named->run(stopped_by);
    }
    std::fputs(usage_text().c_str(), stderr);
    return exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
    int stopped_by = 0;
    int status = exit_ok;
    try {
        status = run(argc, argv, stopped_by);
    } catch (const input_error& e) {
        std::fprintf(stderr, "%s: %s\n", message_prefix().c_str(), terminal_safe(e.what()).c_str());
        status = exit_usage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", message_prefix().c_str());
        status = exit_failure;
    } catch (const std::exception& e) {
        // A work_error, or a failure of the system (std::system_error) or of the program.
        std::fprintf(stderr, "%s: %s\n", message_prefix().c_str(), terminal_safe(e.what()).c_str());
        status = exit_failure;
    }
    if (stopped_by != 0) process::end_by_signal(stopped_by);
    return status;
}
