// The numeric formats of reveal: their bit patterns and text, the exact rounding of a sum to
// each (against the machine's own float, double, _Float16 where the compiler has it, and long
// double additions), requests in each width, and reveals of in-process routines in each format
// with their accumulators.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "common/error.h"
#include "reveal/format.h"
#include "reveal/outputs.h"
#include "reveal/products.h"
#include "reveal/protocol.h"
#include "reveal/reveal.h"

namespace {

using namespace shufadd::reveal;

// Random pairs drawn for each format's additions against the machine's.
constexpr int random_pairs = 200000;

// Returns a random bit pattern of bits bits, special values and subnormals included.
format_bits random_bits(std::mt19937_64& rng, int bits) {
    const format_bits all = rng();
    return bits >= 64 ? all | format_bits{rng() & 0xffff} << 64 : all & ((format_bits{1} << bits) - 1);
}

// Returns whether two bit patterns of f stand for the same result (any NaN for any NaN).
bool same_result(number_format f, format_bits a, format_bits b) {
    const double x = to_binary64(f, a), y = to_binary64(f, b);
    return (std::isnan(x) && std::isnan(y)) || a == b;
}

TEST(RevealFormats, BitPatternsGoldenValues) {
    const struct {
        number_format f;
        format_bits bits;
        double value;
        const char* hex;
    } cases[] = {
        {number_format::binary16, 0x3c00, 1.0, "3c00"},
        {number_format::binary16, 0x0001, 0x1p-24, "0001"},
        {number_format::binary16, 0x7bff, 65504.0, "7bff"},
        {number_format::binary16, 0x7800, 0x1p15, "7800"},
        {number_format::binary16, 0xfc00, -INFINITY, "fc00"},
        {number_format::bfloat16, 0x3f80, 1.0, "3f80"},
        {number_format::bfloat16, 0x7280, 0x1p102, "7280"},
        {number_format::binary32, 0x3f800000, 1.0, "3f800000"},
        {number_format::binary32, 0x00000001, 0x1p-149, "00000001"},
        {number_format::binary64, 0x44f0000000000000, 0x1p80, "44f0000000000000"},
        {number_format::x87_extended, format_bits{0x3fff} << 64 | 0x8000000000000000, 1.0, "3fff8000000000000000"},
        {number_format::x87_extended, format_bits{0xc04f} << 64 | 0x8000000000000000, -0x1p80, "c04f8000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_binary64(c.f, c.bits), c.value) << c.hex;
        EXPECT_TRUE(from_binary64(c.f, c.value) == c.bits) << c.hex;
        EXPECT_EQ(format_hex(c.f, c.bits), c.hex);
        EXPECT_TRUE(parse_hex(c.f, c.hex) == c.bits) << c.hex;
    }
    EXPECT_FALSE(parse_hex(number_format::binary16, "3C00"));
    EXPECT_FALSE(parse_hex(number_format::binary16, "3c000"));
    EXPECT_FALSE(parse_hex(number_format::binary32, "3c00"));
    // Rounding to nearest, ties to even, on the way down: 1 + 2^-11 is a tie in binary16.
    EXPECT_TRUE(from_binary64(number_format::binary16, 1.0 + 0x1p-11) == 0x3c00);
    EXPECT_TRUE(from_binary64(number_format::binary16, 1.0 + 0x1p-11 + 0x1p-30) == 0x3c01);
    EXPECT_TRUE(from_binary64(number_format::binary16, 65520.0) == 0x7c00);  // rounds past the largest
    EXPECT_TRUE(from_binary64(number_format::binary16, 0x1p-25) == 0x0000);  // a tie to the even zero
    // 1 + (2^-64 + 2^-127) in the x87's 64 bits: above the tie only by a bit far below the guard bits.
    EXPECT_EQ(format_hex(number_format::x87_extended,
                         add_in(number_format::x87_extended, format_bits{0x3fff} << 64 | 0x8000000000000000,
                                format_bits{0x3fbf} << 64 | 0x8000000000000001)),
              "3fff8000000000000001");
    EXPECT_TRUE(from_binary64(number_format::bfloat16, 1.0 + 0x1p-8) == 0x3f80);
    EXPECT_TRUE(from_binary64(number_format::bfloat16, 1.0 + 0x1p-8 + 0x1p-9) == 0x3f81);
}

TEST(RevealFormats, AdditionsAreTheMachinesOwn) {
    std::mt19937_64 rng(30);
    using adder = std::function<format_bits(format_bits, format_bits)>;
#ifdef __FLT16_MANT_DIG__  // the compiler's binary16 (GCC 12; Clang from 15 on x86-64)
    __extension__ typedef _Float16 half;
#endif
    const struct {
        number_format f;
        int bits;
        adder machine;
    } cases[] = {
#ifdef __FLT16_MANT_DIG__
        {number_format::binary16, 16,
         [](format_bits a, format_bits b) {
             half x, y;
             const auto p = static_cast<std::uint16_t>(a), q = static_cast<std::uint16_t>(b);
             std::memcpy(&x, &p, sizeof x);
             std::memcpy(&y, &q, sizeof y);
             const half z = static_cast<half>(x + y);
             std::uint16_t r;
             std::memcpy(&r, &z, sizeof r);
             return format_bits{r};
         }},
#endif
        {number_format::binary32, 32,
         [](format_bits a, format_bits b) {
             const float z = std::bit_cast<float>(static_cast<std::uint32_t>(a)) +
                             std::bit_cast<float>(static_cast<std::uint32_t>(b));
             return format_bits{std::bit_cast<std::uint32_t>(z)};
         }},
        {number_format::binary64, 64,
         [](format_bits a, format_bits b) {
             const double z = std::bit_cast<double>(static_cast<std::uint64_t>(a)) +
                              std::bit_cast<double>(static_cast<std::uint64_t>(b));
             return format_bits{std::bit_cast<std::uint64_t>(z)};
         }},
#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
        {number_format::x87_extended, 80,
         [](format_bits a, format_bits b) {
             long double x = 0, y = 0;
             std::memcpy(&x, &a, 10);
             std::memcpy(&y, &b, 10);
             const long double z = x + y;
             format_bits r = 0;
             std::memcpy(&r, &z, 10);
             return r;
         }},
#endif
    };
    for (const auto& c : cases) {
        int wrong = 0;
        for (int k = 0; k < random_pairs; ++k) {
            format_bits a = random_bits(rng, c.bits), b = random_bits(rng, c.bits);
            if (k % 4 == 1) b = a ^ (format_bits{1} << (c.bits - 1));  // x + (−x)
            if (k % 4 == 2)
                b = (b & ((format_bits{1} << (c.bits / 2)) - 1)) | (a & ~((format_bits{1} << (c.bits / 2)) - 1));
            if (k % 4 == 3) {
                // b a precision's width below a, its first and last bits alone set: a near tie that only the bits
                // shifted out below the guard bits decide (the x87's 64 bits leave one guard bit).
                const format_traits& t = traits(c.f);
                const int stored = t.explicit_one ? t.precision : t.precision - 1;
                const format_bits field = (format_bits{1} << t.exponent_bits) - 1;
                const auto exponent = static_cast<std::int64_t>((a >> stored) & field) - t.precision -
                                      static_cast<std::int64_t>(rng() & 1);
                if (exponent > 0) {
                    b = (b >> (stored + t.exponent_bits)) << (stored + t.exponent_bits) |
                        format_bits{static_cast<std::uint64_t>(exponent)} << stored | 1;
                }
            }
            if (c.f == number_format::x87_extended) {
                // Only the x87's own numbers: the integer bit set unless the exponent is 0.
                for (format_bits* x : {&a, &b}) {
                    const bool zero_exponent = ((*x >> 64) & 0x7fff) == 0;
                    const format_bits one = format_bits{1} << 63;
                    *x = zero_exponent ? *x & ~one : *x | one;
                }
            }
            const format_bits mine = add_in(c.f, a, b), theirs = c.machine(a, b);
            if (!same_result(c.f, mine, theirs) && wrong++ < 5) {
                ADD_FAILURE() << traits(c.f).name << ": " << format_hex(c.f, a) << " + " << format_hex(c.f, b)
                              << " gave " << format_hex(c.f, mine) << ", the machine " << format_hex(c.f, theirs);
            }
        }
        EXPECT_EQ(wrong, 0) << traits(c.f).name;
    }
}

TEST(RevealFormats, FormatsAndAnswerWidths) {
    EXPECT_EQ(format_named("bfloat16"), number_format::bfloat16);
    EXPECT_EQ(format_named("x87-extended"), number_format::x87_extended);
    EXPECT_FALSE(format_named("binary128"));
    EXPECT_EQ(answer_format(number_format::binary16, 4), number_format::binary16);
    EXPECT_EQ(answer_format(number_format::bfloat16, 4), number_format::bfloat16);
    EXPECT_EQ(answer_format(number_format::bfloat16, 8), number_format::binary32);
    EXPECT_EQ(answer_format(number_format::binary64, 20), number_format::x87_extended);
    EXPECT_FALSE(answer_format(number_format::binary64, 4));
    EXPECT_FALSE(answer_format(number_format::binary32, 12));
    EXPECT_FALSE(holds(number_format::bfloat16, number_format::binary16));
    EXPECT_FALSE(holds(number_format::binary16, number_format::bfloat16));
    EXPECT_TRUE(holds(number_format::x87_extended, number_format::binary64));
    const std::vector<number_format> wider = {number_format::bfloat16, number_format::binary32, number_format::binary64,
                                              number_format::x87_extended};
    EXPECT_EQ(accumulators_for(number_format::bfloat16), wider);
}

TEST(RevealFormats, RequestsInEachWidth) {
    const struct {
        number_format f;
        request r;
        const char* text;
    } cases[] = {
        {number_format::binary16,
         {10, {{2, 0x40e0000000000000}, {5, 0xc0e0000000000000}}, 0x3e70000000000000},
         "10 *=0001 2=7800 5=f800"},
        {number_format::bfloat16, {3, {{0, 0x4000000000000000}}}, "3 0=4000"},
        {number_format::binary32, {4, {{3, 0xbff0000000000000}}, 0x3fe0000000000000}, "4 *=3f000000 3=bf800000"},
        {number_format::binary64, {2, {}, 0x4000000000000000}, "2 *=4000000000000000"},
        // Weights in the values' width: 1 + 2^-6 times 1 - 2^-6 in binary16, 0.5 times -2 in bfloat16.
        {number_format::binary16, {3, {{1, 0x3ff0400000000000, 0x3fef800000000000}}}, "3 1=3c10*3be0"},
        {number_format::bfloat16, {2, {{0, 0x3fe0000000000000, 0xc000000000000000}}}, "2 0=3f00*c000"},
        {number_format::binary32, {2, {{1, 0x3ff0000000000000, 0x3ff8000000000000}}}, "2 1=3f800000*3fc00000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_request(c.r, c.f), c.text);
        const request_parse parsed = parse_request(c.text, c.f);
        ASSERT_TRUE(parsed.parsed) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.parsed->items, c.r.items) << c.text;
        EXPECT_EQ(parsed.parsed->others, c.r.others) << c.text;
        EXPECT_EQ(request_values(*parsed.parsed), request_values(c.r)) << c.text;
    }
    EXPECT_NE(parse_request("3 0=3c000", number_format::binary16).error.find("4 lower-case"), std::string::npos);
    EXPECT_NE(parse_request("3 *=3c0", number_format::binary16).error.find("\"*\""), std::string::npos);
    EXPECT_FALSE(parse_request("3 0=3c00 *=3c00", number_format::binary16).parsed);  // "*=" first only
    EXPECT_NE(parse_request("3 0=3c00*3c000", number_format::binary16).error.find("weight of index 0 is not 4"),
              std::string::npos);
    // A counting request in binary16: the unit 2^-24 everywhere but ±2^15.
    request masked{6, {{1, 0x44f0000000000000}, {4, 0xc4f0000000000000}}};
    masked.counting = true;
    EXPECT_EQ(format_request(in_format(masked, number_format::binary16), number_format::binary16),
              "6 *=0001 1=7800 4=f800");
    EXPECT_EQ(format_request(in_format(masked, number_format::bfloat16), number_format::bfloat16), "6 1=7180 4=f180");
    // A request of values placed at ties goes as it is; another is moved into the range that
    // sums of 2,050 binary16 values need (2^12 beyond it).
    request tie{3, {{0, 0x40b0000000000000}}};
    EXPECT_NE(format_request(in_format(tie, number_format::binary16), number_format::binary16), "3 0=6c00");
    tie.exact = true;
    EXPECT_EQ(format_request(in_format(tie, number_format::binary16), number_format::binary16), "3 0=6c00");
}

// Values in a format held as binary64, and additions rounded to an accumulator.
struct format_routine {
    const char* name;
    number_format values;
    number_format accumulator;
    std::function<tree(std::int32_t)> shape;  // its tree, built here by the routine's own rule
    std::int32_t n;
};

// Returns the tree of strict order: ((v0 + v1) + v2) + ...
tree strict_order(std::int32_t n) {
    tree t{n, {{0, 1}}};
    for (node_id v = 2; v < n; ++v) t.additions.push_back({n + v - 2, v});
    return t;
}

// Returns the tree of pairs added first, then their sums in order: ((v0 + v1) + (v2 + v3)) + ...
tree pairs_then_order(std::int32_t n) {
    tree t{n, {}};
    for (node_id v = 0; v + 1 < n; v += 2) t.additions.push_back({v, v + 1});
    node_id total = n;
    for (std::size_t k = 1; k < static_cast<std::size_t>(n / 2); ++k) {
        t.additions.push_back({total, n + static_cast<node_id>(k)});
        total = n + static_cast<node_id>(t.additions.size()) - 1;
    }
    if (n % 2 == 1) t.additions.push_back({total, n - 1});
    return t;
}

// Returns an oracle that adds t's additions in the accumulator, each value's bit pattern being a
// value of values (as protocol requests hold them), and answers in binary64.
oracle routine_in(const tree& t, number_format accumulator) {
    return [t, accumulator](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) {
            std::vector<format_bits> node(2 * static_cast<std::size_t>(r.n) - 1);
            const std::vector<double> values = request_values(r);
            for (std::size_t i = 0; i < values.size(); ++i) node[i] = from_binary64(accumulator, values[i]);
            for (std::size_t k = 0; k < t.additions.size(); ++k) {
                node[values.size() + k] = add_in(accumulator, node[t.additions[k][0]], node[t.additions[k][1]]);
            }
            answers.push_back(bits_of(to_binary64(accumulator, node.back())));
        }
        return answers;
    };
}

TEST(RevealFormats, RevealsTheAccumulator) {
    const format_routine cases[] = {
        {"binary16 in binary16", number_format::binary16, number_format::binary16, strict_order, 2050},
        {"binary16 in binary32", number_format::binary16, number_format::binary32, pairs_then_order, 300},
        {"bfloat16 in bfloat16", number_format::bfloat16, number_format::bfloat16, pairs_then_order, 258},
        {"bfloat16 in binary64", number_format::bfloat16, number_format::binary64, strict_order, 200},
        {"binary32 in binary32", number_format::binary32, number_format::binary32, pairs_then_order, 5000},
        {"binary32 in x87", number_format::binary32, number_format::x87_extended, strict_order, 1000},
        {"binary64 in x87", number_format::binary64, number_format::x87_extended, pairs_then_order, 1000},
    };
    for (const auto& c : cases) {
        const tree expected = c.shape(c.n);
        reveal_options options;
        options.values = c.values;
        // The answers are the accumulator's total given on as a binary64: the routine's own format.
        options.answers = [&c] { return c.accumulator; };
        const reveal_result r = reveal(routine_in(expected, c.accumulator), c.n, options);
        EXPECT_EQ(verdict_text(r.kind), "tree") << c.name << ": " << r.described.words;
        ASSERT_TRUE(r.revealed) << c.name;
        EXPECT_TRUE(same_sums(*r.revealed, expected)) << c.name;
        ASSERT_TRUE(r.accumulator) << c.name;
        EXPECT_EQ(traits(*r.accumulator).name, std::string(traits(c.accumulator).name)) << c.name;
    }
}

TEST(RevealFormats, RefusesMoreValuesThanAFormatCounts) {
    // Counts of the unit beside the masks exact in the format: binary16's 2^-24 up to 2^11 beside
    // ±2^15 (2^14 in binary32, whose half spacing at 2^15 is 2^-9), bfloat16's 1.0 up to 2^8
    // beside ±2^100 (2^24 in binary32), binary32's to 2^24, binary64's absorbed up to 2^26.
    const struct {
        number_format f;
        std::int32_t most, wider;
    } cases[] = {
        {number_format::binary16, 2050, (1 << 14) + 2},
        {number_format::bfloat16, 258, (1 << 24) + 2},
        {number_format::binary32, (1 << 24) + 2, (1 << 24) + 2},
        {number_format::binary64, 1 << 26, 1 << 26},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limit_in(c.f).most, c.most) << traits(c.f).name;
        EXPECT_EQ(limit_when_wider(c.f).most, c.wider) << traits(c.f).name;
        reveal_options options;
        options.values = c.f;
        const oracle never = [](std::span<const request>) -> std::vector<std::uint64_t> {
            throw std::logic_error("asked");
        };
        EXPECT_THROW(reveal(never, c.wider + 1, options), shufadd::input_error) << traits(c.f).name;
        if (c.wider == c.most) {
            EXPECT_THROW(reveal(never, c.most + 1, options), shufadd::input_error) << traits(c.f).name;
            continue;
        }
        // Beyond the format's own count, a routine that adds or answers in the values' format is
        // refused on its first answer; one that adds and answers in binary32 is revealed.
        const std::int32_t n = c.most + 1000;
        options.answers = [&c] { return c.f; };
        EXPECT_THROW(reveal(routine_in(strict_order(n), c.f), n, options), shufadd::input_error) << traits(c.f).name;
        options.answers = [] { return number_format::binary32; };
        const reveal_result r = reveal(routine_in(pairs_then_order(n), number_format::binary32), n, options);
        EXPECT_EQ(verdict_text(r.kind), "tree") << traits(c.f).name << ": " << r.described.words;
        ASSERT_TRUE(r.revealed) << traits(c.f).name;
        EXPECT_TRUE(same_sums(*r.revealed, pairs_then_order(n))) << traits(c.f).name;
    }
}

