// How a conversation ends: by finish(), or by a failure that ends it at once.
#include <poll.h>

#include <array>

#include "process/conversation_state.h"
#include "process/program_text.h"

namespace shufadd::process {

using detail::clock;
using detail::quoted;

// Draining the pipes while waiting lets a program blocked on a full one go on to exit. It returns
// as soon as the exit is seen, so bytes may remain in the pipes for the caller to read.
bool conversation::state::await_exit(clock::time_point deadline, detail::kept_text* out) {
    while (!detail::has_exited(program)) {
        const int timeout = detail::exit_poll_timeout(program, deadline);
        if (timeout == 0) return false;
        std::array<pollfd, 3> fds{pollfd{out != nullptr ? out_fd : -1, POLLIN, 0}, pollfd{err_fd, POLLIN, 0},
                                  pollfd{program.exit_fd, POLLIN, 0}};
        if (poll(fds.data(), fds.size(), timeout) <= 0) continue;
        if (fds[0].revents != 0 && detail::read_into(out_fd, *out) == detail::read_result::end) {
            detail::close_fd(out_fd);
        }
        if (fds[1].revents != 0 && detail::read_into(err_fd, err_kept) == detail::read_result::end) {
            detail::close_fd(err_fd);
        }
    }
    return true;
}

// The order matters: the group is ended before standard error is drained, so its last output is
// included, and the program is reaped last, as its pid cannot be reused until then. Once pid is
// negative, a further call just returns the stored status.
int conversation::state::end() {
    if (program.pid < 0) return status;
    detail::end_group(program);
    detail::close_fd(in_fd);
    detail::read_what_is_there(err_fd, err_kept);
    detail::close_fd(out_fd);
    detail::close_fd(err_fd);
    status = detail::end_and_reap(program);
    return status;
}

std::string conversation::state::standard_error_part() const {
    if (err.empty()) return "nothing on its standard error";
    // An unfinished answer in line counts as output, so this wording needs both tests.
    if (answered == 0 && line.empty())
        return "it wrote nothing on standard output; on standard error: " + quoted_error_tail(err);
    return "its standard error: " + quoted_error_tail(err);
}

void conversation::state::fail_ended(std::size_t request) {
    // Output can close shortly before the exit, so it waits to tell the two apart. If the wait
    // runs out, the status would only reflect our own kill and is left out of the message.
    const bool exited = await_exit(clock::now() + how.time_limit, nullptr);
    // Called before the message is built, because it fills in status and the rest of err; the
    // second call, inside fail(), then changes nothing.
    end();
    const std::string number = std::to_string(request);
    if (!exited) fail("closed its standard output before answering request " + number, request);
    fail("ended with " + detail::shown_status(status) + " before answering request " + number + "; " +
             standard_error_part(),
         request);
}

void conversation::state::fail_silent(std::size_t request, bool input_closed) {
    // A descendant holding the output open can hide the program's exit from the read loop.
    if (detail::has_exited(program)) fail_ended(request);
    const std::string within = " within " + detail::shown_duration(how.time_limit);
    const std::string number = std::to_string(request);
    // What it wrote on standard error so far, read now: its reason, or an answer on the wrong stream.
    detail::read_what_is_there(err_fd, err_kept);
    const std::string said = err.empty() ? "" : "; " + standard_error_part();
    if (input_closed) {
        fail("stopped reading its input, and gave no answer to request " + number + within + said, request);
    }
    fail("no answer to request " + number + within + " (it hangs, or does not read its input)" + said, request);
}

void conversation::state::fail(const std::string& message, std::size_t request) {
    end();
    throw conversation_error(message, request);
}

void conversation::state::finish() {
    // End of file on its input is what tells the program that no more requests will come.
    detail::close_fd(in_fd);
    std::string extra;
    detail::kept_text extra_kept{&extra, detail::extra_output_kept};
    const bool exited = await_exit(clock::now() + how.time_limit, &extra_kept);
    detail::end_group(program);
    // Read after the group is ended and before end(), which closes out_fd without reading it.
    detail::read_what_is_there(out_fd, extra_kept);
    end();
    // Tested before status, which after a timeout comes from the kill. A program that exits with 3
    // and also wrote extra text is reported for its status.
    if (!exited) {
        throw conversation_error(
            "did not exit within " + detail::shown_duration(how.time_limit) + " after its input was closed", 0);
    }
    if (status != 0) {
        throw conversation_error(
            "ended with " + detail::shown_status(status) + " after its last answer; " + standard_error_part(), 0);
    }
    if (!extra.empty()) {
        throw conversation_error("wrote " + quoted(extra) + " after its answer to request " + std::to_string(answered) +
                                     ", the last (it answers more than once, or writes more than its answers)",
                                 0);
    }
}

}  // namespace shufadd::process
