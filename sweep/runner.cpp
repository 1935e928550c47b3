// The run loop of a sweep: worker threads sweep chunks, the calling thread takes them in seed
// order, saves the state when due and shows progress.
#include "sweep/runner.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/shown_text.h"
#include "sweep/chunk.h"
#include "sweep/lines_file.h"
#include "sweep/progress_line.h"

namespace shufadd::sweep {

namespace {

using clock = std::chrono::steady_clock;

// Chunks that may wait, finished, for the chunks before them, per thread.
constexpr std::uint64_t window_per_thread = 4;
// What a sweep that ran out of memory says, where memory was too short to say more at the time.
constexpr const char* out_of_memory = "out of memory while sweeping";

// How long a stop request or a due save waits at most: as long as the progress line waits
// between two updates.
constexpr auto poll_interval = progress_interval;

// Threads joined at the latest when it goes out of scope, as std::jthread would be; not every
// C++ library the sweep builds with has std::jthread (Apple's libc++ before LLVM 18).
struct joined_threads {
    std::vector<std::thread> threads;
    // Waits for every thread to end.
    void join() {
        for (auto& t : threads) {
            if (t.joinable()) t.join();
        }
    }
    ~joined_threads() { join(); }
};

// One run of run_sweep. Threads take chunks in turn, so that a slower core simply does fewer
// of them. A finished chunk waits in slot (chunk mod window) until the calling thread has taken
// every chunk before it, so that the summary and the lines grow as a prefix of the range; a
// thread ahead by a whole window waits for the others to catch up.
class ordered_sweep {
public:
    ordered_sweep(const shared_tables& tables, const sweep_options& options, sweep_state start)
        : tables_(tables),
          options_(options),
          total_(options.range.size()),
          begin_(std::min(start.done, total_)),
          chunks_((total_ - begin_ + chunk_seeds - 1) / chunk_seeds),
          threads_(std::max(1u, options.threads)),
          window_(window_per_thread * threads_),
          slots_(window_),
          ready_(window_, 0),
          earlier_seconds_(start.prefix.seconds),
          result_{sweep_end::finished, std::move(start), {}} {
        result_.state.done = begin_;
    }

    // Sweeps to the end, a stop or a failure; returns how it ended and the state reached.
    sweep_result run() {
        joined_threads pool;
        try {
            for (unsigned t = 0; t < threads_; ++t) pool.threads.emplace_back([this] { work(); });
        } catch (const std::exception& e) {
            fail(e, true);  // nothing is folded yet: the state is the one it started from
        }
        if (result_.end != sweep_end::failed) {
            try {
                take_in_order();
            } catch (const std::exception& e) {
                fail(e, false);  // a chunk may be folded in part
            }
        }
        pool.join();
        if (result_.end == sweep_end::failed && !result_.failure) result_.failure = work_error("", out_of_memory);
        if ((result_.end != sweep_end::failed || state_sound_) && !save()) result_.end = sweep_end::failed;
        finish_prefix();
        return std::move(result_);
    }

private:
    // A worker thread: sweeps the next chunk until none is left or the sweep ends. A failure
    // (memory short) ends the sweep; the chunks taken before stay a sound state to save.
    void work() {
        try {
            sweep_chunks();
        } catch (const std::exception& e) {
            const std::lock_guard guard(lock_);
            if (!worker_failure_ && !worker_out_of_memory_) {
                worker_out_of_memory_ = !record(worker_failure_, e);
            }
            quit_ = true;
            changed_.notify_all();
        }
    }

    // Sets failure to what e says; returns false, leaving it empty, if even that cannot be
    // allocated (memory ran short: it is said once the threads have ended and freed theirs).
    static bool record(std::optional<work_error>& failure, const std::exception& e) noexcept {
        try {
            failure = work_error("", reason(e));
            return true;
        } catch (...) {
            return false;
        }
    }

    void sweep_chunks() {
        scratch space;
        for (std::uint64_t chunk; (chunk = next_chunk_++) < chunks_;) {
            const std::uint64_t from = begin_ + chunk * chunk_seeds;
            chunk_result swept = sweep_chunk(tables_, options_.range.first, from, std::min(total_, from + chunk_seeds),
                                             options_.lines != nullptr, space);
            std::unique_lock guard(lock_);
            changed_.wait(guard, [&] { return quit_ || chunk < taken_ + window_; });
            if (quit_) return;
            slots_[chunk % window_] = std::move(swept);
            ready_[chunk % window_] = 1;
            changed_.notify_all();
        }
    }