// An output of a routine of several totals: the tree its values (at support) are added in.
struct format_output {
    std::vector<std::int64_t> support;
    tree shape;
};

// Returns a routine of several totals, each output adding its support's values (bit patterns of
// values, as requests hold them, the unlisted ones the request's fill) in the accumulator.
outputs_oracle outputs_in(std::vector<format_output> outputs, number_format accumulator) {
    return [outputs = std::move(outputs), accumulator](std::span<const request> batch) {
        std::vector<std::vector<std::uint64_t>> answers;
        for (const request& r : batch) {
            const std::vector<double> values = request_values(r);
            std::vector<std::uint64_t> totals;
            for (const format_output& o : outputs) {
                std::vector<format_bits> node;
                for (const std::int64_t i : o.support) {
                    node.push_back(from_binary64(accumulator, values[static_cast<std::size_t>(i)]));
                }
                for (const auto& [a, b] : o.shape.additions) node.push_back(add_in(accumulator, node[a], node[b]));
                totals.push_back(bits_of(to_binary64(accumulator, node.back())));
            }
            answers.push_back(std::move(totals));
        }
        return answers;
    };
}

// Returns the indices first, first + stride, … below n.
std::vector<std::int64_t> every_from(std::int64_t first, std::int64_t stride, std::int64_t n) {
    std::vector<std::int64_t> indices;
    for (std::int64_t i = first; i < n; i += stride) indices.push_back(i);
    return indices;
}

