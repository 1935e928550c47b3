// shufadd_sweep: the strict and relaxed lines of every seed in a range, their spread around
// the exact sum, the merge of sweeps of disjoint ranges, and resuming an interrupted sweep.
// Here: the command line read into the command it names, and failures into exit statuses.
#include <csignal>
#include <cstdio>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "error.h"
#include "process_guard.h"
#include "subcommand.h"

namespace {

using namespace shufadd::sweep;

// A subcommand's options on the command line, and the command that runs with them.
using declared_subcommand = std::pair<CLI::App*, std::unique_ptr<command>>;

// Makes the process safe to write from: no output can take a closed standard stream's place,
// and a reader that has gone or a file size limit (ulimit -f) shows as a write error with its
// reason, instead of ending the process. Throws command_error if standard output is closed.
void prepare_process() {
    if (occupy_closed_standard_descriptors()) throw failure("cannot write: standard output is closed");
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Reads the command line and runs the command it names; returns the exit status.
int run(int argc, char** argv, int& stopped_by) {
    CLI::App app{"Sweeps a range of seeds in-process: the line shufadd_plain and shufadd_unrolled "
                 "print (strict) and the line shufadd_relaxed prints (relaxed) for every seed, "
                 "their distance from the exact sum, and how often they agree."};
    app.name("shufadd_sweep");
    app.set_version_flag("--version", "shufadd_sweep (shufadd) " SHUFADD_VERSION);
    const auto sweep = make_sweep_command();
    sweep->add_options(app);
    std::vector<declared_subcommand> declared;
    for (const auto& entry : subcommands()) {
        CLI::App* options = app.add_subcommand(entry.name, entry.description);
        declared.emplace_back(options, entry.make());
        declared.back().second->add_options(*options);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        throw usage_error(e.what());
    }
    prepare_process();
    for (const auto& [options, named] : declared) {
        if (!options->parsed()) continue;
        if (app.count_all() > 1 + options->count_all()) {
            throw usage_error(options->get_name() + " takes only its own arguments and options");
        }
        return named->run(stopped_by);
    }
    return sweep->run(stopped_by);
}

}  // namespace

int main(int argc, char** argv) {
    int stopped_by = 0;
    int status = shufadd::exit_ok;
    try {
        status = run(argc, argv, stopped_by);
    } catch (const command_error& e) {
        std::fprintf(stderr, "shufadd_sweep: %s\n", e.what());
        status = e.status;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "shufadd_sweep: out of memory\n");
        status = shufadd::exit_failure;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "shufadd_sweep: %s\n", e.what());
        status = shufadd::exit_failure;
    }
    if (stopped_by != 0) end_by_signal(stopped_by);
    return status;
}
