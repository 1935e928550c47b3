// Library kernels described: trees built here as each library's loop adds its values (OpenBLAS's
// ddot, BLIS's ddotv, Eigen's sum, torch's cascade, OpenBLAS's gemm blocks), then described, and
// their shapes built again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reveal/describe.h"
#include "reveal/strided.h"
#include "reveal/svg.h"

namespace {

using namespace shufadd::reveal;

// A tree grown as a loop adds: values 0 … n−1, then the sums; −1 is the empty sum.
struct growing {
    tree t;

    explicit growing(std::int32_t n) : t{n, {}} {}
    node_id add(node_id a, node_id b) {
        if (a < 0) return b;
        if (b < 0) return a;
        t.additions.push_back({a, b});
        return t.n + static_cast<node_id>(t.additions.size()) - 1;
    }
};

// OpenBLAS's Haswell ddot: 4 vectors of 4 lanes over steps of 16 values, each vector's halves
// added, the vectors added (v0 + v1) + (v2 + v3), the two lanes added; then the rest in order.
tree openblas_ddot(std::int32_t n) {
    growing g(n);
    node_id acc[4][4];
    std::fill(&acc[0][0], &acc[0][0] + 16, -1);
    const std::int32_t body = n / 16 * 16;
    for (std::int32_t i = 0; i < body; ++i) acc[i / 4 % 4][i % 4] = g.add(acc[i / 4 % 4][i % 4], i);
    node_id half[4][2];
    for (int v = 0; v < 4; ++v) {
        for (int l = 0; l < 2; ++l) half[v][l] = g.add(acc[v][l], acc[v][l + 2]);
    }
    node_id lane[2];
    for (int l = 0; l < 2; ++l) lane[l] = g.add(g.add(half[0][l], half[1][l]), g.add(half[2][l], half[3][l]));
    node_id total = g.add(lane[0], lane[1]);
    for (std::int32_t i = body; i < n; ++i) total = g.add(total, i);
    return g.t;
}

// BLIS's Zen ddotv: 10 vectors of 4 lanes over steps of 40, folded to 5, 4, 2 and 1 vectors,
// each taking the steps of 20, 16, 8, 4 values left; the 4 lanes added in order, then the rest.
tree blis_ddotv(std::int32_t n) {
    growing g(n);
    std::vector<node_id> acc(40, -1);
    std::int32_t i = 0;
    for (; i + 40 <= n; i += 40) {
        for (int j = 0; j < 40; ++j) acc[j] = g.add(acc[j], i + j);
    }
    std::int32_t width = 40;
    for (const std::int32_t next : {20, 16, 8, 4}) {
        for (int j = 0; j + next < width; ++j) acc[j] = g.add(acc[j], acc[j + next]);
        width = next;
        for (; i + width <= n; i += width) {
            for (int j = 0; j < width; ++j) acc[j] = g.add(acc[j], i + j);
        }
    }
    node_id total = g.add(g.add(g.add(acc[0], acc[1]), acc[2]), acc[3]);
    for (; i < n; ++i) total = g.add(total, i);
    return g.t;
}

// Eigen's sum of a buffer whose first aligned value is `start`: two packets of 4 over steps of 8,
// added, one more packet if 4 values are left, its halves added, its two lanes added; then the
// values before start and the rest, in order.
tree eigen_sum(std::int32_t n, std::int32_t start) {
    growing g(n);
    node_id p[2][4];
    std::fill(&p[0][0], &p[0][0] + 8, -1);
    std::int32_t i = start;
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j) p[j / 4][j % 4] = g.add(p[j / 4][j % 4], i + j);
    }
    for (int l = 0; l < 4; ++l) p[0][l] = g.add(p[0][l], p[1][l]);
    if (i + 4 <= n) {
        for (int l = 0; l < 4; ++l) p[0][l] = g.add(p[0][l], i + l);
        i += 4;
    }
    node_id total = g.add(g.add(p[0][0], p[0][2]), g.add(p[0][1], p[0][3]));
    for (std::int32_t v = 0; v < start; ++v) total = g.add(total, v);
    for (; i < n; ++i) total = g.add(total, i);
    return g.t;
}

