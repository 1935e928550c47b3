// The text of reveal's requests and answers: exact round trips and every malformed form refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reveal/protocol.h"

namespace {

using namespace shufadd::reveal;

// Pairs a request with its one exact text. The text is used in both directions, so it must be
// precisely what format_request writes, not merely something parse_request accepts.
struct text_case {
    request r;
    const char* text;
};

// Items keep the order they are given in, not index order: the fifth case lists index 4 before
// index 0 and must come back so. A weight of 1.0 (3ff0000000000000) is still written out where it
// was given.
const text_case round_trips[] = {
    {{1, {}}, "1"},
    {{10000, {}}, "10000"},
    {{10, {{3, 0x3ff0000000000000}}}, "10 3=3ff0000000000000"},
    {{10000, {{0, 0x44f0000000000000}, {9999, 0xc4f0000000000000}}}, "10000 0=44f0000000000000 9999=c4f0000000000000"},
    {{5, {{4, 0x0000000000000000}, {0, 0x8000000000000001}}}, "5 4=0000000000000000 0=8000000000000001"},
    // Weighted items: a value and its weight; items with and without weights mixed.
    {{3, {{1, 0x3ff0000040000000, 0x3fefffff80000000}}}, "3 1=3ff0000040000000*3fefffff80000000"},
    {{4, {{0, 0xbff0000000000000}, {2, 0x4000000000000000, 0x3ff0000000000000}}, 0x0000000000000000},
     "4 *=0000000000000000 0=bff0000000000000 2=4000000000000000*3ff0000000000000"},
};

TEST(RevealProtocol, RequestsRoundTrip) {
    for (const text_case& c : round_trips) {
        EXPECT_EQ(format_request(c.r), c.text);
        const request_parse parsed = parse_request(c.text);
        // Stops the test here on a refusal, since the next line dereferences the parsed request.
        ASSERT_TRUE(parsed.parsed) << c.text << ": " << parsed.error;
        EXPECT_EQ(*parsed.parsed, c.r) << c.text;
    }
}

struct refusal_case {
    const char* text;
    // Searched for within the message, so wording around it may change without breaking the case.
    const char* words;  // a part of the error message
};

// Each text breaks one rule. A space promises an item, so a doubled or trailing space is reported
// as a missing index. Values and weights are tried one digit short, and a value also one digit
// long and in upper case.
const refusal_case refusals[] = {
    {"", "count is missing"},
    {"0", "count is 0"},
    {"010", "leading zero"},
    {"-5", "count is missing"},
    {"10 3", "has no \"=\""},
    {"10 3=", "not 16 lower-case"},
    {"10 3=3ff000000000000", "not 16 lower-case"},
    {"10 3=3ff00000000000000", "not 16 lower-case"},
    {"10 3=3FF0000000000000", "not 16 lower-case"},
    {"10 10=3ff0000000000000", "not below the count 10"},
    {"10 03=3ff0000000000000", "leading zero"},
    {"10 3=3ff0000000000000 3=4000000000000000", "given twice"},
    {"10  3=3ff0000000000000", "index is missing"},
    {"10 3=3ff0000000000000 ", "index is missing"},
    {"10\t3=3ff0000000000000", "expected a space"},
    {"1234567890123456789 0=3ff0000000000000", "too long"},
    {"10 3=3ff0000000000000*", "weight of index 3 is not 16"},
    {"10 3=3ff0000000000000*3ff000000000000", "weight of index 3 is not 16"},
    {"10 3=3ff0000000000000*3ff0000000000000*3ff0000000000000", "weight of index 3 is not 16"},
    {"10 3=3ff0000000000000**3ff0000000000000", "weight of index 3 is not 16"},
    {"10 3=*3ff0000000000000", "value of index 3 is not 16"},
    {"10 *=0000000000000000*3ff0000000000000", "\"*\" has a weight"},
    {"10 *=0000000000000000* 1=3ff0000000000000", "\"*\" has a weight"},
};

TEST(RevealProtocol, MalformedRequestsRefused) {
    for (const refusal_case& c : refusals) {
        const request_parse parsed = parse_request(c.text);
        EXPECT_FALSE(parsed.parsed) << c.text;
        EXPECT_NE(parsed.error.find(c.words), std::string::npos) << c.text << ": " << parsed.error;
        // Errors must stay on one line, even when the text refused holds a tab.
        EXPECT_EQ(parsed.error.find('\n'), std::string::npos) << c.text;
    }
}

TEST(RevealProtocol, Answers) {
    EXPECT_EQ(format_answer(0x404034a3400b88c7), "404034a3400b88c7");
    EXPECT_EQ(format_answer(0), "0000000000000000");
    EXPECT_EQ(parse_answer("404034a3400b88c7"), 0x404034a3400b88c7u);
    EXPECT_EQ(parse_answer("ffffffffffffffff"), 0xffffffffffffffffu);
    // The last two have the full 16 characters, so a check of length alone would let them through:
    // one ends in g, the other starts with a space.
    for (const char* wrong :
         {"", "404034a3400b88c", "404034a3400b88c70", "404034A3400B88C7", "404034a3400b88cg", " 404034a3400b88c"}) {
        EXPECT_FALSE(parse_answer(wrong)) << wrong;
    }
}

TEST(RevealProtocol, RequestValues) {
    // Indices 0 and 2 are not listed and no fill is given, so they become 1.0; the listed bits are
    // 2.0 and -1.5.
    const std::vector<double> values = request_values({4, {{1, 0x4000000000000000}, {3, 0xbff8000000000000}}});
    EXPECT_EQ(values, (std::vector<double>{1.0, 2.0, 1.0, -1.5}));
}

TEST(RevealProtocol, RequestWeights) {
    const request r{4, {{1, 0x4000000000000000, 0xc008000000000000}, {3, 0xbff8000000000000}}};
    EXPECT_EQ(request_values(r), (std::vector<double>{1.0, 2.0, 1.0, -1.5}));
    // Index 3 has an item but no weight, and so weighs 1.0 like the unlisted ones. The weight of
    // index 1, -3.0, is kept apart from its value, which stays 2.0 above.
    EXPECT_EQ(request_weights(r), (std::vector<double>{1.0, -3.0, 1.0, 1.0}));
    EXPECT_TRUE(has_weights(r));
    EXPECT_FALSE(has_weights({4, {{1, 0x4000000000000000}}}));
}

}  // namespace
