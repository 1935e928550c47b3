# What the platform offers beyond a C++20 compiler. The probe programs need nothing more; the
# parts that do are skipped at configure, with one line saying why, where it is missing
# (Windows has no POSIX processes, files or signals; WebAssembly under node starts no processes).
include(CheckCXXSourceCompiles)

# Sets var to ON if code compiles and links here, quietly.
function(shufadd_check_links var code)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${code}" ${var})
  set(${var} ${${var}} PARENT_SCOPE)
endfunction()

# The process runner: pipes, close-on-exec, posix_spawn, poll, waitpid, kill.
shufadd_check_links(SHUFADD_HAVE_POSIX_PROCESSES [[
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
int main(int argc, char** argv) {
    int ends[2];
    pid_t pid;
    pollfd fd{0, POLLIN, 0};
    if (argc > 5 && pipe(ends) == 0 && fcntl(ends[0], F_SETFD, FD_CLOEXEC) == 0 &&
        posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) == 0 && poll(&fd, 1, 0) >= 0) {
        kill(pid, SIGKILL);
        return waitpid(pid, nullptr, 0) < 0;
    }
    return 0;
}]])

# Sets var to why the shufadd command cannot work on this platform, or to "" if it can. Its checks
# run only when this is asked: a build without the sweep does without them.
function(shufadd_sweep_cannot_work var)
  # The command's files and signals: stat, temporary files renamed into place after fsync, sigaction.
  shufadd_check_links(SHUFADD_HAVE_POSIX_FILES_AND_SIGNALS [[
  #include <fcntl.h>
  #include <signal.h>
  #include <stdio.h>
  #include <stdlib.h>
  #include <sys/stat.h>
  #include <unistd.h>
  int main(int argc, char** argv) {
      struct stat st;
      struct sigaction action {};
      sigemptyset(&action.sa_mask);
      char name[] = "shufadd-XXXXXX";
      if (argc > 5 && lstat(argv[0], &st) == 0 && S_ISREG(st.st_mode) && sigaction(SIGINT, &action, nullptr) == 0) {
          const int fd = mkstemp(name);
          return fsync(fd) != 0 || fchmod(fd, 0644) != 0 || close(fd) != 0 || rename(name, argv[1]) != 0;
      }
      return 0;
  }]])

  # The sweep's exact sums: a 128-bit integer accumulator (64-bit targets have one).
  shufadd_check_links(SHUFADD_HAVE_INT128 [[
  __extension__ typedef __int128 int128;
  int main(int argc, char**) { int128 x = argc; return static_cast<int>((x << 100) >> 100) - argc; }]])

  set(why "")
  if(NOT SHUFADD_HAVE_POSIX_FILES_AND_SIGNALS)
    set(why "no POSIX files and signals here (lstat, mkstemp, fsync, rename, sigaction)")
  elseif(NOT SHUFADD_HAVE_INT128)
    set(why "no 128-bit integers here (__int128), which its exact sums are added in")
  endif()
  set(${var} "${why}" PARENT_SCOPE)
endfunction()

# Debian's Emscripten runs its JavaScript optimiser (acorn) under node when it links, and node
# finds Debian's modules in /usr/share/nodejs only through NODE_PATH. Every link of such a build
# runs with NODE_PATH set to them (after the configuring NODE_PATH, if any), so that a default
# build works whatever the environment it is built in.
set(SHUFADD_DEBIAN_NODE_MODULES /usr/share/nodejs)  # where Debian installs acorn and node's other modules
if(EMSCRIPTEN AND EXISTS "${SHUFADD_DEBIAN_NODE_MODULES}/acorn"
   AND NOT EXISTS "${EMSCRIPTEN_ROOT_PATH}/node_modules/acorn")
  set(node_path "${SHUFADD_DEBIAN_NODE_MODULES}")
  if(NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(node_path "$ENV{NODE_PATH}:${node_path}")
  endif()
  set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND}" -E env "NODE_PATH=${node_path}" ${CMAKE_CXX_LINKER_LAUNCHER})
endif()

# Says, in the form of the optional packages' lines, what is skipped here and why.
function(shufadd_skipped what why)
  message(STATUS "shufadd: ${what} skipped: ${why}")
endfunction()
