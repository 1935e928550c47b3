// Words for a revealed tree: the known shape it has, or the parts it is made of (contiguous
// chunks, repeated blocks with a tail) and how they are combined, or else a sketch of its top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reveal/tree.h"

namespace shufadd::reveal {

// A run of consecutive parts of the same size summed the same way.
struct part_run {
    std::int32_t count = 0;  // parts in the run
    std::int32_t size = 0;   // values in each part
    std::int32_t first = 0;  // the first value of the run's first part
    std::string shape;       // how each part is summed (short)
    std::string kind;        // what a part is: "chunk", "block", "lane", "run"
};

struct description {
    std::string words;            // the description
    bool named = true;            // whether words name a shape (false: a sketch of the top levels)
    std::string combined;         // how the parts' totals are combined, when there are parts
    std::vector<part_run> parts;  // the parts in order, runs of equal ones together; may be empty
};

// Returns the description of t (a tree without faults of 2 or more values).
description describe_tree(const tree& t);

}  // namespace shufadd::reveal
