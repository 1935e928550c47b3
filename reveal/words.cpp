/*
 * Turns finished reveal results into the labelled text a reader sees, changing nothing in them.
 * The text for one result puts its lines in a fixed order, leaves out those whose finding is
 * absent, and hands the longer findings to the helpers in the unnamed namespace. The text for
 * several outputs reuses it for each group, indents its lines and drops the last, so that line
 * must stay the requests line. Lists of outputs, values and additions are all shortened by the
 * same run formatter.
 */
#include "reveal/words.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace shufadd::reveal {

namespace {

// Names of the family's members shown in the text when many share the tree (few values).
constexpr std::size_t max_names_shown = 4;
// Runs of numbers shown in a list of outputs or values; more are counted.
constexpr std::size_t max_runs_shown = 8;
// What indents a group's lines under its outputs.
constexpr const char* group_indent = "  ";

// Returns the time taken as the text shows it.
std::string timing_text(double seconds) {
    // snprintf cuts off whatever does not fit in 64 bytes and still ends the string, so a huge
    // number of seconds cannot overrun the buffer. Two decimals mean that 0.004 shows as "0.00 s".
    char timing[64];
    std::snprintf(timing, sizeof timing, "%.2f s", seconds);
    return timing;
}

// Returns how a tree was confirmed on a sample, for its line.
std::string confirmation_text(const sampled_confirmation& c) {
    // Starts with "; " because both sentences below insert it inside an open parenthesis, after
    // the heights. It is empty when no height was batched, so neither sentence needs a case of its
    // own.
    const std::string batched =
        c.batched_heights == 0
            ? ""
            : "; " + std::to_string(c.batched_heights) + " of them of more than " + std::to_string(asked_alone) +
                  " additions, each asked in requests of all its additions' masked pairs and of " +
                  std::to_string(random_halves) + " random halves of them";
    // Equal counts mean no height was left out, so the shorter sentence may say "every addition";
    // otherwise the text must also say what the remaining additions rest on.
    if (c.asked_heights == c.heights) {
        return "every addition on masked pairs, by height (" + std::to_string(c.heights) + " heights" + batched +
               "), in " + std::to_string(c.requests) + " requests";
    }
    return "on a sample: " + std::to_string(c.checked) + " of " + std::to_string(c.additions) +
           " additions on masked pairs, every addition of " + std::to_string(c.asked_heights) + " of " +
           std::to_string(c.heights) + " heights (the lowest and highest " + std::to_string(edge_heights) + ", " +
           std::to_string(random_heights) + " drawn at random" + batched + "), in " + std::to_string(c.requests) +
           " requests; the other additions by the totals on values alone";
}

// Returns what the products line says of f.
std::string products_words(const products_finding& f, number_format values) {
    // An addition probed counts in one of two lists, fused or rounded; their sum is the number
    // probed, which in a sample is set against of_products.
    const std::size_t probed = f.fused_additions.size() + f.rounded_additions.size();
    // "all 9999 additions of a product", or of a sample "all 2560 of the 999999 … probed (…)".
    const std::string at_all =
        f.sampled ? "at all " + std::to_string(probed) + " probed of the " + std::to_string(f.of_products) +
                        " additions of a product (the first and last " + std::to_string(edge_heights) + ", " +
                        std::to_string(random_heights) +
                        " drawn at random; the others taken, on random weights, as the nearest one probed)"
                  : "at all " + std::to_string(probed) + " additions of a product";
    // Stays empty if found is none of the cases below, as the switch has no default; a new kind of
    // fusing needs its own case here.
    std::string text;
    switch (f.found) {
        case fusing::rounded:
            text = (f.narrow_products ? "rounded to " + std::string(traits(values).name) + " " : "rounded ") +
                   "before each addition (no fused multiply-add), " + at_all;
            break;
        case fusing::fused:
            text = "fused into the addition (fused multiply-add), " + at_all;
            break;
        case fusing::mixed:
            text = "mixed: fused at additions " + runs_text(f.fused_additions) + ", rounded first" +
                   (f.narrow_products ? " to " + std::string(traits(values).name) : "") + " at additions " +
                   runs_text(f.rounded_additions) +
                   (f.sampled ? " (of " + std::to_string(probed) + " probed of the " + std::to_string(f.of_products) +
                                    " additions of a product)"
                              : "");
            break;
        case fusing::undetermined:
            // Here unexplained is already part of the sentence, which is why the line after the
            // switch leaves out this case.
            text = f.unexplained.empty() ? "undetermined: the accumulator holds the probes' products exactly"
                                         : "neither fused nor rounded first: " + f.unexplained;
            break;
    }
    if (!f.unexplained.empty() && f.found != fusing::undetermined) text += "; but " + f.unexplained;
    if (f.mismatched > 0) {
        // The joining word depends on whether a "but" may already have been said: "…; but X; and
        // the tree gives other totals on 2 of 8 requests…", or "; but the tree gives…" when
        // nothing was unexplained.
        text += std::string(f.unexplained.empty() ? "; but" : "; and") + " the tree gives other totals on " +
                std::to_string(f.mismatched) + " of " + std::to_string(f.checked) +
                " requests of random weights (first: " + f.first_mismatch + ")";
    } else if (f.checked > 0) {
        // Reached only when requests were checked and none differed; with checked at 0 the text
        // makes no claim about random weights.
        text += "; the tree so gives the totals of " + std::to_string(f.checked) + " requests of random weights";
    }
    return text;
}

}  // namespace

