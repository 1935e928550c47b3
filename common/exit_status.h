// The exit statuses every command of this project ends with.
#pragma once

namespace shufadd {

// The work was done and its output written.
inline constexpr int exit_ok = 0;
// The work could not be done or its output not written: a file, a program or memory failed.
inline constexpr int exit_failure = 1;
// The command line was wrong (a missing or malformed argument), as usual for usage errors.
inline constexpr int exit_usage = 2;

}  // namespace shufadd
