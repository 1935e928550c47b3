#include "runner.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace shufadd::sweep {

namespace {

using clock = std::chrono::steady_clock;

// Seeds one thread takes at a time; a multiple of the kernel's lanes. Small enough that the
// last chunks end close together and a stop comes quickly, large enough that taking one and
// counting its lines costs little beside sweeping it.
constexpr std::uint64_t chunk_seeds = 1024;
static_assert(chunk_seeds % lanes == 0);
// Chunks that may wait, finished, for the chunks before them, per thread.
constexpr std::uint64_t window_per_thread = 4;
// A sweep shows progress once it has run this long, and then at most this often; the same
// interval bounds how long a stop request or a due save waits.
constexpr auto progress_delay = std::chrono::seconds(1);
constexpr auto poll_interval = std::chrono::milliseconds(250);

struct seed_row {
    std::int32_t seed;
    seed_lines lines;
};

// What one chunk found, handed from its thread to the one that takes results in seed order.
struct chunk_result {
    summary counts;
    std::vector<seed_row> rows;  // only when the lines are kept
};

// Shows "done %, seeds per second, time left" on standard error, rewriting one line.
class progress_line {
public:
    progress_line(progress_mode mode, std::uint64_t total, std::uint64_t already_done)
        : enabled_(mode == progress_mode::always ||
                   (mode == progress_mode::automatic && isatty(STDERR_FILENO) == 1)),
          total_(total), already_done_(already_done) {}

    void update(std::uint64_t done) {
        const auto now = clock::now();
        if (!enabled_ || now - start_ < progress_delay || now - last_ < progress_interval) return;
        last_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const double rate = static_cast<double>(done - already_done_) / seconds;
        std::fprintf(stderr, "\rshufadd_sweep: %5.1f %% of %" PRIu64 " seeds, %.0f seeds/s, %.0f s left   ",
                     100.0 * static_cast<double>(done) / static_cast<double>(total_), total_, rate,
                     static_cast<double>(total_ - done) / rate);
        shown_ = true;
    }

    ~progress_line() {
        if (shown_) std::fputc('\n', stderr);
    }

private:
    static constexpr auto progress_interval = poll_interval;
    bool enabled_;
    bool shown_ = false;
    std::uint64_t total_, already_done_;
    clock::time_point start_ = clock::now(), last_ = start_;
};

// Returns the lines of every seed of [first + begin, first + end) counted, and listed if rows.
chunk_result sweep_chunk(const shared_tables& tables, std::int64_t first, std::uint64_t begin,
                         std::uint64_t end, bool rows, scratch& space) {
    chunk_result result;
    seed_lines block[lanes];
    for (std::uint64_t offset = begin; offset < end; offset += lanes) {
        const auto seed = static_cast<std::int32_t>(first + static_cast<std::int64_t>(offset));
        lines_of_block(tables, seed, space, block);
        const int count = static_cast<int>(std::min<std::uint64_t>(lanes, end - offset));
        for (int s = 0; s < count; ++s) {
            const auto lane_seed = static_cast<std::int32_t>(seed + s);
            result.counts.add(lane_seed, block[s]);
            if (rows) result.rows.push_back({lane_seed, block[s]});
        }
    }
    return result;
}

// Appends rows to out as CSV; returns the bytes written, or −1 with errno set.
long long write_rows(std::FILE* out, const std::vector<seed_row>& rows) {
    long long bytes = 0;
    for (const auto& row : rows) {
        const int n = std::fprintf(out, "%" PRId32 ",%016" PRIx64 ",%016" PRIx64 "\n", row.seed, row.lines.strict,
                                   row.lines.relaxed);
        if (n < 0) return -1;
        bytes += n;
    }
    return bytes;
}

}  // namespace

