// shufadd explain's refusals: every way a program or a lines file can fail, and a malformed
// command line, each in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process/process.h"
#include "tests/explain_files.h"

namespace {

using shufadd::process::run;
using testing_support::expect_refused;
using testing_support::explain_seeds;
using testing_support::read;
using ExplainFiles = testing_support::ExplainFiles;

// Each test builds its inputs in the fixture's folder, starts the real command as a separate
// process and checks its exit status and standard error. Status 2 stands for a command line
// refused as such, and status 1 for a program, lines file or output that fails once the command
// line is accepted. Most cases go through expect_refused, which gets the expected status and
// fragments of the message; two tests compare the whole of standard error instead. Inputs must
// exist before the command starts, and the good rows come from strict_rows, so that the part a
// case spoils is the one at fault.
const std::string shufadd = SHUFADD_COMMAND_PATH;
const std::string plain = SHUFADD_PLAIN_PATH;

// Every case runs with a limit of 1 s, so the two that sleep for 30 s end by the limit and not by
// themselves. The messages name the first seed explain prints, so a failing run is reported at the
// first seed.
TEST_F(ExplainFiles, AProgramThatGivesNoLineIsAFailureNamingTheSeed) {
    const std::string first = explain_seeds().front();
    struct bad_program {
        std::string name;
        std::string path;  // empty: a script of body
        std::string body;
        std::vector<std::string> words;
    };
    // Status 139 is 128 + 11, the shell's form for a death by SIGSEGV. The sleeping scripts use
    // exec so that the process being timed is sleep itself, not a shell waiting for it. The yes
    // case repeats 17 bytes, 16 digits and a newline, so it passes 1024 bytes at the 61st line (61
    // * 17 = 1037) and must be stopped for its size, not for its time.
    const std::vector<bad_program> cases{
        {"missing",
         path("no-such-program"),
         "",
         {"cannot run " + path("no-such-program") + ": No such file or directory"}},
        {"named with control characters", "\x1b]0;title\x07", "", {"cannot run \\x1b]0;title\\x07"}},
        {"not executable", path("plain.txt"), "", {"cannot run " + path("plain.txt") + ": Permission denied"}},
        {"crashing", "", "kill -SEGV $$", {" " + first + ": ended with status 139"}},
        {"failing", "", "echo 'out of luck' >&2; exit 3", {first + ": ended with status 3: \"out of luck\""}},
        {"hanging", "", "exec sleep 30", {first + ": no line within the time limit of 1 s"}},
        {"line, then hanging",
         "",
         "echo 404034a3400b88c7; exec sleep 30",
         {first + ": printed its line but did not exit within the time limit of 1 s"}},
        {"pouring out text", "", "exec yes 404034a3400b88c7", {first + ": printed more than 1024 bytes"}},
        {"silent", "", "exit 0", {first + ": printed \"\", not one line"}},
        {"garbage", "", "printf 'hello\\r\\n'", {first + ": printed \"hello\\r\\n\""}},
        {"two lines",
         "",
         "echo 404034a3400b88c7; echo 404034a3400b88c7",
         {"printed \"404034a3400b88c7\\n404034a3400b88c7\\n\""}},
        {"upper case", "", "echo 404034A3400B88C7", {"printed \"404034A3400B88C7\\n\""}},
    };
    // The file must exist and lack the execute bit: without it the "not executable" case would
    // report a missing file instead of a denied permission.
    std::ofstream(path("plain.txt")) << "not a program\n";
    for (const auto& c : cases) {
        const auto program = c.path.empty() ? script("bad", c.body) : c.path;
        const auto got = run(shufadd, {"explain", "--timeout", "1", program});
        expect_refused(got, 1, c.words, c.name);
        // The words above show that the escaped name is present; this shows that the raw one is
        // not there as well, where it could drive the terminal.
        EXPECT_EQ(got.err.find('\x1b'), std::string::npos) << "a raw ESC in: " << got.err;
        EXPECT_EQ(got.out, "") << c.name;
    }
}

// What a run printed instead of its line is shown as it was, escaped: a byte-order mark, a line
// on standard error alone, and the end of its standard error, where its reason is.
TEST_F(ExplainFiles, WhatARunPrintedIsShownAsItWas) {
    const std::string first = explain_seeds().front();
    // The second case writes five lines and expects the last three, which fixes how much of the
    // tail is quoted. The octal bytes 357 273 277 are EF BB BF, the UTF-8 form of U+FEFF; octal is
    // used because a POSIX shell's printf need not know \x escapes.
    const struct {
        std::string name, body, reason;
    } cases[] = {
        {"its line on standard error", "echo 404034a3400b88c7 >&2",
         "wrote nothing on standard output; on standard error: \"404034a3400b88c7\""},
        {"its reason after other lines",
         "printf 'step 1\\nstep 2\\nstep 3\\nstep 4\\n' >&2; echo 'the reason' >&2; exit 3",
         "ended with status 3: \"step 3\\nstep 4\\nthe reason\""},
        {"a byte-order mark", "printf '\\357\\273\\277404034a3400b88c7\\n'",
         "printed \"\\u{feff}404034a3400b88c7\\n\", a byte-order mark before its digits"},
        {"hanging with a message", "echo 'waiting for a licence' >&2; exec sleep 30",
         "no line within the time limit of 1 s; the run was stopped; it wrote nothing on standard output; on standard "
         "error: \"waiting for a licence\""},
    };
    for (const auto& c : cases) {
        const auto program = script("bad", c.body);
        const auto got = run(shufadd, {"explain", "--timeout", "1", program});
        EXPECT_EQ(got.status, 1) << c.name;
        // Equality, not a search, so extra text before or after the reason fails too. Newlines the
        // run printed appear as \n inside the quotes, which keeps the message on one line.
        EXPECT_EQ(got.err, "shufadd explain: " + program + " " + first + ": " + c.reason + "\n") << c.name;
    }
}

// The options of a PROGRAM's runs are refused with --lines, naming both; an output that cannot be
// written names its option, and a FIFO nobody opens for reading is given up after 10 s.
TEST_F(ExplainFiles, RefusesWhatDoesNotApplyAndNamesTheOutputThatFails) {
    std::ofstream(path("rows.csv")) << strict_rows();
    const std::string rows = path("rows.csv");
    // Asserted because without the FIFO --json would simply create a regular file there and the
    // last case would not wait for a reader.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    // The rows are good, so only the options can be at fault. An empty --emulator is refused as
    // well: giving the option counts, not its value. On Linux /dev/full can be opened but every
    // write to it fails with ENOSPC, which tests the write and not the opening.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string message;  // the whole of standard error, without its newline
    } cases[] = {
        {{"--lines", rows, "--timeout", "5"}, 2, "shufadd explain: --timeout limits a PROGRAM's runs, not --lines"},
        {{"--lines", rows, "--emulator", ""}, 2, "shufadd explain: --emulator runs a PROGRAM, not --lines"},
        {{"--lines", rows, "--repeat", "1"}, 2, "shufadd explain: --repeat runs a PROGRAM, not --lines"},
        {{"--lines", rows, "--json", "/dev/full"},
         1,
         "shufadd explain: --json /dev/full: cannot write: No space left on device"},
        {{"--lines", rows, "--json", path("fifo")},
         1,
         "shufadd explain: --json " + path("fifo") + ": no reader opened it within 10 s"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"explain"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto got = run(shufadd, args);
        EXPECT_EQ(got.status, c.status) << c.message;
        EXPECT_EQ(got.err, c.message + "\n");
        // Also holds for the two output failures: although the lines are good, no verdict is
        // printed when the JSON cannot be delivered.
        EXPECT_EQ(got.out, "") << c.message;
    }
}

TEST_F(ExplainFiles, RefusesAMalformedLinesFileNamingTheLine) {
    const auto rows = strict_rows();
    const std::string first_seed = rows.substr(0, rows.find(','));
    struct bad_file {
        std::string name;
        std::string text;
        std::vector<std::string> words;
    };
    // The spoiled row is number 33 because strict_rows gives one row for each of 32 seeds and no
    // header here; a change in the number of seeds changes these messages. 2147483648 is one above
    // the largest 32-bit seed, and the short line has 15 digits. The missing seed is made by
    // dropping the first row.
    const std::vector<bad_file> cases{
        {"no comma", rows + "12 404034a3400b88c7\n", {"rows.csv:33: \"12 404034a3400b88c7\" is not SEED,LINE"}},
        {"bad seed", rows + "x1,404034a3400b88c7\n", {"rows.csv:33: \"x1\" is not a seed"}},
        {"seed out of range", rows + "2147483648,404034a3400b88c7\n", {"rows.csv:33: \"2147483648\" is not a seed"}},
        {"short line", rows + "5,404034a3400b88c\n", {"rows.csv:33: \"404034a3400b88c\" is not a report line: not 16"}},
        {"upper case", rows + "5,404034A3400B88C7\n", {"rows.csv:33:", "upper-case hexadecimal digits"}},
        {"a needed seed missing", rows.substr(rows.find('\n') + 1), {"no line for seed " + first_seed}},
        {"empty", "", {"rows.csv"}},
        {"a byte-order mark",
         "\xEF\xBB\xBF" + rows,
         {"rows.csv:1: \"\\u{feff}" + rows.substr(0, rows.find('\n')) +
          "\" starts with a byte-order mark, not SEED,LINE"}},
    };
    for (const auto& c : cases) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the command reads it.
        std::ofstream(path("rows.csv"), std::ios::trunc) << c.text;
        expect_refused(run(shufadd, {"explain", "--lines", path("rows.csv")}), 1, c.words, c.name);
    }
}

