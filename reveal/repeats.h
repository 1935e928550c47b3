// The book of a recovery: the subtrees found so far, how each is known, and the trees of
// recovered subtrees kept for reuse on subtrees of the same pattern.
//
// Two subtrees have the same pattern when they hold as many values and the values of one are
// those of the other shifted (blocks of a blocked sum, lanes of an interleaved one). The first
// subtree of a pattern is measured; the others wait until it is recovered, then are offered
// its tree, confirmed with one request per addition (see confirm_tree), and measured only if
// the confirmation fails.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "reveal/protocol.h"
#include "reveal/requests.h"
#include "reveal/tree.h"

namespace shufadd::reveal {

// A subtree to recover: its values (increasing), where its tree goes, and the kept tree it is
// offered (-1 for none: measure it from a pivot).
struct open_subtree {
    std::vector<node_id> values;
    std::int32_t slot = 0;
    std::int32_t offered = -1;
};

class subtree_book {
public:
    // A book for n values, reusing the trees of subtrees of smallest_reused values or more.
    subtree_book(std::int32_t n, std::int32_t smallest_reused);

    // Returns the subtree of every value: the whole tree.
    open_subtree whole() const;

    // If s is offered a kept tree, queues the requests confirming it (one per addition, as
    // many as a pivot's) and returns true.
    bool queue_confirmation(const open_subtree& s, asker& routine) const;

    // Returns whether answers (to s's confirmation requests) confirm the tree s is offered,
    // and if so records it as s's tree.
    bool accept_confirmation(const open_subtree& s, std::span<const std::uint64_t> answers);

    // Returns s to be measured from a pivot after its offered tree was not confirmed; its tree
    // is kept for its pattern once recovered.
    open_subtree measure_instead(open_subtree s);

    // Records the path a pivot of s found: groups (smallest first) are the subtrees met along
    // it; those of two or more values are appended to next.
    void record_path(const open_subtree& s, node_id pivot, std::vector<std::vector<node_id>> groups,
                     std::vector<open_subtree>& next);

    // Returns the subtrees of the next round: those of next, save the ones held back until a
    // subtree of their pattern is recovered, and those released now with a tree to confirm.
    std::vector<open_subtree> release_waiting(std::vector<open_subtree> next);

    // Returns the tree the book holds, once no subtree is open.
    tree assemble();

private:
    // How one subtree's tree is known.
    struct slot {
        node_id pivot = no_value;        // measured: the pivot (a lone value: the value)
        std::vector<std::int32_t> path;  // measured: the slots met along the pivot's path
        std::int32_t kept = -1;          // confirmed: the index of its kept tree
        std::vector<node_id> values;     // the values, for a subtree of a pattern
        std::int32_t parent = -1;
        std::int32_t open_below = 0;  // slots of path not yet recovered
        std::int32_t pattern = -1;    // the pattern whose trees it adds to once recovered
    };
    // A pattern: the subtrees held back for it, whether one is being measured, its kept trees.
    struct pattern_entry {
        std::vector<node_id> offsets;  // the values less the first value, of the first subtree
        std::vector<std::int32_t> kept;
        bool measuring = false;
        std::vector<open_subtree> waiting;
    };
    // A recovered subtree's tree over values 0 … m−1 (its values in increasing order).
    struct kept_tree {
        tree shape;
        node_facts facts;
    };

    // Returns a new slot under parent.
    std::int32_t new_slot(std::int32_t parent);
    // Marks the slot recovered: keeps its tree if it has a pattern, releasing the subtrees
    // waiting for it, and marks its parents recovered once nothing below them is open.
    void recovered(std::int32_t slot);
    // Returns the pattern of values (sorted), filing a new one if it is the first.
    std::int32_t pattern_of(const std::vector<node_id>& values);
    // Gives out the additions of the subtree in slot top, its values renamed by leaf_of;
    // returns the id of its total.
    node_id emit(std::int32_t top, sink& out, const std::function<node_id(node_id)>& leaf_of);

    std::int32_t n_;
    std::int32_t smallest_reused_;
    std::vector<slot> slots_;
    std::vector<pattern_entry> patterns_;
    std::multimap<std::uint64_t, std::int32_t> pattern_index_;  // hash of offsets → pattern
    std::vector<kept_tree> kept_;
    std::vector<open_subtree> released_;
};

}  // namespace shufadd::reveal
