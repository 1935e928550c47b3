// What the tests of the evaluations share: a line's bits, and a member read from its name.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "evaluations/evaluations.h"

namespace testing_support {

// Returns the bit pattern of x.
inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Returns the member text names, failing the test (and returning strict) if it names none.
inline shufadd::evaluations::evaluation member(const std::string& text) {
    const shufadd::evaluations::parse_result r = shufadd::evaluations::parse(text);
    EXPECT_TRUE(r.member.has_value()) << text << ": " << r.error;
    return r.member.value_or(shufadd::evaluations::evaluation{});
}

}  // namespace testing_support
