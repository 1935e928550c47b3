#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <mutex>
#include <cinttypes>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace shufadd::sweep {

namespace {

using clock = std::chrono::steady_clock;

// Seeds one thread takes at a time; a multiple of the kernel's lanes. Small enough that the
// last chunks end close together, large enough that taking one costs nothing.
constexpr std::uint64_t chunk_seeds = 1024;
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
    const std::uint64_t chunks = (total + chunk_seeds - 1) / chunk_seeds;
    const unsigned threads = std::max(1u, options.threads);
    const bool keep_lines = options.lines != nullptr;

    // Threads take chunks in turn, so that a slower core simply does fewer of them. The lines
    // of a chunk wait in slot (chunk mod window) until this thread has written every chunk
    // before it; a thread ahead by a whole window waits for the writing to catch up.
    const std::uint64_t window = 4ull * threads;
    std::vector<std::vector<seed_row>> slots(keep_lines ? window : 0);
    std::vector<char> ready(keep_lines ? window : 0, 0);
    std::uint64_t written = 0;  // chunks whose lines are written
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<std::uint64_t> next_chunk{0}, seeds_done{0};
    std::atomic<unsigned> running{threads};
    std::vector<summary> partial(threads);

    auto work = [&](unsigned thread) {
        scratch space;
        seed_lines block[lanes];
        std::vector<seed_row> rows;
        summary counts;  // this thread's own, so that no cache line is shared while counting
        for (std::uint64_t chunk; (chunk = next_chunk++) < chunks;) {
            const std::uint64_t begin = chunk * chunk_seeds;
            const std::uint64_t end = std::min(total, begin + chunk_seeds);
            rows.clear();
            for (std::uint64_t offset = begin; offset < end; offset += lanes) {
                const auto seed = static_cast<std::int32_t>(first + static_cast<std::int64_t>(offset));
                lines_of_block(tables, seed, space, block);
                const int count = static_cast<int>(std::min<std::uint64_t>(lanes, end - offset));
                for (int s = 0; s < count; ++s) {
                    const auto lane_seed = static_cast<std::int32_t>(seed + s);
                    counts.add(lane_seed, block[s]);
                    if (keep_lines) rows.push_back({lane_seed, block[s]});
                }
            }
            seeds_done += end - begin;
            if (keep_lines) {
                std::unique_lock guard(lock);
                changed.wait(guard, [&] { return chunk < written + window; });
                slots[chunk % window].swap(rows);
                ready[chunk % window] = 1;
            }
            changed.notify_all();
        }
        partial[thread] = std::move(counts);
        --running;
        changed.notify_all();
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, t);

    // This thread writes the lines in seed order and shows progress until every chunk is done.
    progress_line progress(options.progress, total);
    bool lines_failed = false;
    std::unique_lock guard(lock);
    while (running > 0 || (keep_lines && written < chunks)) {
        changed.wait_for(guard, progress_interval, [&] {
            return running == 0 || (keep_lines && written < chunks && ready[written % window]);
        });
        while (keep_lines && written < chunks && ready[written % window]) {
            auto& rows = slots[written % window];
            for (const auto& row : rows) {
                lines_failed |= std::fprintf(options.lines, "%" PRId32 ",%016" PRIx64 ",%016" PRIx64 "\n",
                                             row.seed, row.lines.strict, row.lines.relaxed) < 0;
            }
            ready[written % window] = 0;
            ++written;
            changed.notify_all();
        }
        progress.update(seeds_done);
    }
    guard.unlock();
    pool.clear();  // joins

    if (lines_failed) throw std::runtime_error("cannot write the lines");
    summary result;
    result.ranges = {options.range};
    for (const auto& p : partial) result.add_counts(p);
    result.seconds = std::chrono::duration<double>(clock::now() - start).count();
    return result;
}

}  // namespace shufadd::sweep
