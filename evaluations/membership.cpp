// The rules of membership: which evaluations the family holds, each written one way.
#include <algorithm>

#include "evaluations/grammar.h"

namespace shufadd::evaluations {

namespace grammar {

namespace {

// Returns the values e's shape adds up (in each lane total, for a split).
int sequence_values(const evaluation& e) { return e.lane_split == split::none ? N : N / split_lanes; }

// Returns whether every field of e holds one of its choices.
bool fields_in_range(const evaluation& e) {
    // The enumerations are tested against their name tables, so a value cast from a stray integer
    // is refused here. Form has no table in this test and is bounded by ranges, so a form added
    // after ranges needs this bound moved. The integer fields are left to the rules below, and
    // accumulation to membership_fault.
    return index_of(e.lane_split) >= 0 && index_of(e.lane_split) < static_cast<int>(split_names.size()) &&
           index_of(e.pass) >= 0 && index_of(e.pass) < static_cast<int>(pass_names.size()) && index_of(e.rest) >= 0 &&
           index_of(e.rest) < static_cast<int>(tail_names.size()) && index_of(e.form) >= 0 &&
           index_of(e.form) <= index_of(shape::ranges) && index_of(e.algorithm) >= 0 &&
           index_of(e.algorithm) < static_cast<int>(method_names.size()) && index_of(e.team_join) >= 0 &&
           index_of(e.team_join) < static_cast<int>(join_names.size());
}

// Returns whether e's vectors are those clang regroups the arrivals of: 2 lanes, interleaved 1, 2
// (v2x2, written v4) or 4 times.
bool arrivals_vectors(const evaluation& e) {
    if (e.form != shape::lanes) return false;
    // Two interleaved vectors have to come as one vector of twice the lanes, because shape_fault
    // refuses vectors == 2.
    if (e.lanes == 2 * arrivals_vector_lanes) return e.vectors == 1;
    return e.lanes == arrivals_vector_lanes &&
           std::find(arrivals_interleaves.begin(), arrivals_interleaves.end(), e.vectors) != arrivals_interleaves.end();
}

// Returns the rule clang's regrouped arrivals (a121, aU) of e break, or none.
fault arrivals_fault(const evaluation& e) {
    // Only the rising grouping carries an unroll; membership_fault has already refused a nonzero
    // one on any other pass.
    if (e.pass == grouping::arrivals_rising && (e.unroll < min_unroll || e.unroll > max_unroll)) {
        return fault::unroll_out_of_range;
    }
    // An unroll of 0 marks a grouping that is not regrouped arrivals, which this rule leaves
    // alone.
    if (arrivals_unroll(e) == 0) return fault::none;
    return arrivals_vectors(e) && e.rest == tail::in_order ? fault::none : fault::arrivals_shape;
}

// Returns the rule Eigen's redux (tail tv, offset oK) of e breaks, or none.
fault redux_fault(const evaluation& e) {
    if (e.offset == 0 && e.rest != tail::eigen_redux) return fault::none;
    const bool lanes_fit = std::find(redux_lanes.begin(), redux_lanes.end(), e.lanes) != redux_lanes.end();
    // The offset has to stay below half the lanes: 4 lanes allow 0 and 1, and 8 would allow 0 to
    // 3.
    const bool fits = e.rest == tail::eigen_redux && e.form == shape::lanes && e.vectors == 1 && lanes_fit &&
                      e.offset >= 0 && e.offset < e.lanes / 2 && e.pass == grouping::none &&
                      e.lane_split == split::none && e.threads == 1;
    return fits ? fault::none : fault::redux_shape;
}

// Returns whether e is one of the two x87 members: strict order, or the relaxed program's four
// lane totals chained.
bool is_x87_member(const evaluation& e) {
    // Comparing with an evaluation whose other fields keep their defaults refuses any further
    // choice, including a field added later. Copying value_scaling from e leaves that one free.
    return e == evaluation{.value_scaling = e.value_scaling, .accumulation = precision::x87} ||
           e == evaluation{
                    .value_scaling = e.value_scaling, .lane_split = split::chained, .accumulation = precision::x87};
}

// Returns whether a team of vL threads (L 4 or 8) would run gcc's half-width epilogue: some
// thread's chunk leaves L/2 values or more over its whole vector steps.
bool epilogue_runs(const evaluation& e) {
    if (e.form != shape::lanes || e.vectors != 1 || e.lanes < min_epilogue_lanes || e.lanes > max_team_lanes)
        return false;
    for (int t = 0; t < e.threads; ++t) {
        // One thread is enough, since chunks can differ in length. With 8 lanes, a chunk of 13
        // values leaves 5, at least 4, so the epilogue runs; a chunk of 11 leaves 3 and it does
        // not.
        if (chunk_values(e.threads, t) % e.lanes >= e.lanes / 2) return true;
    }
    return false;
}

// Returns the rule a team breaks: its size and join, and its threads' shape (seq, or vL for a
// chain; no split, pass or tail), or none.
fault team_fault(const evaluation& e) {
    const bool listed = std::find(team_sizes.begin(), team_sizes.end(), e.threads) != team_sizes.end();
    // Sizes of 0 or below reach this test too, as membership_fault sends every count other than 1
    // here; they pass only if team_sizes lists them.
    if (!listed || e.team_join == joining::none || (e.team_join == joining::tree && e.threads < min_tree_threads)) {
        return fault::team_size;
    }
    const evaluation inner = one_thread(e);
    // Only scaling, form, lanes and tail are copied, so the comparison at the end refuses a thread
    // that has any other field away from its default.
    const evaluation plain{
        .value_scaling = e.value_scaling, .form = inner.form, .lanes = inner.lanes, .rest = inner.rest};
    const bool vector = inner.form == shape::lanes && inner.lanes >= 2 && inner.lanes <= max_team_lanes;
    // libomp's tree goes with clang's outlined loop, which clang leaves scalar and in order.
    const bool inner_fits = inner.form == shape::sequential || (vector && e.team_join == joining::chain);
    const bool tail_fits = inner.rest == tail::in_order || (inner.rest == tail::half_width && epilogue_runs(e));
    // Tested before the general result so that a half-width tail no thread would run is reported
    // as tail_needs_team, not as team_inner.
    if (inner.rest == tail::half_width && !epilogue_runs(e)) return fault::tail_needs_team;
    return inner == plain && inner_fits && tail_fits ? fault::none : fault::team_inner;
}

// Returns the rule a library's method breaks: nothing else chosen, and a parallelism only for
// kahan, 1 to 64; or none.
fault method_fault(const evaluation& e) {
    // Parallelism 0 means the serial sum: method_total then calls kahan_sum, and
    // kahan_parallel_sum, which divides by a multiple of the parallelism, is never given 0 from
    // there.
    const bool parallel_fits =
        e.parallelism == 0 || (e.algorithm == method::kahan && e.parallelism >= 1 && e.parallelism <= max_parallelism);
    if (!parallel_fits) return fault::parallelism_out_of_range;
    const bool chunk_fits =
        e.pairwise_chunk == 0 || (power_of_two(e.pairwise_chunk) && e.pairwise_chunk >= min_pairwise_chunk &&
                                  e.pairwise_chunk <= max_pairwise_chunk);
    // Block and unroll are bounded separately and not compared here, so the B ≥ 2U that
    // pairwise_sum needs rests on the values of min_pairwise_block and max_pairwise_unroll.
    // Methods other than pairwise must leave all three fields 0, so an unused setting cannot make
    // a second spelling.
    const bool pairwise_fits = e.algorithm == method::pairwise
                                   ? power_of_two(e.pairwise_block) && e.pairwise_block >= min_pairwise_block &&
                                         e.pairwise_block <= max_pairwise_block && power_of_two(e.pairwise_unroll) &&
                                         e.pairwise_unroll <= max_pairwise_unroll && chunk_fits
                                   : e.pairwise_block == 0 && e.pairwise_unroll == 0 && e.pairwise_chunk == 0;
    if (!pairwise_fits) return fault::pairwise_rule;
    // Holds every field a library's method may vary. A new method parameter must be copied here,
    // or any nonzero use is refused, and added to the condition in membership_fault that leads to
    // this function.
    const evaluation bare{.value_scaling = e.value_scaling,
                          .algorithm = e.algorithm,
                          .parallelism = e.parallelism,
                          .pairwise_block = e.pairwise_block,
                          .pairwise_unroll = e.pairwise_unroll,
                          .pairwise_chunk = e.pairwise_chunk,
                          .counter_block = e.counter_block,
                          .counter_stack = e.counter_stack};
    const bool counter_fits =
        e.algorithm == method::counter
            ? e.counter_block >= 0 && e.counter_block < static_cast<int>(counter_block_names.size()) &&
                  e.counter_stack >= 0 && e.counter_stack < static_cast<int>(counter_stack_names.size())
            : e.counter_block == 0 && e.counter_stack == 0;
    if (!counter_fits) return fault::method_with_shape;
    return e == bare ? fault::none : fault::method_with_shape;
}

}  // namespace

// Counts for one thread and one lane total; partial_sums multiplies in the split and the team.
int shape_partial_sums(const evaluation& e) {
    switch (e.form) {
        case shape::sequential:
            return 1;
        case shape::lanes:
            return e.lanes * e.vectors;
        // Blocks share one set of lanes, so the count stays at lanes although items_per_step takes
        // in several blocks.
        case shape::blocks:
            return e.lanes;
        case shape::ranges:
            return 1;
    }
    return 1;
}

// An item is values_per_item(e) values, so tail_values must scale the result back to values. Four
// vectors of 4 lanes take 16 items per step.
int items_per_step(const evaluation& e) {
    switch (e.form) {
        case shape::sequential:
            return 1;
        case shape::lanes:
            return e.lanes * e.vectors;
        case shape::blocks:
            return blocks_per_step * e.lanes;
        case shape::ranges:
            return 1;
    }
    return 1;
}

fault shape_fault(const evaluation& e) {
    const bool one_total = e.lanes == 1 && e.vectors == 1 && e.blocks == 1;
    if (e.form == shape::ranges) {
        const bool fits = e.halvings >= 1 && e.halvings <= max_halvings && e.pass == grouping::fours_paired &&
                          e.lane_split == split::none && e.rest == tail::in_order;
        // Stray lanes, vectors or blocks are reported ahead of the rules on halvings, pass, split
        // and tail.
        return !one_total ? fault::field_out_of_range : fits ? fault::none : fault::ranges_shape;
    }
    // From here on only ranges could have had halvings, and that form has returned.
    if (e.halvings != 0) return fault::field_out_of_range;
    if (e.form == shape::sequential) return one_total ? fault::none : fault::field_out_of_range;
    if (!power_of_two(e.lanes) || e.lanes > max_partial_sums) return fault::lanes_not_power_of_two;
    if (e.form == shape::blocks) {
        if (e.vectors != 1) return fault::field_out_of_range;
        if (e.blocks != blocks_per_step) return fault::blocks_not_two;
        if (e.lanes == 1) return fault::blocks_need_lanes;
        if (e.pass == grouping::one_two_one || e.pass == grouping::two_two) return fault::blocks_with_pass;
    } else {
        if (e.blocks != 1) return fault::field_out_of_range;
        if (e.vectors <= 0) return fault::no_vectors;
        // One vector of one lane would be strict order, which is written as the sequential form.
        if (e.vectors == 1 && e.lanes == 1) return fault::one_vector_written;
        if (e.vectors == 2) return fault::two_vectors;
    }
    if (shape_partial_sums(e) > max_partial_sums) return fault::too_many_partial_sums;
    return fault::none;
}

fault tail_fault(const evaluation& e) {
    // Divides by items_per_step, so shape_fault has to run first: it refuses vectors of 0 or less
    // and lanes that are not a power of two.
    const int left = tail_values(e);
    const bool blocks_of_values = e.form == shape::blocks && e.pass == grouping::none;
    const bool g4p_vector = e.form == shape::lanes && e.vectors == 1 && e.pass == grouping::fours_paired;
    switch (e.rest) {
        case tail::in_order:
            return fault::none;
        case tail::half_vector:
            // What is left must be exactly one block.
            return blocks_of_values && left == e.lanes ? fault::none : fault::tail_needs_half_vector;
        // The rest must be a power of two of at least 2: a rest of 1 or 6 is refused.
        case tail::pairwise:
            return blocks_of_values && left >= 2 && power_of_two(left) && left <= max_partial_sums
                       ? fault::none
                       : fault::tail_needs_pairwise;
        case tail::pass_epilogue:
        case tail::regrouped:
            return g4p_vector && left == pass_tail_values ? fault::none : fault::tail_needs_four_passes;
        case tail::lanes_in_order:
            return e.form == shape::lanes && e.lanes >= min_ordered_lanes && e.pass == grouping::none &&
                           e.lane_split == split::none
                       ? fault::none
                       : fault::tail_needs_wide_vector;
        case tail::pass_remainder:
            return e.form == shape::lanes && e.pass == grouping::one_two_one && left >= pass_values
                       ? fault::none
                       : fault::tail_needs_passes_left;
        case tail::half_width:
            // membership_fault returns before this point for a team with this tail, so calls from
            // there arrive with one thread and are refused.
            return e.threads > 1 && epilogue_runs(e) ? fault::none : fault::tail_needs_team;
        case tail::eigen_redux:
            return redux_fault(e);
    }
    return fault::field_out_of_range;
}

// The first broken rule is the one returned, so the order of the tests decides which fault a
// caller sees.
fault membership_fault(const evaluation& e) {
    if (!fields_in_range(e)) return fault::field_out_of_range;
    if (e.unroll != 0 && e.pass != grouping::arrivals_rising) return fault::unroll_out_of_range;
    // Placed before the team and method branches, so a stray offset is reported as redux_shape and
    // not as team_inner or method_with_shape.
    if (e.offset != 0 && e.rest != tail::eigen_redux) return fault::redux_shape;
    if (e.threads != 1) {
        // The recursion relies on one_thread giving threads 1 and no join; otherwise it would not
        // end, or would return team_size.
        if (const fault f = team_fault(e); f != fault::none) return f;
        // The half-width epilogue runs on the threads' chunks, not on all the values.
        return e.rest == tail::half_width ? fault::none : membership_fault(one_thread(e));
    }
    if (e.team_join != joining::none) return fault::team_size;
    // A library parameter set on the plain method also enters here, and method_fault refuses it.
    if (e.algorithm != method::plain || e.parallelism != 0 || e.pairwise_block != 0 || e.pairwise_unroll != 0 ||
        e.pairwise_chunk != 0 || e.counter_block != 0 || e.counter_stack != 0) {
        // A library's method sums the values its own way: nothing else is chosen.
        if (const fault f = method_fault(e); f != fault::none) return f;
        return respelled(e) ? fault::other_spelling : fault::none;
    }
    // Settled by is_x87_member alone; the shape, tail and spelling rules below are not consulted.
    if (e.accumulation == precision::x87) return is_x87_member(e) ? fault::none : fault::x87_shape;
    if (e.accumulation != precision::binary64) return fault::field_out_of_range;
    if (e.lane_split != split::none && e.pass != grouping::none) return fault::split_with_pass;
    if (const fault f = arrivals_fault(e); f != fault::none) return f;
    if (const fault f = redux_fault(e); f != fault::none) return f;
    if (const fault f = shape_fault(e); f != fault::none) return f;
    if (const fault f = tail_fault(e); f != fault::none) return f;
    // Asked last, once e has passed every rule and only its spelling is in question.
    if (respelled(e)) return fault::other_spelling;
    return fault::none;
}

}  // namespace grammar

int partial_sums(const evaluation& e) {
    return grammar::shape_partial_sums(e) * (e.lane_split == split::none ? 1 : grammar::split_lanes) * e.threads;
}

// With 100 values, 4 per item and 8 items per step, there are 25 items, 1 of them left after 3
// steps, so 4 values. Under a split the count is for one lane total.
int tail_values(const evaluation& e) {
    const int items = grammar::sequence_values(e) / grammar::values_per_item(e);
    return (items % grammar::items_per_step(e)) * grammar::values_per_item(e);
}

bool is_member(const evaluation& e) { return grammar::membership_fault(e) == grammar::fault::none; }

}  // namespace shufadd::evaluations
