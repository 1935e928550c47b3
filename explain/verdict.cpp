// The verdict on a program's lines: strict, explained by members of the family, unexplained,
// or nondeterministic; how far the lines lie from the correctly rounded sum; text and JSON.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "common/report_line.h"
#include "evaluations/exact_sum.h"
#include "explain/explain.h"
#include "explain/family_search.h"

namespace shufadd::explain {

namespace {

using evaluations::evaluation;

// The share of explain's seeds whose lines each of the members named together must give: half.
constexpr std::size_t covering_share_denominator = 2;
// Most different lines of explain's seeds matched one by one against the family: each costs a
// pass of every member over the seed's values (some 20 ms of one core), and a program's five
// runs of each seed give at most 160.
constexpr std::size_t max_matched_lines = 256;
// Returns the binary64 bit pattern of x.
std::uint64_t bits_of(double x) { return std::bit_cast<std::uint64_t>(x); }

// Returns the distances of lines from the line reference gives each seed.
template <class Reference>
distance distances(std::span<const observation> lines, Reference reference) {
    distance d;
    double total = 0;
    for (const observation& o : lines) {
        const std::int64_t apart = std::llabs(ulp_distance(o.bits, reference(o.seed)));
        total += static_cast<double>(apart);
        d.largest = std::max(d.largest, apart);
    }
    d.mean = lines.empty() ? 0 : total / static_cast<double>(lines.size());
    return d;
}

// Sets v's distances from the correctly rounded sum of the values the program most likely
// scaled (those of the member named or nearest, else divided) and from the strict line, strict
// holding those of the first seeds of v.lines already.
void measure(verdict& v, std::span<const observation> every_run, const judge_progress& progress,
             std::vector<std::uint64_t> strict) {
    const evaluation& basis = v.found.reproducing.empty() ? v.found.nearest : v.found.reproducing.front();
    const scaling how =
        v.kind == verdict_kind::unexplained && v.found.nearest_matched == 0 ? scaling::division : basis.value_scaling;
    const evaluations::prepared_seed seed(0);
    const std::uint64_t exact = bits_of(evaluations::correctly_rounded_sum(seed.values(how)));
    v.from_exact = distances(every_run, [&](std::int32_t) { return exact; });
    std::vector<std::int32_t> seeds;  // v.lines holds each seed once
    seeds.reserve(v.lines.size());
    for (const observation& o : v.lines) seeds.push_back(o.seed);
    const std::vector<std::uint64_t> rest = strict_lines(std::span(seeds).subspan(strict.size()), progress);
    strict.insert(strict.end(), rest.begin(), rest.end());
    std::unordered_map<std::int32_t, std::uint64_t> strict_of;
    strict_of.reserve(seeds.size());
    for (std::size_t i = 0; i < seeds.size(); ++i) strict_of.emplace(seeds[i], strict[i]);
    v.from_strict = distances(every_run, [&](std::int32_t s) { return strict_of.at(s); });
}

// Sets v's varying seeds from every run's lines; the first line of each seed goes to v.lines.
void collect(verdict& v, std::span<const observation> every_run) {
    std::map<std::int32_t, std::size_t> at;                   // seed -> index in v.lines
    std::map<std::int32_t, std::vector<std::uint64_t>> seen;  // each seed's lines, in the order first seen
    std::set<std::pair<std::int32_t, std::uint64_t>> known;
    for (const observation& o : every_run) {
        if (at.try_emplace(o.seed, v.lines.size()).second) v.lines.push_back(o);
        if (known.emplace(o.seed, o.bits).second) seen[o.seed].push_back(o.bits);
    }
    for (const observation& o : v.lines) {
        if (seen[o.seed].size() > 1) v.varying.push_back({o.seed, seen[o.seed]});
    }
}

// Returns whether seed is one of the seeds explain runs: the lines of other seeds a lines file
// adds are not matched line by line, so that a file of many seeds takes no longer to judge.
bool explain_seed(std::int32_t seed) {
    static const std::vector<std::int32_t> seeds = explain_seeds();
    return std::find(seeds.begin(), seeds.end(), seed) != seeds.end();
}

// Returns a few members that between them give every line of lines_of (each member's lines by
// index into the lines seen), chosen greedily: each the one that gives the most lines not yet
// given, the simplest of equals. Empty if the lines cannot all be given.
std::vector<std::size_t> fewest_giving(const std::vector<std::vector<std::size_t>>& lines_of, std::size_t lines_seen) {
    std::vector<bool> given(lines_seen, false);
    std::size_t left = lines_seen;
    std::vector<std::size_t> chosen;
    while (left > 0) {
        std::size_t best = lines_of.size(), best_new = 0;
        for (std::size_t c = 0; c < lines_of.size(); ++c) {
            const auto gives_new = static_cast<std::size_t>(
                std::count_if(lines_of[c].begin(), lines_of[c].end(), [&](std::size_t i) { return !given[i]; }));
            if (gives_new > best_new) best = c, best_new = gives_new;
        }
        if (best == lines_of.size()) return {};
        for (const std::size_t i : lines_of[best]) given[i] = true;
        left -= best_new;
        chosen.push_back(best);
    }
    return chosen;
}

// Returns, for each member of the family, the indexes of the lines in seen that it gives,
// matched on several threads.
std::vector<std::vector<std::size_t>> lines_of_members(const std::vector<observation>& seen) {
    const auto& family = evaluations::family();
    std::vector<std::vector<evaluations::match_record>> records(seen.size());
    side_by_side(seen.size(), [&](std::size_t i) { records[i] = evaluations::match(std::span(&seen[i], 1), family); });
    std::vector<std::vector<std::size_t>> lines_of(family.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        for (std::size_t c = 0; c < family.size(); ++c) {
            if (records[i][c].matched == 1) lines_of[c].push_back(i);
        }
    }
    return lines_of;
}

// Sets which members give the lines of the varying seeds among explain's, and the fewest found
// that give every line of explain's seeds between them, if each gives those of half the seeds.
void name_varying(verdict& v) {
    std::vector<observation> seen;  // each distinct line of each of explain's seeds
    std::map<std::int32_t, bool> varies;
    for (const auto& s : v.varying) {
        varies[s.seed] = true;
        if (!explain_seed(s.seed)) continue;
        for (const std::uint64_t line : s.lines) seen.push_back({s.seed, line});
    }
    for (const observation& o : v.lines) {
        if (varies.try_emplace(o.seed, false).second && explain_seed(o.seed)) seen.push_back(o);
    }
    v.every_varying_line_a_member = true;
    if (std::none_of(seen.begin(), seen.end(), [&](const observation& o) { return varies[o.seed]; })) return;
    if (seen.size() > max_matched_lines) {
        v.every_varying_line_a_member = false;
        v.lines_not_matched = seen.size();
        return;
    }
    const auto lines_of = lines_of_members(seen);
    std::vector<bool> given(seen.size(), false);
    for (std::size_t c = 0; c < lines_of.size(); ++c) {
        const bool gives_varying =
            std::any_of(lines_of[c].begin(), lines_of[c].end(), [&](std::size_t i) { return varies[seen[i].seed]; });
        if (gives_varying) v.varying_members.push_back(evaluations::family()[c]);
        for (const std::size_t i : lines_of[c]) given[i] = true;
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (varies[seen[i].seed] && !given[i]) v.every_varying_line_a_member = false;
    }
    if (!v.every_varying_line_a_member) return;
    const std::vector<std::size_t> chosen = fewest_giving(lines_of, seen.size());
    // A member gives one line a seed: one that gives those of fewer than half of the seeds
    // meets them by chance (near the exact sum many members do), so then none is named.
    const std::size_t seeds_seen =
        std::count_if(varies.begin(), varies.end(), [](const auto& s) { return explain_seed(s.first); });
    const bool each_a_way = std::all_of(chosen.begin(), chosen.end(), [&](std::size_t c) {
        return lines_of[c].size() * covering_share_denominator >= seeds_seen;
    });
    if (!each_a_way) return;
    for (const std::size_t c : chosen) v.covering_members.push_back(evaluations::family()[c]);
}

// Returns whether every line seen for each seed is a total team's chunks give in some order.
bool arrivals_give(const evaluation& team, const std::map<std::int32_t, std::vector<std::uint64_t>>& seen) {
    evaluations::prepared_seed seed(0);
    for (const auto& [s, lines] : seen) {
        seed.prepare(s);
        const std::vector<std::uint64_t> totals = evaluations::arrival_totals(team, seed);
        for (const std::uint64_t line : lines) {
            if (!std::binary_search(totals.begin(), totals.end(), line)) return false;
        }
    }
    return true;
}

// Sets the teams whose chunks, added in the order the threads finish, give every line seen for
// explain's seeds.
void name_arrivals(verdict& v, std::span<const observation> every_run) {
    std::map<std::int32_t, std::vector<std::uint64_t>> seen;
    for (const observation& o : every_run) {
        if (explain_seed(o.seed)) seen[o.seed].push_back(o.bits);
    }
    for (const evaluation& e : evaluations::family()) {
        if (e.threads > 1 && e.team_join == evaluations::joining::chain && arrivals_give(e, seen)) {
            v.arrival_teams.push_back(e);
        }
    }
}

}  // namespace

verdict judge(std::span<const observation> lines, const judge_progress& progress) {
    verdict v{};
    std::vector<std::uint64_t> strict;  // the strict lines of the first seeds of v.lines
    v.runs = lines.size();
    collect(v, lines);
    if (!v.varying.empty()) {
        v.kind = verdict_kind::nondeterministic;
        name_varying(v);
        name_arrivals(v, lines);
    } else {
        v.found = search_family(v.lines, progress, strict);
        v.kind = verdict_kind::unexplained;
        if (!v.found.reproducing.empty()) {
            v.kind =
                v.found.reproducing.front() == evaluations::strict ? verdict_kind::strict : verdict_kind::explained;
        }
    }
    measure(v, lines, progress, std::move(strict));
    return v;
}

}  // namespace shufadd::explain
