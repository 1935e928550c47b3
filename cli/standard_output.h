// Writing a verb's result on standard output, so that a closed, full or broken output is a
// failure with its reason rather than a result silently lost.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/error.h"

namespace shufadd::cli {

// Writes text on standard output and flushes it; throws a work_error "cannot write WHAT:
// REASON" if it cannot.
inline void write_standard_output(const std::string& text, const std::string& what) {
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw work_error("", "cannot write " + what + ": " + std::strerror(errno));
    }
}

}  // namespace shufadd::cli
