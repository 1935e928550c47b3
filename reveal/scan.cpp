// A scan over sizes and settings: the plan read, the sizes sampled and bisected, the shapes
// compared, and the scan's text and JSON.
#include "reveal/scan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "common/error.h"
#include "reveal/family.h"
#include "reveal/json.h"

namespace shufadd::reveal {

namespace {

// Characters of a given text quoted in a message.
constexpr std::size_t quoted_limit = 60;
// Digits of the largest size read: max_values has 8.
constexpr std::size_t max_size_digits = 9;
// How reveal words a tree it names after the family's member with it (reveal.cpp).
constexpr std::string_view member_prefix = "as the family's member ";
// Width of the labels of the text's lines ("verdict      ").
constexpr std::size_t label_width = 13;

// Returns text cut to quoted_limit characters for a message.
std::string cut(std::string_view text) {
    if (text.size() <= quoted_limit) return std::string(text);
    return std::string(text.substr(0, quoted_limit)) + "…";
}

// Returns the decimal number text holds (digits only), or -1 when it holds none or too many.
std::int64_t number_of(std::string_view text) {
    if (text.empty() || text.size() > max_size_digits) return -1;
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Returns the items of text split at each comma, empty ones kept.
std::vector<std::string_view> split_list(std::string_view text) {
    std::vector<std::string_view> items;
    for (std::size_t from = 0;;) {
        const std::size_t comma = text.find(',', from);
        items.push_back(text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (comma == std::string_view::npos) return items;
        from = comma + 1;
    }
}

// The bounds a list of numbers is read within, and how a message says them.
struct number_bounds {
    std::int64_t low, high;
    std::string what;        // "a number of values from 2 to 67108864"
    std::string beyond_max;  // why there is a most, said when a number is above it
    std::size_t most;        // numbers the list may hold
    std::string many;        // what they are, in "more than the 64 sizes a scan takes"
};

// Returns the number item holds; throws an input_error of option if it is not one within bounds.
std::int64_t bounded(std::string_view item, std::string_view text, const std::string& option, const number_bounds& b) {
    const std::int64_t v = number_of(item);
    if (v >= b.low && v <= b.high) return v;
    // Digits alone that are refused: a number above the most, or too long to read.
    const bool above =
        !item.empty() && item.find_first_not_of("0123456789") == std::string_view::npos && (v < 0 || v > b.high);
    const std::string where = item == text ? "" : cut(text) + ": ";
    throw input_error(option, where + (item.empty() ? std::string("an empty item") : cut(item)) + " is not " + b.what +
                                  (above ? b.beyond_max : ""));
}

// Returns the numbers text lists ("K1,K2,...") or spans ("A..B" gives them all when all is set,
// its ends otherwise), ascending; throws an input_error of option when one is out of bounds,
// repeated, the range reversed or the list too long.
std::vector<std::int64_t> numbers_of(std::string_view text, const std::string& option, const number_bounds& b, bool all,
                                     bool& range) {
    const std::size_t dots = text.find("..");
    range = dots != std::string_view::npos;
    std::vector<std::int64_t> got;
    if (range) {
        const std::int64_t low = bounded(text.substr(0, dots), text, option, b);
        const std::int64_t high = bounded(text.substr(dots + 2), text, option, b);
        if (low > high) {
            throw input_error(option, cut(text) + " is a range whose ends are reversed: " + std::to_string(low) +
                                          " is above " + std::to_string(high));
        }
        if (all && static_cast<std::uint64_t>(high - low) >= b.most) {
            throw input_error(option, cut(text) + " spans " + std::to_string(high - low + 1) + " " + b.many +
                                          ", more than the " + std::to_string(b.most) + " a scan takes");
        }
        for (std::int64_t v = low; v <= high; v = all ? v + 1 : (v == high ? high + 1 : high)) got.push_back(v);
        return got;
    }
    const std::vector<std::string_view> items = split_list(text);
    if (items.size() > b.most) {
        throw input_error(option, cut(text) + " lists " + std::to_string(items.size()) + " " + b.many +
                                      ", more than the " + std::to_string(b.most) + " a scan takes");
    }
    std::set<std::int64_t> seen;
    for (const std::string_view item : items) {
        const std::int64_t v = bounded(item, text, option, b);
        if (!seen.insert(v).second) throw input_error(option, cut(text) + " lists " + std::to_string(v) + " twice");
        got.push_back(v);
    }
    std::sort(got.begin(), got.end());
    return got;
}

// Returns whether name can be an environment variable's: a letter or '_', then letters, digits, '_'.
bool variable_name(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (name.empty() || !letter(name.front())) return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Returns the text after the last " combined " of words (how parts' totals are combined).
std::string combined_how(const std::string& words) {
    const std::string mark = " combined ";
    const std::size_t at = words.rfind(mark);
    return at == std::string::npos ? words : words.substr(at + mark.size());
}

// Returns the distinct shapes of the parts of kind, joined by " or ".
std::string part_shapes(const std::vector<part_run>& parts, const std::string& kind) {
    std::vector<std::string> shapes;
    for (const part_run& p : parts) {
        if (p.kind == kind && std::find(shapes.begin(), shapes.end(), p.shape) == shapes.end()) {
            shapes.push_back(p.shape);
        }
    }
    std::string joined;
    for (const std::string& s : shapes) joined += (joined.empty() ? "" : " or ") + s;
    return joined;
}

// Returns the simple shape whose short name is brief, if any.
const named_shape* by_brief(const std::string& brief) {
    for (const named_shape& shape : simple_shapes()) {
        if (shape.brief == brief) return &shape;
    }
    return nullptr;
}

// Returns the simple shape words describe (its words, perhaps with this size's details after
// "; "), if any.
const named_shape* by_words(const std::string& words) {
    for (const named_shape& shape : simple_shapes()) {
        if (words == shape.words || words.rfind(shape.words + "; ", 0) == 0) return &shape;
    }
    return nullptr;
}

// Returns the additions of contiguous parts of the sizes split gives, each summed by inner and
// their totals by outer; empty when either is not a named shape.
summation parts_sum(std::function<std::vector<std::int32_t>(std::int32_t)> split, const named_shape* inner,
                    const named_shape* outer) {
    if (!inner || !outer) return {};
    return [split = std::move(split), inner, outer](sink& s, operand_list ops) {
        return sum_parts(s, ops, split(ops.count), inner->sum, outer->sum);
    };
}

// Returns the additions of the family's member named name over any count of values (stopped
// where its tail needs another count).
summation member_summation(const std::string& name) {
    const std::optional<evaluations::evaluation> member = evaluations::parse(name).member;
    if (!member) return {};
    return [e = *member](sink& s, operand_list ops) {
        const std::optional<node_id> total = member_sum(e, s, ops);
        if (!total) throw generation_stopped{};
        return *total;
    };
}

// Returns the reading of T chunks split balanced (the first N mod T one longer) or greedily.
shape_reading chunks_reading(std::int32_t chunks, bool greedy, const std::string& each, const std::string& outer) {
    const std::string t = std::to_string(chunks);
    const chunk_split how = greedy ? chunk_split::greedy : chunk_split::balanced;
    return {"chunks " + t + (greedy ? " greedy" : " balanced") + " | " + each + " | " + outer,
            t + " chunks of " +
                (greedy ? "⌈N / " + t + "⌉ values, the last the rest (libomp's greedy static split)"
                        : "⌊N / " + t + "⌋ or ⌈N / " + t + "⌉ values, the first N mod " + t +
                              " one longer (OpenMP's static split)") +
                ", each summed " + each + "; the chunk totals combined " + outer,
            parts_sum([chunks, how](std::int32_t n) { return chunk_sizes(n, chunks, how); }, by_brief(each),
                      by_brief(outer))};
}

// Returns the reading of blocks of size values and a tail of the rest, each summed alike.
shape_reading blocks_reading(std::int32_t size, const std::string& each, const std::string& outer) {
    const std::string b = std::to_string(size);
    return {"blocks " + b + " | " + each + " | " + outer,
            "⌊N / " + b + "⌋ blocks of " + b + " values and a tail of the last N mod " + b + ", each summed " + each +
                "; their totals combined " + outer,
            parts_sum([size](std::int32_t n) { return block_sizes(n, size); }, by_brief(each), by_brief(outer))};
}

// Returns the readings of a tree made of parts (chunks, blocks), or nothing for other parts.
// Chunks of one size are blocks too, and so are greedy chunks whose last is shorter; blocks
// without a tail are chunks.
std::optional<scan_shape> parts_shape(const description& d) {
    const std::string& kind = d.parts.front().kind;
    const std::string outer = combined_how(d.combined);
    if (kind == "chunk") {
        std::int32_t chunks = 0;
        for (const part_run& p : d.parts) chunks += p.count;
        const std::string each = part_shapes(d.parts, "chunk");
        const bool greedy = d.words.find("greedy") != std::string::npos;
        const bool even = d.parts.size() == 1;
        const bool shorter_last = d.parts.size() == 2 && d.parts[1].count == 1 && d.parts[1].size < d.parts[0].size;
        scan_shape shape{{chunks_reading(chunks, greedy, each, outer)}};
        if (even) shape.readings.push_back(chunks_reading(chunks, !greedy, each, outer));
        if (even || (greedy && shorter_last)) shape.readings.push_back(blocks_reading(d.parts[0].size, each, outer));
        return shape;
    }
    if (kind == "block") {
        const part_run& b = d.parts.front();
        scan_shape shape{{blocks_reading(b.size, b.shape, outer)}};
        if (d.parts.size() == 1) {
            for (const bool greedy : {false, true}) {
                shape.readings.push_back(chunks_reading(b.count, greedy, b.shape, outer));
            }
        }
        return shape;
    }
    return std::nullopt;
}

// Returns the text of a size's verdict: "tree", "not-a-tree: compensated", "nondeterministic".
std::string verdict_words(const reveal_result& r) {
    return verdict_text(r.kind) + (r.kind == verdict::not_a_tree ? ": " + reason_text(r.reason) : "");
}

// Returns whether two results of one size are the same: the same tree, or the same verdict.
bool same_result(const reveal_result& a, const reveal_result& b) {
    if (a.kind != b.kind || a.reason != b.reason) return false;
    if (a.kind != verdict::tree) return true;
    return a.revealed && b.revealed && same_sums(*a.revealed, *b.revealed);
}

// Returns the sizes joined by ", ".
std::string sizes_text(const std::vector<std::int32_t>& sizes) {
    std::string text;
    for (const std::int32_t n : sizes) text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

// Returns label padded to the text's label width, or followed by one space when longer.
std::string labelled(const std::string& label, const std::string& text) {
    std::string line = label;
    line.resize(std::max(label_width, label.size() + 1), ' ');
    return line + text + "\n";
}

// Returns run's result of size n (which it holds).
const reveal_result& result_at(const scan_run& run, std::int32_t n) {
    return *std::lower_bound(run.results.begin(), run.results.end(), n,
                             [](const reveal_result& a, std::int32_t m) { return a.n < m; });
}

// The segments of one shape each that a run's results form. Every reading any result gives is
// tried on every result: a segment is a longest run of consecutive results that one reading
// holds for (the first one given, in the order of the sizes that gave them), so that a shape
// named at some sizes holds where another description, or none, was given at others.
class segmenter {
public:
    // Returns the segments of results (ascending sizes).
    std::vector<shape_segment> segments(const std::vector<reveal_result>& results) {
        std::vector<shape_reading> pool;
        for (const reveal_result& r : results) {
            for (shape_reading& reading : shape_of(r).readings) {
                const bool known =
                    std::any_of(pool.begin(), pool.end(), [&](const shape_reading& p) { return p.key == reading.key; });
                if (!known) pool.push_back(std::move(reading));
            }
        }
        std::vector<shape_segment> found;
        std::vector<std::size_t> candidates;  // indexes in pool of the readings that hold so far
        for (const reveal_result& r : results) {
            std::vector<std::size_t> kept;
            for (const std::size_t c : candidates) {
                if (holds(pool[c], r)) kept.push_back(c);
            }
            if (!found.empty() && !kept.empty()) {
                found.back().last = r.n;
                candidates = std::move(kept);
                found.back().shape = {{pool[candidates.front()]}};
                continue;
            }
            candidates.clear();
            for (std::size_t c = 0; c < pool.size(); ++c) {
                if (holds(pool[c], r)) candidates.push_back(c);
            }
            const bool exact = found.empty() || found.back().last + 1 == r.n;
            found.push_back(
                {r.n, r.n, exact, candidates.empty() ? shape_of(r) : scan_shape{{pool[candidates.front()]}}});
        }
        return found;
    }

private:
    // Returns whether reading holds for r, once per pair.
    bool holds(const shape_reading& reading, const reveal_result& r) {
        const auto key = std::make_pair(r.n, reading.key);
        const auto known = holds_.find(key);
        if (known != holds_.end()) return known->second;
        return holds_[key] = reproduces(reading, r);
    }

    std::map<std::pair<std::int32_t, std::string>, bool> holds_;
};

// The scan of one run: the sizes revealed so far by size, and the reveals left for bisecting.
class run_scan {
public:
    run_scan(scan_result& s, std::size_t run, const reveal_at& reveal, const on_revealed& told)
        : s_(s), run_(run), reveal_(reveal), told_(told) {}

    // Reveals the plan's sizes, and, for a range, bisects every gap between two segments of
    // different shapes until they meet or the bisections run out.
    void go() {
        for (const std::int32_t n : s_.plan.sizes) at(n);
        if (!s_.plan.range) return;
        while (bisections_ < max_bisections) {
            const std::vector<shape_segment> segments = segmenter_.segments(s_.runs[run_].results);
            std::int32_t mid = 0;
            for (std::size_t i = 0; i + 1 < segments.size() && mid == 0; ++i) {
                const std::int32_t a = segments[i].last, b = segments[i + 1].first;
                if (b - a > 1) mid = a + (b - a) / 2;
            }
            if (mid == 0) return;
            ++bisections_;
            at(mid);
        }
    }

private:
    // Reveals size n unless it has been.
    void at(std::int32_t n) {
        std::vector<reveal_result>& results = s_.runs[run_].results;
        const auto place = std::lower_bound(results.begin(), results.end(), n,
                                            [](const reveal_result& a, std::int32_t m) { return a.n < m; });
        if (place != results.end() && place->n == n) return;
        reveal_result r = reveal_(run_, n);
        s_.requests += r.requests;
        const auto kept =
            results.insert(std::lower_bound(results.begin(), results.end(), n,
                                            [](const reveal_result& a, std::int32_t m) { return a.n < m; }),
                           std::move(r));
        if (told_) told_(s_, run_, *kept);
    }

    scan_result& s_;
    std::size_t run_;
    const reveal_at& reveal_;
    const on_revealed& told_;
    segmenter segmenter_;
    std::int32_t bisections_ = 0;
};

// Returns the sizes of run's results from first to last.
std::vector<std::int32_t> sizes_between(const scan_run& run, std::int32_t first, std::int32_t last) {
    std::vector<std::int32_t> sizes;
    for (const reveal_result& r : run.results) {
        if (r.n >= first && r.n <= last) sizes.push_back(r.n);
    }
    return sizes;
}

// Returns the sizes revealed under every run, ascending.
std::vector<std::int32_t> common_sizes(const scan_result& s) {
    std::vector<std::int32_t> common;
    for (std::size_t k = 0; k < s.runs.size(); ++k) {
        std::vector<std::int32_t> sizes;
        for (const reveal_result& r : s.runs[k].results) sizes.push_back(r.n);
        if (k == 0) {
            common = std::move(sizes);
            continue;
        }
        std::vector<std::int32_t> both;
        std::set_intersection(common.begin(), common.end(), sizes.begin(), sizes.end(), std::back_inserter(both));
        common = std::move(both);
    }
    return common;
}

// The dependence of the trees on one setting: the sizes where some other values fixed, two of
// its values gave different results, and those where none did.
struct dependence {
    std::vector<std::int32_t> at, not_at;
    std::map<std::int32_t, std::string> classes;  // with one setting: its values by result at n
};

// Returns the dependence of s's trees on its setting d, over the sizes every run revealed.
dependence dependence_on(const scan_result& s, std::size_t d) {
    dependence found;
    for (const std::int32_t n : common_sizes(s)) {
        // Runs that differ in setting d alone, grouped by their other values.
        std::map<std::vector<std::string>, std::vector<std::size_t>> groups;
        for (std::size_t k = 0; k < s.runs.size(); ++k) {
            std::vector<std::string> others = s.runs[k].values;
            others.erase(others.begin() + static_cast<std::ptrdiff_t>(d));
            groups[others].push_back(k);
        }
        bool differs = false;
        for (const auto& [others, runs] : groups) {
            for (const std::size_t k : runs) {
                differs = differs || !same_result(result_at(s.runs[runs.front()], n), result_at(s.runs[k], n));
            }
        }
        (differs ? found.at : found.not_at).push_back(n);
        if (!differs || s.settings.size() != 1) continue;
        std::vector<std::vector<std::size_t>> alike;
        for (std::size_t k = 0; k < s.runs.size(); ++k) {
            auto same = std::find_if(alike.begin(), alike.end(), [&](const std::vector<std::size_t>& c) {
                return same_result(result_at(s.runs[c.front()], n), result_at(s.runs[k], n));
            });
            if (same == alike.end()) {
                alike.push_back({k});
            } else {
                same->push_back(k);
            }
        }
        std::string shared, apart;
        for (const auto& c : alike) {
            std::string values;
            for (const std::size_t k : c) values += (values.empty() ? "" : ", ") + s.runs[k].values[d];
            if (c.size() > 1) {
                shared += (shared.empty() ? "the same result under " : "; another under ") + values;
            } else {
                apart += (apart.empty() ? "" : ", ") + values;
            }
        }
        const std::string words =
            shared +
            (apart.empty()
                 ? ""
                 : (shared.empty() ? "a result of its own under each of " : "; one of its own under each of ") + apart);
        found.classes[n] = words;
    }
    return found;
}

// Returns a result as JSON, without its additions (a scan reveals too many trees to keep them).
nlohmann::json scanned_json(const reveal_result& r) {
    nlohmann::json j = result_json(r);
    j.erase("additions");
    j["shape"] = shape_of(r).words();
    return j;
}

}  // namespace

size_plan parse_sizes(std::string_view text, const std::string& option, const std::string& beyond_max) {
    const number_bounds b{2,          max_values,       "a number of values from 2 to " + std::to_string(max_values),
                          beyond_max, max_listed_sizes, "sizes"};
    size_plan plan;
    const std::vector<std::int64_t> got = numbers_of(text, option, b, false, plan.range);
    for (const std::int64_t v : got) plan.sizes.push_back(static_cast<std::int32_t>(v));
    plan.low = plan.sizes.front();
    plan.high = plan.sizes.back();
    if (plan.range) plan.sizes = range_samples(plan.low, plan.high);
    return plan;
}

std::vector<std::int32_t> range_samples(std::int32_t low, std::int32_t high) {
    std::vector<std::int32_t> samples{low};
    for (std::int64_t p = 2; p < high; p *= 2) {
        for (const std::int64_t v : {p, p + p / 2}) {
            if (v > low && v < high) samples.push_back(static_cast<std::int32_t>(v));
        }
    }
    if (high > low) samples.push_back(high);
    return samples;
}

setting parse_setting(std::string_view text, const std::string& option) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        throw input_error(option, cut(text) + " has no '=': give a variable and its values, VAR=v1,v2,...");
    }
    setting s;
    s.name = std::string(text.substr(0, equals));
    s.label = s.name;
    if (!variable_name(s.name)) {
        throw input_error(option, cut(text) + ": " + (s.name.empty() ? "no variable" : cut(s.name)) +
                                      " before '=' is not the name of an environment variable");
    }
    if (s.name == offset_variable) {
        throw input_error(option, cut(text) + ": " + s.name + " is the offset --offsets sets");
    }
    const std::string_view list = text.substr(equals + 1);
    if (list.empty()) throw input_error(option, cut(text) + " lists no value after '='");
    const std::vector<std::string_view> items = split_list(list);
    if (items.size() > max_setting_values) {
        throw input_error(option, cut(text) + " lists " + std::to_string(items.size()) + " values, more than the " +
                                      std::to_string(max_setting_values) + " a scan takes");
    }
    for (const std::string_view item : items) {
        if (item.empty()) throw input_error(option, cut(text) + " lists an empty value");
        if (std::find(s.values.begin(), s.values.end(), item) != s.values.end()) {
            throw input_error(option, cut(text) + " lists " + cut(item) + " twice");
        }
        s.values.emplace_back(item);
    }
    return s;
}

setting parse_offsets(std::string_view text, const std::string& option) {
    const number_bounds b{0,  max_offset,         "an offset in values from 0 to " + std::to_string(max_offset),
                          "", max_setting_values, "offsets"};
    bool range = false;
    setting s{offset_variable, {}, "offset"};
    for (const std::int64_t v : numbers_of(text, option, b, true, range)) s.values.push_back(std::to_string(v));
    return s;
}

const std::string& scan_shape::words() const { return readings.front().words; }

bool reproduces(const shape_reading& reading, const reveal_result& r) {
    if (reading.sum && r.kind == verdict::tree && r.revealed) {
        const node_facts facts = facts_of(*r.revealed);
        const std::vector<node_id> values = value_ids(r.n);
        tree_matcher matcher(facts);
        try {
            return reading.sum(matcher, list_of(values)) == facts.root();
        } catch (const generation_stopped&) {
            return false;
        }
    }
    const scan_shape other = shape_of(r);
    return std::any_of(other.readings.begin(), other.readings.end(),
                       [&](const shape_reading& o) { return o.key == reading.key; });
}

scan_shape shape_of(const reveal_result& r) {
    if (r.kind != verdict::tree) {
        // A compensated sum is told apart by its algorithm and order where they were named.
        std::string words = verdict_words(r);
        if (r.compensation && !r.compensation->algorithm.empty()) {
            words +=
                ": " + r.compensation->algorithm + (r.compensation->order.empty() ? "" : ", " + r.compensation->order);
        }
        return {{{words, words, {}}}};
    }
    const description& d = r.described;
    const bool as_member = d.words.rfind(member_prefix, 0) == 0;
    if (!d.named || as_member) {
        // Words for the top of a tree of no known shape count its values: all such are alike.
        if (r.members.empty()) return {{{"unnamed", "a tree of no shape named here", {}}}};
        const std::string& name = r.members.front();
        return {{{"member " + name, "as the family's member " + name, member_summation(name)}}};
    }
    if (!d.parts.empty()) {
        if (std::optional<scan_shape> shape = parts_shape(d)) return *shape;
    }
    if (const named_shape* whole = by_words(d.words)) return {{{whole->words, whole->words, whole->sum}}};
    return {{{d.words, d.words, {}}}};
}

scan_result scan(const size_plan& plan, const std::vector<setting>& settings, const reveal_at& reveal,
                 const on_revealed& told, const on_run_end& ended) {
    const auto start = std::chrono::steady_clock::now();
    scan_result s;
    s.plan = plan;
    s.settings = settings;
    std::vector<std::vector<std::string>> combos{{}};
    for (const setting& each : settings) {
        std::vector<std::vector<std::string>> longer;
        for (const auto& combo : combos) {
            for (const std::string& value : each.values) {
                longer.push_back(combo);
                longer.back().push_back(value);
            }
        }
        combos = std::move(longer);
    }
    for (auto& combo : combos) s.runs.push_back({std::move(combo), {}, {}});
    std::int32_t revealing = 0;
    const reveal_at watched = [&](std::size_t run, std::int32_t n) {
        revealing = n;
        return reveal(run, n);
    };
    for (std::size_t k = 0; k < s.runs.size() && !s.stopped; ++k) {
        try {
            run_scan(s, k, watched, told).go();
            revealing = 0;
            if (ended) ended(k);
        } catch (const shufadd::error& e) {
            s.stopped = scan_stop{revealing, k, e.what()};
        }
    }
    for (scan_run& run : s.runs) run.segments = segmenter().segments(run.results);
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s;
}

std::string run_label(const scan_result& s, std::size_t run) {
    std::string label;
    for (std::size_t d = 0; d < s.settings.size(); ++d) {
        const setting& each = s.settings[d];
        label += (label.empty() ? "" : ", ") + (each.name == offset_variable ? "offset " : each.name + "=") +
                 s.runs[run].values[d];
    }
    return label;
}

std::string run_summary(const scan_result& s, const scan_run& run) {
    std::string text;
    const std::vector<shape_segment>& segments = run.segments;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const shape_segment& g = segments[i];
        const bool last = i + 1 == segments.size();
        std::string sizes;
        if (!s.plan.range || !g.exact_start || (!last && !segments[i + 1].exact_start)) {
            sizes = "N = " + sizes_text(sizes_between(run, g.first, g.last));
        } else if (segments.size() == 1) {
            sizes = "N from " + std::to_string(g.first) + " to " + std::to_string(g.last);
        } else if (i == 0) {
            sizes = "N ≤ " + std::to_string(g.last);
        } else if (last) {
            sizes = "N > " + std::to_string(g.first - 1);
        } else {
            sizes = std::to_string(g.first - 1) + " < N ≤ " + std::to_string(g.last);
        }
        text += (text.empty() ? "" : "; ") + sizes + ": " + g.shape.words();
    }
    if (s.plan.range && segments.size() > 1) {
        text = "over N from " + std::to_string(s.plan.low) + " to " + std::to_string(s.plan.high) + ", " + text;
    }
    return text.empty() ? "no size revealed" : text;
}

std::vector<std::string> dependence_words(const scan_result& s) {
    std::vector<std::string> lines;
    for (std::size_t d = 0; d < s.settings.size(); ++d) {
        const dependence found = dependence_on(s, d);
        const std::string& label = s.settings[d].label;
        if (found.at.empty() && found.not_at.empty()) {
            lines.push_back(label + ": no size was revealed under each of its values");
            continue;
        }
        if (found.at.empty()) {
            lines.push_back(label + ": the tree does not depend on it at N = " + sizes_text(found.not_at));
            continue;
        }
        std::string at;
        for (const std::int32_t n : found.at) {
            at += (at.empty() ? "" : ", ") + std::to_string(n);
            if (found.classes.count(n)) at += " (" + found.classes.at(n) + ")";
        }
        lines.push_back(label + ": the tree depends on it at N = " + at +
                        (found.not_at.empty() ? "" : "; not at N = " + sizes_text(found.not_at)));
    }
    return lines;
}

std::string stop_words(const scan_result& s) {
    if (!s.stopped) return "";
    const std::string label = run_label(s, s.stopped->run);
    const std::string where = s.stopped->n == 0 ? "after the last size" : "at N = " + std::to_string(s.stopped->n);
    return where + (label.empty() ? "" : " (" + label + ")");
}

std::string size_line(const reveal_result& r) {
    std::string words = verdict_words(r);
    if (r.kind == verdict::tree && !r.members.empty()) words += " (" + r.members.front() + ")";
    if (!r.described.words.empty()) words += ": " + r.described.words;
    return labelled("N = " + std::to_string(r.n), words);
}

std::string scan_text(const scan_result& s) {
    // Runs with the same summary share a line, in the order of their first.
    std::vector<std::pair<std::string, std::string>> lines;  // labels, summary
    for (std::size_t k = 0; k < s.runs.size(); ++k) {
        if (s.runs[k].results.empty() && s.stopped && s.stopped->run < k) continue;
        const std::string label = run_label(s, k), summary = run_summary(s, s.runs[k]);
        const auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.second == summary; });
        if (same == lines.end()) {
            lines.emplace_back(label, summary);
        } else {
            same->first += "; " + label;
        }
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [labels, summary] = lines[i];
        text += labelled(i == 0 ? "summary" : "", labels.empty() ? summary : labels + ": " + summary);
    }
    const std::vector<std::string> depends = dependence_words(s);
    for (std::size_t i = 0; i < depends.size(); ++i) text += labelled(i == 0 ? "depends" : "", depends[i]);
    if (s.stopped) text += labelled("stopped", stop_words(s) + ": " + s.stopped->message);
    std::size_t revealed = 0;
    for (const scan_run& run : s.runs) revealed += run.results.size();
    char timing[64];
    std::snprintf(timing, sizeof timing, "%.2f s", s.seconds);
    return text + labelled("requests", std::to_string(s.requests) + " over " + std::to_string(revealed) +
                                           " sizes revealed in " + timing);
}

nlohmann::json scan_json(const scan_result& s) {
    nlohmann::json settings = nlohmann::json::array();
    for (const setting& each : s.settings) {
        settings.push_back({{"variable", each.name}, {"label", each.label}, {"values", each.values}});
    }
    nlohmann::json runs = nlohmann::json::array();
    for (std::size_t k = 0; k < s.runs.size(); ++k) {
        const scan_run& run = s.runs[k];
        nlohmann::json values = nlohmann::json::object();
        for (std::size_t d = 0; d < s.settings.size(); ++d) values[s.settings[d].name] = run.values[d];
        nlohmann::json results = nlohmann::json::array();
        for (const reveal_result& r : run.results) results.push_back(scanned_json(r));
        nlohmann::json segments = nlohmann::json::array();
        for (const shape_segment& g : run.segments) {
            segments.push_back(
                {{"first", g.first}, {"last", g.last}, {"exact_start", g.exact_start}, {"shape", g.shape.words()}});
        }
        runs.push_back(
            {{"settings", values}, {"results", results}, {"segments", segments}, {"summary", run_summary(s, run)}});
    }
    nlohmann::json depends = nlohmann::json::array();
    for (std::size_t d = 0; d < s.settings.size(); ++d) {
        const dependence found = dependence_on(s, d);
        depends.push_back({{"variable", s.settings[d].name}, {"at", found.at}, {"not_at", found.not_at}});
    }
    nlohmann::json stopped = nullptr;
    if (s.stopped) {
        stopped = {{"n", s.stopped->n}, {"run", s.stopped->run}, {"message", s.stopped->message}};
    }
    return {
        {"scan",
         {{"range", s.plan.range},
          {"low", s.plan.low},
          {"high", s.plan.high},
          {"sizes", s.plan.sizes},
          {"settings", settings}}},
        {"runs", runs},
        {"depends", depends},
        {"stopped", stopped},
        {"requests", s.requests},
        {"seconds", s.seconds},
    };
}

}  // namespace shufadd::reveal
