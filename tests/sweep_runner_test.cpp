// The threaded sweep in-process: its lines come out in seed order, whatever the threads.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>

#include "reference/reference.h"
#include "sweep/runner.h"
#include "tests/sweep_files.h"

namespace {

using namespace shufadd;
using namespace shufadd::sweep;
using namespace shufadd::files;
using SweepFiles = testing_support::SweepFiles;

const shared_tables& tables() {
    static const shared_tables t;
    return t;
}

// Returns the CSV lines and summary of a sweep of range on threads.
std::pair<std::string, summary> sweep_lines(const std::string& path, seed_range range, unsigned threads) {
    output_file lines(path);
    sweep_options options;
    options.range = range;
    options.threads = threads;
    options.progress = progress_mode::never;
    options.lines = &lines;
    const sweep_result result = run_sweep(tables(), options);
    EXPECT_EQ(result.end, sweep_end::finished);
    lines.commit();
    return {testing_support::read(path), result.state.prefix};
}

TEST_F(SweepFiles, LinesComeInSeedOrderAcrossManyChunksAndThreads) {
    // Two dozen chunks of 1024 seeds and a part of one, not aligned on a chunk or a block of lanes.
    const seed_range range{-12345, 12345};
    const auto [one_thread, one_summary] = sweep_lines(path("one.csv"), range, 1);
    const auto [threaded, threaded_summary] = sweep_lines(path("five.csv"), range, 5);
    ASSERT_TRUE(threaded == one_thread) << "five threads wrote other lines than one";
    EXPECT_EQ(threaded_summary.seeds, range.size());
    EXPECT_EQ(threaded_summary.strict.size(), one_summary.strict.size());

    std::istringstream rows(threaded);
    std::string row;
    std::int64_t seed = range.first;
    for (; std::getline(rows, row); ++seed) {
        const auto expected = reference::expected_lines(static_cast<std::int32_t>(seed));
        char text[64];
        std::snprintf(text, sizeof text, "%" PRId64 ",%016" PRIx64 ",%016" PRIx64, seed, expected.strict,
                      expected.relaxed);
        ASSERT_EQ(row, text);
    }
    EXPECT_EQ(seed, range.last + 1);
}

}  // namespace
