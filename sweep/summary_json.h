// The JSON form of a summary: written by --json and checkpoints, read back by merge and resume.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "sweep/summary.h"

namespace shufadd::sweep {

// Returns the summary as a JSON object carrying identity, the fingerprint of its workload.
nlohmann::json encode_summary(const summary& s, const fingerprint& identity);

// Returns the summary as JSON text, complete enough to merge.
std::string summary_text(const summary& s, const fingerprint& identity);

// Returns the summary in j. Throws a work_error naming the problem if j is not such a summary,
// is of another version, does not add up, or is not of the workload (another fingerprint, or a
// line no order of its additions can print). An empty summary (no seeds) is accepted only if
// allow_empty.
summary decode_summary(const nlohmann::json& j, const workload& w, bool allow_empty = false);

// Returns the summary in JSON text, checked as decode_summary checks it.
summary read_summary_text(const std::string& text, const workload& w);

}  // namespace shufadd::sweep
