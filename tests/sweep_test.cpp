// shufadd sweep as a process: its lines against the programs', its refusals of bad options, the
// command's verbs and the alias that sweeps.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "process/process.h"
#include "tests/sweep_files.h"

namespace {

using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::read;
using SweepFiles = testing_support::SweepFiles;

// Runs four built programs to their end and judges them by exit status, standard output, standard
// error and the files they leave. The plain and relaxed programs serve as the reference for single
// seeds, and the sweep's rows must agree with them. Refusals and command-line answers are tables
// of cases, each run in a new process, so a new case is usually one more row. The alias is held to
// the same results as the sweep verb, except that its messages carry its own name.
const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string sweep_alias = SHUFADD_ALIAS_PATH;
const std::string plain = SHUFADD_PLAIN_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

TEST_F(SweepFiles, LinesEqualWhatTheProgramsPrint) {
    // The second range ends at the largest 32-bit signed integer, where a 32-bit seed counter
    // would overflow when stepping past the last seed.
    for (const auto& [from, to] : {std::pair{"-20", "19"}, std::pair{"2147483630", "2147483647"}}) {
        const auto got =
            run(shufadd, {"sweep", "--from", from, "--to", to, "--threads", "3", "--lines", path("lines.csv")});
        ASSERT_EQ(got.status, 0) << got.err;
        std::istringstream csv(read(path("lines.csv")));
        std::string row;
        // Takes the header off the stream, so the loop below sees only seed rows.
        std::getline(csv, row);
        EXPECT_EQ(row, "seed,strict,relaxed");
        // A long long, because after the second range it must hold 2147483648.
        long long expected_seed = std::stoll(from);
        for (; std::getline(csv, row); ++expected_seed) {
            const std::string seed = std::to_string(expected_seed);
            const auto strict_line = run(plain, {seed}).out;
            const auto relaxed_line = run(relaxed, {seed}).out;
            // The first 16 characters of the plain program's output are its value without the
            // newline. The relaxed output keeps its newline, so one is added to the row, from
            // which getline removed it.
            ASSERT_EQ(row + "\n", seed + "," + strict_line.substr(0, 16) + "," + relaxed_line);
        }
        // Catches missing or extra rows, which the loop alone would not: for -20 to 19 the count
        // must stop at 20, after 40 rows.
        EXPECT_EQ(expected_seed, std::stoll(to) + 1);
    }
}

TEST_F(SweepFiles, BadOptionsAreRefusedBeforeAnyWork) {
    struct bad_case {
        std::vector<std::string> args;
        std::string message;  // a part of the one-line message; the status is 2
    };
    // Several rows sit right at a limit. 2147483648 is one above the largest seed, and
    // -99999999999999999999 does not even fit 64 bits, yet must be reported as outside the seeds
    // and not as a malformed number. The row with escape characters expects them spelled out, so
    // that raw control bytes do not reach the terminal.
    const bad_case cases[] = {
        {{"--from", "5", "--to", "4"}, "is empty"},
        {{"--from", "2147483648"}, "outside the seeds"},
        {{"--to", "-99999999999999999999"}, "outside the seeds"},
        {{"--from", "abc"}, "\"abc\" is not a decimal integer"},
        {{"--from", "0x10"}, "not a decimal integer"},
        {{"--to", "1e3"}, "not a decimal integer"},
        {{"--to", ""}, "not a decimal integer"},
        {{"--all", "--to", "3"}, "--to cannot be given with --all"},
        {{"--threads", "0"}, "--threads: 0 is not a number of threads from 1 to 4096"},
        {{"--shard", "0/3"}, "--shard"},
        {{"--shard", "4/3"}, "--shard"},
        {{"--shard", "1/x"}, "--shard"},
        {{"--shard", ""}, "--shard"},
        {{"--to", "1", "--shard", "1/3"}, "empty"},
        {{"--progress", "sometimes"}, "--progress: \"sometimes\" is not one of auto, never or always"},
        {{"--checkpoint-every", "0"}, "--checkpoint-every"},
        {{"--checkpoint-every", "nan", "--checkpoint", path("c.json")}, "--checkpoint-every: nan is not a number"},
        {{"--checkpoint-every", "inf"}, "--checkpoint-every: inf is not a number"},
        {{"--from", "+-5"}, "\"+-5\" is not a decimal integer"},
        {{"--lines", path("\xff.csv"), "--checkpoint", path("c.json")}, "is not UTF-8 text"},
        {{"--json", "/proc/self/fd/1", "--checkpoint", path("c.json")}, "names a descriptor of this process"},
        // Any spelling of this process's descriptor, and another process's.
        {{"--json", "/dev/./stdout", "--checkpoint", path("c.json")},
         "names a descriptor of this process (standard output)"},
        {{"--json", "//dev/stdout", "--checkpoint", path("c.json")},
         "names a descriptor of this process (standard output)"},
        {{"--svg", "/proc/thread-self/fd/1", "--checkpoint", path("c.json")}, "names a descriptor of this process"},
        {{"--lines", "/dev/fd/../fd/1", "--checkpoint", path("c.json")}, "names a descriptor of this process"},
        {{"--json", "/proc/@PID@/fd/1", "--checkpoint", path("c.json")},
         "names a descriptor of this process (standard output)"},
        {{"--json", "/proc/@PID@/task/@PID@/fd/2", "--checkpoint", path("c.json")}, "this process (standard error)"},
        {{"--json", "/proc/1/fd/1", "--checkpoint", path("c.json")}, "names a descriptor of another process"},
        {{"--checkpoint", "/dev/fd/../fd/1"}, "--checkpoint /dev/fd/../fd/1: names a descriptor of this process"},
        {{"--resume", "/dev/stdin"}, "--resume /dev/stdin: names a descriptor"},
        {{"--checkpoint-every", "5"}, "--checkpoint-every needs --checkpoint (or --resume)"},
        {{"--from", "\x1b[2K\r\x07"}, "--from: \"\\x1b[2K\\r\\x07\" is not a decimal integer"},
        {{"--resume-or-start"}, "--resume-or-start needs --checkpoint"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--json", ""}, "--json: an empty path"},
        {{"--resume", path("ck.json"), "--to", "5"}, "--to cannot be given with --resume"},
    };
    for (const auto& c : cases) {
        // Through bash, which puts its own process number, the sweep's once exec'd, for @PID@.
        std::vector<std::string> args{"-c", "exec \"$0\" \"${@//@PID@/$$}\"", shufadd, "sweep"};
        // After bash -c and the script, the next word becomes $0 and the rest $@, so shufadd is
        // the program and sweep its first argument. The quoted expansion keeps each argument a
        // word of its own, which lets the cases with an empty value arrive intact. It replaces
        // each @PID@ in a word: with process 4321, /proc/@PID@/task/@PID@/fd/2 becomes
        // /proc/4321/task/4321/fd/2.
        args.insert(args.end(), c.args.begin(), c.args.end());
        // The last argument labels a failure with the option and its value; --resume-or-start and
        // --bogus have no value, hence the size check.
        expect_refused(run("bash", args), 2, c.message, c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        // Many cases name a checkpoint or an output in the test's directory, so a file created
        // before the options were fully checked would show up here. It also means that each case
        // starts with an empty directory.
        EXPECT_TRUE(files().empty()) << "no file left behind by " << c.args[0];
    }
    // Decimal means decimal: a leading zero is not octal, a plus sign is allowed.
    const auto decimal = run(shufadd, {"sweep", "--from", "+010", "--to", "011"});
    EXPECT_EQ(decimal.status, 0) << decimal.err;
    // Read as octal, 010 and 011 would be 8 and 9, also two seeds, so the bounds in the text are
    // what tells the two readings apart.
    EXPECT_NE(decimal.out.find("seeds swept               2 (10 … 11)"), std::string::npos) << decimal.out;
}

// The command's own grammar: its usage, help, version and verbs, and the alias that runs a
// sweep when no verb is named.
TEST_F(SweepFiles, CommandLineNamesItsVerbs) {
    struct answer_case {
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string stream;  // "out" or "err": where the expected text is
        std::string text;
    };
    // Programs are named per row because the same words can mean different things: --to 9 is
    // refused by shufadd, which wants a verb first, while the alias takes it as the start of a
    // sweep. The version rows stop after "1." and so leave the rest of the number open. The
    // small.json named here is never created, as those commands must fail on their arguments
    // before reading it.
    const answer_case cases[] = {
        {shufadd, {}, 2, "err", "usage: shufadd VERB"},
        {shufadd, {}, 2, "err", "  explain  name the evaluation"},
        {shufadd, {"--version"}, 0, "out", "shufadd 1."},
        {sweep_alias, {"--version"}, 0, "out", "shufadd_sweep (shufadd) 1."},
        {shufadd, {"--help"}, 0, "out", "merge"},
        {shufadd, {"help"}, 0, "out", "model"},
        {shufadd, {"help", "sweep"}, 0, "out", "--checkpoint-every"},
        {shufadd, {"sweep", "--help"}, 0, "out", "--resume-or-start"},
        {shufadd, {"help", "sweeps"}, 2, "err", "shufadd help: \"sweeps\" is not a verb"},
        {shufadd, {"sweeps"}, 2, "err", "shufadd: \"sweeps\" is not a verb (shufadd help lists them)"},
        {shufadd, {"\x1b[2Kx"}, 2, "err", "\"\\x1b[2Kx\" is not a verb"},
        {shufadd, {"--to", "9"}, 2, "err", "shufadd: "},
        {shufadd, {"merge"}, 2, "err", "shufadd merge: no summaries given\n"},
        {shufadd,
         {"sweep", "--to", "9", "merge", path("small.json")},
         2,
         "err",
         "shufadd sweep: unexpected argument \"merge\"\n"},
        {sweep_alias, {"--to", "9", "merge", path("small.json")}, 2, "err", "shufadd_sweep: merge takes only"},
        {sweep_alias, {"merge"}, 2, "err", "shufadd_sweep merge: no summaries given\n"},
    };
    for (const auto& c : cases) {
        const auto got = run(c.program, c.args);
        const std::string what = c.program + " " + (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(got.status, c.status) << what << ": " << got.err;
        // Looks for a part of the text in the named stream only. Texts that end in a newline also
        // pin the end of that message's line.
        EXPECT_NE((c.stream == "out" ? got.out : got.err).find(c.text), std::string::npos)
            << what << ": " << got.out << got.err;
        // A successful answer must leave standard error empty. For refusals, standard output is
        // not checked, only printed when the text is missing.
        if (c.status == 0) {
            EXPECT_EQ(got.err, "") << what;
        }
    }
}

TEST_F(SweepFiles, AliasSweepsAsTheVerbDoes) {
    const auto verb = run(shufadd, {"sweep", "--from", "-50", "--to", "49", "--lines", path("verb.csv")});
    const auto alias = run(sweep_alias, {"--from", "-50", "--to", "49", "--lines", path("alias.csv")});
    ASSERT_EQ(verb.status, 0) << verb.err;
    ASSERT_EQ(alias.status, 0) << alias.err;
    EXPECT_EQ(read(path("verb.csv")), read(path("alias.csv")));
    // The two runs take different times, so the timing is left out before their summaries are
    // compared.
    EXPECT_EQ(testing_support::text_without_time(verb.out), testing_support::text_without_time(alias.out));
    // A stop's advice names the command as it was started.
    const auto stopped = run(sweep_alias, {"--to", "99", "--checkpoint", path("ck.json"), "--json", "/dev/full"});
    EXPECT_NE(stopped.err.find("resume with: shufadd_sweep --resume " + path("ck.json")), std::string::npos)
        << stopped.err;
}

}  // namespace
