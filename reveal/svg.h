// A drawing of a reveal's result as SVG: a large tree shown by its top levels, its repeated
// parts collapsed and counted ("×78 blocks of 128 values"), so that the shape of a sum of
// thousands of values reads at a glance.
#pragma once

#include <string>

#include "reveal/outputs.h"
#include "reveal/reveal.h"

namespace shufadd::reveal {

// Returns an SVG document drawing r: for a tree, a title with its name and description, then
// the total's box and below it either the runs of equal parts the tree is made of, or the top
// three levels of additions, each box a subtree with its size, values and shape; for another
// verdict, the verdict and its evidence.
std::string result_svg(const reveal_result& r);

// Returns an SVG document drawing each group of r's outputs as result_svg draws a result, one
// below the other under a line naming the group's outputs (the first groups, when there are
// many); for a routine of one output, its result's drawing.
std::string outputs_svg(const outputs_result& r);

}  // namespace shufadd::reveal
