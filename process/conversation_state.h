// Inside the conversation: its state, shared by conversation.cpp (starting, asking) and
// conversation_end.cpp (how it ends).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "process/conversation.h"
#include "process/pipes.h"
#include "process/spawn.h"

namespace shufadd::process::detail {

// Characters of the program's output quoted in a message.
inline constexpr std::size_t shown_limit = 80;
// Bytes of output after the last answer kept, to quote.
inline constexpr std::size_t extra_output_kept = 256;

// Returns text quoted for a message: in double quotes, through shown_text (a byte-order mark
// escaped too), cut at shown_limit.
std::string quoted(std::string_view text);

// One batch of requests: how far they are written, and the answers so far.
struct batch {
    explicit batch(const std::vector<std::string>& r) : requests(r) {}
    const std::vector<std::string>& requests;
    std::size_t packed = 0;         // requests copied into pending
    std::string pending;            // their lines, as far as they are not yet written
    std::size_t written = 0;        // bytes of pending written
    std::vector<std::size_t> ends;  // the offset in pending just past each packed request's newline
    std::size_t ends_passed = 0;    // of those, how many are written
    std::vector<std::string> answers;

    // Returns whether bytes are waiting to be written, packing the next requests if need be.
    bool has_bytes_to_write();
    // Counts bytes as written; returns how many more requests are now written in full.
    std::size_t wrote(std::size_t bytes);
};

}  // namespace shufadd::process::detail

namespace shufadd::process {

// A conversation's program, its pipes, and how far the requests and answers have come.
struct conversation::state {
    using clock = detail::clock;
    using batch = detail::batch;

    conversation_options how;
    detail::started program;
    int in_fd = -1, out_fd = -1, err_fd = -1;
    std::string err;
    detail::kept_text err_kept{&err, 0};
    int status = -1;           // once ended
    std::size_t sent = 0;      // requests written in full over the conversation, newline included
    std::size_t answered = 0;  // answers read in full over the conversation
    std::string line;          // the answer being read
    std::string chunk;         // what one read of its output brought

    ~state() { end(); }
    // Sends requests and returns their answers, as conversation::ask does.
    std::vector<std::string> exchange(const std::vector<std::string>& requests);
    // Reads what the program wrote and takes the answers in it; returns whether bytes arrived.
    bool take_output(batch& b);
    // Adds the lines of text to the answers; fails on an answer to a request not yet sent, one
    // too long, or a line that is no answer.
    void take_answers(std::string_view text, batch& b);
    // Fails if the line just completed is no answer (answer_fault).
    void check_answer();
    // Ends the conversation and throws: it printed text (from a new line) with no request to answer.
    [[noreturn]] void fail_unasked(std::string_view text);
    // Ends the conversation as conversation::finish does.
    void finish();
    // Waits until the program exits (true) or deadline (false), reading its standard error and,
    // into out if given, its standard output meanwhile.
    bool await_exit(clock::time_point deadline, detail::kept_text* out);
    // Kills the group, reads what is left on standard error, closes the pipes and reaps the
    // program; returns its status (the same on later calls).
    int end();
    // Returns what a message says of the program's standard error.
    std::string standard_error_part() const;
    // Ends the conversation and throws: the program ended, or closed its output, before answering request.
    [[noreturn]] void fail_ended(std::size_t request);
    // Ends the conversation and throws: no answer byte to request came within the time limit.
    [[noreturn]] void fail_silent(std::size_t request, bool input_closed);
    // Ends the conversation and throws conversation_error(message, request).
    [[noreturn]] void fail(const std::string& message, std::size_t request);
};

}  // namespace shufadd::process
