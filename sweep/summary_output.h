// A sweep's summary written to its files and to standard output.
#pragma once

#include "files/output_file.h"
#include "sweep/summary.h"

namespace shufadd::sweep {

// Writes the JSON and SVG forms of s to their outputs, where given, and commits them. Throws
// the error of the output that could not be written.
void commit_summary_files(files::output_file* json, files::output_file* svg, const summary& s,
                          const fingerprint& identity);

// Writes the readable summary on standard output, after the files are complete; threads is 0
// for a merge. Throws a work_error if it cannot be written.
void print_summary(const summary& s, const exact_sums& exact, unsigned threads);

}  // namespace shufadd::sweep
