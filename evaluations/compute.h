// The parts of a member's computation that its files share.
#pragma once

#include <cstdint>
#include <span>

#include "evaluations/evaluations.h"

namespace shufadd::evaluations {

// Returns the binary64 bit pattern of x (copied: std::bit_cast is missing from some libc++).
std::uint64_t bits_of(double x);

// Returns the binary64 total of the values (in visiting order) under member e of one thread
// (threads 1): its library method's, or its shape's.
double one_thread_total(const evaluation& e, std::span<const double> values);

// Returns the total e's library method (not plain) gives for the values in visiting order.
double method_total(const evaluation& e, std::span<const double> values);

// Returns an OpenMP team's total (e.threads > 1): thread t sums its contiguous chunk, N div T
// values and one more if t < N mod T, from 0.0 by e's threads' shape; the chunks' totals are
// joined as e.team_join says.
double team_total(const evaluation& e, std::span<const double> values);

}  // namespace shufadd::evaluations
