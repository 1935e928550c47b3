// The formats' tables, their exact rounding, and their text.
#include "reveal/format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

namespace shufadd::reveal {

namespace {

// binary16, bfloat16, binary32, binary64, x87 extended, in the enumeration's order.
constexpr format_traits all_traits[] = {
    {"binary16", 4, 11, 5, -14, 15, false},
    {"bfloat16", 4, 8, 8, -126, 127, false},
    {"binary32", 8, 24, 8, -126, 127, false},
    {"binary64", 16, 53, 11, -1022, 1023, false},
    {"x87-extended", 20, 64, 15, -16382, 16383, true},
};
constexpr std::string_view hex_alphabet = "0123456789abcdef";
// Bits of one hexadecimal digit.
constexpr int hex_digit_bits = 4;
// Where an operand's leading bit is placed for an addition: 62 guard bits below a 64-bit
// significand, and room for the carry above.
constexpr int aligned_top = 125;
// Bits of a format_bits.
constexpr int wide_bits = 128;

// A number of a format taken apart: value (−1)^negative × significand × 2^exponent.
struct unpacked {
    enum class kind { zero, finite, infinite, nan } is = kind::zero;
    bool negative = false;
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
};

// Returns the bits of the stored significand (the fraction, with the integer bit for x87).
int stored_bits(const format_traits& t) { return t.explicit_one ? t.precision : t.precision - 1; }

// Returns the exponent bias.
std::int32_t bias(const format_traits& t) { return (std::int32_t{1} << (t.exponent_bits - 1)) - 1; }

// Returns 2^k − 1 as a wide number (k from 0 to 127).
format_bits low_mask(int k) { return (format_bits{1} << k) - 1; }

// Returns the number of bits x needs.
int width_of(format_bits x) {
    const auto high = static_cast<std::uint64_t>(x >> 64);
    return high != 0 ? 64 + std::bit_width(high) : std::bit_width(static_cast<std::uint64_t>(x));
}

// Returns f's bit pattern with sign, biased exponent and stored significand.
format_bits pack(const format_traits& t, bool negative, std::uint64_t biased, format_bits stored) {
    const int stored_width = stored_bits(t);
    return format_bits{negative} << (stored_width + t.exponent_bits) | format_bits{biased} << stored_width | stored;
}

// Returns f's infinity of the sign.
format_bits infinity_of(const format_traits& t, bool negative) {
    const std::uint64_t all_ones = (std::uint64_t{1} << t.exponent_bits) - 1;
    return pack(t, negative, all_ones, t.explicit_one ? format_bits{1} << (t.precision - 1) : 0);
}

// Returns f's quiet NaN of the sign (the leading fraction bit set).
format_bits nan_of(const format_traits& t, bool negative) {
    return infinity_of(t, negative) | format_bits{1} << (stored_bits(t) - 1 - (t.explicit_one ? 1 : 0));
}

// Returns bits taken apart as f's.
unpacked unpack(const format_traits& t, format_bits bits) {
    const int stored_width = stored_bits(t);
    unpacked u;
    u.negative = ((bits >> (stored_width + t.exponent_bits)) & 1) != 0;
    const auto biased = static_cast<std::int32_t>((bits >> stored_width) & low_mask(t.exponent_bits));
    const auto stored = static_cast<std::uint64_t>(bits & low_mask(stored_width));
    const std::uint64_t one = std::uint64_t{1} << (t.precision - 1);
    if (biased == (std::int32_t{1} << t.exponent_bits) - 1) {
        const std::uint64_t fraction = t.explicit_one ? stored & ~one : stored;
        u.is =
            fraction == 0 && (!t.explicit_one || (stored & one) != 0) ? unpacked::kind::infinite : unpacked::kind::nan;
        return u;
    }
    if (biased == 0) {
        if (stored == 0) return u;
        u.is = unpacked::kind::finite;
        u.significand = stored;
        u.exponent = t.min_exponent - (t.precision - 1);
        return u;
    }
    if (t.explicit_one && (stored & one) == 0) {  // an unnormal: no number of the x87's own
        u.is = unpacked::kind::nan;
        return u;
    }
    u.is = unpacked::kind::finite;
    u.significand = t.explicit_one ? stored : stored | one;
    u.exponent = biased - bias(t) - (t.precision - 1);
    return u;
}

// Returns the bit pattern of s × 2^exponent (s > 0; its lowest bit may stand for bits lost
// below it) with the sign, rounded to f to nearest, ties to even.
format_bits round_pack(const format_traits& t, bool negative, format_bits s, std::int32_t exponent) {
    const std::int32_t lead = exponent + width_of(s) - 1;
    std::int32_t quantum = std::max(lead, t.min_exponent) - (t.precision - 1);
    format_bits kept = 0;
    if (quantum > exponent) {
        const std::int64_t shift = std::int64_t{quantum} - exponent;
        if (shift < wide_bits) {
            kept = s >> shift;
            const format_bits rest = s & low_mask(static_cast<int>(shift)), half = format_bits{1} << (shift - 1);
            if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
        } else if (shift == wide_bits && s > format_bits{1} << (wide_bits - 1)) {
            kept = 1;  // above half the smallest subnormal
        }
    } else {
        kept = s << (exponent - quantum);
    }
    if (kept == 0) return pack(t, negative, 0, 0);
    if (width_of(kept) > t.precision) {  // the rounding carried into a new binade
        kept >>= 1;
        ++quantum;
    }
    if (quantum + width_of(kept) - 1 > t.max_exponent) return infinity_of(t, negative);
    if (width_of(kept) < t.precision) return pack(t, negative, 0, kept);  // subnormal
    const format_bits one = format_bits{1} << (t.precision - 1);
    return pack(t, negative, static_cast<std::uint64_t>(quantum + (t.precision - 1) + bias(t)),
                t.explicit_one ? kept : kept - one);
}

// Returns u rounded to f.
format_bits repack(const format_traits& t, const unpacked& u) {
    switch (u.is) {
        case unpacked::kind::zero:
            return pack(t, u.negative, 0, 0);
        case unpacked::kind::infinite:
            return infinity_of(t, u.negative);
        case unpacked::kind::nan:
            return nan_of(t, u.negative);
        case unpacked::kind::finite:
            break;
    }
    return round_pack(t, u.negative, u.significand, u.exponent);
}

// A finite operand of an addition with its leading bit at aligned_top.
struct aligned {
    format_bits significand;
    std::int32_t exponent;
};

// Returns u (finite) with its leading bit moved to aligned_top.
aligned align(const unpacked& u) {
    const int up = aligned_top - std::bit_width(u.significand) + 1;
    return {format_bits{u.significand} << up, u.exponent - up};
}

// Returns the value of a format_bits of at most 64 bits.
std::uint64_t narrow(format_bits x) { return static_cast<std::uint64_t>(x); }

// Returns x's exponent moved into [low, high] by whole turns of the range (x finite, nonzero),
// its significand and sign kept: values of every magnitude stay of many magnitudes.
double folded(double x, int low, int high) {
    const int e = std::ilogb(x);
    if (e >= low && e <= high) return x;
    const int span = high - low + 1;
    const int moved = low + (((e - low) % span) + span) % span;
    return std::ldexp(x, moved - e);
}

// Returns the total of the additions of t over nodes of the arithmetic add (leaves already in
// its format).
template <typename number, typename adder>
number total_of(const tree& t, std::vector<number> node, adder add) {
    node.resize(2 * static_cast<std::size_t>(t.n) - 1);
    for (std::size_t k = 0; k < t.additions.size(); ++k) {
        const auto [a, b] = t.additions[k];
        node[t.n + k] = add(node[a], node[b]);
    }
    return node.back();
}

}  // namespace

const format_traits& traits(number_format f) { return all_traits[static_cast<std::size_t>(f)]; }

std::optional<number_format> format_named(std::string_view name) {
    for (std::size_t k = 0; k < std::size(all_traits); ++k) {
        if (name == all_traits[k].name) return static_cast<number_format>(k);
    }
    return std::nullopt;
}

format_bits convert(number_format from, number_format to, format_bits x) {
    return repack(traits(to), unpack(traits(from), x));
}

double to_binary64(number_format f, format_bits bits) {
    return std::bit_cast<double>(narrow(convert(f, number_format::binary64, bits)));
}

format_bits from_binary64(number_format f, double x) {
    return convert(number_format::binary64, f, std::bit_cast<std::uint64_t>(x));
}

format_bits add_in(number_format f, format_bits a, format_bits b) {
    const format_traits& t = traits(f);
    const unpacked x = unpack(t, a), y = unpack(t, b);
    using kind = unpacked::kind;
    if (x.is == kind::nan || y.is == kind::nan) return nan_of(t, false);
    if (x.is == kind::infinite && y.is == kind::infinite && x.negative != y.negative) return nan_of(t, false);
    if (x.is == kind::infinite) return infinity_of(t, x.negative);
    if (y.is == kind::infinite) return infinity_of(t, y.negative);
    if (x.is == kind::zero && y.is == kind::zero) return pack(t, x.negative && y.negative, 0, 0);
    if (x.is == kind::zero) return repack(t, y);
    if (y.is == kind::zero) return repack(t, x);
    aligned big = align(x), small = align(y);
    bool negative = x.negative;
    if (small.exponent > big.exponent || (small.exponent == big.exponent && small.significand > big.significand)) {
        std::swap(big, small);
        negative = y.negative;
    }
    const std::int64_t apart = std::int64_t{big.exponent} - small.exponent;
    format_bits shifted = 1;  // a value far below: only its being there counts
    if (apart < wide_bits) {
        const int d = static_cast<int>(apart);
        shifted = (small.significand >> d) | ((small.significand & low_mask(d)) != 0 ? 1 : 0);
    }
    const format_bits s = x.negative == y.negative ? big.significand + shifted : big.significand - shifted;
    if (s == 0) return pack(t, false, 0, 0);  // an exact cancellation is +0 to nearest
    return round_pack(t, negative, s, big.exponent);
}

namespace {

// A signed fixed-point number in 64-bit limbs (two's complement), its lowest bit 2^low.
struct exact_sum {
    std::vector<std::uint64_t> limbs;
    std::int32_t low = 0;
};

// Adds ±significand × 2^exponent (exponent >= sum.low) into sum, exactly.
void accumulate(exact_sum& sum, bool negative, std::uint64_t significand, std::int32_t exponent) {
    const std::int64_t offset = std::int64_t{exponent} - sum.low;
    const auto limb = static_cast<std::size_t>(offset / 64);
    const int shift = static_cast<int>(offset % 64);
    const format_bits wide_s = format_bits{significand} << shift;
    std::uint64_t part[2] = {narrow(wide_s), narrow(wide_s >> 64)};
    if (!negative) {
        unsigned carry = 0;
        for (std::size_t k = limb; k < sum.limbs.size(); ++k) {
            const std::uint64_t add = k - limb < 2 ? part[k - limb] : 0;
            const format_bits t = format_bits{sum.limbs[k]} + add + carry;
            sum.limbs[k] = narrow(t);
            carry = static_cast<unsigned>(t >> 64);
            if (k - limb >= 1 && carry == 0) break;
        }
        return;
    }
    unsigned borrow = 0;
    for (std::size_t k = limb; k < sum.limbs.size(); ++k) {
        const std::uint64_t sub = k - limb < 2 ? part[k - limb] : 0;
        const std::uint64_t before = sum.limbs[k];
        const std::uint64_t after = before - sub - borrow;
        borrow = (before < sub || (before == sub && borrow != 0) || before - sub < borrow) ? 1 : 0;
        sum.limbs[k] = after;
        if (k - limb >= 1 && borrow == 0) break;
    }
}

}  // namespace

namespace {

// A finite term of an exact sum: ±significand × 2^exponent.
struct term {
    bool negative = false;
    std::uint64_t significand = 0;
    std::int32_t exponent = 0;
};

// Returns the exact sum of finite (at least one term) rounded once to t, to nearest, ties to
// even; an exact cancellation is +0.
format_bits rounded_sum(const format_traits& t, const std::vector<term>& finite) {
    exact_sum sum;
    std::int32_t high = finite[0].exponent;
    sum.low = finite[0].exponent;
    for (const term& u : finite) {
        sum.low = std::min(sum.low, u.exponent);
        high = std::max(high, u.exponent);
    }
    // Room for every term's 64 significand bits, the carries of as many terms, and the sign.
    const std::int64_t bits = std::int64_t{high} - sum.low + 64 + 64 + 2;
    sum.limbs.assign(static_cast<std::size_t>(bits / 64 + 1), 0);
    for (const term& u : finite) accumulate(sum, u.negative, u.significand, u.exponent);
    const bool negative = (sum.limbs.back() >> 63) != 0;
    if (negative) {  // the magnitude: two's complement negated
        unsigned carry = 1;
        for (std::uint64_t& limb : sum.limbs) {
            limb = ~limb + carry;
            carry = carry != 0 && limb == 0 ? 1 : 0;
        }
    }
    std::size_t top = sum.limbs.size();
    while (top > 0 && sum.limbs[top - 1] == 0) --top;
    if (top == 0) return pack(t, false, 0, 0);  // an exact cancellation is +0 to nearest
    // The leading 126 bits and a sticky bit for everything below them.
    const std::int64_t lead =
        std::int64_t{64} * static_cast<std::int64_t>(top - 1) + std::bit_width(sum.limbs[top - 1]) - 1;
    const std::int64_t cut = std::max<std::int64_t>(0, lead - (aligned_top - 1));
    format_bits s = 0;
    for (std::int64_t b = lead; b >= cut; --b) {
        s = s << 1 | ((sum.limbs[static_cast<std::size_t>(b / 64)] >> (b % 64)) & 1);
    }
    bool sticky = false;
    for (std::int64_t limb = 0; limb * 64 < cut && !sticky; ++limb) {
        const std::uint64_t word = sum.limbs[static_cast<std::size_t>(limb)];
        const std::int64_t below = std::min<std::int64_t>(64, cut - limb * 64);
        sticky = (below == 64 ? word : word & ((std::uint64_t{1} << below) - 1)) != 0;
    }
    if (sticky) s = s << 1 | 1;
    const std::int64_t exponent = sum.low + cut - (sticky ? 1 : 0);
    return round_pack(t, negative, s, static_cast<std::int32_t>(exponent));
}

// Returns the term of u (finite).
term term_of(const unpacked& u) { return {u.negative, u.significand, u.exponent}; }

// Returns round(a × b + c) in t, the product exact, c absent when has_c is false: one rounding.
format_bits product_in(number_format f, format_bits a, format_bits b, bool has_c, format_bits c) {
    const format_traits& t = traits(f);
    const unpacked x = unpack(t, a), y = unpack(t, b), z = unpack(t, has_c ? c : pack(t, false, 0, 0));
    using kind = unpacked::kind;
    const bool negative = x.negative != y.negative;
    if (x.is == kind::nan || y.is == kind::nan || z.is == kind::nan) return nan_of(t, false);
    const bool zero = x.is == kind::zero || y.is == kind::zero;
    if ((x.is == kind::infinite || y.is == kind::infinite) && zero) return nan_of(t, false);
    if (x.is == kind::infinite || y.is == kind::infinite) {
        if (z.is == kind::infinite && z.negative != negative) return nan_of(t, false);
        return infinity_of(t, negative);
    }
    if (zero) return has_c ? add_in(f, pack(t, negative, 0, 0), c) : pack(t, negative, 0, 0);
    if (z.is == kind::infinite) return infinity_of(t, z.negative);
    const format_bits p = format_bits{x.significand} * y.significand;  // at most 128 bits: exact
    const std::int32_t e = x.exponent + y.exponent;
    std::vector<term> terms = {{negative, narrow(p), e}, {negative, narrow(p >> 64), e + 64}};
    if (z.is == kind::finite) terms.push_back(term_of(z));
    return rounded_sum(t, terms);
}

}  // namespace

format_bits add_exactly_in(number_format f, std::span<const format_bits> terms) {
    const format_traits& t = traits(f);
    std::vector<term> finite;
    bool all_negative_zero = true, plus_infinity = false, minus_infinity = false;
    for (const format_bits x : terms) {
        const unpacked u = unpack(t, x);
        if (u.is == unpacked::kind::nan) return nan_of(t, false);
        if (u.is == unpacked::kind::infinite) (u.negative ? minus_infinity : plus_infinity) = true;
        if (u.is == unpacked::kind::finite) finite.push_back(term_of(u));
        all_negative_zero = all_negative_zero && u.is == unpacked::kind::zero && u.negative;
    }
    if (plus_infinity && minus_infinity) return nan_of(t, false);
    if (plus_infinity || minus_infinity) return infinity_of(t, minus_infinity);
    if (finite.empty()) return pack(t, all_negative_zero && !terms.empty(), 0, 0);
    return rounded_sum(t, finite);
}

format_bits multiply_in(number_format f, format_bits a, format_bits b) { return product_in(f, a, b, false, 0); }

format_bits multiply_add_in(number_format f, format_bits a, format_bits b, format_bits c) {
    return product_in(f, a, b, true, c);
}

std::string format_hex(number_format f, format_bits x) {
    std::string text(static_cast<std::size_t>(traits(f).digits), '0');
    for (std::size_t k = text.size(); k-- > 0; x >>= hex_digit_bits) text[k] = hex_alphabet[narrow(x & 0xf)];
    return text;
}

std::optional<format_bits> parse_hex(number_format f, std::string_view digits) {
    if (digits.size() != static_cast<std::size_t>(traits(f).digits)) return std::nullopt;
    format_bits bits = 0;
    for (const char c : digits) {
        const std::size_t digit = hex_alphabet.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        bits = bits << hex_digit_bits | digit;
    }
    return bits;
}

std::optional<number_format> answer_format(number_format values, std::size_t digits) {
    if (digits == static_cast<std::size_t>(traits(values).digits)) return values;
    for (const number_format f : {number_format::binary32, number_format::binary64, number_format::x87_extended}) {
        if (digits == static_cast<std::size_t>(traits(f).digits)) return f;
    }
    return std::nullopt;
}

bool holds(number_format wide, number_format narrow_one) {
    const format_traits &w = traits(wide), &n = traits(narrow_one);
    return w.precision >= n.precision && w.min_exponent <= n.min_exponent && w.max_exponent >= n.max_exponent;
}

counting counting_in(number_format f) {
    switch (f) {
        case number_format::binary16:
            // 2^-24, the smallest subnormal, beside 2^15: every count is absorbed in binary16,
            // counts up to 2^14 in binary32.
            return {0x1p-24, 0x1p15};
        case number_format::binary32:
        case number_format::bfloat16:
            // 1.0 beside 2^100: counts up to 2^35 are absorbed even in the x87's 64 bits.
            return {1.0, 0x1p100};
        default:
            return {};
    }
}

value_limit limit_in(number_format f) {
    switch (f) {
        case number_format::binary32:
            return {(1 << 24) + 2, "beyond it, counts of 1.0 above 2^24 are not exact in binary32"};
        case number_format::binary16:
            return {(1 << 11) + 2, "beyond it, counts of the unit 2^-24 above 2^11 are not exact in binary16"};
        case number_format::bfloat16:
            return {(1 << 8) + 2, "beyond it, counts of 1.0 above 2^8 are not exact in bfloat16"};
        default:
            return {1 << 26,
                    "beyond it, 1.0s added next to ±2^80 are no longer all absorbed, so the masked sums "
                    "cannot count them"};
    }
}

value_limit limit_when_wider(number_format f) {
    switch (f) {
        case number_format::binary16:
            return {(1 << 14) + 2,
                    "beyond it, counts of the unit 2^-24 above 2^14 are no longer absorbed beside ±2^15 in binary32"};
        case number_format::bfloat16:
            return {(1 << 24) + 2, "beyond it, counts of 1.0 above 2^24 are not exact in binary32"};
        default:
            return limit_in(f);
    }
}

double value_in(number_format f, double x) {
    if (f == number_format::binary64 || !std::isfinite(x) || x == 0) return x;
    const format_traits& t = traits(f);
    // Room above the values for sums of as many of them as reveal takes in f.
    const int headroom = std::bit_width(static_cast<std::uint32_t>(limit_in(f).most)) + 1;
    return to_binary64(f, from_binary64(f, folded(x, t.min_exponent, t.max_exponent - headroom)));
}

std::vector<number_format> accumulators_for(number_format f) {
    std::vector<number_format> wider;
    for (std::size_t k = 0; k < std::size(all_traits); ++k) {
        if (holds(static_cast<number_format>(k), f)) wider.push_back(static_cast<number_format>(k));
    }
    return wider;
}

double evaluate_in(const tree& t, std::span<const double> values, number_format accumulator, number_format answers) {
    format_bits total = 0;
    if (accumulator == number_format::binary64) {
        total = std::bit_cast<std::uint64_t>(evaluate(t, values));
    } else if (accumulator == number_format::binary32) {  // the machine's own binary32 additions
        std::vector<float> leaves(values.begin(), values.begin() + t.n);
        total = std::bit_cast<std::uint32_t>(total_of(t, std::move(leaves), [](float a, float b) { return a + b; }));
    } else {
        std::vector<format_bits> leaves(static_cast<std::size_t>(t.n));
        for (std::size_t i = 0; i < leaves.size(); ++i) leaves[i] = from_binary64(accumulator, values[i]);
        total = total_of(t, std::move(leaves),
                         [accumulator](format_bits a, format_bits b) { return add_in(accumulator, a, b); });
    }
    return to_binary64(answers, convert(accumulator, answers, total));
}

}  // namespace shufadd::reveal
