// The interleaved kernel's body, compiled once per instruction set: each kernel_<path>.cpp
// defines SHUFADD_KERNEL_PATH (a namespace name) and includes this file under its own options.
// It uses builtins and raw pointers only, so that no function is shared between paths.
#include <cstdint>

#if defined(__SSE2__) || defined(__AVX2__)
#include <immintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

#include "sweep/kernel_paths.h"
#include "workload/workload.h"

namespace shufadd::sweep::SHUFADD_KERNEL_PATH {

namespace {

// One 32-bit word per interleaved seed (GCC and Clang vector extensions).
using words = std::uint32_t __attribute__((vector_size(lanes * sizeof(std::uint32_t))));

// Returns the xorshift (13, 17, 5) successor of every lane's state.
inline words xorshift_lanes(words state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Every lane's draw a mod n, given magic = ⌊2^32/n⌋ (2 ≤ n ≤ N), in the instruction set's own
// 32 × 32 → 64-bit multiplications. Exact: the estimate q0 = ⌊a·magic/2^32⌋ of q = ⌊a/n⌋ has
// a/n − a/2^32 < a·magic/2^32 ≤ a/n, and a < 2^32, so q0 is q or q − 1 and a − q0·n lies in
// [0, 2n); one conditional subtraction of n leaves a mod n.
#if defined(__AVX2__)
inline words remainders(words draw, std::uint32_t magic, std::uint32_t n) {
    const __m256i a = reinterpret_cast<__m256i>(draw);
    const __m256i m = _mm256_set1_epi32(static_cast<int>(magic));
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, m), 32);  // q0 of lanes 0, 2, 4, 6
    const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), m);   // in the high halves: 1, 3, 5, 7
    const __m256i q = _mm256_blend_epi32(even, odd, 0xAA);
    const __m256i divisor = _mm256_set1_epi32(static_cast<int>(n));
    const __m256i r = _mm256_sub_epi32(a, _mm256_mullo_epi32(q, divisor));
    return reinterpret_cast<words>(_mm256_min_epu32(r, _mm256_sub_epi32(r, divisor)));
}
#elif defined(__SSE2__)
// The same for four lanes, in SSE2's instructions only.
inline __m128i remainders4(__m128i a, __m128i m, __m128i divisor) {
    const __m128i high_halves = _mm_set_epi32(-1, 0, -1, 0);
    const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, m), 32);
    const __m128i odd = _mm_and_si128(_mm_mul_epu32(_mm_srli_epi64(a, 32), m), high_halves);
    const __m128i q = _mm_or_si128(even, odd);
    const __m128i product_even = _mm_mul_epu32(q, divisor);
    const __m128i product_odd = _mm_slli_epi64(_mm_mul_epu32(_mm_srli_epi64(q, 32), divisor), 32);
    const __m128i product = _mm_or_si128(_mm_andnot_si128(high_halves, product_even), product_odd);
    const __m128i r = _mm_sub_epi32(a, product);
    // r < 2n < 2^15, so the signed comparison r > n − 1 is r ≥ n.
    const __m128i over = _mm_cmpgt_epi32(r, _mm_sub_epi32(divisor, _mm_set1_epi32(1)));
    return _mm_sub_epi32(r, _mm_and_si128(over, divisor));
}

inline words remainders(words draw, std::uint32_t magic, std::uint32_t n) {
    __m128i half[2];
    __builtin_memcpy(half, &draw, sizeof half);
    const __m128i m = _mm_set1_epi32(static_cast<int>(magic));
    const __m128i divisor = _mm_set1_epi32(static_cast<int>(n));
    half[0] = remainders4(half[0], m, divisor);
    half[1] = remainders4(half[1], m, divisor);
    __builtin_memcpy(&draw, half, sizeof half);
    return draw;
}
#elif defined(__ARM_NEON)
// The same for four lanes in NEON: widening multiplications, the high halves narrowed.
inline uint32x4_t remainders4(uint32x4_t a, std::uint32_t magic, uint32x4_t divisor) {
    const uint32x2_t m = vdup_n_u32(magic);
    const uint32x4_t q =
        vcombine_u32(vshrn_n_u64(vmull_u32(vget_low_u32(a), m), 32), vshrn_n_u64(vmull_u32(vget_high_u32(a), m), 32));
    const uint32x4_t r = vmlsq_u32(a, q, divisor);
    return vminq_u32(r, vsubq_u32(r, divisor));
}

inline words remainders(words draw, std::uint32_t magic, std::uint32_t n) {
    uint32x4_t half[2];
    __builtin_memcpy(half, &draw, sizeof half);
    const uint32x4_t divisor = vdupq_n_u32(n);
    half[0] = remainders4(half[0], magic, divisor);
    half[1] = remainders4(half[1], magic, divisor);
    __builtin_memcpy(&draw, half, sizeof half);
    return draw;
}
#else
// The same in plain vector extensions, 64-bit lanes for the products.
inline words remainders(words draw, std::uint32_t magic, std::uint32_t n) {
    using wides = std::uint64_t __attribute__((vector_size(lanes * sizeof(std::uint64_t))));
    const wides product = __builtin_convertvector(draw, wides) * static_cast<std::uint64_t>(magic);
    const words r = draw - __builtin_convertvector(product >> 32, words) * n;
    return r >= n ? r - n : r;
}
#endif

