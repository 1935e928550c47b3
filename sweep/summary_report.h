// The readable forms of a summary: the text on standard output and the SVG plot.
#pragma once

#include <cstdio>

#include "sweep/summary.h"

namespace shufadd::sweep {

// Writes the readable summary; threads is 0 for a merge of earlier sweeps.
void write_text(std::FILE* out, const summary& s, const exact_sums& exact, unsigned threads);

// Writes the two distance histograms, overlaid, as an SVG picture.
void write_svg(std::FILE* out, const summary& s, const exact_sums& exact);

}  // namespace shufadd::sweep
