// Every program this library starts runs in a process group of its own, so that it can be ended
// together with whatever it started (a wrapper script's background jobs, an emulator's helpers).
//
// A group is ended (SIGKILL to the whole group) when its run outruns its time limit or its output
// limit, as soon as the program itself has exited, when our process receives SIGINT, SIGTERM or
// SIGHUP, and when our process exits (std::exit or a return from main). Only what our process
// takes no part in escapes: a process that leaves the group (setsid, setpgid), and the end of our
// process by SIGKILL or by a crash.
//
// The signal handlers are installed when the first program starts, once for the process. Each one
// ends every group still registered, then hands the signal on: to the handler that was installed
// before it, if any (that handler decides what happens next), or else to the default action, so
// that our process ends by that signal as it would have. A signal that was ignored when the first
// program started stays ignored. A part of our process that installs its own handler for one of
// these signals later should call end_all_groups() in it before it ends the process.
//
// Children start with SIGPIPE at its default action whatever ours is (a command line tool often
// ignores it), and with our signal mask.
#pragma once

#include <cstddef>

namespace shufadd::process {

// Most groups registered at once: a start beyond it is refused (start_error). Far more than
// any of our tools runs concurrently; the registry is a fixed array so that a signal handler can
// walk it.
inline constexpr std::size_t max_live_groups = 1024;

// Sends SIGKILL to every group still registered. Async-signal-safe; may be called from any
// thread or signal handler, any number of times. It waits, for a few hundred milliseconds at most,
// for a program another thread is starting right now, so that it ends that one's group too.
void end_all_groups() noexcept;

}  // namespace shufadd::process
