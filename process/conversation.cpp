/*
 * Runs a child program over three pipes and trades request lines for answer lines, a batch at a
 * time. The constructor makes the pipes, starts the program and hands our ends to the state. After
 * that, ask checks a batch and passes it to exchange, a poll loop that interleaves writing
 * requests, reading answers and keeping standard error. The counts sent and answered run over the
 * whole conversation, and comparing them is how an answer given too early is noticed.
 */
#include "process/conversation.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "process/conversation_state.h"
#include "process/program_text.h"

namespace shufadd::process {

namespace {

using detail::clock;
using detail::quoted;

// The ends of the pipes that are ours: we write its input and read its output.
constexpr int read_end = 0;
constexpr int write_end = 1;

}  // namespace

namespace detail {

// Refills pending only once all of it is written, so written and ends always refer to one chunk.
bool batch::has_bytes_to_write() {
    if (written < pending.size()) return true;
    pending.clear();
    ends.clear();
    written = ends_passed = 0;
    // The strict comparison leaves room for the newline. A request too long for a chunk still goes
    // out, alone, because an empty pending takes any size.
    while (packed < requests.size() && (pending.empty() || pending.size() + requests[packed].size() < pipe_chunk)) {
        pending += requests[packed++];
        pending += '\n';
        ends.push_back(pending.size());
    }
    return !pending.empty();
}

// Turns a byte count into the number of requests completed by it. With "ab" and "c" packed, ends
// is 3 and 5: writing 4 bytes returns 1, and the last byte returns 1 more.
std::size_t batch::wrote(std::size_t bytes) {
    written += bytes;
    const std::size_t before = ends_passed;
    while (ends_passed < ends.size() && ends[ends_passed] <= written) ++ends_passed;
    return ends_passed - before;
}

std::string quoted(std::string_view text) { return quoted_output(text, shown_limit); }

}  // namespace detail

std::vector<std::string> conversation::state::exchange(const std::vector<std::string>& requests) {
    batch b(requests);
    b.answers.reserve(requests.size());
    // Not a failure in itself: answers already written can still be read, and the end of output or
    // the deadline settles the rest.
    bool input_closed = false;  // it stopped reading: a write found no reader
    clock::time_point deadline = clock::now() + how.time_limit;
    while (b.answers.size() < requests.size()) {
        const bool writing = !input_closed && b.has_bytes_to_write();
        // poll skips a negative descriptor, so with nothing to write the loop does not wake for a
        // writable pipe.
        std::array<pollfd, 3> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0},
                                  pollfd{writing ? in_fd : -1, POLLOUT, 0}};
        int timeout = detail::poll_timeout(deadline);
        if (timeout == 0) fail_silent(answered + 1, input_closed);
        // Shortens the wait so that progress is reported on time; the deadline itself is
        // unchanged.
        if (how.on_progress) {
            const int most = static_cast<int>(progress_poll.count());
            timeout = timeout < 0 ? most : std::min(timeout, most);
            how.on_progress(answered);
        }
        if (poll(fds.data(), fds.size(), timeout) <= 0) continue;  // nothing yet, or a signal
        // Answers are taken before more is written, so that one given unasked is seen as such.
        if (fds[0].revents != 0 && take_output(b)) deadline = clock::now() + how.time_limit;
        // Drained during the exchange because a program blocked on a full error pipe would stop
        // answering. These bytes do not extend the deadline.
        if (fds[1].revents != 0 && detail::read_into(err_fd, err_kept) == detail::read_result::end) {
            detail::close_fd(err_fd);
        }
        if (fds[2].revents == 0) continue;
        const long count = detail::write_some(in_fd, b.pending.data() + b.written, b.pending.size() - b.written);
        if (count >= 0) sent += b.wrote(static_cast<std::size_t>(count));
        input_closed = count < 0;
    }
    // A member of a local is not moved implicitly, so without std::move the answers would be
    // copied.
    return std::move(b.answers);
}

bool conversation::state::take_output(batch& b) {
    chunk.clear();
    detail::kept_text kept{&chunk, detail::pipe_chunk};
    const detail::read_result got = detail::read_into(out_fd, kept);
    // Answers are still due whenever this runs, so the end of output is a failure here.
    if (got == detail::read_result::end) {
        detail::close_fd(out_fd);
        fail_ended(answered + 1);
    }
    take_answers(chunk, b);
    return got == detail::read_result::data;
}

