// The result as JSON.
#include "reveal/json.h"

namespace shufadd::reveal {

namespace {

// Returns the names joined by ", ", or null when there are none.
nlohmann::json joined_names(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    std::string joined;
    for (const std::string& name : names) joined.append(joined.empty() ? "" : ", ").append(name);
    return joined;
}

// Returns the runs of parts as a list of objects.
nlohmann::json parts_json(const std::vector<part_run>& parts) {
    nlohmann::json list = nlohmann::json::array();
    for (const part_run& p : parts) {
        list.push_back(
            {{"kind", p.kind}, {"count", p.count}, {"size", p.size}, {"first", p.first}, {"shape", p.shape}});
    }
    return list;
}

// Returns r's additions as a list of operand lists: pairs for a binary tree, two or more
// operands for a fused one (empty without a tree).
nlohmann::json additions_json(const reveal_result& r) {
    nlohmann::json list = nlohmann::json::array();
    if (r.revealed) {
        for (const auto& [a, b] : r.revealed->additions) list.push_back({a, b});
    } else if (r.fused) {
        for (const std::vector<node_id>& operands : r.fused->additions) list.push_back(operands);
    }
    return list;
}

// Returns the algorithm the targeted requests named, or null.
nlohmann::json compensation_json(const std::optional<compensation_finding>& f) {
    if (!f || f->names.empty()) return nullptr;
    nlohmann::json same = nlohmann::json::array();
    for (std::size_t k = 1; k < f->names.size(); ++k) same.push_back(f->names[k]);
    return {{"algorithm", f->algorithm},
            {"order", f->order.empty() ? nlohmann::json(nullptr) : nlohmann::json(f->order)},
            {"same_totals_as", same}};
}

// Returns how a tree was confirmed on a sample of its heights, or null (every addition asked
// alone, or no tree confirmed).
nlohmann::json confirmation_json(const std::optional<sampled_confirmation>& c) {
    if (!c) return nullptr;
    return {{"additions", c->additions},
            {"checked", c->checked},
            {"alone", c->alone},
            {"heights", c->heights},
            {"asked_heights", c->asked_heights},
            {"batched_heights", c->batched_heights},
            {"requests", c->requests}};
}

// Returns what fused_multiply_add says of f: true, false, "mixed", or null when undetermined or
// when a probe or the verification gave what neither way of adding gives.
nlohmann::json fused_json(const products_finding& f) {
    if (!f.unexplained.empty() || f.mismatched > 0) return nullptr;
    switch (f.found) {
        case fusing::fused:
            return true;
        case fusing::rounded:
            return false;
        case fusing::mixed:
            return "mixed";
        case fusing::undetermined:
            return nullptr;
    }
    return nullptr;
}

// Returns the details of f, its rounded products rounded to the values' format or to
// accumulator.
nlohmann::json products_json(const products_finding& f, number_format values, number_format accumulator) {
    const auto text_or_null = [](const std::string& s) {
        return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s);
    };
    return {{"found", fusing_text(f.found)},
            {"fused_additions", f.fused_additions},
            {"rounded_additions", f.rounded_additions},
            {"rounded_to", f.rounded_additions.empty()
                               ? nlohmann::json(nullptr)
                               : nlohmann::json(traits(f.narrow_products ? values : accumulator).name)},
            {"probes", f.probes},
            {"additions_of_products", f.of_products},
            {"sampled", f.sampled},
            {"unexplained", text_or_null(f.unexplained)},
            {"weighted_requests", f.checked},
            {"mismatched", f.mismatched},
            {"first_mismatch", text_or_null(f.first_mismatch)}};
}

}  // namespace

nlohmann::json result_json(const reveal_result& r) {
    const bool changing = r.kind == verdict::nondeterministic;
    nlohmann::json j = {
        {"verdict", verdict_text(r.kind)},
        {"n", r.n},
        {"format", traits(r.values).name},
        {"accumulator", r.accumulator ? nlohmann::json(traits(*r.accumulator).name) : nlohmann::json(nullptr)},
        {"name", joined_names(r.members)},
        {"members", r.members},
        {"description", r.described.words},
        {"shape", r.described.shape},
        {"reason", r.reason == no_tree_reason::none ? nlohmann::json(nullptr) : nlohmann::json(reason_text(r.reason))},
        {"compensation", compensation_json(r.compensation)},
        {"parts", parts_json(r.described.parts)},
        {"combined", r.described.combined.empty() ? nlohmann::json(nullptr) : nlohmann::json(r.described.combined)},
        {"additions", additions_json(r)},
        {"found_by", !r.revealed && !r.fused ? nlohmann::json(nullptr)
                                             : nlohmann::json(r.guessed ? "confirmed guess" : "measurement")},
        {"confirmation", confirmation_json(r.confirmation)},
        {"asks", changing ? nlohmann::json(r.asks) : nlohmann::json(nullptr)},
        {"different_answers", changing ? nlohmann::json(r.distinct) : nlohmann::json(nullptr)},
        {"requests", r.requests},
        {"seconds", r.seconds},
    };
    if (r.products) {
        j["fused_multiply_add"] = fused_json(*r.products);
        j["products"] = products_json(*r.products, r.values, r.accumulator.value_or(r.values));
    }
    return j;
}

nlohmann::json outputs_json(const outputs_result& r) {
    if (r.results.size() == 1) return result_json(r.results.front());
    nlohmann::json groups = nlohmann::json::array();
    for (const output_group& g : r.groups) {
        const reveal_result& first = r.results[static_cast<std::size_t>(g.first)];
        nlohmann::json group = {{"outputs", g.outputs}, {"support", g.support}};
        group.update(result_json(first));
        group["additions"] = nlohmann::json::array();
        if (first.revealed) {
            for (const auto& [a, b] : additions_over_values(*first.revealed, g.support, r.n)) {
                group["additions"].push_back({a, b});
            }
        }
        group.erase("requests");
        group.erase("seconds");
        groups.push_back(std::move(group));
    }
    return {{"n", r.n},
            {"outputs", r.results.size()},
            {"groups", std::move(groups)},
            {"requests", r.requests},
            {"seconds", r.seconds}};
}

}  // namespace shufadd::reveal