TEST(RevealFormats, RevealsEveryOutputOfSeveralTotalsInEachFormat) {
    // Outputs over disjoint values share requests: a binary16 output's counting fill (2^-24)
    // must reach its own values in a request shared with the other output.
    const struct {
        const char* name;
        number_format values, accumulator;
        std::int64_t n, outputs;
    } cases[] = {
        {"binary16 in binary16", number_format::binary16, number_format::binary16, 40, 2},
        {"bfloat16 in binary32", number_format::bfloat16, number_format::binary32, 30, 2},
        {"binary32 in binary32", number_format::binary32, number_format::binary32, 60, 3},
    };
    for (const auto& c : cases) {
        std::vector<format_output> outputs;
        for (std::int64_t k = 0; k < c.outputs; ++k) {
            const std::vector<std::int64_t> support = every_from(k, c.outputs, c.n);
            const auto size = static_cast<std::int32_t>(support.size());
            outputs.push_back({support, k % 2 ? pairs_then_order(size) : strict_order(size)});
        }
        reveal_options options;
        options.values = c.values;
        options.answers = [&c] { return c.accumulator; };
        const outputs_result r =
            reveal_outputs(outputs_in(outputs, c.accumulator), static_cast<std::int32_t>(c.n), options);
        ASSERT_EQ(r.results.size(), outputs.size()) << c.name;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            EXPECT_EQ(r.support[k], outputs[k].support) << c.name << ", output " << k;
            EXPECT_EQ(verdict_text(r.results[k].kind), "tree")
                << c.name << ", output " << k << ": " << r.results[k].described.words;
            ASSERT_TRUE(r.results[k].revealed) << c.name << ", output " << k;
            EXPECT_TRUE(same_sums(*r.results[k].revealed, outputs[k].shape)) << c.name << ", output " << k;
        }
    }
}