// torch's sum of n values, a multiple of 16: rows of 4 vectors of 4 lanes; each of the 16 sums
// a cascade of 4 levels, level 0 flushed into 1 every 16 rows, level k into k + 1 when the rows
// are a multiple of 16^(k+1); the levels added into level 0; the rows added lane by lane in
// order, then the lanes in order.
tree torch_sum(std::int32_t n) {
    growing g(n);
    const std::int32_t rows = n / 16;
    node_id level[4][16];
    std::fill(&level[0][0], &level[0][0] + 64, -1);
    std::int32_t r = 0;
    for (; r + 16 <= rows;) {
        for (int j = 0; j < 16; ++j, ++r) {
            for (int a = 0; a < 16; ++a) level[0][a] = g.add(level[0][a], 16 * r + a);
        }
        for (int k = 1; k < 4; ++k) {
            for (int a = 0; a < 16; ++a) {
                level[k][a] = g.add(level[k][a], level[k - 1][a]);
                level[k - 1][a] = -1;
            }
            if ((r & (15 << (4 * k))) != 0) break;
        }
    }
    for (; r < rows; ++r) {
        for (int a = 0; a < 16; ++a) level[0][a] = g.add(level[0][a], 16 * r + a);
    }
    for (int k = 1; k < 4; ++k) {
        for (int a = 0; a < 16; ++a) level[0][a] = g.add(level[0][a], level[k][a]);
    }
    node_id lane[4];
    for (int l = 0; l < 4; ++l) {
        lane[l] = g.add(g.add(g.add(level[0][l], level[0][4 + l]), level[0][8 + l]), level[0][12 + l]);
    }
    g.add(g.add(g.add(lane[0], lane[1]), lane[2]), lane[3]);
    return g.t;
}

// OpenBLAS's gemm over one row: blocks of 256 values while 512 are left, the rest in two halves
// rounded up to a multiple of 4 (or one block), each summed in order, the blocks added in order.
tree gemm_blocks(std::int32_t n) {
    growing g(n);
    node_id total = -1;
    for (std::int32_t at = 0; at < n;) {
        std::int32_t size = n - at;
        if (size >= 512) {
            size = 256;
        } else if (size > 256) {
            size = (size / 2 + 3) / 4 * 4;
        }
        node_id block = -1;
        for (std::int32_t i = at; i < at + size; ++i) block = g.add(block, i);
        total = g.add(total, block);
        at += size;
    }
    return g.t;
}

// Returns the chunks' trees side by side: each over its own values, the totals added in order.
tree chunks_of(const std::vector<tree>& parts) {
    std::int32_t n = 0;
    for (const tree& p : parts) n += p.n;
    growing g(n);
    node_id total = -1;
    std::int32_t first = 0;
    for (const tree& p : parts) {
        std::vector<node_id> id(static_cast<std::size_t>(2 * p.n - 1));
        for (std::int32_t v = 0; v < p.n; ++v) id[v] = first + v;
        for (std::size_t k = 0; k < p.additions.size(); ++k) {
            id[p.n + k] = g.add(id[p.additions[k][0]], id[p.additions[k][1]]);
        }
        total = g.add(total, id.back());
        first += p.n;
    }
    return g.t;
}

