// The parts of the members' names: reading each part of a text, and the words of the messages
// that name a wrong part.
#include "evaluations/name_parts.h"

#include <charconv>

#include "common/shown_text.h"
#include "evaluations/library_sums.h"

namespace shufadd::evaluations::name_parts {

namespace {

// Characters of a part of a text quoted in a message.
constexpr std::size_t shown_part_limit = 60;

}  // namespace

// Returns the parts written one after the other.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) text.append(part);
    return text;
}

// Returns part of a text in quotes, as a message shows it (escaped, cut short).
std::string quoted(std::string_view part) { return join({"\"", shown_text(part, shown_part_limit), "\""}); }

// Returns the parse error: part in quotes, then why it is wrong.
parse_result wrong(std::string_view part, std::string_view why) {
    return {std::nullopt, join({quoted(part), " ", why})};
}

// Returns the text of e's shape, e.g. "v4x4".
std::string shape_text(const evaluation& e) {
    switch (e.form) {
        case shape::sequential:
            return std::string(sequential_name);
        case shape::lanes:
            return join({"v", std::to_string(e.lanes), e.vectors != 1 ? "x" : "",
                         e.vectors != 1 ? std::to_string(e.vectors) : ""});
        case shape::blocks:
            return join({"v", std::to_string(e.lanes), "b", std::to_string(e.blocks)});
        case shape::ranges:
            return join({ranges_prefix, std::to_string(e.halvings)});
    }
    return {};
}

// Returns why a shape with fault f is no member's, after its quoted token.
std::string shape_reason(fault f, const evaluation& e) {
    const std::string max = std::to_string(max_partial_sums);
    switch (f) {
        case fault::lanes_not_power_of_two:
            return join({": ", std::to_string(e.lanes), " lanes: a vector's lanes are a power of two, 1 to ", max});
        case fault::blocks_not_two:
            return join({": ", std::to_string(e.blocks), " blocks: only \"b2\""});
        case fault::blocks_need_lanes:
            return ": blocks need a vector of 2 lanes or more";
        case fault::blocks_with_pass:
            return ": blocks add sums of items, so they go with no pass, g4c or g4p";
        case fault::no_vectors:
            return ": no vectors";
        case fault::ranges_shape:
            return ": ranges go with g4p only (g4p-hK, K 1 to 6), with no tail";
        case fault::too_many_partial_sums:
            return join({": ", std::to_string(shape_partial_sums(e)), " partial sums: at most ", max});
        default:
            return " is not a member's shape";
    }
}

// Returns why a tail with fault f cannot follow e's shape.
std::string tail_reason(fault f, const evaluation& e) {
    const std::string here = join({" (here ", std::to_string(tail_values(e)), " values are left over)"});
    switch (f) {
        case fault::tail_needs_half_vector:
            return join({"needs a blocks shape without a pass whose steps leave L values over", here});
        case fault::tail_needs_pairwise:
            return join({"needs a blocks shape without a pass whose steps leave 2, 4, 8 ... values over", here});
        case fault::tail_needs_wide_vector:
            return "needs a vector of 4 lanes or more (vL or vLxV) and no pass or split: with 2 lanes, in order is "
                   "halved";
        case fault::tail_needs_team:
            return "needs a team of threads summing by one vector of 4 or 8 lanes (ompT-c-vL), a thread's chunk "
                   "leaving L/2 values or more over its steps";
        case fault::tail_needs_passes_left:
            return join({"needs g121 with a vector (vL or vLxV) whose steps leave a pass over", here});
        case fault::redux_shape:
            return "needs one vector of 4, 8 or 16 lanes (two packets), no pass, split or team, and an offset oK "
                   "below L/2";
        default:
            return join({"needs g4p with one vector, vL, whose steps leave 4 passes over", here});
    }
}

// Returns the number of the text form at the start of text: its value and digits, or why the
// digits are none.
number_read read_number(std::string_view text, int largest) {
    const std::size_t max_digits = std::to_string(largest).size() + 1;
    number_read read;
    while (read.length < text.size() && text[read.length] >= '0' && text[read.length] <= '9') {
        ++read.length;
    }
    const std::string_view digits = text.substr(0, read.length);
    if (read.length > 1 && digits[0] == '0') {
        read.error = join({quoted(digits), " is not a number: no leading zeros"});
    } else if (read.length > max_digits) {
        read.error = join({quoted(digits), " is too large: at most ", std::to_string(largest)});
    } else if (read.length > 0) {
        std::from_chars(digits.data(), digits.data() + digits.size(), read.value);
    }
    return read;
}

