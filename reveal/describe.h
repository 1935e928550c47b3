// Words for a revealed tree: the known shape it has, or the parts it is made of (contiguous
// chunks, repeated blocks with a tail) and how they are combined, or else a sketch of its top.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reveal/strided.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// A run of consecutive parts of the same size summed the same way.
struct part_run {
    std::int32_t count = 0;         // parts in the run
    std::int32_t size = 0;          // values in each part
    std::int32_t first = 0;         // the first value of the run's first part
    std::string shape;              // how each part is summed (short)
    std::string kind;               // what a part is: "chunk", "block", "lane", "run", "tail"
    nlohmann::json form = nullptr;  // how each part is summed, as a shape's form (null: not named)
};

struct description {
    std::string words;            // the description
    bool named = true;            // whether words name a shape (false: a sketch of the top levels)
    std::string combined;         // how the parts' totals are combined, when there are parts
    std::vector<part_run> parts;  // the parts in order, runs of equal ones together; may be empty
    // The shape, from which its tree can be built again: {"kind": "in order" | "reverse order" |
    // "rotated order" | "interleaved" | "numpy pairwise" | "halves" | "levels" | "strided" | "parts", its
    // parameters}; null for a sketch.
    nlohmann::json shape;
    std::optional<strided_kernel> kernel;  // the whole tree's kernel, when it is one
};

// Returns the form of kernel k, as the "shape" of a description gives it.
nlohmann::json strided_form(const strided_kernel& k);

// Returns the description of t (a tree without faults of 2 or more values).
description describe_tree(const tree& t);

}  // namespace shufadd::reveal
