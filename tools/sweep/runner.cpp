#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <cinttypes>
#include <stdexcept>
#include <thread>
#include <vector>

namespace shufadd::sweep {

namespace {

using clock = std::chrono::steady_clock;

// Seeds one thread takes at a time; a multiple of the kernel's lanes. Small enough for the
// progress line and the ordered lines to follow closely, large enough to keep waiting rare.
constexpr std::uint64_t chunk_seeds = 4096;
static_assert(chunk_seeds % lanes == 0);
// A sweep shows progress once it has run this long, and then at most this often.
constexpr auto progress_delay = std::chrono::seconds(1);
constexpr auto progress_interval = std::chrono::milliseconds(250);

struct seed_row {
    std::int32_t seed;
    seed_lines lines;
};

// Shows "done %, seeds per second, time left" on standard error, rewriting one line.
class progress_line {
public:
    progress_line(progress_mode mode, std::uint64_t total)
        : enabled_(mode == progress_mode::always ||
                   (mode == progress_mode::automatic && isatty(STDERR_FILENO) == 1)),
          total_(total) {}

    void update(std::uint64_t done) {
        const auto now = clock::now();
        if (!enabled_ || now - start_ < progress_delay || now - last_ < progress_interval) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = static_cast<double>(done) / seconds;
        std::fprintf(stderr, "\rshufadd_sweep: %5.1f %%, %.0f seeds/s, %.0f s left   ",
                     100.0 * static_cast<double>(done) / static_cast<double>(total_), rate,
                     static_cast<double>(total_ - done) / rate);
        shown_ = true;
    }

    ~progress_line() {
        if (shown_) std::fputc('\n', stderr);
    }

private:
    bool enabled_;
    bool shown_ = false;
    std::uint64_t total_;
    clock::time_point start_ = clock::now(), last_ = start_;
};

}  // namespace

summary run_sweep(const shared_tables& tables, const sweep_options& options) {
    const auto start = clock::now();
    const std::int64_t first = options.range.first;
    const std::uint64_t total = options.range.size();
    const unsigned threads = std::max(1u, options.threads);
    const std::uint64_t batch_seeds = chunk_seeds * threads;
    const std::uint64_t batches = (total + batch_seeds - 1) / batch_seeds;

    std::vector<summary> partial(threads);
    std::vector<std::vector<seed_row>> rows(threads);
    progress_line progress(options.progress, total);
    std::uint64_t batch_done = 0;
    bool lines_failed = false;

    // Between batches, one thread writes the batch's lines in seed order and shows progress.
    auto between_batches = [&]() noexcept {
        if (options.lines != nullptr && !lines_failed) {
            for (const auto& chunk : rows) {
                for (const auto& row : chunk) {
                    if (std::fprintf(options.lines, "%" PRId32 ",%016" PRIx64 ",%016" PRIx64 "\n",
                                     row.seed, row.lines.strict, row.lines.relaxed) < 0) {
                        lines_failed = true;
                    }
                }
            }
        }
        ++batch_done;
        progress.update(std::min(total, batch_done * batch_seeds));
    };
    std::barrier sync(static_cast<std::ptrdiff_t>(threads), between_batches);

    auto work = [&](unsigned thread) {
        scratch space;
        seed_lines block[lanes];
        for (std::uint64_t batch = 0; batch < batches; ++batch) {
            rows[thread].clear();
            const std::uint64_t begin = batch * batch_seeds + thread * chunk_seeds;
            const std::uint64_t end = std::min(total, begin + chunk_seeds);
            for (std::uint64_t offset = begin; offset < end; offset += lanes) {
                const auto seed = static_cast<std::int32_t>(first + static_cast<std::int64_t>(offset));
                lines_of_block(tables, seed, space, block);
                const int count = static_cast<int>(std::min<std::uint64_t>(lanes, end - offset));
                for (int s = 0; s < count; ++s) {
                    const auto lane_seed = static_cast<std::int32_t>(seed + s);
                    partial[thread].add(lane_seed, block[s]);
                    if (options.lines != nullptr) rows[thread].push_back({lane_seed, block[s]});
                }
            }
            sync.arrive_and_wait();
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    pool.clear();  // joins

    if (lines_failed) throw std::runtime_error("cannot write the lines");
    summary result;
    result.ranges = {options.range};
    for (const auto& p : partial) result.add_counts(p);
    result.seconds = std::chrono::duration<double>(clock::now() - start).count();
    return result;
}

}  // namespace shufadd::sweep
