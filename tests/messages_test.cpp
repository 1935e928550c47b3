// The messages of shufadd: every refusal of the option parser in this project's words, each
// message "shufadd VERB: what: why" with its verb once and its value shown once, and the status
// of a usage error (2) or a failure (1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process/process.h"

namespace {

using shufadd::process::run;

const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string alias = SHUFADD_ALIAS_PATH;

// Returns how many times part occurs in text.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// A call of shufadd that is refused, and the whole of the message that refuses it.
struct message_case {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string message;  // the whole of standard error, without its newline
    std::string value;    // the value at fault, shown once; "" for none
};

// The refusals, each with its one line on standard error and its status.
const message_case message_cases[] = {
    // The option parser's refusals: a value out of range, not one of its choices, not a
    // number, not a flag's; an option without its value or given twice; a required argument
    // missing; options that exclude each other; an unknown option; an argument left over.
    {shufadd,
     {"sweep", "--threads", "0"},
     2,
     "shufadd sweep: --threads: 0 is not a number of threads from 1 to 4096",
     ""},
    {shufadd,
     {"sweep", "--threads", "9999"},
     2,
     "shufadd sweep: --threads: 9999 is not a number of threads from 1 to 4096",
     "9999"},
    {shufadd,
     {"sweep", "--threads", "many"},
     2,
     "shufadd sweep: --threads: many is not a number of threads from 1 to 4096",
     "many"},
    {shufadd,
     {"sweep", "--progress", "sometimes"},
     2,
     "shufadd sweep: --progress: \"sometimes\" is not one of auto, never or always",
     "sometimes"},
    {shufadd,
     {"sweep", "--checkpoint-every", "soon"},
     2,
     "shufadd sweep: --checkpoint-every: soon is not a number of seconds",
     "soon"},
    {shufadd, {"sweep", "--all=maybe"}, 2, "shufadd sweep: --all: \"maybe\" is not true, false or a number", "maybe"},
    {shufadd, {"sweep", "--from"}, 2, "shufadd sweep: --from needs a value", ""},
    {shufadd, {"reveal", "--n"}, 2, "shufadd reveal: --n needs a value", ""},
    {shufadd, {"sweep", "--threads", "1", "--threads", "2"}, 2, "shufadd sweep: --threads takes one value", ""},
    {shufadd, {"merge"}, 2, "shufadd merge: no summaries given", ""},
    {shufadd, {"model"}, 2, "shufadd model: no EVALUATION given", ""},
    {shufadd, {"sweep", "--all", "--from", "3"}, 2, "shufadd sweep: --from cannot be given with --all", ""},
    {shufadd, {"sweep", "--foo"}, 2, "shufadd sweep: unknown option --foo", "--foo"},
    {shufadd, {"explain", "--foo=1"}, 2, "shufadd explain: unknown option --foo", "--foo"},
    {shufadd, {"sweep", "zzz"}, 2, "shufadd sweep: unexpected argument \"zzz\"", "zzz"},
    {shufadd, {"help", "sweep", "extra"}, 2, "shufadd help: unexpected argument \"extra\"", "extra"},
    {shufadd, {"--foo"}, 2, "shufadd: unknown option --foo", "--foo"},
    {alias,
     {"--threads", "9999"},
     2,
     "shufadd_sweep: --threads: 9999 is not a number of threads from 1 to 4096",
     "9999"},
    {alias, {"merge"}, 2, "shufadd_sweep merge: no summaries given", ""},
    // The verbs' own refusals: the verb named once, the value shown once.
    {shufadd,
     {"model", "nonsense", "1"},
     2,
     "shufadd model: \"nonsense\" is not a scaling: div or rcp (or the names strict, relaxed)",
     "nonsense"},
    {shufadd, {"model", "strict"}, 2, "shufadd model: no seed given", ""},
    {shufadd, {"model", "strict", "zzz"}, 2, "shufadd model: \"zzz\" is not a decimal integer", "zzz"},
    {shufadd,
     {"explain", "--lines", "a.csv", "--emulator", "qemu"},
     2,
     "shufadd explain: --emulator runs a PROGRAM, not --lines",
     ""},
    {shufadd,
     {"reveal", "--", "/nonexistent/nope"},
     1,
     "shufadd reveal: cannot run /nonexistent/nope: No such file or directory",
     "/nonexistent/nope"},
    {shufadd,
     {"explain", "/nonexistent/nope"},
     1,
     "shufadd explain: cannot run /nonexistent/nope: No such file or directory",
     "/nonexistent/nope"},
    {shufadd, {"reveal", "--", "/"}, 1, "shufadd reveal: cannot run /: Permission denied", ""},
    {shufadd, {"help", "sweeps"}, 2, "shufadd help: \"sweeps\" is not a verb (shufadd help lists them)", "sweeps"},
    {shufadd, {"sweeps"}, 2, "shufadd: \"sweeps\" is not a verb (shufadd help lists them)", "sweeps"},
};

TEST(Messages, EachRefusalIsOneLineInTheProjectsWords) {
    for (const auto& c : message_cases) {
        const auto got = run(c.program, c.args);
        const std::string what = c.args.empty() ? c.program : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(got.status, c.status) << what << ": " << got.err;
        EXPECT_EQ(got.err, c.message + "\n") << what;
        EXPECT_EQ(got.out, "") << what;
        if (!c.value.empty()) {
            EXPECT_EQ(occurrences(got.err, c.value), 1u) << what << ": " << got.err;
        }
    }
}

// Every option's number is read alike: digits (a point and an exponent for seconds), never a space
// around them, nor a sign where a number cannot be negative; each refusal says what the option
// takes, and --n says why it has a most only when that is what was exceeded.
TEST(Messages, EveryOptionsNumberIsReadAlike) {
    const struct {
        std::vector<std::string> args;
        std::string message;  // the whole of standard error, without its newline
    } cases[] = {
        {{"reveal", "--timeout", " 5", "--", "/bin/true"},
         "shufadd reveal: --timeout:  5 is not a number of seconds above 0 and at most 86400"},
        {{"reveal", "--timeout", "5 ", "--", "/bin/true"},
         "shufadd reveal: --timeout: 5  is not a number of seconds above 0 and at most 86400"},
        {{"reveal", "--timeout", "+5", "--", "/bin/true"},
         "shufadd reveal: --timeout: +5 is not a number of seconds above 0 and at most 86400"},
        {{"reveal", "--n", " 10", "--", "/bin/true"},
         "shufadd reveal: --n:  10 is not a number of values from 2 to 67108864"},
        {{"reveal", "--n", "+10", "--", "/bin/true"},
         "shufadd reveal: --n: +10 is not a number of values from 2 to 67108864"},
        {{"reveal", "--n", "0", "--", "/bin/true"},
         "shufadd reveal: --n: 0 is not a number of values from 2 to 67108864"},
        {{"reveal", "--n", "67108865", "--", "/bin/true"},
         "shufadd reveal: --n: 67108865 is not a number of values from 2 to 67108864 (beyond it, 1.0s added next to "
         "±2^80 are no longer all absorbed, so the masked sums cannot count them)"},
        {{"explain", "--timeout", " 5", "/bin/true"},
         "shufadd explain: --timeout:  5 is not a number of seconds above 0 and at most 86400"},
        {{"explain", "--timeout", "-5", "/bin/true"},
         "shufadd explain: --timeout: -5 is not a number of seconds above 0 and at most 86400"},
        {{"explain", "--repeat", "+3", "/bin/true"},
         "shufadd explain: --repeat: +3 is not a number of runs from 1 to 1000"},
        {{"explain", "--repeat", " 3", "/bin/true"},
         "shufadd explain: --repeat:  3 is not a number of runs from 1 to 1000"},
        {{"sweep", "--threads", " 5"}, "shufadd sweep: --threads:  5 is not a number of threads from 1 to 4096"},
        {{"sweep", "--threads", "+5"}, "shufadd sweep: --threads: +5 is not a number of threads from 1 to 4096"},
        {{"sweep", "--checkpoint-every", " 5"}, "shufadd sweep: --checkpoint-every:  5 is not a number of seconds"},
        {{"sweep", "--checkpoint-every", "+5"}, "shufadd sweep: --checkpoint-every: +5 is not a number of seconds"},
        {{"sweep", "--from", " 5"}, "shufadd sweep: --from: \" 5\" is not a decimal integer"},
    };
    for (const auto& c : cases) {
        const auto got = run(shufadd, c.args);
        EXPECT_EQ(got.status, 2) << c.message;
        EXPECT_EQ(got.err, c.message + "\n");
        EXPECT_EQ(got.out, "") << c.message;
    }
}

}  // namespace
