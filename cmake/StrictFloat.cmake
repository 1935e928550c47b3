# Floating-point rules every target is compiled under.
#
# A report line must not depend on how the programs are built, so each target undoes the
# modes a user's CMAKE_CXX_FLAGS could switch on (-ffast-math, -Ofast, -ffp-contract=fast,
# -fassociative-math, -freciprocal-math, ...). Target options come after CMAKE_CXX_FLAGS on
# the command line, so they win. They are repeated at link time for link-time optimisation.
# What cannot be undone here is refused by workload/float_guard.h at compile time.
set(SHUFADD_STRICT_FLOAT_GNU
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
  list(APPEND SHUFADD_STRICT_FLOAT_GNU -Wno-unsupported-floating-point-opt)
endif()

function(shufadd_strict_float target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE ${SHUFADD_STRICT_FLOAT_GNU})
    target_link_options(${target} PRIVATE ${SHUFADD_STRICT_FLOAT_GNU})
  elseif(MSVC)
    target_compile_options(${target} PRIVATE /fp:strict)
  endif()
endfunction()