// Returns the shape spelled by token (fields form, lanes, vectors, blocks of the result), or
// the error naming the part of token that is wrong.
parse_result parse_shape(std::string_view token) {
    evaluation e;
    if (token == sequential_name) {
        return {e, {}};
    }
    if (token.starts_with(ranges_prefix)) {
        const number_read halvings = read_number(token.substr(ranges_prefix.size()));
        if (!halvings.error.empty()) return {std::nullopt, halvings.error};
        if (halvings.length == 0 || ranges_prefix.size() + halvings.length != token.size()) {
            return wrong(token, join({"is not a shape: \"h\" takes a number of halvings ", shape_forms}));
        }
        e.form = shape::ranges;
        e.halvings = halvings.value;
        return {e, {}};
    }
    if (token.empty() || token[0] != 'v') {
        return wrong(token, join({"is not a shape ", shape_forms}));
    }
    const number_read lanes = read_number(token.substr(1));
    if (!lanes.error.empty()) return {std::nullopt, lanes.error};
    if (lanes.length == 0) {
        return wrong(token, join({"is not a shape: \"v\" takes a number of lanes ", shape_forms}));
    }
    std::string_view rest = token.substr(1 + lanes.length);
    e.form = shape::lanes;
    e.lanes = lanes.value;
    if (!rest.empty() && (rest[0] == 'x' || rest[0] == 'b')) {
        const bool blocks = rest[0] == 'b';
        const number_read count = read_number(rest.substr(1));
        if (!count.error.empty()) return {std::nullopt, count.error};
        if (count.length == 0) {
            return wrong(rest, join({"is not part of a shape: \"", rest.substr(0, 1), "\" takes a number of ",
                                     blocks ? "blocks " : "vectors ", shape_forms}));
        }
        (blocks ? e.blocks : e.vectors) = count.value;
        e.form = blocks ? shape::blocks : shape::lanes;
        rest = rest.substr(1 + count.length);
    }
    if (!rest.empty()) {
        return wrong(rest, join({"is not part of a shape ", shape_forms}));
    }
    return {e, {}};
}

// Returns the shape token spells, e, read as the family writes it: "v1" as seq, "vLx1" as vL,
// "vLx2" as v2L; or the error if what it adds as is no member's shape.
read_shape normal_shape(std::string_view token, evaluation e) {
    read_shape read;
    fault f = shape_fault(e);
    if (f == fault::one_vector_written || f == fault::two_vectors) {
        read.why = f == fault::two_vectors ? ": two vectors of L lanes, halved, add as one vector of 2L lanes" : "";
        e = *respelled(e);
        read.written_otherwise = true;
        f = shape_fault(e);
        if (f != fault::none) {
            read.error = join({quoted(token), " adds as ", quoted(shape_text(e)), read.why, ", and ",
                               quoted(shape_text(e)), shape_reason(f, e)});
        }
    } else if (f != fault::none) {
        read.error = join({quoted(token), shape_reason(f, e)});
    } else if (e.form == shape::lanes && e.vectors == 1 && token.find('x') != std::string_view::npos) {
        read.written_otherwise = true;
    }
    read.shape = e;
    return read;
}

// Returns the message for text, a member's computation written otherwise (first_part: the
// part that is, or empty for the whole text): the member's name, so that a suggestion is always
// a member, or why the computation is none.
std::string written_otherwise_message(std::string_view text, std::string_view first_part, const evaluation& e,
                                      std::string_view why) {
    const evaluation same = respelled(e).value_or(e);
    const std::string name = canonical_text(same);
    if (!is_member(same))
        return join({quoted(text), " adds as ", quoted(name), ", which is not a member of the family"});
    if (first_part.empty()) return join({quoted(text), " is written ", quoted(name)});
    return join({quoted(first_part), " is written ", quoted(shape_text(e)), why, " (", quoted(text), " is ",
                 quoted(name), ")"});
}

// Returns text split at its dashes.
std::vector<std::string_view> dash_parts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = text.find('-', start);
        parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) return parts;
        start = dash + 1;
    }
}

// Returns e with the team that parts[next], parts[next + 1] name ("ompT", then "c" or "h"), and
// moves next past them; or the error naming the wrong part.
parse_result parse_team(const std::vector<std::string_view>& parts, std::size_t& next, evaluation e) {
    const std::string_view team = parts[next];
    const number_read threads = read_number(team.substr(team_prefix.size()));
    const bool listed = std::find(team_sizes.begin(), team_sizes.end(), threads.value) != team_sizes.end();
    if (!threads.error.empty() || threads.length + team_prefix.size() != team.size() || !listed) {
        return wrong(team, "is not a team: omp2, omp3, omp4 or omp8");
    }
    if (next + 1 == parts.size()) return wrong(team, "needs a join after it: c or h");
    const std::string_view joined = parts[next + 1];
    const int j = find_name(join_names, joined);
    if (j == 0) return wrong(joined, "is not a join: c (thread order) or h (libomp's tree)");
    if (static_cast<joining>(j) == joining::tree && threads.value < min_tree_threads) {
        return wrong(joined, "needs 4 threads or more: with fewer, the tree adds as the chain, c");
    }
    e.threads = threads.value;
    e.team_join = static_cast<joining>(j);
    next += 2;
    return {e, {}};
}

