// The family matched against a program's lines on several threads, seeds taken in chunks: a
// member is dropped once it misses a line, so that a lines file of many seeds costs little more
// than preparing each seed once.
#include "explain/family_search.h"

#include <algorithm>
#include <numeric>

#include "common/cores.h"

namespace shufadd::explain {

namespace {

using evaluations::evaluation;

// Most threads that match the family against the lines side by side.
constexpr unsigned max_search_threads = 16;
// Seeds in the first chunk, checked before the members that miss are dropped; each chunk is
// grown_by times the last, up to most_chunk_seeds, so that few members outlive the first.
constexpr std::size_t first_chunk_seeds = 64;
constexpr std::size_t chunk_growth = 4;
constexpr std::size_t most_chunk_seeds = std::size_t{1} << 14;
// Seeds the whole family is matched on at a time when the nearest is ranked: some 1 s of a core.
constexpr std::size_t ranked_chunk_seeds = 64;

// Calls work(t, first, last) on thread t for a slice [first, last) of [0, count), one slice a
// thread, in order; returns when all are done.
template <class Work>
void in_slices(std::size_t count, Work work) {
    const std::size_t threads = std::min(search_threads(), std::max<std::size_t>(count, 1));
    std::vector<std::thread> running;
    for (std::size_t t = 0; t < threads; ++t) {
        running.emplace_back([&, t] { work(t, count * t / threads, count * (t + 1) / threads); });
    }
    for (auto& r : running) r.join();
}

// Returns the indexes (in the family) of the members that give every line, checked in chunks of
// seeds side by side; a member is dropped after the chunk in which it first misses. Appends the
// strict line of each seed checked to strict, the seeds being prepared for it anyway.
std::vector<std::size_t> members_giving_all(std::span<const observation> lines, const judge_progress& progress,
                                            std::vector<std::uint64_t>& strict) {
    const auto& family = evaluations::family();
    std::vector<std::size_t> alive(family.size());
    std::iota(alive.begin(), alive.end(), 0);
    std::size_t done = 0;
    if (progress) progress("checking every seed", 0, lines.size());
    for (std::size_t chunk = first_chunk_seeds; done < lines.size() && !alive.empty();
         chunk = std::min(chunk * chunk_growth, most_chunk_seeds)) {
        const std::span<const observation> part = lines.subspan(done, std::min(chunk, lines.size() - done));
        std::vector<std::vector<char>> missed(search_threads(), std::vector<char>(alive.size(), 0));
        strict.resize(done + part.size());
        in_slices(part.size(), [&](std::size_t t, std::size_t first, std::size_t last) {
            evaluations::prepared_seed seed(0);
            std::size_t misses = 0;
            for (std::size_t i = first; i < last; ++i) {
                seed.prepare(part[i].seed);
                strict[done + i] = evaluations::total_bits(evaluations::strict, seed);
                if (misses == alive.size()) continue;
                for (std::size_t k = 0; k < alive.size(); ++k) {
                    if (missed[t][k] == 0 && evaluations::total_bits(family[alive[k]], seed) != part[i].bits) {
                        missed[t][k] = 1;
                        ++misses;
                    }
                }
            }
        });
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < alive.size(); ++k) {
            if (std::none_of(missed.begin(), missed.end(), [&](const auto& m) { return m[k] != 0; })) {
                kept.push_back(alive[k]);
            }
        }
        alive = std::move(kept);
        done += part.size();
        if (progress) progress("checking every seed", done, lines.size());
    }
    return alive;
}

// Returns the lines the nearest member is ranked on: all of them when they are few, else those
// of explain's seeds and nearest_ranked_seeds spread evenly through them, in their order.
std::vector<observation> ranked_lines(std::span<const observation> lines) {
    if (lines.size() <= nearest_ranked_seeds) return {lines.begin(), lines.end()};
    const std::vector<std::int32_t> seeds = explain_seeds();
    const std::size_t stride = (lines.size() + nearest_ranked_seeds - 1) / nearest_ranked_seeds;
    std::vector<observation> ranked;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % stride == 0 || std::find(seeds.begin(), seeds.end(), lines[i].seed) != seeds.end()) {
            ranked.push_back(lines[i]);
        }
    }
    return ranked;
}

