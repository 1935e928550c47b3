// The probes of a dot product's additions, and the verification of what they found.
#include "reveal/products.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <random>
#include <string>

#include "reveal/protocol.h"
#include "reveal/sampled.h"

namespace shufadd::reveal {

namespace {

// The value under a probed addition's other operand: the product a·b is added to it.
constexpr double probe_other = -1.0;
// Binades below 1 the random values and weights of the verification are drawn from.
constexpr int random_binades = 8;
// Probes of an output whose two totals are also the whole tree's, evaluated with that addition's
// product fused and with every product rounded (the first, the last and others spread between):
// every other addition adds zeros, so the rest are the addition's own two results.
constexpr std::size_t evaluated_probes = 16;

// One probe: which output's addition, which operand is the inexact product, and the totals the
// ways of adding it give.
struct probe {
    std::size_t output = 0;
    std::int32_t addition = 0;
    std::int8_t operand = 0;
    std::uint64_t fused = 0;    // the bit pattern answered if the addition fuses the product
    std::uint64_t rounded = 0;  // if it rounds the product first
    std::uint64_t narrow = 0;   // if it rounds the product to the values' format first (a wider accumulator)
};

// The totals a probe may get: its addition fusing the product, rounding it to the accumulator
// first, or rounding it to the values' format first.
struct probe_answers {
    std::uint64_t fused = 0, rounded = 0, narrow = 0;
};

// Returns a probe's value and weight: 1 + 2^-e and 1 − 2^-e, e one less than the values'
// precision, whose product 1 − 2^-2e is no value of the values' format.
std::pair<double, double> probe_factors(number_format values) {
    const double step = std::ldexp(1.0, -(traits(values).precision - 1));
    return {1.0 + step, 1.0 - step};
}

// Returns x (f's, held as a binary64) in accumulator's bits.
format_bits in_bits(number_format accumulator, double x) { return from_binary64(accumulator, x); }

// Returns the totals an addition of a·b (a, b the probe's factors) to −1 gives when it fuses the
// product and when it rounds it first (to the accumulator, or to the values' format), every other
// addition of the tree adding zeros (exactly), each rounded to answers as the routine answers.
probe_answers probe_totals(number_format values, number_format accumulator, number_format answers) {
    const auto [a, b] = probe_factors(values);
    const format_bits x = in_bits(accumulator, a), w = in_bits(accumulator, b), c = in_bits(accumulator, probe_other);
    const format_bits fused = multiply_add_in(accumulator, x, w, c);
    const format_bits rounded = add_in(accumulator, multiply_in(accumulator, x, w), c);
    const format_bits narrow_product =
        convert(values, accumulator, multiply_in(values, in_bits(values, a), in_bits(values, b)));
    const format_bits narrow = add_in(accumulator, narrow_product, c);
    const auto answered = [&](format_bits total) {
        return bits_of(to_binary64(answers, convert(accumulator, answers, total)));
    };
    return {answered(fused), answered(rounded), answered(narrow)};
}

// Returns the totals of t on the probe of addition j with operand op, evaluated over the whole
// tree: the product fused there, or every product rounded (to the accumulator, or to the values'
// format).
probe_answers evaluated_totals(const tree& t, std::size_t j, std::int8_t op, node_id under, number_format values,
                               number_format accumulator, number_format answers) {
    const auto [a, b] = probe_factors(values);
    std::vector<double> xs(static_cast<std::size_t>(t.n), 0.0), ws(xs.size(), 1.0);
    const node_id leaf = t.additions[j][static_cast<std::size_t>(op)];
    xs[static_cast<std::size_t>(leaf)] = a;
    ws[static_cast<std::size_t>(leaf)] = b;
    xs[static_cast<std::size_t>(under)] = probe_other;
    std::vector<std::int8_t> operand(t.additions.size(), no_fused_operand);
    const double rounded = evaluate_products_in(t, xs, ws, operand, accumulator, answers);
    const double narrow = evaluate_products_in(t, xs, ws, operand, accumulator, answers, values);
    operand[j] = op;
    const double fused = evaluate_products_in(t, xs, ws, operand, accumulator, answers);
    return {bits_of(fused), bits_of(rounded), bits_of(narrow)};
}

// Returns the probe requests of output k (its tree t over support, of n values in all), and
// appends their probes, each with the totals it may get (the addition's own results, or the whole
// tree's at evaluated_probes of them).
std::vector<request> probes_of(std::size_t k, const tree& t, std::span<const std::int64_t> support, std::int32_t n,
                               number_format values, number_format accumulator, number_format answers,
                               const std::vector<bool>& chosen, std::vector<probe>& probes) {
    const node_facts facts = facts_of(t);
    const auto [a, b] = probe_factors(values);
    const probe_answers totals = probe_totals(values, accumulator, answers);
    std::vector<request> requests;
    std::vector<std::array<std::int32_t, 3>> placed;  // each probe's addition, operand and value under the other
    for (std::size_t j = 0; j < t.additions.size(); ++j) {
        if (!chosen[j]) continue;
        for (std::int8_t op = 0; op < 2; ++op) {
            const node_id leaf = t.additions[j][static_cast<std::size_t>(op)];
            if (leaf >= t.n) continue;
            const node_id other = t.additions[j][static_cast<std::size_t>(1 - op)];
            const node_id under = other < t.n ? other : facts.low[static_cast<std::size_t>(other)];
            request r{n,
                      {{support[static_cast<std::size_t>(leaf)], bits_of(a), bits_of(b)},
                       {support[static_cast<std::size_t>(under)], bits_of(probe_other)}},
                      bits_of(0.0)};
            requests.push_back(std::move(r));
            placed.push_back({static_cast<std::int32_t>(j), op, under});
        }
    }
    const std::size_t every = std::max<std::size_t>(1, placed.size() / evaluated_probes);
    for (std::size_t q = 0; q < placed.size(); ++q) {
        const auto [j, op, under] = placed[q];
        const bool evaluated = q % every == 0 || q + 1 == placed.size();
        const probe_answers two = evaluated
                                      ? evaluated_totals(t, static_cast<std::size_t>(j), static_cast<std::int8_t>(op),
                                                         under, values, accumulator, answers)
                                      : totals;
        probes.push_back({k, j, static_cast<std::int8_t>(op), two.fused, two.rounded, two.narrow});
    }
    return requests;
}

// Returns which additions of t to probe: every one that adds a value's product, or, when t adds
// sampled_from values or more, the lowest and highest edge_heights of them and random_heights
// drawn from seed between (then sets f.sampled); sets f.of_products.
std::vector<bool> additions_to_probe(const tree& t, std::int32_t sampled_from, std::uint64_t seed,
                                     products_finding& f) {
    std::vector<std::size_t> of_products;
    for (std::size_t j = 0; j < t.additions.size(); ++j) {
        if (t.additions[j][0] < t.n || t.additions[j][1] < t.n) of_products.push_back(j);
    }
    f.of_products = static_cast<std::int64_t>(of_products.size());
    std::vector<bool> chosen(t.additions.size(), false);
    const auto edge = static_cast<std::size_t>(edge_heights);
    const std::size_t count = of_products.size();
    if (t.n < sampled_from || count <= 2 * edge + static_cast<std::size_t>(random_heights)) {
        for (const std::size_t j : of_products) chosen[j] = true;
        return chosen;
    }
    f.sampled = true;
    for (std::size_t q = 0; q < edge; ++q) chosen[of_products[q]] = chosen[of_products[count - 1 - q]] = true;
    std::vector<std::size_t> middle(of_products.begin() + static_cast<std::ptrdiff_t>(edge),
                                    of_products.end() - static_cast<std::ptrdiff_t>(edge));
    std::mt19937_64 rng(seed);
    for (std::size_t q = 0; q < static_cast<std::size_t>(random_heights); ++q) {
        std::swap(middle[q], middle[q + rng() % (middle.size() - q)]);
        chosen[middle[q]] = true;
    }
    return chosen;
}

// Returns the answers of routine to requests, asked in batches of at most max_batch.
std::vector<std::vector<std::uint64_t>> asked(const outputs_oracle& routine, const std::vector<request>& requests,
                                              std::size_t max_batch, std::int64_t& count) {
    std::vector<std::vector<std::uint64_t>> answers;
    answers.reserve(requests.size());
    for (std::size_t first = 0; first < requests.size(); first += max_batch) {
        const std::span<const request> batch(requests.data() + first, std::min(max_batch, requests.size() - first));
        std::vector<std::vector<std::uint64_t>> got = routine(batch);
        count += static_cast<std::int64_t>(batch.size());
        for (auto& totals : got) answers.push_back(std::move(totals));
    }
    return answers;
}

// Returns the finding's kind from the additions found fusing and rounding.
fusing kind_of(const products_finding& f) {
    if (f.fused_additions.empty()) return f.rounded_additions.empty() ? fusing::undetermined : fusing::rounded;
    return f.rounded_additions.empty() ? fusing::fused : fusing::mixed;
}

// Returns "values a and b (weight w) ..." words of a probe of output k's addition j.
std::string probe_words(const probe& p, std::uint64_t answer, std::size_t outputs) {
    return (outputs > 1 ? "output " + std::to_string(p.output) + ", " : std::string()) + "addition " +
           std::to_string(p.addition) + " (operand " + std::to_string(p.operand) + " the inexact product) answered " +
           format_answer(answer) + ", where a fused product gives " + format_answer(p.fused) + " and a rounded one " +
           format_answer(p.rounded) +
           (p.narrow != p.rounded ? " (" + format_answer(p.narrow) + " rounded to the values' format)" : "");
}

// Sets each finding from the probes' answers (the answer to probe q being output probes[q].output's).
void read_probes(const std::vector<probe>& probes, const std::vector<std::vector<std::uint64_t>>& answers,
                 std::vector<products_finding>& findings) {
    std::vector<std::vector<std::int8_t>> seen_rounded(findings.size());
    for (std::size_t k = 0; k < findings.size(); ++k) seen_rounded[k].assign(findings[k].operand.size(), 0);
    for (std::size_t q = 0; q < probes.size(); ++q) {
        const probe& p = probes[q];
        products_finding& f = findings[p.output];
        ++f.probes;
        const std::uint64_t answer = answers[q].size() > p.output ? answers[q][p.output] : 0;
        const auto j = static_cast<std::size_t>(p.addition);
        if (f.operand[j] == not_probed) f.operand[j] = no_fused_operand;
        const bool exact = p.fused == p.rounded;  // the accumulator holds the product
        if (answer == p.fused && !exact) {
            if (f.operand[j] == no_fused_operand) f.operand[j] = p.operand;
        } else if (answer == p.rounded && !exact) {
            seen_rounded[p.output][j] = 1;
        } else if (answer == p.narrow && p.narrow != p.rounded && p.narrow != p.fused) {
            seen_rounded[p.output][j] = 1;
            f.narrow_products = true;
        } else if (answer == p.fused && exact) {
            continue;  // no evidence either way
        } else if (f.unexplained.empty()) {
            f.unexplained = probe_words(p, answer, findings.size());
        }
    }
    for (std::size_t k = 0; k < findings.size(); ++k) {
        products_finding& f = findings[k];
        for (std::size_t j = 0; j < f.operand.size(); ++j) {
            if (f.operand[j] >= 0) {
                f.fused_additions.push_back(static_cast<std::int64_t>(j));
            } else if (seen_rounded[k][j] != 0) {
                f.rounded_additions.push_back(static_cast<std::int64_t>(j));
            }
        }
        f.found = kind_of(f);
    }
}

// Sets how each addition of a product that a sampled finding f did not probe adds it, for the
// check on random weights: as the nearest probed addition before or after it in t's order
// (fusing its own value's product, or rounding it first).
void assume_unprobed(const tree& t, products_finding& f) {
    std::vector<std::size_t> probed;
    for (std::size_t j = 0; j < f.operand.size(); ++j) {
        if (f.operand[j] != not_probed) probed.push_back(j);
    }
    if (probed.empty()) return;
    for (std::size_t j = 0; j < f.operand.size(); ++j) {
        if (f.operand[j] != not_probed || (t.additions[j][0] >= t.n && t.additions[j][1] >= t.n)) continue;
        const auto after = std::lower_bound(probed.begin(), probed.end(), j);
        const std::size_t nearest = after == probed.end()                                      ? probed.back()
                                    : after == probed.begin() || *after - j < j - *(after - 1) ? *after
                                                                                               : *(after - 1);
        const std::int8_t value_operand = t.additions[j][0] < t.n ? 0 : 1;
        f.operand[j] = f.operand[nearest] >= 0 ? value_operand : no_fused_operand;
    }
}

// Returns a random value of values: of either sign, its magnitude from 2^-random_binades to 1.
double random_value(std::mt19937_64& rng, number_format values) {
    std::uniform_real_distribution<double> unit(0.5, 1.0);
    std::uniform_int_distribution<int> binade(0, random_binades - 1), sign(0, 1);
    const double x = std::ldexp(unit(rng), -binade(rng)) * (sign(rng) == 0 ? 1.0 : -1.0);
    return value_in(values, x);
}

// Checks each output's tree, its products added as found, against the routine's totals on
// requests of random values and weights; adds to the findings' counts.
void verify_products(const outputs_oracle& routine, outputs_result& r, number_format values, number_format answers,
                     const products_options& options, std::vector<products_finding>& findings,
                     const std::vector<bool>& probed, std::int64_t& count) {
    std::mt19937_64 rng(options.seed);
    std::vector<request> requests;
    std::vector<std::vector<double>> all_values, all_weights;
    for (std::int32_t q = 0; q < options.weighted_requests; ++q) {
        request req{r.n, {}};
        std::vector<double> xs(static_cast<std::size_t>(r.n)), ws(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            xs[i] = random_value(rng, values);
            ws[i] = random_value(rng, values);
            req.items.push_back({static_cast<std::int64_t>(i), bits_of(xs[i]), bits_of(ws[i])});
        }
        requests.push_back(std::move(req));
        all_values.push_back(std::move(xs));
        all_weights.push_back(std::move(ws));
    }
    const std::vector<std::vector<std::uint64_t>> totals =
        asked(routine, requests, std::max<std::size_t>(1, options.max_batch / 64), count);
    for (std::size_t k = 0; k < findings.size(); ++k) {
        if (!probed[k]) continue;
        const reveal_result& result = r.results[k];
        const number_format accumulator = result.accumulator.value_or(values);
        const std::vector<std::int64_t>& support = r.support[k];
        for (std::size_t q = 0; q < requests.size(); ++q) {
            std::vector<double> xs, ws;
            for (const std::int64_t i : support) {
                xs.push_back(all_values[q][static_cast<std::size_t>(i)]);
                ws.push_back(all_weights[q][static_cast<std::size_t>(i)]);
            }
            const std::uint64_t total =
                bits_of(evaluate_products_in(*result.revealed, xs, ws, findings[k].operand, accumulator, answers,
                                             findings[k].narrow_products ? values : accumulator));
            const std::uint64_t answer = totals[q].size() > k ? totals[q][k] : 0;
            ++findings[k].checked;
            if (answer == total) continue;
            if (findings[k].mismatched++ == 0) {
                findings[k].first_mismatch = "request " + std::to_string(q + 1) +
                                             " of random values and weights: " + format_answer(answer) + " answered, " +
                                             format_answer(total) + " from the tree";
            }
        }
    }
}

}  // namespace

double evaluate_products_in(const tree& t, std::span<const double> values, std::span<const double> weights,
                            std::span<const std::int8_t> operand, number_format accumulator, number_format answers,
                            std::optional<number_format> products) {
    const auto n = static_cast<std::size_t>(t.n);
    const number_format rounded_to = products.value_or(accumulator);
    std::vector<format_bits> node(2 * n - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const format_bits p = multiply_in(rounded_to, in_bits(rounded_to, values[i]), in_bits(rounded_to, weights[i]));
        node[i] = convert(rounded_to, accumulator, p);
    }
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const auto [a, b] = t.additions[k];
        const std::int8_t op = k < operand.size() ? operand[k] : no_fused_operand;
        const node_id fused = op == 0 ? a : op == 1 ? b : no_value;
        if (fused != no_value && fused < t.n) {
            const auto i = static_cast<std::size_t>(fused);
            const format_bits other = node[static_cast<std::size_t>(op == 0 ? b : a)];
            node[n + k] =
                multiply_add_in(accumulator, in_bits(accumulator, values[i]), in_bits(accumulator, weights[i]), other);
        } else {
            node[n + k] = add_in(accumulator, node[static_cast<std::size_t>(a)], node[static_cast<std::size_t>(b)]);
        }
    }
    return to_binary64(answers, convert(accumulator, answers, node.back()));
}