// Labels are padded to 13 characters so that the texts after them line up; a new label must keep
// that width.
std::string result_text(const reveal_result& r) {
    std::string text = "verdict      " + verdict_text(r.kind);
    if (r.kind == verdict::not_a_tree) text += ": " + reason_text(r.reason);
    // Both tests are needed before front(): the compensation may be absent, or present without
    // names.
    if (r.compensation && !r.compensation->names.empty()) text += ": " + r.compensation->names.front();
    if (r.kind == verdict::nondeterministic) {
        text += ": " + std::to_string(r.distinct) + " different answers to " + std::to_string(r.asks) +
                " asks of one request";
    }
    text += "\nvalues       " + std::to_string(r.n) +
            (r.values == number_format::binary64 ? "" : std::string(" ") + traits(r.values).name) + "\n";
    if (r.accumulator) text += std::string("accumulator  ") + traits(*r.accumulator).name + "\n";
    if (r.kind == verdict::tree) {
        std::string names;
        // With 6 members the line shows the first 4, then "and 2 more with this tree".
        for (std::size_t i = 0; i < r.members.size() && i < max_names_shown; ++i) {
            names += (names.empty() ? "" : ", ") + r.members[i];
        }
        if (r.members.size() > max_names_shown) {
            names += " and " + std::to_string(r.members.size() - max_names_shown) +
                     " more with this tree (--json lists them)";
        }
        text += "name         " +
                (names.empty() ? std::string("none: no evaluation of the family has this tree") : names) + "\n";
    }
    if (!r.described.words.empty()) text += "description  " + r.described.words + "\n";
    if (r.confirmation) text += "confirmed    " + confirmation_text(*r.confirmation) + "\n";
    if (r.products) text += "products     " + products_words(*r.products, r.values) + "\n";
    return text + "requests     " + std::to_string(r.requests) + " in " + timing_text(r.seconds) + "\n";
}

// Expects increasing numbers. An empty list gives an empty text, and two numbers with a gap, such
// as 1 and 5, are listed plainly, since a progression needs at least three.
std::string runs_text(const std::vector<std::int64_t>& numbers) {
    // A progression of a step above 1: its first two, its last and its step.
    if (numbers.size() > 2 && numbers[1] - numbers[0] > 1 &&
        std::adjacent_find(numbers.begin(), numbers.end(), [&](std::int64_t a, std::int64_t b) {
            return b - a != numbers[1] - numbers[0];
        }) == numbers.end()) {
        return std::to_string(numbers[0]) + ", " + std::to_string(numbers[1]) + ", \u2026, " +
               std::to_string(numbers.back()) + " (every " + std::to_string(numbers[1] - numbers[0]) + ")";
    }
    std::string text;
    std::size_t runs = 0;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        // What is counted is the numbers left, not the runs: if the ninth run starts at index 20
        // of 50 numbers, the text ends with "and 30 more".
        if (runs++ == max_runs_shown) return text + " and " + std::to_string(numbers.size() - i) + " more";
        text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
        if (j > i) text += "\u2013" + std::to_string(numbers[j]);
        // Continues after the run just written. For 0, 1, 2, 3, 8 the first pass ends with j = 3
        // and writes "0–3", and the next starts at index 4 and writes "8".
        i = j + 1;
    }
    return text;
}

std::string outputs_text(const outputs_result& r) {
    if (r.results.size() == 1) return result_text(r.results.front());
    std::string text = "outputs      " + std::to_string(r.results.size()) + " totals per request, " +
                       std::to_string(r.groups.size()) +
                       (r.groups.size() == 1 ? " tree for all of them" : " groups revealed alike") + "\n";
    for (const output_group& g : r.groups) {
        // Copied because runs_text takes a vector of 64-bit integers.
        const std::vector<std::int64_t> outputs(g.outputs.begin(), g.outputs.end());
        text +=
            "outputs " + runs_text(outputs) + ", over " +
            (static_cast<std::int32_t>(g.support.size()) == r.n ? "every value" : "values " + runs_text(g.support)) +
            ":\n";
        // One result stands for the whole group: g.first is its index in r.results.
        const std::string lines = result_text(r.results[static_cast<std::size_t>(g.first)]);
        // Every line but the last (the requests, said once for all).
        for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos && end + 1 < lines.size();
             at = end + 1) {
            // Copies the line with its line break. For "a\nb\n", of size 4, the first break at 1
            // passes the test (2 < 4) and "a" is copied; the second at 3 fails it (4 < 4), so "b"
            // is dropped.
            text += group_indent + lines.substr(at, end + 1 - at);
        }
    }
    // These totals come from the outputs result itself, not from adding up the groups' own counts.
    return text + "requests     " + std::to_string(r.requests) + " in " + timing_text(r.seconds) + "\n";
}

}  // namespace shufadd::reveal
