# Keeping the probe programs lean.
#
# A run's arithmetic takes a few tens of microseconds, so most of what a run costs is
# starting the process. A static link skips the dynamic loader and symbol binding, the
# largest part of that. Where the toolchain cannot link statically (macOS, or a libc
# without static archives) or the sanitizers are on, the programs link dynamically instead.
# The code of the programs throws nothing; compiled without exceptions it links none of the
# C++ runtime's exception support, whose code and start-up allocation every run would pay for.
include(CheckCXXSourceCompiles)


set(SHUFADD_CAN_LINK_STATIC OFF)
if(SHUFADD_STATIC_LINK AND NOT SHUFADD_SANITIZE)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static)
  check_cxx_source_compiles("#include <cstdio>\nint main() { return std::puts(\"\") < 0; }"
                            SHUFADD_STATIC_LINK_WORKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(SHUFADD_STATIC_LINK_WORKS)
    set(SHUFADD_CAN_LINK_STATIC ON)
  else()
    message(STATUS "shufadd: static linking is not available here; the programs link dynamically")
  endif()
endif()

# Compiles target without exceptions and, for an executable, links it statically if possible.
function(shufadd_lean target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-exceptions)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND SHUFADD_CAN_LINK_STATIC)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
