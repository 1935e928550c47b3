// What the tests of model and explain share: a report line's text, the seeds explain runs a
// program for, and a folder for a test's scripts and lines files.
#pragma once

#include <sys/stat.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process/process.h"
#include "reference/reference.h"
#include "tests/sweep_files.h"

namespace testing_support {

// Returns a report line for bits: 16 lower-case hexadecimal digits and a newline.
inline std::string line(std::uint64_t bits) {
    char text[20];
    std::snprintf(text, sizeof text, "%016" PRIx64 "\n", bits);
    return text;
}

// Returns the seeds explain runs a program for, as it prints them.
inline std::vector<std::string> explain_seeds() {
    const auto got = shufadd::process::run(SHUFADD_COMMAND_PATH, {"explain", "--print-seeds"});
    std::vector<std::string> seeds;
    std::istringstream in(got.out);
    for (std::string seed; std::getline(in, seed);) seeds.push_back(seed);
    return seeds;
}

// A fresh folder for one test's scripts and lines files.
class ExplainFiles : public SweepFiles {
protected:
    // Returns a lines file of the strict lines of every seed explain needs, with changed's line
    // one unit higher, and the header and a CR before each newline if asked.
    std::string strict_rows(const std::string& changed = "", bool header = false, bool crlf = false) {
        std::string rows = header ? "seed,line\n" : "";
        for (const auto& seed : explain_seeds()) {
            auto bits = reference::expected_lines(std::stoi(seed)).strict;
            if (seed == changed) ++bits;
            auto text = line(bits);
            text.pop_back();
            rows += seed + "," + text + (crlf ? "\r\n" : "\n");
        }
        return rows;
    }
};

}  // namespace testing_support
