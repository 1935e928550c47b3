// Compile-time refusal of floating-point modes that would change a report line.
//
// The build switches fast-math modes back off for every target; these checks stop the
// compilation when a mode is still in effect (for example a flag the build cannot undo),
// so that a program printing a different line is never produced. A build that lets the
// compiler's flags act on the probe programs on purpose (SHUFADD_FLAGS_ACT) skips the refusals.
#pragma once

#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<double>::is_iec559, "shufadd needs IEEE-754 binary64 for double");

#if !defined(SHUFADD_FLAGS_ACT)

#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#error \
    "shufadd: fast-math is in effect; additions could be regrouped and divisions replaced. Remove -ffast-math/-Ofast or let the build's strict floating-point options apply."
#endif

#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "shufadd: finite-math-only is in effect; remove -ffinite-math-only."
#endif

#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error \
    "shufadd: double expressions are evaluated in wider precision (FLT_EVAL_METHOD != 0); build for SSE2 or another strict binary64 unit."
#endif

#endif  // !SHUFADD_FLAGS_ACT