void ask_a_weight(const outputs_oracle& routine, std::int32_t n) {
    const request weighted{n, {{0, bits_of(1.0), bits_of(1.0)}}};
    routine(std::span<const request>(&weighted, 1));
}

void reveal_products(const outputs_oracle& routine, outputs_result& r, number_format values, number_format answers,
                     const products_options& options) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<products_finding> findings(r.results.size());
    std::vector<bool> probed(r.results.size(), false);
    std::vector<request> requests;
    std::vector<probe> probes;
    for (std::size_t k = 0; k < r.results.size(); ++k) {
        const reveal_result& result = r.results[k];
        if (result.kind != verdict::tree || !result.revealed) continue;
        probed[k] = true;
        findings[k].operand.assign(result.revealed->additions.size(), not_probed);
        const number_format accumulator = result.accumulator.value_or(values);
        const std::vector<bool> chosen =
            additions_to_probe(*result.revealed, options.sampled_from, options.seed + k, findings[k]);
        std::vector<request> mine =
            probes_of(k, *result.revealed, r.support[k], r.n, values, accumulator, answers, chosen, probes);
        requests.insert(requests.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
    }
    std::int64_t count = 0;
    if (std::find(probed.begin(), probed.end(), true) == probed.end()) return;
    read_probes(probes, asked(routine, requests, options.max_batch, count), findings);
    for (std::size_t k = 0; k < r.results.size(); ++k) {
        if (probed[k] && findings[k].sampled) assume_unprobed(*r.results[k].revealed, findings[k]);
    }
    verify_products(routine, r, values, answers, options, findings, probed, count);
    for (std::size_t k = 0; k < r.results.size(); ++k) {
        if (probed[k]) r.results[k].products = std::move(findings[k]);
    }
    r.requests += count;
    r.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (reveal_result& result : r.results) result.requests = r.requests, result.seconds = r.seconds;
    r.groups = group_outputs(r);
}

std::string fusing_text(fusing f) {
    switch (f) {
        case fusing::rounded:
            return "rounded";
        case fusing::fused:
            return "fused";
        case fusing::mixed:
            return "mixed";
        case fusing::undetermined:
            return "undetermined";
    }
    return "undetermined";
}

}  // namespace shufadd::reveal
