// What reveal found of how a routine adds its products: rounded first, or fused into the
// addition (products.h finds it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shufadd::reveal {

// What the probes showed of an output's products.
enum class fusing {
    rounded,       // every addition of a product rounds the product first
    fused,         // every addition of a product fuses one product into it
    mixed,         // some additions fuse a product, others round theirs
    undetermined,  // the accumulator holds every product exactly: fusing changes no total
};

// Of addition k of a tree: which operand's product it fuses (0 or 1), none (rounded), or not
// probed (no operand is a value).
inline constexpr std::int8_t no_fused_operand = -1;
inline constexpr std::int8_t not_probed = -2;

struct products_finding {
    fusing found = fusing::undetermined;
    std::vector<std::int8_t> operand;             // of each addition: 0, 1, no_fused_operand or not_probed
    std::vector<std::int64_t> fused_additions;    // the additions fusing a product, increasing
    std::vector<std::int64_t> rounded_additions;  // the additions of a product rounding it first
    bool narrow_products = false;  // rounded products are rounded to the values' format, in a wider accumulator
    std::int32_t probes = 0;       // requests that probed an addition
    std::int64_t of_products = 0;  // additions of a product in the tree (each one probed unless sampled)
    bool sampled = false;          // only a sample of them probed (products.h: of many values)
    std::string unexplained;       // a probe answered as neither model gives, when one was
    std::int32_t checked = 0;      // requests of random values and weights compared
    std::int32_t mismatched = 0;   // of them, those whose totals the tree did not give
    std::string first_mismatch;    // which, and the two totals

    friend bool operator==(const products_finding&, const products_finding&) = default;
};

// Returns "rounded", "fused", "mixed" or "undetermined".
std::string fusing_text(fusing f);

}  // namespace shufadd::reveal