TEST_F(ExplainFiles, RefusesAMalformedCommandLine) {
    std::ofstream(path("rows.csv")) << strict_rows();
    struct bad_call {
        std::vector<std::string> args;
        std::string words;
    };
    // An output that is also an input must be recognised as the same file, not the same text: the
    // cases reach it through a symbolic link, a hard link, a "./" spelling, an emulator command
    // with arguments and a bare "sh" looked up by name. The long --repeat value does not fit in 64
    // bits, and 1e999 is beyond the range of a double. The empty --repeat leaves two spaces in its
    // message.
    const std::vector<bad_call> cases{
        {{"explain"}, "give a PROGRAM"},
        {{"explain", "--lines", path("rows.csv"), plain}, "not both"},
        {{"explain", "--lines", path("rows.csv"), "--emulator", "qemu-aarch64"}, "--emulator"},
        {{"explain", "--timeout", "0", plain}, "--timeout"},
        {{"explain", "--timeout", "nan", plain}, "--timeout"},
        {{"explain", "--json", "", plain}, "--json: an empty path"},
        {{"explain", "--lines", path("rows.csv"), "--json", path("rows.csv")}, "is the --lines file"},
        {{"explain", "--lines", path("rows.csv"), "--json", path("link.csv")}, "is the --lines file"},
        {{"explain", "--json", path("prog"), path("prog")}, "is the program under test"},
        {{"explain", "--json", path("./prog"), path("prog")}, "is the program under test"},
        {{"explain", "--json", path("hard"), path("prog")}, "is the program under test"},
        {{"explain", "--json", path("emu"), "--emulator", path("emu") + " -q", path("prog")}, "is the emulator"},
        {{"explain", "--json", "/bin/sh", "--emulator", "sh", path("prog")}, "is the emulator"},
        {{"explain", "--repeat", "0", plain}, "--repeat: 0 is not a number of runs"},
        {{"explain", "--repeat", "-2", plain}, "--repeat: -2 is not a number of runs"},
        {{"explain", "--repeat", "1001", plain}, "--repeat: 1001"},
        {{"explain", "--repeat", "99999999999999999999", plain}, "--repeat: 99999999999999999999 is not"},
        {{"explain", "--repeat", "two", plain}, "--repeat: two is not a number of runs"},
        {{"explain", "--repeat", "", plain}, "--repeat:  is not a number of runs"},
        {{"explain", "--repeat", "2", "--lines", path("rows.csv")}, "--repeat runs a PROGRAM"},
        {{"explain", "--timeout", "1e999", plain}, "--timeout"},
        {{"model", "\x1b[2Kfake"}, "\\x1b[2Kfake"},
        {{"explain", "--json", path("p\r\x1b[2K"), path("p\r\x1b[2K")}, "p\\r\\x1b[2K: is the program under test"},
    };
    // These files are made before the loop because a file's identity can only be compared once it
    // exists, and a hard link needs its target.
    std::ofstream(path("prog")) << "#!/bin/sh\n";
    std::ofstream(path("emu")) << "#!/bin/sh\n";
    std::ofstream(path("p\r\x1b[2K")) << "#!/bin/sh\n";
    std::filesystem::create_symlink(path("rows.csv"), path("link.csv"));
    std::filesystem::create_hard_link(path("prog"), path("hard"));
    for (const auto& c : cases) {
        const auto got = run(shufadd, c.args);
        expect_refused(got, 2, {c.words}, c.args.back());
        EXPECT_EQ(got.err.find('\x1b'), std::string::npos) << "a raw ESC in: " << got.err;
    }
    // Opening an output for writing would normally empty it, so unchanged contents show that the
    // refusal came before the inputs were touched.
    EXPECT_EQ(read(path("rows.csv")), strict_rows());
    EXPECT_EQ(read(path("prog")), "#!/bin/sh\n");
    EXPECT_EQ(read(path("emu")), "#!/bin/sh\n");
}

}  // namespace
