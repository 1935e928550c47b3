// A conversation with a program that speaks a line protocol: for each request line read on its
// standard input it writes exactly one answer line on its standard output, in order. The program
// runs in a process group of its own (groups.h), ended with the conversation.
//
// Requests are numbered from 1 over the whole conversation: the first request of the second batch
// after a batch of 100 is request 101. Every failure throws conversation_error with a one-line
// message naming that number, and ends the conversation (its group is killed and reaped).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace shufadd::process {

// Why a conversation failed: the message is one line, without the program's name (the caller
// adds it). Text from the program is quoted through shown_text. Its subject is the start that
// failed ("cannot start WORD"), or none.
class conversation_error : public work_error {
public:
    conversation_error(const std::string& message, std::size_t request) : work_error("", message), request_(request) {}
    conversation_error(const std::string& subject, const std::string& reason, std::size_t request)
        : work_error(subject, reason), request_(request) {}
    // The number of the request concerned (from 1, over the conversation), or 0 for none: the
    // program could not start, or failed at its end (finish()).
    std::size_t request() const { return request_; }

private:
    std::size_t request_;
};

// Default longest wait for an answer, or for the program's exit: ample for a program that works.
inline constexpr std::chrono::milliseconds default_answer_wait{std::chrono::seconds(10)};
// Default longest answer line: a few bytes past 16 hexadecimal digits, or a decimal binary64.
inline constexpr std::size_t default_answer_limit = 64;
// Default bytes of the program's standard error kept: enough for any message worth quoting.
inline constexpr std::size_t default_conversation_err_limit = std::size_t{4} << 10;

// How a conversation's program is started and watched.
struct conversation_options {
    // The command the program runs under, one word each; empty: it runs natively.
    std::vector<std::string> emulator;
    // Variables set in the program's environment over this process's, "NAME=value" each.
    std::vector<std::string> environment;
    // Longest wait for the next answer byte while requests are unanswered (the time since the
    // batch began or the last answer byte arrived), and for the program to exit once finish()
    // has closed its input.
    std::chrono::milliseconds time_limit = default_answer_wait;
    // Longest answer line accepted, in bytes without its newline; a longer one is a failure.
    std::size_t answer_limit = default_answer_limit;
    // Bytes of the program's standard error kept, to quote in a message; more is dropped.
    std::size_t err_limit = default_conversation_err_limit;
    // Returns why a line the program wrote is not an answer ("" when it is one); when empty,
    // every line is an answer. A line that is not fails the conversation at once, shown whole.
    std::function<std::string(std::string_view)> answer_fault;
    // Called, when set, with the answers read so far over the conversation: while ask() waits,
    // after answers arrive and at least every progress_poll (to show how far the work has come).
    std::function<void(std::size_t)> on_progress;
};

// Longest ask() waits without calling on_progress, when it is set.
inline constexpr std::chrono::milliseconds progress_poll{250};

// A running program and the requests it has answered so far.
class conversation {
public:
    // Starts path (searched in PATH when it has no slash) with args, argv[0] being path, its
    // standard input and output pipes to us and its standard error kept. Throws conversation_error
    // (request 0) if it cannot be started.
    conversation(const std::string& path, const std::vector<std::string>& args, const conversation_options& how);
    ~conversation();  // kills the program's group and reaps it, if still running
    conversation(conversation&&) noexcept;
    conversation& operator=(conversation&&) noexcept;
    conversation(const conversation&) = delete;
    conversation& operator=(const conversation&) = delete;

    // Writes each request (without a newline: one is added) while reading answers at the same
    // time, however many are in flight; returns one answer per request, in order, each without its
    // newline. Throws conversation_error if the program: ends or closes its output before answering
    // request K (with its status or signal and the last lines of its standard error, or that it
    // wrote there alone); answers request K
    // before it was sent (it writes without reading, or more than one line per request); gives an
    // answer longer than answer_limit; prints a line answer_fault refuses (a banner, a wrong
    // answer: the line is quoted); gives no answer byte for time_limit while requests are
    // unanswered (it hangs, or reads nothing). Throws it too once the conversation has ended, and
    // an input_error for a request that holds a newline.
    std::vector<std::string> ask(const std::vector<std::string>& requests);

    // Ends the conversation: closes the program's input and waits up to time_limit for it to
    // exit; then kills its group in any case. Throws conversation_error (request 0) if it did not
    // exit in time, ended with a nonzero status or by a signal, or wrote more after its last
    // answer. Does nothing once the conversation has ended.
    void finish();

    // The program's pid (its group's id), or −1 once the conversation has ended.
    pid_t pid() const;
    // How many requests it has answered over the conversation.
    std::size_t answered() const;

private:
    struct state;
    std::unique_ptr<state> state_;
};

}  // namespace shufadd::process