sweep_result run_sweep(const shared_tables& tables, const sweep_options& options, sweep_state start) {
    const auto started = clock::now();
    const double earlier_seconds = start.prefix.seconds;
    const std::int64_t first = options.range.first;
    const std::uint64_t total = options.range.size();
    const std::uint64_t begin = std::min(start.done, total);
    const std::uint64_t chunks = (total - begin + chunk_seeds - 1) / chunk_seeds;
    const unsigned threads = std::max(1u, options.threads);
    const bool keep_lines = options.lines != nullptr;

    // Threads take chunks in turn, so that a slower core simply does fewer of them. A finished
    // chunk waits in slot (chunk mod window) until this thread has taken every chunk before it,
    // so that the summary and the lines grow as a prefix of the range; a thread ahead by a
    // whole window waits for the others to catch up.
    const std::uint64_t window = window_per_thread * threads;
    std::vector<chunk_result> slots(window);
    std::vector<char> ready(window, 0);
    std::uint64_t taken = 0;  // chunks folded into the result, in order
    bool quit = false;
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<std::uint64_t> next_chunk{0};

    auto work = [&] {
        scratch space;
        for (std::uint64_t chunk; (chunk = next_chunk++) < chunks;) {
            const std::uint64_t from = begin + chunk * chunk_seeds;
            chunk_result result = sweep_chunk(tables, first, from, std::min(total, from + chunk_seeds), keep_lines, space);
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return quit || chunk < taken + window; });
            if (quit) return;
            slots[chunk % window] = std::move(result);
            ready[chunk % window] = 1;
            changed.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);

    sweep_result result{sweep_end::finished, std::move(start), {}};
    sweep_state& state = result.state;
    state.done = begin;
    const auto finish_prefix = [&] {
        state.prefix.ranges.clear();
        if (state.done > 0) state.prefix.ranges.push_back({first, first + static_cast<std::int64_t>(state.done) - 1});
        state.prefix.seconds = earlier_seconds + std::chrono::duration<double>(clock::now() - started).count();
    };
    // Forces the lines to the storage device and saves the state; false if either failed.
    const auto save = [&] {
        if (!options.save) return true;
        try {
            if (keep_lines) options.lines->sync();
        } catch (const output_error& e) {
            result.failure = e.what();
            return false;
        }
        finish_prefix();
        result.failure = options.save(state);
        return result.failure.empty();
    };

    // This thread takes the chunks in seed order: counts them, writes their lines, saves the
    // state when due, and shows progress.
    progress_line progress(options.progress, total, begin);
    auto last_save = clock::now();
    std::unique_lock guard(lock);
    while (taken < chunks) {
        changed.wait_for(guard, poll_interval, [&] { return ready[taken % window] != 0; });
        while (taken < chunks && ready[taken % window] != 0) {
            chunk_result chunk = std::move(slots[taken % window]);
            ready[taken % window] = 0;
            guard.unlock();
            state.prefix.add_counts(chunk.counts);
            long long bytes = 0;
            if (keep_lines && (bytes = write_rows(options.lines->stream(), chunk.rows)) < 0) {
                result.failure = options.lines->path() + ": cannot write: " + std::strerror(errno);
            }
            guard.lock();
            if (!result.failure.empty()) break;
            state.lines_bytes += static_cast<std::uint64_t>(bytes);
            state.done = std::min(total, state.done + chunk_seeds);
            ++taken;
            changed.notify_all();
        }
        if (!result.failure.empty()) {
            result.end = sweep_end::failed;
            break;
        }
        if (options.stop != nullptr && options.stop->load() != 0 && taken < chunks) {
            result.end = sweep_end::stopped;
            break;
        }
        guard.unlock();
        if (taken < chunks && clock::now() - last_save >= options.save_every) {
            if (!save()) result.end = sweep_end::failed;
            last_save = clock::now();
        }
        progress.update(state.done);
        guard.lock();
        if (result.end == sweep_end::failed) break;
    }
    quit = true;
    changed.notify_all();
    guard.unlock();
    pool.clear();  // joins

    if (result.end != sweep_end::failed && !save()) result.end = sweep_end::failed;
    finish_prefix();
    return result;
}

}  // namespace shufadd::sweep