TEST(RevealFormats, RefusesMoreValuesThanSeveralTotalsCount) {
    // A support is read from sums of ones and distinct powers of two below 2^(p − 1), p the
    // values' significand bits: counts need a bit more than n's, so n < 2^(p − 2).
    const struct {
        number_format f;
        std::int32_t most;
    } cases[] = {{number_format::binary16, 511}, {number_format::bfloat16, 63}};
    for (const auto& c : cases) {
        reveal_options options;
        options.values = c.f;
        options.answers = [&c] { return c.f; };
        const auto two_outputs = [&c](std::int32_t n) {
            return outputs_in({{every_from(0, 2, n), strict_order(n / 2)}, {every_from(1, 2, n), strict_order(n / 2)}},
                              c.f);
        };
        EXPECT_NO_THROW(reveal_outputs(two_outputs(c.most - 1), c.most - 1, options)) << traits(c.f).name;
        EXPECT_THROW(reveal_outputs(two_outputs(c.most + 1), c.most + 1, options), shufadd::input_error)
            << traits(c.f).name;
    }
}

}  // namespace

namespace {

// Kahan's compensated sum of binary32 values in binary32, in index order.
float kahan_binary32(const std::vector<double>& values) {
    float s = 0, c = 0;
    for (const double x : values) {
        const float y = static_cast<float>(x) - c, t = s + y;
        c = (t - s) - y;
        s = t;
    }
    return s;
}

// A compensated binary32 sum of a few values gives a wider accumulator's totals on a few
// requests; on the many that a wider accumulator is verified on, it is no tree.
TEST(RevealFormats, ACompensatedSumOfFewValuesIsNoTreeInAWiderFormat) {
    const oracle kahan = [](std::span<const request> batch) {
        std::vector<std::uint64_t> answers;
        for (const request& r : batch) answers.push_back(bits_of(kahan_binary32(request_values(r))));
        return answers;
    };
    reveal_options options;
    options.values = number_format::binary32;
    for (const std::int32_t n : {4, 5, 8}) {
        const reveal_result r = reveal(kahan, n, options);
        EXPECT_EQ(verdict_text(r.kind), "not-a-tree") << n << ": " << r.described.words;
        EXPECT_FALSE(r.accumulator) << n;
    }
}

}  // namespace