TEST(RevealKernels, LibraryLoopsDescribed) {
    const struct {
        const char* kernel;
        tree t;
        std::vector<std::string> words;
    } cases[] = {
        {"OpenBLAS ddot",
         openblas_ddot(10003),
         {"16 strided sums (value i to lane i mod 4 of row (i/4) mod 4), each summed in order; the 4 lanes of each row "
          "halved once (lane k + lane k + 2), then the 4 rows added pairwise ((r0 + r1) + (r2 + r3) ...), lane by "
          "lane, then the 2 lanes added; then values 10000, 10001, 10002 (the tail) added one by one"}},
        {"BLIS ddotv",
         blis_ddotv(10039),
         {"40 strided sums (value i to sum i mod 40), each summed in order; folded to 20, 16, 8, 4 as the loop "
          "shortens",
          "here 250 steps of 40, 1 step of 20, 1 step of 16 and none of 8, 4; the 4 lanes added in order; "
          "then values 10036, 10037, 10038 (the tail) added one by one"}},
        {"Eigen sum",
         eigen_sum(10000, 2),
         {"8 strided sums starting at value 2 (value i to sum (i \u2212 2) mod 8)", "1249 steps of 8, 1 step of 4",
          "then values 0, 1 (the head) and values 9998, 9999 (the tail) added one by one"}},
        {"torch sum",
         torch_sum(10000),
         {"16 strided sums (value i to lane i mod 4 of row (i/4) mod 4), each summed as a cascade in steps of 16",
          "the 4 rows added in order, lane by lane, then the 4 lanes added in order"}},
        {"gemm blocks",
         gemm_blocks(10000),
         {"40 blocks (38 of 256 values, 2 of 136), each summed in order; the block totals combined in order: a "
          "running total restarted at each block"}},
        {"chunks of ddot",
         chunks_of({openblas_ddot(3001), openblas_ddot(3000), openblas_ddot(3000)}),
         {"3 chunks (1 of 3001 values, 2 of 3000), each summed as 16 strided sums",
          "then the values after the last full step (the tail) added one by one (i counted from the part's first "
          "value)",
          "the chunk totals combined in order"}},
    };
    for (const auto& c : cases) {
        const description d = describe_tree(c.t);
        for (const std::string& words : c.words)
            EXPECT_NE(d.words.find(words), std::string::npos) << c.kernel << ": " << d.words;
        EXPECT_FALSE(d.shape.is_null()) << c.kernel;
    }
}

TEST(RevealKernels, ShapesGiveTheKernelsTrees) {
    const struct {
        const char* kernel;
        tree t;
        nlohmann::json shape;  // the parts of the form checked
    } cases[] = {
        {"BLIS ddotv", blis_ddotv(10039), {{"widths", {40, 20, 16, 8, 4}}, {"head", 0}, {"lanes", 4}}},
        {"Eigen sum", eigen_sum(10000, 2), {{"widths", {8, 4}}, {"head", 2}, {"tail", 0}}},
        {"torch sum", torch_sum(10000), {{"each", {{"kind", "cascade"}, {"step", 16}, {"levels", 3}}}}},
    };
    for (const auto& c : cases) {
        const description d = describe_tree(c.t);
        ASSERT_TRUE(d.kernel) << c.kernel << ": " << d.words;
        for (const auto& [key, value] : c.shape.items()) EXPECT_EQ(d.shape[key], value) << c.kernel << " " << key;
        // The kernel found builds the very tree it was found in.
        tree_builder built(c.t.n);
        const std::vector<node_id> values = value_ids(c.t.n);
        sum_strided(built, list_of(values), *d.kernel);
        EXPECT_TRUE(same_sums(built.take(), c.t)) << c.kernel;
    }
    // A tree no kernel has: interleaved sums whose lanes are combined in an order no step gives.
    growing g(64);
    node_id lane[8];
    for (int l = 0; l < 8; ++l) {
        lane[l] = l;
        for (int i = 8 + l; i < 64; i += 8) lane[l] = g.add(lane[l], i);
    }
    g.add(g.add(g.add(lane[0], lane[5]), g.add(lane[3], lane[6])),
          g.add(g.add(lane[1], lane[7]), g.add(lane[2], lane[4])));
    EXPECT_FALSE(describe_tree(g.t).kernel);
}

TEST(RevealKernels, PicturesShowLanesAndTails) {
    reveal_result r;
    tree t = eigen_sum(10000, 2);
    r.n = t.n;
    r.described = describe_tree(t);
    r.revealed = std::move(t);
    const std::string svg = result_svg(r);
    for (const char* shown : {"head: values 0, 1", "tail: values 9998, 9999", "row 0", "lane 3",
                              "\u00d71249 steps of 8", "1 step of 4", "folded to 4"}) {
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;
    }
}

}  // namespace
