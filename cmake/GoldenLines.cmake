# The golden report lines (tests/golden_lines.txt), read once at configure time: a header for
# the C++ code that needs them (target shufadd_golden_lines) and SHUFADD_GOLDEN_SEED7_STRICT
# for the C reference of the start-up comparison.
set(SHUFADD_GOLDEN_LINES_FILE ${PROJECT_SOURCE_DIR}/tests/golden_lines.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SHUFADD_GOLDEN_LINES_FILE})
file(STRINGS ${SHUFADD_GOLDEN_LINES_FILE} _shufadd_rows REGEX "^[^#]")
set(_shufadd_entries "")
foreach(_shufadd_row IN LISTS _shufadd_rows)
  if(NOT _shufadd_row MATCHES "^(-?[0-9]+) +([0-9a-f]+|-) +([0-9a-f]+|-)$")
    message(FATAL_ERROR "shufadd: ${SHUFADD_GOLDEN_LINES_FILE}: not \"seed strict relaxed\": ${_shufadd_row}")
  endif()
  set(_shufadd_seed "${CMAKE_MATCH_1}")
  set(_shufadd_strict "${CMAKE_MATCH_2}")
  set(_shufadd_relaxed "${CMAKE_MATCH_3}")
  foreach(_shufadd_line IN ITEMS "${_shufadd_strict}" "${_shufadd_relaxed}")
    string(LENGTH "${_shufadd_line}" _shufadd_length)
    if(NOT _shufadd_line STREQUAL "-" AND NOT _shufadd_length EQUAL 16)
      message(FATAL_ERROR "shufadd: ${SHUFADD_GOLDEN_LINES_FILE}: not 16 hexadecimal digits: ${_shufadd_line}")
    endif()
  endforeach()
  if(_shufadd_seed STREQUAL "7")
    set(SHUFADD_GOLDEN_SEED7_STRICT "${_shufadd_strict}")
  endif()
  string(REGEX REPLACE "^-$" "" _shufadd_relaxed "${_shufadd_relaxed}")  # "" where the line is not fixed
  string(REGEX REPLACE "^-$" "" _shufadd_strict "${_shufadd_strict}")
  string(APPEND _shufadd_entries "    {std::int32_t(${_shufadd_seed}LL), \"${_shufadd_strict}\", \"${_shufadd_relaxed}\"},\n")
endforeach()
if(NOT SHUFADD_GOLDEN_SEED7_STRICT)
  message(FATAL_ERROR "shufadd: ${SHUFADD_GOLDEN_LINES_FILE} has no line for seed 7")
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/golden/golden_lines.h CONTENT [[
// Made by cmake/GoldenLines.cmake from tests/golden_lines.txt, where they come from is said.
#pragma once

#include <cstdint>

namespace shufadd::golden {

// One seed's fixed report lines: 16 hexadecimal digits each, without the newline; "" where
// the table does not fix the line.
struct line {
    std::int32_t seed;
    const char* strict;   // shufadd_plain and shufadd_unrolled
    const char* relaxed;  // shufadd_relaxed
};

inline constexpr line lines[] = {
@_shufadd_entries@};

}  // namespace shufadd::golden
]] @ONLY)
add_library(shufadd_golden_lines INTERFACE)
target_include_directories(shufadd_golden_lines INTERFACE ${PROJECT_BINARY_DIR})