    // The calling thread: takes the chunks in seed order, saves the state when due and shows
    // progress, until every chunk is taken, a stop is asked for or a write fails; then lets
    // the workers go.
    void take_in_order() {
        progress_line progress(options_.progress, total_, begin_);
        auto last_save = clock::now();
        std::unique_lock guard(lock_);
        while (taken_ < chunks_) {
            changed_.wait_for(guard, poll_interval, [&] {
                return ready_[taken_ % window_] != 0 || worker_failure_ || worker_out_of_memory_;
            });
            if (!take_ready_chunks(guard)) break;
            if (worker_failure_ || worker_out_of_memory_) {
                result_.end = sweep_end::failed;
                result_.failure = std::move(worker_failure_);
                state_sound_ = true;
                break;
            }
            if (options_.stop != nullptr && options_.stop->load() != 0 && taken_ < chunks_) {
                result_.end = sweep_end::stopped;
                break;
            }
            guard.unlock();
            if (taken_ < chunks_ && clock::now() - last_save >= options_.save_every) {
                if (!save()) result_.end = sweep_end::failed;
                last_save = clock::now();
            }
            progress.update(result_.state.done);
            guard.lock();
            if (result_.end == sweep_end::failed) break;
        }
        quit_ = true;
        changed_.notify_all();
    }

    // Folds the finished chunks that come next into the state; false (the sweep failed) if
    // their lines could not be written. Called and returns with guard locked.
    bool take_ready_chunks(std::unique_lock<std::mutex>& guard) {
        while (taken_ < chunks_ && ready_[taken_ % window_] != 0) {
            chunk_result chunk = std::move(slots_[taken_ % window_]);
            ready_[taken_ % window_] = 0;
            guard.unlock();
            const bool written = fold(chunk);
            guard.lock();
            if (!written) {
                result_.end = sweep_end::failed;
                return false;
            }
            ++taken_;
            changed_.notify_all();
        }
        return true;
    }

    // Adds a chunk's counts to the state and writes its lines; false if they could not be.
    bool fold(const chunk_result& chunk) {
        sweep_state& state = result_.state;
        state.prefix.add_counts(chunk.counts);
        long long bytes = 0;
        if (options_.lines != nullptr && (bytes = write_rows(options_.lines->stream(), chunk.rows)) < 0) {
            const int error = errno;
            result_.failure = work_error("--lines " + shown_path(options_.lines->path()),
                                         std::string("cannot write: ") + std::strerror(error));
            return false;
        }
        state.lines_bytes += static_cast<std::uint64_t>(bytes);
        state.done = std::min(total_, state.done + chunk_seeds);
        return true;
    }

    // Sets the prefix's range and time to those of the seeds done.
    void finish_prefix() {
        sweep_state& state = result_.state;
        state.prefix.ranges.clear();
        if (state.done > 0) {
            state.prefix.ranges.push_back(
                {options_.range.first, options_.range.first + static_cast<std::int64_t>(state.done) - 1});
        }
        state.prefix.seconds = earlier_seconds_ + std::chrono::duration<double>(clock::now() - started_).count();
    }

    // Forces the lines to the storage device and saves the state; false if either failed (the
    // sweep's first failure is the one kept).
    bool save() {
        if (!options_.save) return true;
        try {
            if (options_.lines != nullptr) options_.lines->sync();
            finish_prefix();
            options_.save(result_.state);
            return true;
        } catch (const shufadd::error& e) {
            if (!result_.failure) result_.failure = work_error(e.subject(), e.reason());
        } catch (const std::exception& e) {
            if (!result_.failure) result_.failure = work_error("", reason(e));
        }
        return false;
    }

    // Ends the sweep as failed by e, thrown on the calling thread; state_sound says whether its
    // state may still be saved. Lets the workers go.
    void fail(const std::exception& e, bool state_sound) {
        const std::lock_guard guard(lock_);
        result_.end = sweep_end::failed;
        record(result_.failure, e);
        state_sound_ = state_sound;
        quit_ = true;
        changed_.notify_all();
    }

    // Returns what a failure thrown while sweeping says, for a message.
    static std::string reason(const std::exception& e) {
        if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return out_of_memory;
        if (dynamic_cast<const std::system_error*>(&e) != nullptr) {
            return std::string("cannot start its threads: ") + e.what();
        }
        return e.what();
    }

    const shared_tables& tables_;
    const sweep_options& options_;
    const clock::time_point started_ = clock::now();
    const std::uint64_t total_, begin_, chunks_;
    const unsigned threads_;
    const std::uint64_t window_;
    std::vector<chunk_result> slots_;
    std::vector<char> ready_;
    std::uint64_t taken_ = 0;  // chunks folded into the result, in order
    bool quit_ = false;
    std::optional<work_error> worker_failure_;  // the first failure of a worker thread
    bool worker_out_of_memory_ = false;         // a worker failed, and memory was too short to say why
    bool state_sound_ = false;                  // a failed sweep's state may still be saved
    std::mutex lock_;
    std::condition_variable changed_;
    std::atomic<std::uint64_t> next_chunk_{0};
    const double earlier_seconds_;
    sweep_result result_;
};

}  // namespace

sweep_result run_sweep(const shared_tables& tables, const sweep_options& options, sweep_state start) {
    return ordered_sweep(tables, options, std::move(start)).run();
}

}  // namespace shufadd::sweep
