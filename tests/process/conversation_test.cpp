// The conversation with a line-protocol program: many requests in flight without deadlock, one
// answer per request in order, and a one-line error naming the request for each way a program
// can fail to keep to the protocol.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "process/conversation.h"
#include "process/program_text.h"
#include "tests/process/helper.h"
#include "tests/process/marked.h"

namespace {

using shufadd::process::conversation;
using shufadd::process::conversation_error;
using shufadd::process::conversation_options;

// The request lines of the throughput case: a number, padded to this many bytes.
constexpr std::size_t request_bytes = 60;

// Returns requests numbered first, first + 1, … (count of them), each request_bytes long.
std::vector<std::string> numbered_requests(std::size_t first, std::size_t count) {
    std::vector<std::string> requests;
    for (std::size_t i = first; i < first + count; ++i) {
        std::string request = std::to_string(i) + " ";
        request.resize(request_bytes, 'x');
        requests.push_back(request);
    }
    return requests;
}

// Returns what the helper "answer" answers to request number n: n as 16 hexadecimal digits.
std::string hex_answer(std::size_t n) {
    char text[32];
    std::snprintf(text, sizeof text, "%016zx", n);
    return text;
}

// Returns a conversation with the helper "answer".
conversation with_answering_helper() {
    conversation_options how;
    how.emulator = process_helper::helper_command("answer");
    how.time_limit = std::chrono::seconds(60);  // only if it hung
    return conversation(process_helper::self_path(), {}, how);
}

TEST(Conversation, AnswersManyRequestsInFlightInOrder) {
    constexpr std::size_t many = 100000;
    conversation talk = with_answering_helper();
    const auto answers = talk.ask(numbered_requests(0, many));
    ASSERT_EQ(answers.size(), many);
    for (std::size_t i = 0; i < many; ++i) ASSERT_EQ(answers[i], hex_answer(i)) << "request " << i + 1;
    // A second batch goes on where the first ended.
    const std::vector<std::string> next{hex_answer(many), hex_answer(many + 1), hex_answer(many + 2)};
    EXPECT_EQ(talk.ask(numbered_requests(many, 3)), next);
    EXPECT_EQ(talk.answered(), many + 3);
    EXPECT_EQ(talk.ask({}), std::vector<std::string>{});
    EXPECT_NO_THROW(talk.finish());
    EXPECT_EQ(talk.pid(), -1);
}

// What the program writes on standard error is read meanwhile: it never blocks on a full pipe.
TEST(Conversation, AProgramThatWritesMuchOnStandardErrorIsNotBlocked) {
    conversation_options how;
    how.err_limit = 16;
    conversation talk("sh", {"-c", "head -c 3000000 /dev/zero >&2; while read a; do echo \"<$a>\"; done"}, how);
    EXPECT_EQ(talk.ask({"a", "", "c"}), (std::vector<std::string>{"<a>", "<>", "<c>"}));
    EXPECT_NO_THROW(talk.finish());
}

// A program that fails to keep to the protocol, the conversation it is held to, and where and how
// it fails.
struct failure_case {
    std::string name;
    std::string script;  // %DIR% stands for the test's folder
    std::size_t requests;
    std::size_t answer_limit;
    std::chrono::milliseconds time_limit;  // short where it is waited out, else ample
    std::size_t failed_at;
    std::vector<std::string> words;  // in the message
};

// The failure cases' time limits: short where a case waits it out, patient where the program is
// first seen to stop reading or close its output, ample where no case reaches it.
constexpr std::chrono::milliseconds short_limit(300), patient(3000), ample(60000);

// The ways a program fails, each at a request from 1 over the conversation.
const failure_case failure_cases[] = {
    {"ends",
     "read a; echo 0123456789abcdef; read a; echo 'bad input' >&2; exit 4",
     3,
     20,
     ample,
     2,
     {"ended with status 4 before answering request 2", "its standard error: \"bad input\""}},
    {"ends quietly",
     "read a; echo 1; exit 0",
     3,
     20,
     ample,
     2,
     {"ended with status 0 before answering request 2; nothing on its standard error"}},
    {"crashes", "read a; kill -SEGV $$", 2, 20, ample, 1, {"ended with signal 11", "before answering request 1"}},
    {"answers too long",
     "read a; echo 0123456789abcdef0123",
     2,
     17,
     ample,
     1,
     {"answer to request 1 is longer than 17 bytes: \"0123456789abcdef01"}},
    {"hangs",
     "read a; exec sleep 60",
     2,
     20,
     short_limit,
     1,
     {"no answer to request 1 within 300 ms (it hangs, or does not read its input)"}},
    {"reads nothing", "exec sleep 60", 100000, 20, short_limit, 1, {"no answer to request 1 within 300 ms"}},
    {"stops reading",
     "read a; echo 1; exec 0<&-; exec sleep 60",
     100000,
     20,
     patient,
     2,
     {"stopped reading its input, and gave no answer to request 2 within 3 s"}},
    {"closes its output",
     "read a; echo 1; exec >&-; exec sleep 60",
     3,
     20,
     patient,
     2,
     {"closed its standard output before answering request 2"}},
    {"answers unasked",
     "printf 'hello\\nworld\\n'; touch %DIR%/said; exec sleep 60",
     1,
     20,
     ample,
     1,
     {"printed \"hello\\nworld\\n\" before any request was sent (it answers without reading)"}},
    {"answers twice",
     "read a; printf '1\\n2\\n'; exec sleep 60",
     1,
     20,
     ample,
     2,
     {"gave answer 2 before request 2 was sent", ": \"2\\n\""}},
};

// Each failure names the request concerned (from 1 over the conversation) and what went wrong.
TEST(Conversation, SaysWhichRequestAProgramFailedAt) {
    for (const auto& c : failure_cases) {
        marked::test_folder folder;
        std::string script = c.script;
        if (const auto at = script.find("%DIR%"); at != std::string::npos) script.replace(at, 5, folder.dir.string());
        conversation_options how;
        how.time_limit = c.time_limit;
        how.answer_limit = c.answer_limit;
        conversation talk("sh", {"-c", script}, how);
        if (c.script.find("%DIR%") != std::string::npos) {
            ASSERT_TRUE(process_helper::await_file(folder.path("said"))) << c.name;
        }
        const auto requests = numbered_requests(1, c.requests);
        try {
            talk.ask(requests);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const conversation_error& e) {
            const std::string message = e.what();
            EXPECT_EQ(e.request(), c.failed_at) << c.name << ": " << message;
            for (const auto& word : c.words) {
                EXPECT_NE(message.find(word), std::string::npos) << c.name << ": " << message;
            }
            EXPECT_EQ(message.find('\n'), std::string::npos) << c.name << ": one line";
        }
        EXPECT_EQ(talk.pid(), -1) << c.name << ": ended";
        EXPECT_THROW(talk.ask(requests), conversation_error) << c.name;
    }
}

// What a program wrote is quoted escaped, a byte-order mark too, and its standard error by its
// last 3 lines, cut at the front to its last 400 characters.
TEST(ProgramText, QuotesOutputAndTheEndOfStandardError) {
    using shufadd::process::quoted_error_tail;
    using shufadd::process::quoted_output;
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string got, expected;
    } cases[] = {
        {quoted_output("ab" + mark + "c\n", 80), "\"ab\\u{feff}c\\n\""},
        {quoted_output(mark + "x", 1), "\"\\u{feff}…\""},
        {quoted_output("ab" + mark, 2), "\"ab…\""},
        {quoted_output("abc", 2), "\"ab…\""},
        {quoted_error_tail("one\ntwo\nthree\nfour\n\n"), "\"two\\nthree\\nfour\""},
        {quoted_error_tail("only"), "\"only\""},
        {quoted_error_tail(""), "\"\""},
        {quoted_error_tail(std::string(450, 'x') + "\n"), "\"…" + std::string(400, 'x') + "\""},
        // 401 two-byte characters: the first is left out whole.
        {quoted_error_tail([] {
             std::string text;
             for (int i = 0; i < 401; ++i) text += "\xC3\xA9";
             return text;
         }()),
         [] {
             std::string text = "\"…";
             for (int i = 0; i < 400; ++i) text += "\xC3\xA9";
             return text + "\"";
         }()},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Conversation, SaysHowAProgramFailedAtItsEnd) {
    struct end_case {
        std::string script;
        std::string message;
    };
    const end_case cases[] = {
        {"read a; echo 1; read b; echo extra",
         "wrote \"extra\\n\" after its answer to request 1, the last (it answers more than once, or writes "
         "more than its answers)"},
        {"read a; echo 1; cat >/dev/null; echo gone >&2; exit 3",
         "ended with status 3 after its last answer; its standard error: \"gone\""},
        {"read a; echo 1; exec sleep 60", "did not exit within 3 s after its input was closed"},
    };
    for (const auto& c : cases) {
        conversation_options how;
        how.time_limit = std::chrono::seconds(3);  // waited out by the one that does not exit
        conversation talk("sh", {"-c", c.script}, how);
        ASSERT_EQ(talk.ask({"a"}), std::vector<std::string>{"1"}) << c.script;
        try {
            talk.finish();
            ADD_FAILURE() << c.script << ": no failure";
        } catch (const conversation_error& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.request(), 0u);
        }
    }
}

