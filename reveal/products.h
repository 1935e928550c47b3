// Revealing how a dot product's routine adds its products: each product rounded before it is
// added, or fused into the addition (a fused multiply-add, rounded once).
//
// The tree of additions is revealed first with every weight 1.0, where every product is exact
// and masks count as in a plain sum. Then each addition that adds a value's product is probed:
// that value a = 1 + 2^-e with the weight b = 1 − 2^-e (e one less than the values' precision),
// whose product 1 − 2^-2e the values' format cannot hold; one value c = −1 under the addition's
// other operand, weight 1.0; every other value 0. The addition then gives fma(a, b, c) = −2^-2e
// if it fuses the product, round(round(a·b) + c) = 0 if it rounds it first, and every other
// addition adds zeros (the whole tree is evaluated so for some of the probes). In an accumulator
// wider than the values a product may be rounded to the values' format first, or be exact in the
// accumulator: then fused or not gives one total. An addition of two values' products is probed
// once for each. Last, the tree with its products added as found is evaluated on random values
// and weights and checked against the routine's totals.
//
// Each probe is a sum of all n values, so from sampled_from values on only a sample of the
// additions of a product is probed, as a guessed tree's heights are sampled (sampled.h): the
// lowest and highest edge_heights of them in the order the tree adds them, and random_heights
// drawn from the seed between; the finding says so.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reveal/format.h"
#include "reveal/fusing.h"
#include "reveal/outputs.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

struct products_options {
    std::int32_t weighted_requests = 8;  // requests of random values and weights verifying the finding
    std::uint64_t seed = 1;              // the random values and weights drawn
    std::size_t max_batch = std::size_t{1} << 14;
    std::int32_t sampled_from = std::int32_t{1} << 16;  // values from which a sample of the additions is probed
};

// Returns the total of t (its operands the products of values and weights, each a value of
// values held exactly as a binary64) with each addition rounded to accumulator and the total to
// answers: addition k fuses the product of its operand operand[k] (0 or 1, when that operand is a
// value) and adds every other product rounded first, to products (a format the accumulator
// holds; none: the accumulator).
double evaluate_products_in(const tree& t, std::span<const double> values, std::span<const double> weights,
                            std::span<const std::int8_t> operand, number_format accumulator, number_format answers,
                            std::optional<number_format> products = std::nullopt);

// Asks routine one request of n values with a weight (1.0, at value 0: the sum of n ones), so
// that a routine that takes no weights refuses before any other work; passes on what it throws.
void ask_a_weight(const outputs_oracle& routine, std::int32_t n);

// Probes, for every output of r revealed as a binary tree, how each of its additions adds its
// products, verifies what was found, and sets r.results[k].products; then groups r's outputs
// again (outputs whose products are added otherwise are revealed otherwise). The routine's
// values are of values, its answers of answers. Passes on what the routine throws (a routine
// that takes no weights refuses the first request).
void reveal_products(const outputs_oracle& routine, outputs_result& r, number_format values, number_format answers,
                     const products_options& options = {});

}  // namespace shufadd::reveal