namespace {

// Products rounded once, and fused multiply-adds, in each format: a × b, a × b + c exact then
// rounded once, and round(a × b) + c, each from exact rational arithmetic (Python's fractions).
const struct {
    number_format f;
    format_bits a, b, c, product, fused, rounded;
} cases[] = {
    // (1 + 2^-52)(1 − 2^-52) − 1: the product rounds to 1, the fused sum is −2^-104.
    {number_format::binary64, 0x3ff0000000000001, 0x3feffffffffffffe, 0xbff0000000000000, 0x3ff0000000000000,
     0xb970000000000000, 0x0000000000000000},
    {number_format::binary64, 0x3fb999999999999a, 0x4024000000000000, 0xbff0000000000000, 0x3ff0000000000000,
     0x3c90000000000000, 0x0000000000000000},
    {number_format::binary64, 0x4008000000000000, 0x3fd5555555555555, 0xbff0000000000000, 0x3ff0000000000000,
     0xbc90000000000000, 0x0000000000000000},
    // A subnormal product, rounded to even; added to +0 it keeps its sign.
    {number_format::binary64, 0xbff8000000000000, 0x0000000000000003, 0x0000000000000000, 0x8000000000000004,
     0x8000000000000004, 0x8000000000000004},
    {number_format::binary32, 0x3f800001, 0x3f7ffffe, 0xbf800000, 0x3f800000, 0xa8800000, 0x00000000},
    {number_format::binary32, 0x3f8ccccd, 0x3fa66666, 0x3e800000, 0x3fb70a3d, 0x3fd70a3d, 0x3fd70a3d},
    {number_format::binary16, 0x3c01, 0x3bfe, 0xbc00, 0x3c00, 0x8010, 0x0000},
    {number_format::binary16, 0x2e66, 0x4200, 0xb400, 0x34cc, 0x2a64, 0x2a60},
};

TEST(RevealFormats, ProductsRoundedAndFused) {
    for (const auto& c : cases) {
        const std::string what =
            std::string(traits(c.f).name) + " " + format_hex(c.f, c.a) + " x " + format_hex(c.f, c.b);
        EXPECT_EQ(format_hex(c.f, multiply_in(c.f, c.a, c.b)), format_hex(c.f, c.product)) << what;
        EXPECT_EQ(format_hex(c.f, multiply_add_in(c.f, c.a, c.b, c.c)), format_hex(c.f, c.fused)) << what;
        EXPECT_EQ(format_hex(c.f, add_in(c.f, multiply_in(c.f, c.a, c.b), c.c)), format_hex(c.f, c.rounded)) << what;
    }
}

}  // namespace