// Returns the bit pattern of x.
inline std::uint64_t bits(double x) {
    std::uint64_t b;
    __builtin_memcpy(&b, &x, sizeof b);
    return b;
}

// Passes by which the draws and remainders run ahead of the exchanges that use them (a power
// of two), so that the processor overlaps the vector work of one pass with the exchanges of another.
constexpr int ahead = 8;

// Makes every lane's exchange of pass n (row s at rows + s·N) at the remainders j.
inline void exchange(std::uint16_t* rows, int n, const words& j) {
    for (int s = 0; s < lanes; ++s) {
        std::uint16_t* row = rows + s * N;
        const std::uint16_t last = row[n - 1];
        row[n - 1] = row[j[s]];
        row[j[s]] = last;
    }
}

// Shuffles every lane's row as shuffle_order does for seeds first + s: the draws and
// remainders of all lanes at once in vector registers, each pass's exchanges made when the
// remainders of the pass ahead passes later are computed.
inline void shuffle_rows(const std::uint32_t* magic, std::int32_t first, std::uint16_t* rows) {
    words state;
    for (int s = 0; s < lanes; ++s) {
        for (int i = 0; i < N; ++i) rows[s * N + i] = static_cast<std::uint16_t>(i);
        state[s] = static_cast<std::uint32_t>(first) + static_cast<std::uint32_t>(s);
    }
    state = (state * seed_multiplier) ^ initial_state;  // mixed_state of every lane's seed
    words drawn[ahead];
    const auto draw = [&](int n) {
        state = xorshift_lanes(state);
        drawn[n % ahead] = remainders(state, magic[n], static_cast<std::uint32_t>(n));
    };
    static_assert(N - 1 > ahead && (ahead & (ahead - 1)) == 0, "the passes outnumber those drawn ahead");
    for (int n = N; n > N - ahead; --n) draw(n);
    for (int n = N; n > ahead + 1; --n) {
        exchange(rows, n, drawn[n % ahead]);
        draw(n - ahead);  // into the slot pass n has just used
    }
    for (int n = ahead + 1; n >= 2; --n) exchange(rows, n, drawn[n % ahead]);
}

// A table entry's value under division scaling and under reciprocal scaling, side by side, and
// four values under reciprocal scaling: the four partial totals of a lane.
using both_values = double __attribute__((vector_size(2 * sizeof(double))));
using four_totals = double __attribute__((vector_size(4 * sizeof(double))));

// Seeds whose sums are formed side by side: each one strict running total and four partial
// totals, so that the group's chains of additions overlap.
constexpr int sum_group = 4;
static_assert(lanes % sum_group == 0, "the lanes fall into whole groups");

// Sets strict[s] and relaxed[s] to both sums of lane s, reading each entry of a row once: its
// two values are one 16-byte load from pairs (entry k at pairs + 2k). The strict total adds
// them one at a time in the row's order; partial total k adds those at positions k, k + 4, …,
// and they are combined lane 0 first.
inline void sums(const double* pairs, const std::uint16_t* rows, double* strict, double* relaxed) {
    for (int g = 0; g < lanes; g += sum_group) {
        double total[sum_group] = {};
        four_totals partial[sum_group] = {};
        for (int i = 0; i < N; i += 4) {
            for (int s = 0; s < sum_group; ++s) {
                const std::uint16_t* at = rows + (g + s) * N + i;
                both_values v[4];
                for (int k = 0; k < 4; ++k) __builtin_memcpy(&v[k], pairs + 2 * at[k], sizeof v[k]);
                total[s] = (((total[s] + v[0][0]) + v[1][0]) + v[2][0]) + v[3][0];
                partial[s] = partial[s] + four_totals{v[0][1], v[1][1], v[2][1], v[3][1]};
            }
        }
        for (int s = 0; s < sum_group; ++s) {
            strict[g + s] = total[s];
            relaxed[g + s] = ((partial[s][0] + partial[s][1]) + partial[s][2]) + partial[s][3];
        }
    }
}

void lines_of_block(const kernel_tables& tables, std::int32_t first, std::uint16_t* rows, seed_lines* out) {
    shuffle_rows(tables.magic, first, rows);
    double strict[lanes], relaxed[lanes];
    sums(tables.pairs, rows, strict, relaxed);
    for (int s = 0; s < lanes; ++s) out[s] = {bits(strict[s]), bits(relaxed[s])};
}

void remainders_of(const kernel_tables& tables, const std::uint32_t* draws, std::uint32_t n, std::uint32_t* out) {
    words w;
    for (int s = 0; s < lanes; ++s) w[s] = draws[s];
    const words j = remainders(w, tables.magic[n], n);
    for (int s = 0; s < lanes; ++s) out[s] = j[s];
}

}  // namespace

extern const kernel_entry entry = {lines_of_block, remainders_of};

}  // namespace shufadd::sweep::SHUFADD_KERNEL_PATH
