# Floating-point rules every target is compiled under.
#
# A report line must not depend on how the programs are built, so every target undoes the
# modes a user's CMAKE_CXX_FLAGS could switch on (-ffast-math, -Ofast, -ffp-contract=fast,
# -fassociative-math, -freciprocal-math, ...). The options are given to every folder of the
# build at once (shufadd_strict_float_everywhere), so that no target can miss them; directory
# options come after CMAKE_CXX_FLAGS on the command line, so they win. They are repeated at
# link time for link-time optimisation. What cannot be undone here is refused by
# workload/float_guard.h at compile time.
set(SHUFADD_STRICT_FLOAT_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(SHUFADD_STRICT_FLOAT_OPTIONS
    -fno-fast-math
    -fno-unsafe-math-optimizations
    -fno-associative-math
    -fno-reciprocal-math
    -fno-finite-math-only
    -fsigned-zeros
    -ffp-contract=off)
  # WebAssembly has no floating-point exceptions to keep, which clang notes for each file; the
  # arithmetic is IEEE binary64 there all the same.
  if(EMSCRIPTEN)
    list(APPEND SHUFADD_STRICT_FLOAT_OPTIONS -Wno-unsupported-floating-point-opt)
  endif()
elseif(MSVC)
  set(SHUFADD_STRICT_FLOAT_OPTIONS /fp:strict)
endif()

# Gives the strict options to every target defined from here on, in this folder and below.
macro(shufadd_strict_float_everywhere)
  add_compile_options(${SHUFADD_STRICT_FLOAT_OPTIONS})
  add_link_options(${SHUFADD_STRICT_FLOAT_OPTIONS})
endmacro()

# Takes the strict options away from target again, so that the compiler's own flags decide how
# it evaluates (the probe programs with SHUFADD_STRICT_FLOAT=OFF, and nothing else).
function(shufadd_let_flags_act target)
  foreach(property COMPILE_OPTIONS LINK_OPTIONS)
    get_target_property(options ${target} ${property})
    if(options)
      list(REMOVE_ITEM options ${SHUFADD_STRICT_FLOAT_OPTIONS})
      set_target_properties(${target} PROPERTIES ${property} "${options}")
    endif()
  endforeach()
endfunction()

