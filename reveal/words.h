// What reveal says of a result in words, as the command prints it.
#pragma once

#include <string>

#include "reveal/reveal.h"

namespace shufadd::reveal {

// Returns the text of a result for a reader: its verdict, values, names, description and
// requests, one labelled line each.
std::string result_text(const reveal_result& r);

}  // namespace shufadd::reveal