namespace {

// A tree of three values, ((v0 + v1) + v2), its products rounded or fused at each addition:
// totals from exact rational arithmetic (Python's fractions) of random values and weights,
// chosen so that every way of adding them gives another total.
TEST(RevealFormats, ProductsOfATreeAddedAsFound) {
    const tree strict{3, {{0, 1}, {3, 2}}};
    const std::vector<double> values = {from_bits(0xbfec2bd3ea104350), from_bits(0xbfea5f718f10a2b4),
                                        from_bits(0xbfd435fce1d62a64)};
    const std::vector<double> weights = {from_bits(0xbfe6cc2d3d01b20a), from_bits(0x3fedebf7aab9ec0e),
                                         from_bits(0xbfde4c1e32f5372c)};
    const struct {
        std::vector<std::int8_t> operand;
        std::uint64_t total;
    } cases[] = {
        {{no_fused_operand, no_fused_operand}, 0x3f78ca88fd9d42a0},
        {{0, no_fused_operand}, 0x3f78ca88fd9d42e0},
        {{1, no_fused_operand}, 0x3f78ca88fd9d4280},
        {{no_fused_operand, 1}, 0x3f78ca88fd9d4299},
        {{0, 1}, 0x3f78ca88fd9d42d9},
        {{not_probed, 0}, 0x3f78ca88fd9d42a0},  // operand 0 of the last addition is no value: nothing fused
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_answer(bits_of(evaluate_products_in(strict, values, weights, c.operand,
                                                             number_format::binary64, number_format::binary64))),
                  format_answer(c.total))
            << int{c.operand[0]} << ", " << int{c.operand[1]};
    }
}

}  // namespace