// Returns e, a method, with what parts[next …] add to it (a parallel kahan's "fjP"), or the error.
// Returns the counter pairwise sum e with the parts from parts[next] on: its block's shape (c4,
// seq), then its stack's last loop (v2t, v2a), each if written; or the error naming the wrong part.
parse_result parse_counter_rest(const std::vector<std::string_view>& parts, std::size_t next, evaluation e) {
    if (next < parts.size()) {
        if (const int b = find_name(counter_block_names, parts[next]); b != 0) {
            e.counter_block = b;
            ++next;
        }
    }
    if (next < parts.size()) {
        if (const int s = find_name(counter_stack_names, parts[next]); s != 0) {
            e.counter_stack = s;
            ++next;
        }
    }
    if (next < parts.size()) {
        return wrong(parts[next], join({"follows ", quoted(parts[next - 1]),
                                        ": only the block's shape (c4, seq), then the stack's end (v2t, v2a)"}));
    }
    return {e, {}};
}

parse_result parse_method_rest(std::string_view text, const std::vector<std::string_view>& parts, std::size_t next,
                               evaluation e) {
    if (next == parts.size()) return {e, {}};
    if (e.algorithm == method::counter) return parse_counter_rest(parts, next, e);
    const std::string_view part = parts[next];
    if (e.algorithm != method::kahan || !part.starts_with(fork_join_prefix)) {
        return wrong(part, join({"follows ", quoted(parts[next - 1]),
                                 e.algorithm == method::kahan ? ": only a fork-join pool, fjP" : ": nothing may"}));
    }
    const number_read p = read_number(part.substr(fork_join_prefix.size()));
    if (!p.error.empty()) return {std::nullopt, p.error};
    if (p.length == 0 || fork_join_prefix.size() + p.length != part.size() || p.value < 1 ||
        p.value > max_parallelism) {
        return wrong(part, "is not a fork-join pool: fj and its parallelism, 1 to 64");
    }
    if (next + 1 < parts.size()) return wrong(parts[next + 1], join({"follows ", quoted(part), ": nothing may"}));
    e.parallelism = p.value;
    if (const auto same = respelled(e)) {
        return wrong(text, join({"is written ", quoted(canonical_text(*same)), ": a parallelism of ",
                                 std::to_string(e.parallelism), " splits the values as ",
                                 std::to_string(same->parallelism), " does"}));
    }
    return {e, {}};
}

parse_result parse_pairwise(std::string_view text, const std::vector<std::string_view>& parts, std::size_t next,
                            evaluation e) {
    const std::string_view token = parts[next];
    const std::string_view form =
        "is not a pairwise sum: pw, the block size B (16 to 256), x and the unroll U (1, 2, 4 "
        "or 8), then c and a chunk of 1024 to 8192 values if the values are summed in chunks";
    // The numbers in turn, each after its letter: B after "pw", U after "x", C after "c".
    std::string_view rest = token.substr(pairwise_prefix.size());
    constexpr char letters[] = {'x', 'c'};
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (rest.empty() && i == 2) break;  // no chunks
            if (rest.empty() || rest[0] != letters[i - 1]) return wrong(token, form);
            rest = rest.substr(1);
        }
        const number_read n = read_number(rest, i == 2 ? max_pairwise_chunk : max_pairwise_block);
        if (!n.error.empty()) return {std::nullopt, n.error};
        if (n.length == 0) return wrong(token, form);
        numbers[i] = n.value;
        rest = rest.substr(n.length);
    }
    if (!rest.empty()) return wrong(token, form);
    if (next + 1 < parts.size()) return wrong(parts[next + 1], join({"follows ", quoted(token), ": nothing may"}));
    e.algorithm = method::pairwise;
    e.pairwise_block = numbers[0];
    e.pairwise_unroll = numbers[1];
    e.pairwise_chunk = numbers[2];
    if (membership_fault(e) == fault::pairwise_rule) return wrong(token, form);
    if (const auto same = respelled(e)) {
        const bool wider = same->algorithm == method::numpy ? e.pairwise_chunk != numpy_rule.chunk
                                                            : same->pairwise_chunk != e.pairwise_chunk;
        return wrong(text, join({"is written ", quoted(canonical_text(*same)), ": ",
                                 wider ? "10000 values in chunks of " + std::to_string(e.pairwise_chunk) +
                                             " add as in chunks of twice as many"
                                       : "",
                                 wider && same->algorithm == method::numpy ? ", " : "",
                                 same->algorithm == method::numpy ? "numpy's own pairwise sum" : ""}));
    }
    return {e, {}};
}

}  // namespace shufadd::evaluations::name_parts