// Returns member's record over every line (the lines it gives, and its first miss), counted on
// several threads; completes strict (the strict lines of the first seeds) to every seed.
evaluations::match_record record_of(const evaluation& member, std::span<const observation> lines,
                                    std::vector<std::uint64_t>& strict) {
    std::vector<evaluations::match_record> parts(search_threads());
    const std::size_t known = strict.size();
    strict.resize(lines.size());
    in_slices(lines.size(), [&](std::size_t t, std::size_t first, std::size_t last) {
        evaluations::prepared_seed seed(0);
        evaluations::match_record& r = parts[t];
        for (std::size_t i = first; i < last; ++i) {
            seed.prepare(lines[i].seed);
            if (i >= known) strict[i] = evaluations::total_bits(evaluations::strict, seed);
            if (evaluations::total_bits(member, seed) == lines[i].bits) {
                ++r.matched;
            } else if (!r.first_miss) {
                r.first_miss = lines[i].seed;
            }
        }
    });
    evaluations::match_record joined;
    for (const auto& p : parts) {  // the slices are in order: the first miss is the first slice's
        joined.matched += p.matched;
        if (!joined.first_miss) joined.first_miss = p.first_miss;
    }
    return joined;
}

// Returns every member's record against lines, the family matched in parts on several threads,
// ranked_chunk_seeds at a time so that progress is told between them.
std::vector<evaluations::match_record> records_of_family(std::span<const observation> lines,
                                                         const judge_progress& progress) {
    const auto& family = evaluations::family();
    const std::size_t parts = search_threads();
    const std::size_t part_size = (family.size() + parts - 1) / parts;
    std::vector<evaluations::match_record> joined(family.size());
    const std::string step = "ranking the family";
    if (progress) progress(step, 0, lines.size());
    for (std::size_t done = 0; done < lines.size(); done += ranked_chunk_seeds) {
        const auto chunk = lines.subspan(done, std::min(ranked_chunk_seeds, lines.size() - done));
        side_by_side(parts, [&](std::size_t p) {
            const std::size_t first = std::min(family.size(), p * part_size);
            const std::size_t size = std::min(family.size() - first, part_size);
            const auto records = evaluations::match(chunk, std::span(family).subspan(first, size));
            for (std::size_t c = 0; c < size; ++c) {  // chunks in order: the first miss is the first chunk's
                joined[first + c].matched += records[c].matched;
                if (!joined[first + c].first_miss) joined[first + c].first_miss = records[c].first_miss;
            }
        });
        if (progress) progress(step, done + chunk.size(), lines.size());
    }
    return joined;
}

}  // namespace

std::size_t search_threads() { return std::clamp<std::size_t>(available_cores(), 1, max_search_threads); }

evaluations::search_result search_family(std::span<const observation> lines, const judge_progress& progress,
                                         std::vector<std::uint64_t>& strict) {
    const auto& family = evaluations::family();
    evaluations::search_result found;
    for (const std::size_t c : members_giving_all(lines, progress, strict)) found.reproducing.push_back(family[c]);
    if (!found.reproducing.empty()) {  // the nearest is the simplest of them, every line matched
        found.nearest = found.reproducing.front();
        found.nearest_matched = lines.size();
        return found;
    }
    const std::vector<observation> ranked = ranked_lines(lines);
    found = evaluations::summarise(family, records_of_family(ranked, progress), ranked.size());
    found.reproducing.clear();  // none gives every line: those that give every ranked one do not
    if (ranked.size() < lines.size()) {
        if (progress) progress("counting the nearest's matches", 0, 0);
        const evaluations::match_record r = record_of(found.nearest, lines, strict);
        found.nearest_matched = r.matched;
        found.nearest_miss = r.first_miss.value_or(0);
    }
    return found;
}

std::vector<std::uint64_t> strict_lines(std::span<const std::int32_t> seeds, const judge_progress& progress) {
    if (progress) progress("measuring the distances", 0, 0);
    std::vector<std::uint64_t> lines(seeds.size());
    in_slices(seeds.size(), [&](std::size_t, std::size_t first, std::size_t last) {
        evaluations::prepared_seed seed(0);
        for (std::size_t i = first; i < last; ++i) {
            seed.prepare(seeds[i]);
            lines[i] = evaluations::total_bits(evaluations::strict, seed);
        }
    });
    return lines;
}

}  // namespace shufadd::explain
