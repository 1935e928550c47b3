// What reveal says of a result in words, as the command prints it.
#pragma once

#include <string>

#include "reveal/outputs.h"
#include "reveal/reveal.h"

namespace shufadd::reveal {

// Returns the text of a result for a reader: its verdict, values, names, description and
// requests, one labelled line each.
std::string result_text(const reveal_result& r);

// Returns the text of a routine's several outputs: a line of how many, then each group's
// outputs and values and its result's lines, indented; last the requests. For a routine of one
// output, its result's text.
std::string outputs_text(const outputs_result& r);

// Returns numbers (increasing) as runs, "0–3, 8, 10–15", or as a progression, "1, 5, …, 97
// (every 4)".
std::string runs_text(const std::vector<std::int64_t>& numbers);

}  // namespace shufadd::reveal
