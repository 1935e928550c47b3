/*
 * Puts a finished summary out in up to three forms: JSON and SVG to optional output files, each
 * written whole and then committed, and readable text to stdout. The JSON is committed before the
 * SVG is begun, so a failing SVG leaves the JSON in place.
 */
#include "sweep/summary_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/error.h"
#include "sweep/summary_json.h"
#include "sweep/summary_report.h"

namespace shufadd::sweep {

void commit_summary_files(files::output_file* json, files::output_file* svg, const summary& s,
                          const fingerprint& identity) {
    try {
        if (json != nullptr) {
            std::fputs(summary_text(s, identity).c_str(), json->stream());
            json->commit();
        }
    } catch (shufadd::error& e) {
        e.named_by("--json");
        // Rethrows the same object, caught by reference, so the option named above stays with it.
        throw;
    }
    try {
        if (svg != nullptr) {
            write_svg(svg->stream(), s, identity.exact);
            svg->commit();
        }
    } catch (shufadd::error& e) {
        e.named_by("--svg");
        throw;
    }
}

void print_summary(const summary& s, const exact_sums& exact, unsigned threads) {
    write_text(stdout, s, exact, threads);
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw work_error("", std::string("cannot write the summary on standard output: ") + std::strerror(errno));
    }
}

}  // namespace shufadd::sweep
