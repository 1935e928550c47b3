// The members' names: each read back from its own text, the family's order, and the message that
// names the wrong part of a text that is no member's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "evaluations/evaluations.h"

namespace {

using namespace shufadd::evaluations;

TEST(EvaluationText, EveryMemberReadsBackFromItsOwnText) {
    std::set<std::string> texts, descriptions;
    for (const evaluation& e : family()) {
        const std::string text = canonical_text(e);
        const parse_result r = parse(text);
        ASSERT_TRUE(r.member.has_value()) << text << ": " << r.error;
        EXPECT_EQ(*r.member, e) << text;
        EXPECT_TRUE(is_member(e)) << text;
        EXPECT_TRUE(texts.insert(text).second) << "two members written " << text;
        EXPECT_TRUE(descriptions.insert(describe(e)).second) << "two members described as " << describe(e);
    }
}

TEST(EvaluationText, TheProgramsAreMembersUnderTheirNames) {
    EXPECT_EQ(canonical_text(strict), "strict");
    EXPECT_EQ(canonical_text(relaxed), "relaxed");
    EXPECT_EQ(family().front(), strict);
    EXPECT_NE(std::find(family().begin(), family().end(), relaxed), family().end());
}

TEST(EvaluationText, FamilyIsOrderedSimplestFirst) {
    const auto& f = family();
    for (std::size_t i = 1; i < f.size(); ++i) {
        EXPECT_FALSE(simpler(f[i], f[i - 1])) << canonical_text(f[i - 1]) << " before " << canonical_text(f[i]);
    }
}

struct malformed_case {
    const char* text;
    const char* wrong_part;  // the part the message must name first, in quotes
};

constexpr malformed_case malformed[] = {
    {"", ""},
    {"Strict", "Strict"},
    {"xyz-seq", "xyz"},
    {"rcp", "rcp"},
    {"rcp-", "rcp-"},
    {"rcp--seq", "rcp--seq"},
    {"rcp-g3-seq", "g3"},
    {"rcp-g2", "g2"},
    {"rcp-w4", "w4"},
    {"rcp-v", "v"},
    {"rcp-v3x9q", "q"},
    {"rcp-v4x", "x"},
    {"rcp-v4b", "b"},
    {"rcp-v04", "04"},
    {"rcp-v9999", "9999"},
    {"rcp-v3", "v3"},
    {"rcp-v0", "v0"},
    {"rcp-v1", "v1"},
    {"rcp-v1x1", "v1x1"},
    {"rcp-v4x1", "v4x1"},
    {"rcp-v1x2", "v1x2"},
    {"rcp-v4x2", "v4x2"},
    {"rcp-v4x0", "v4x0"},
    {"rcp-v8x16", "v8x16"},
    {"rcp-v1x65", "v1x65"},
    {"rcp-v128", "v128"},
    {"rcp-v4b3", "v4b3"},
    {"rcp-v1b2", "v1b2"},
    {"rcp-v128b2", "v128b2"},
    {"div-seq", "div-seq"},
    {"rcp-v1x4", "rcp-v1x4"},
    {"rcp-seq-x87", "x87"},
    {"rcp-x87-seq", "seq"},
    {"rcp-l4h-x87", "x87"},
    {"rcp-seq-foo", "foo"},
    {"rcp-v32b2-tp-th", "th"},
    {"rcp-l4x-seq", "l4x"},
    {"rcp-l4h-g4p-v4", "g4p"},
    {"rcp-g4-v4", "g4"},
    {"rcp-g121-v4b2", "v4b2"},
    {"rcp-v4x4-th", "th"},
    {"rcp-v4b2-tp", "tp"},
    {"rcp-g4p-v4-te", "te"},
    {"rcp-g4c-v8-tr", "tr"},
    {"rcp-l4c-seq", "rcp-l4c-seq"},
    {"rcp-l4h-v2b2", "rcp-l4h-v2b2"},
    {"rcp-l4h-v4b2-th", "rcp-l4h-v4b2-th"},
    {"div-l4h-seq", "div-l4h-seq"},
    {"rcp-exact-seq", "seq"},
    {"div-kahan-v4", "v4"},
    {"div-np", "np"},
    {"div-np4096", "np4096"},
    {"rcp-l4c-exact", "exact"},
    {"rcp-g4p-kahan", "kahan"},
    {"div-omp5-c-seq", "omp5"},
    {"div-omp-c-seq", "omp"},
    {"div-omp2-seq", "seq"},
    {"div-omp2", "omp2"},
    {"div-omp2-h-seq", "h"},
    {"div-omp8-h-v4", "div-omp8-h-v4"},
    {"div-omp4-c-v16", "div-omp4-c-v16"},
    {"div-omp4-c-g4p-seq", "div-omp4-c-g4p-seq"},
    {"div-omp4-c-x87", "x87"},
    {"rcp-a121-v8", "rcp-a121-v8"},
    {"rcp-a121-v2x3", "rcp-a121-v2x3"},
    {"rcp-a121-seq", "rcp-a121-seq"},
    {"rcp-a17-v4", "a17"},
    {"rcp-a1-v4", "a1"},
    {"rcp-a05-v4", "a05"},
    {"rcp-a-v4", "a"},
    {"rcp-a5-v8", "rcp-a5-v8"},  // AVX folds the loads: the chain is added in order
    {"rcp-a5-v4x4", "rcp-a5-v4x4"},
    {"div-a5-v2-tp", "tp"},
    {"div-a4-v4", "div-a4-v4"},  // is written div-a121-v4
    {"div-a2-v2", "div-a2-v2"},  // adds in order: div-v2
    {"div-l4c-a5-v2", "a5"},     // a split takes the values one by one
    {"div-pc-v4", "v4"},         // the counter pairwise sum takes the place of the shape
    {"div-pc16", "pc16"},        // blocks of any power of two add alike: none is written
    {"div-tc2", "tc2"},          // torch's vectors: 4 lanes (AVX2) or 8 (AVX-512)
    {"div-tc4-v4", "v4"},
    {"div-pc-v2t-c4", "c4"},  // the block's shape first, then the stack's end
    {"div-pc-c4-c4", "c4"},
    {"div-o4-v8-tv", "tv"},  // the offset is below a packet of 4
    {"div-o9-v16-tv", "o9"},
    {"div-o2-v8", "div-o2-v8"},  // an offset goes with Eigen's redux only
    {"div-o2-v8x3-tv", "tv"},
    {"div-v8-tv", "div-v8-tv"},     // aligned, nothing left: is written div-v8
    {"div-omp2-c-o1-v4-tv", "tv"},  // a team's threads sum by seq or vL
    // Lanes added in order, leftover passes, ranges, fork-join pools.
    {"div-v2-lc", "lc"},
    {"div-g4p-v8-lc", "lc"},
    {"div-v8-lc", "div-v8-lc"},      // is div-v1x8
    {"div-v4x4-lc", "div-v4x4-lc"},  // is div-l4c-v1x4
    {"div-g4p-v8-tx", "tx"},
    {"div-g121-v4-tx", "tx"},  // 2500 passes leave none over
    {"div-g121-seq-tx", "tx"},
    {"div-g4p-h", "h"},
    {"div-g4p-h7", "h7"},
    {"div-h4", "h4"},
    {"div-g121-h4", "h4"},
    {"div-g4p-h4-lc", "lc"},
    {"div-g4p-h2", "div-g4p-h2"},  // halves of whole passes: div-g4p-seq
    {"div-g4p-h6", "div-g4p-h6"},  // is div-g4p-h4
    {"div-kahan-fj0", "fj0"},
    {"div-kahan-fj65", "fj65"},
    {"div-kahan-fj", "fj"},
    {"div-kahan-fj7", "div-kahan-fj7"},  // splits as fj5
    {"div-kahan-fj3-seq", "seq"},
    {"div-exact-fj3", "fj3"},
    {"div-neumaier-fj3", "fj3"},
    {"div-pw128", "pw128"},
    {"div-pw128x8c", "pw128x8c"},
    {"div-pw128x3", "pw128x3"},                // an unroll is 1, 2, 4 or 8
    {"div-pw8x8", "pw8x8"},                    // a block holds two unrolls at least
    {"div-pw128x8c1000", "pw128x8c1000"},      // chunks are powers of two
    {"div-pw128x8c8192", "div-pw128x8c8192"},  // is div-np8192
    {"div-pw64x2c4096", "div-pw64x2c4096"},    // one chunk of 8192 splits into two of 4096
    {"div-pw128x8-seq", "seq"},
    {"rcp-v8-tw", "tw"},                       // the epilogue is a team's threads'
    {"rcp-omp2-c-v8-tw", "tw"},                // 5000-value chunks leave nothing over
    {"rcp-omp3-c-v2-tw", "tw"},                // two lanes have no half-width step
    {"div-omp4-h-v8-tw", "div-omp4-h-v8-tw"},  // the tree's threads are scalar
};

TEST(EvaluationText, AMalformedTextNamesTheWrongPart) {
    for (const auto& c : malformed) {
        const parse_result r = parse(c.text);
        EXPECT_FALSE(r.member.has_value()) << c.text;
        const std::string named = std::string("\"") + c.wrong_part + "\" ";
        const std::string named_colon = std::string("\"") + c.wrong_part + "\":";
        EXPECT_TRUE(r.error.rfind(named, 0) == 0 || r.error.rfind(named_colon, 0) == 0)
            << c.text << " gave: " << r.error;
    }
}

// Returns the name a parse message suggests: the whole text's ("T" is "NAME"), else the one
// after "is written", if any.
std::optional<std::string> suggestion_in(const std::string& error) {
    for (const std::string marker : {"\" is \"", " is written \""}) {
        const std::size_t at = error.find(marker);
        if (at == std::string::npos) continue;
        const std::size_t start = at + marker.size();
        return error.substr(start, error.find('"', start) - start);
    }
    return std::nullopt;
}

// Every name a message suggests is a member: over texts of every part and many numbers, a
// message that says X "is written" Y, or names the whole text ("T" is "Y"), names a member Y.
TEST(EvaluationText, ASuggestedNameIsAlwaysAMember) {
    const std::vector<std::string> heads = {"div-", "rcp-"};
    const std::vector<std::string> middles = {"",      "l4c-", "l4h-", "l4p-", "g4c-", "g4p-", "g121-", "g22-",
                                              "a121-", "a2-",  "a4-",  "a5-",  "a16-", "o1-",  "o3-"};
    std::vector<std::string> shapes = {"seq", "h2", "h4", "h6"};
    for (const int lanes : {1, 2, 3, 4, 16, 32, 64}) {
        const std::string vector = std::string("v").append(std::to_string(lanes));
        shapes.push_back(vector);
        shapes.push_back(vector + "b2");
        for (const int vectors : {1, 2, 3, 4, 16}) shapes.push_back(vector + "x" + std::to_string(vectors));
    }
    const std::vector<std::string> tails = {"", "-th", "-tp", "-te", "-tr", "-lc", "-tx", "-tv"};
    std::size_t suggestions = 0;
    for (const auto& head : heads) {
        for (const auto& middle : middles) {
            for (const auto& shape_text : shapes) {
                for (const auto& tail_text : tails) {
                    const std::string text = head + middle + shape_text + tail_text;
                    const parse_result r = parse(text);
                    if (r.member) continue;
                    const auto suggested = suggestion_in(r.error);
                    if (!suggested) continue;
                    ++suggestions;
                    EXPECT_TRUE(parse(*suggested).member.has_value()) << text << ": " << r.error;
                }
            }
        }
    }
    EXPECT_GT(suggestions, 0u);
}

}  // namespace
