// Guessing: each known shape's additions followed with the sampled pairs in view, stopped at
// the first addition that disagrees with a sample.
#include "reveal/guess.h"

#include <bit>
#include <vector>

#include "reveal/family.h"
#include "reveal/shapes.h"

namespace shufadd::reveal {

namespace {

// Most distinct values the samples may name: one bit each in a node's mask.
constexpr std::size_t max_sampled_values = 64;

// Follows a shape's additions and stops it when a sum joins a sampled pair at another size
// than the sample's, or grows to the sample's size holding only one of the two.
class sample_follower final : public sink {
public:
    sample_follower(std::int32_t n, std::span<const pair_sample> samples)
        : n_(n), bit_of_(static_cast<std::size_t>(n), -1) {
        for (const pair_sample& s : samples) {
            pairs_.push_back({bit(s.a), bit(s.b), s.size});
        }
    }

    // Returns whether the samples name too many values to follow.
    bool too_many() const { return next_bit_ > static_cast<int>(max_sampled_values); }

    // Forgets the additions of the last shape followed.
    void restart() {
        mask_.clear();
        size_.clear();
    }

    node_id add(node_id a, node_id b) override {
        const std::uint64_t joined = mask(a) | mask(b);
        const std::int32_t size = size_of(a) + size_of(b);
        if (joined != 0) {
            for (const pair_rule& p : pairs_) {
                const std::uint64_t both = p.a | p.b;
                const bool holds_both = (joined & both) == both;
                if (holds_both && (mask(a) & both) != both && (mask(b) & both) != both && size != p.size) {
                    throw generation_stopped{};
                }
                if (!holds_both && (joined & both) != 0 && size >= p.size) throw generation_stopped{};
            }
        }
        mask_.push_back(joined);
        size_.push_back(size);
        return n_ + static_cast<node_id>(mask_.size()) - 1;
    }

private:
    struct pair_rule {
        std::uint64_t a, b;
        std::int32_t size;
    };

    // Returns the mask bit of sampled value v, giving it the next bit the first time.
    std::uint64_t bit(node_id v) {
        if (bit_of_[v] < 0) bit_of_[v] = next_bit_++;
        return bit_of_[v] < static_cast<int>(max_sampled_values) ? std::uint64_t{1} << bit_of_[v] : 0;
    }
    // Returns the sampled values under node v as a mask.
    std::uint64_t mask(node_id v) const {
        if (v >= n_) return mask_[v - n_];
        return bit_of_[v] >= 0 ? std::uint64_t{1} << bit_of_[v] : 0;
    }
    // Returns the values under node v.
    std::int32_t size_of(node_id v) const { return v >= n_ ? size_[v - n_] : 1; }

    std::int32_t n_;
    std::vector<int> bit_of_;
    int next_bit_ = 0;
    std::vector<pair_rule> pairs_;
    std::vector<std::uint64_t> mask_;
    std::vector<std::int32_t> size_;
};

// Returns whether sum agrees with every sample over the values, following it with f.
bool agrees(sample_follower& f, const std::vector<node_id>& values, const summation& sum) {
    f.restart();
    try {
        return sum(f, list_of(values)) != no_value;
    } catch (const generation_stopped&) {
        return false;
    }
}

// Returns the tree of n values that sum makes.
tree built(std::int32_t n, const std::vector<node_id>& values, const summation& sum) {
    tree_builder builder(n);
    sum(builder, list_of(values));
    return builder.take();
}

}  // namespace

std::optional<tree> guess_tree(std::int32_t n, std::span<const pair_sample> samples) {
    sample_follower follower(n, samples);
    if (follower.too_many()) return std::nullopt;
    const std::vector<node_id> values = value_ids(n);
    for (const named_shape& shape : simple_shapes()) {
        if (agrees(follower, values, shape.sum)) return built(n, values, shape.sum);
    }
    // The follower is every member's sink in turn: its operands are made once.
    const std::vector<addition> followed = additions_of(follower, list_of(values));
    for (const evaluations::evaluation& e : member_shapes()) {
        follower.restart();
        try {
            if (member_total(e, followed).value_or(no_value) == no_value) continue;
        } catch (const generation_stopped&) {
            continue;
        }
        const summation sum = [&e](sink& s, operand_list ops) { return member_sum(e, s, ops).value_or(no_value); };
        return built(n, values, sum);
    }
    for (const named_shape& shape : composite_shapes()) {
        if (agrees(follower, values, shape.sum)) return built(n, values, shape.sum);
    }
    return std::nullopt;
}

}  // namespace shufadd::reveal