// Splits text into lines, keeping an unfinished one in line for the next read: "ab\ncd" yields the
// answer "ab" and leaves "cd" waiting.
void conversation::state::take_answers(std::string_view text, batch& b) {
    while (!text.empty()) {
        if (line.empty() && answered >= sent) fail_unasked(text);
        const std::size_t newline = text.find('\n');
        const std::size_t part = std::min(newline, text.size());
        // Tested before appending and on unfinished lines too, so output without a newline cannot
        // grow line past the limit. At a limit of 64, 60 bytes held plus 4 pass, plus 5 fail.
        if (line.size() + part > how.answer_limit) {
            fail("answer to request " + std::to_string(answered + 1) + " is longer than " +
                     std::to_string(how.answer_limit) + " bytes: " + quoted(line + std::string(text.substr(0, part))),
                 answered + 1);
        }
        line.append(text.substr(0, part));
        if (newline == std::string_view::npos) return;
        check_answer();
        b.answers.push_back(std::move(line));
        // A moved-from string has unspecified contents, and the next answer must start empty.
        line.clear();
        ++answered;
        text.remove_prefix(newline + 1);
    }
}

// Runs before answered is raised, so the line's request is answered + 1.
void conversation::state::check_answer() {
    if (!how.answer_fault) return;
    const std::string fault = how.answer_fault(line);
    if (fault.empty()) return;
    const std::size_t request = answered + 1;
    fail("printed " + quoted(line) + " where its answer to request " + std::to_string(request) + " was due: " + fault,
         request);
}

void conversation::state::fail_unasked(std::string_view text) {
    const std::string seen = quoted(text);
    if (sent == 0) fail("printed " + seen + " before any request was sent (it answers without reading)", 1);
    fail("gave answer " + std::to_string(answered + 1) + " before request " + std::to_string(answered + 1) +
             " was sent (it answers without reading, or more than once): " + seen,
         answered + 1);
}

conversation::conversation(const std::string& path, const std::vector<std::string>& args,
                           const conversation_options& how)
    : state_(std::make_unique<state>()) {
    state& s = *state_;
    s.how = how;
    s.err_kept.limit = how.err_limit;
    std::vector<std::string> command = how.emulator;
    command.push_back(path);
    command.insert(command.end(), args.begin(), args.end());

    // Held until the constructor returns, so starts taking this lock cannot overlap between making
    // the pipes and closing the child's ends.
    const std::lock_guard<std::mutex> hold(detail::starting_lock());
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    const auto close_all = [&] {
        for (int* end : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) detail::close_fd(*end);
    };
    const bool piped =
        detail::child_pipe(in, write_end) && detail::child_pipe(out, read_end) && detail::child_pipe(err, read_end);
    if (!piped) {
        // Saved first, since closing descriptors may change errno.
        const int pipe_errno = errno;
        close_all();
        throw conversation_error("cannot start " + detail::shown_word(path), std::strerror(pipe_errno), 0);
    }
    detail::file_actions actions;
    posix_spawn_file_actions_adddup2(&actions.list, in[read_end], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions.list, out[write_end], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions.list, err[write_end], STDERR_FILENO);
    try {
        s.program = detail::spawn_in_group(command, &actions.list, how.environment);
    } catch (const start_error& e) {
        close_all();
        throw conversation_error(e.subject(), e.reason(), 0);
    }
    // Our copies of the child's ends must go: while we held a write end of its output, reading
    // would never see the end.
    detail::close_fd(in[read_end]);
    detail::close_fd(out[write_end]);
    detail::close_fd(err[write_end]);
    s.in_fd = in[write_end];
    s.out_fd = out[read_end];
    s.err_fd = err[read_end];
}

// Defaulted here because unique_ptr needs the complete state type to destroy it.
conversation::~conversation() = default;
conversation::conversation(conversation&&) noexcept = default;
conversation& conversation::operator=(conversation&&) noexcept = default;

std::vector<std::string> conversation::ask(const std::vector<std::string>& requests) {
    if (!state_ || state_->program.pid < 0) throw conversation_error("the conversation has ended", 0);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The whole batch is checked before any of it is written, as an embedded newline would
        // make one request read as two. After 100 sent, the first is reported as request 101.
        if (requests[i].find('\n') != std::string::npos) {
            throw input_error("request " + std::to_string(state_->sent + i + 1), "holds a newline");
        }
    }
    return state_->exchange(requests);
}

void conversation::finish() {
    if (state_ && state_->program.pid >= 0) state_->finish();
}

pid_t conversation::pid() const { return state_ ? state_->program.pid : -1; }

std::size_t conversation::answered() const { return state_ ? state_->answered : 0; }

}  // namespace shufadd::process
