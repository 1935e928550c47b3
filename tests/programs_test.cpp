// The three programs as processes: exact bytes out, nothing on standard error, exit status.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "golden/golden_lines.h"
#include "process/process.h"
#include "reference/reference.h"

namespace {

using shufadd::process::output_sink;
using shufadd::process::run;

const std::string plain = SHUFADD_PLAIN_PATH;
const std::string unrolled = SHUFADD_UNROLLED_PATH;
const std::string relaxed = SHUFADD_RELAXED_PATH;

// A seed text and the lines the programs must print for it; an empty line stands for one
// the table does not fix.
struct line_case {
    std::string seed_text;
    std::string strict;   // what shufadd_plain and shufadd_unrolled print
    std::string relaxed;  // what shufadd_relaxed prints
};

// Returns the golden line with its newline, or "" where the table does not fix it.
std::string golden_text(const char* digits) { return *digits == '\0' ? std::string() : std::string(digits) + "\n"; }

// Returns the golden lines of seed; fails the test if the table has none.
line_case golden_for(const std::string& seed_text, std::int32_t seed) {
    for (const auto& g : shufadd::golden::lines) {
        if (g.seed == seed) return {seed_text, golden_text(g.strict), golden_text(g.relaxed)};
    }
    ADD_FAILURE() << "no golden lines for seed " << seed;
    return {seed_text, "", ""};
}

// Seed texts read as atoi reads them and out-of-range values wrapped modulo 2^32, each with
// the seed whose golden lines it must print.
const std::pair<const char*, std::int32_t> read_as_seed[] = {
    {"abc", 0}, {"", 0}, {"4294967295", -1}, {"4294967297", 1}};

// Returns the cases the programs must print: every golden seed in decimal (tests/golden_lines.txt:
// fixed figures, not computed by this code or by the test model), then the seed texts above.
std::vector<line_case> golden_cases() {
    std::vector<line_case> cases;
    for (const auto& g : shufadd::golden::lines) cases.push_back(golden_for(std::to_string(g.seed), g.seed));
    for (const auto& [text, seed] : read_as_seed) cases.push_back(golden_for(text, seed));
    return cases;
}

std::string hex_line(std::uint64_t bits) {
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIx64 "\n", bits);
    return text;
}

void expect_clean_line(const std::string& program, const std::vector<std::string>& args, const std::string& line) {
    const auto got = run(program, args);
    EXPECT_EQ(got.status, 0) << program << ' ' << args[0];
    EXPECT_EQ(got.out, line) << program << " '" << args[0] << "'";
    EXPECT_EQ(got.out.size(), 17u);
    EXPECT_EQ(got.err, "") << program;
}

TEST(Programs, PrintTheDocumentedLines) {
    for (const auto& c : golden_cases()) {
        if (!c.strict.empty()) {
            expect_clean_line(plain, {c.seed_text}, c.strict);
            expect_clean_line(unrolled, {c.seed_text}, c.strict);
        }
        if (!c.relaxed.empty()) expect_clean_line(relaxed, {c.seed_text}, c.relaxed);
    }
}

TEST(Programs, LinesDependOnlyOnTheSeed) {
    const auto seventeen = reference::expected_lines(17);
    for (const auto& args : {std::vector<std::string>{"  17xyz"}, {"17", "extra", "99"}, {"17"}}) {
        expect_clean_line(plain, args, hex_line(seventeen.strict));
        expect_clean_line(unrolled, args, hex_line(seventeen.strict));
        expect_clean_line(relaxed, args, hex_line(seventeen.relaxed));
    }
}

TEST(Programs, AgreeWithThePlainModelOverTheSeedRange) {
    for (std::int64_t seed = INT32_MIN; seed <= INT32_MAX; seed += 85899345) {
        const auto expected = reference::expected_lines(static_cast<std::int32_t>(seed));
        const std::string text = std::to_string(seed);
        expect_clean_line(plain, {text}, hex_line(expected.strict));
        expect_clean_line(unrolled, {text}, hex_line(expected.strict));
        expect_clean_line(relaxed, {text}, hex_line(expected.relaxed));
    }
}

TEST(Programs, ErrorsAreReportedNotHidden) {
    for (const auto& [program, name] : {std::pair{plain, "shufadd_plain"}, std::pair{unrolled, "shufadd_unrolled"},
                                        std::pair{relaxed, "shufadd_relaxed"}}) {
        const auto no_seed = run(program, {});
        EXPECT_EQ(no_seed.status, 2);
        EXPECT_EQ(no_seed.out, "");
        EXPECT_EQ(no_seed.err, std::string("usage: ") + name + " SEED\n");

        for (const auto sink : {output_sink::full_device, output_sink::closed}) {
            const auto unwritten = run(program, {"7"}, sink);
            EXPECT_EQ(unwritten.status, 1) << name;
            EXPECT_EQ(unwritten.err.rfind(std::string(name) + ": cannot write the report line", 0), 0u)
                << unwritten.err;
            EXPECT_EQ(unwritten.err.find('\n'), unwritten.err.size() - 1) << "one line";
        }
    }
}

// Sets an environment variable for the processes a test starts, and restores it at the end of
// the scope, whatever the test's assertions did.
class scoped_environment {
public:
    scoped_environment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value, 1);
    }
    ~scoped_environment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A statically linked program needs no loader, and with glibc's heap growing by no more than
// each request asks (top_pad 0), a tight cap on the data segment makes the tables the first
// allocation to fail. Lowering the cap step by step, the first run that does not print its
// line must report the allocation failure, neither crash nor print a wrong line.
TEST(Programs, ReportTablesThatCannotBeAllocated) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the data limit is aimed with glibc's malloc tunables";
#endif
    if (!SHUFADD_PROGRAMS_STATIC) GTEST_SKIP() << "the programs are not linked statically in this build";
    constexpr unsigned long generous = 1ul << 20, step = 8ul << 10, floor = 64ul << 10;
    const scoped_environment top_pad("GLIBC_TUNABLES", "glibc.malloc.top_pad=0");  // inherited by the children
    for (const auto& program : {plain, unrolled, relaxed}) {
        bool failed_cleanly = false;
        for (unsigned long limit = generous; limit >= floor && !failed_cleanly; limit -= step) {
            const auto got = run(program, {"7"}, output_sink::pipe, limit);
            if (got.status == 0) {
                ASSERT_EQ(got.out.size(), 17u) << limit;
                continue;
            }
            EXPECT_EQ(got.status, 1) << program << " at a data limit of " << limit;
            EXPECT_EQ(got.out, "");
            EXPECT_NE(got.err.find(": cannot allocate the tables"), std::string::npos) << got.err;
            failed_cleanly = true;
        }
        EXPECT_TRUE(failed_cleanly) << program;
    }
}

}  // namespace
