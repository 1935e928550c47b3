// Every program this library starts runs in a process group of its own, so that it can be ended
// together with whatever it started (a wrapper script's background jobs, an emulator's helpers).
//
// A group is ended (SIGKILL to the whole group) when its run outruns its time limit or its output
// limit, as soon as the program itself has exited, when our process receives SIGINT, SIGTERM or
// SIGHUP, and when our process exits (std::exit or a return from main).
//
// On Linux, what leaves the group (setsid, setpgid) is ended too, and so is everything after our
// process is killed by SIGKILL or crashes:
// - From the first start our process is a child subreaper: an orphan among our programs'
//   descendants is handed to us, not to init, so none leaves our tree.
// - Whenever a run ends (its program exited, timed out, wrote too much, or a conversation ended),
//   once its program is reaped, every child of ours that is not a registered program is ended
//   and reaped, generation after generation (an ended parent hands its children to us), until
//   /proc shows none and no process of the ended group still runs. Those children are the
//   orphans of every program: a run's end also ends the orphans another program still running
//   left, and any child our process started by other means than this library (it should start
//   none while programs run). A registered program is never ended nor reaped by another's end.
// - The ending signals and the exit do the same for every group (end_all_groups); all of it is
//   async-signal-safe (/proc is read with open, getdents64 and read).
// - A watchdog, forked at the first start, holds the read end of a pipe whose write end only our
//   process holds (close-on-exec), and keeps no other descriptor. It learns each group as it
//   starts and ends. When the pipe reads end of file without our process having retired it (our
//   process was killed by SIGKILL, or crashed), it stops every process of those groups and of
//   their trees, kills them all, and exits; init reaps it. At exit, and before an ending signal
//   ends our process, our process ends everything itself and then kills and reaps the watchdog.
//   It ignores the terminal's signals (SIGINT, SIGTERM, SIGHUP...): our process decides on those.
// What still escapes on Linux: after SIGKILL or a crash, an orphan whose parent had already ended
// before (a program that daemonizes by forking twice) and that no run's end has ended yet; and a
// process of a group started an instant before our process was killed.
// On other systems (macOS has no subreaper, nor /proc) only the groups are ended, as above:
// a process that leaves its group, and everything after SIGKILL or a crash, escapes.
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

// Sends SIGKILL to every group still registered, then (on Linux) ends and reaps the orphans
// handed to our process, as a run's end does. Async-signal-safe; may be called from any thread or
// signal handler, any number of times. It waits, for a few hundred milliseconds at most, for a
// program another thread is starting right now, so that it ends that one's group too, and for a
// few seconds at most for the processes it ended to die.
void end_all_groups() noexcept;

}  // namespace shufadd::process