TEST(Conversation, AProgramThatCannotStartIsReported) {
    try {
        conversation("/nonexistent/shufadd-no-such-program", {}, {});
        ADD_FAILURE() << "started";
    } catch (const conversation_error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("cannot start /nonexistent/shufadd-no-such-program: ", 0), 0u) << message;
        EXPECT_EQ(e.request(), 0u);
    }
}

TEST(Conversation, RefusesARequestThatHoldsANewline) {
    conversation talk = with_answering_helper();
    EXPECT_THROW(talk.ask({"1", "2\n3"}), shufadd::input_error);
}

// A conversation given up without finish() ends the program's whole group.
TEST(Conversation, LeavesNoProcessBehind) {
    marked::test_folder folder;
    const std::string wrapper =
        wrapper_script(folder, marked::grandchild::term_ignoring_sleep, false, "read a; echo \"$a\"; sleep 300");
    const std::string script = folder.write("wrapper.sh", wrapper);
    {
        conversation talk("bash", {script}, {});
        ASSERT_TRUE(process_helper::await_file(folder.path("ready")));
        ASSERT_EQ(marked::await_count(folder.marker, marked::grandchildren), std::size_t{marked::grandchildren});
    }
    EXPECT_EQ(marked::await_count(folder.marker, 0), 0u);
}

}  // namespace
