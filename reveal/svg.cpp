// The drawing: boxes in levels, each parent centred over its children, lines between them.
#include "reveal/svg.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "reveal/shapes.h"
#include "reveal/strided.h"
#include "reveal/words.h"

namespace shufadd::reveal {

namespace {

// Geometry, in pixels.
constexpr int box_width = 210;
constexpr int box_gap = 14;      // between neighbouring boxes
constexpr int line_height = 15;  // one line of text
constexpr int box_padding = 7;   // above the first line and below the last
constexpr int level_gap = 46;    // between a level's boxes and the next level's
constexpr int margin = 16;
constexpr int font_size = 12;
constexpr int corner_radius = 5;
// Width of a character of the font, in hundredths of its size (a generous average).
constexpr int char_width_percent = 60;
// Characters of text per line: in a box, and in the title above the drawing.
constexpr std::size_t box_chars = 32;
constexpr std::size_t title_chars = 120;
// Most lines of the description in the title; most lines in a box.
constexpr std::size_t title_lines = 8;
constexpr std::size_t box_lines = 5;
// Levels of additions drawn below the total, and most boxes of parts in a row.
constexpr int drawn_levels = 3;
constexpr std::size_t max_part_boxes = 8;
// Rows of a kernel's accumulators drawn (the first ones and the last, the others counted), and
// lanes of a row drawn likewise.
constexpr std::int32_t drawn_rows = 3;
constexpr std::int32_t drawn_lanes = 8;
// Most lines of the words of a kernel's combining in its box.
constexpr std::size_t combining_lines = 8;
// Colours: a box, and a box of values kept out of the lanes (a head or a tail).
constexpr const char* box_fill = "#eef3fb";
constexpr const char* box_stroke = "#345";
constexpr const char* marked_fill = "#fdf0dc";
constexpr const char* marked_stroke = "#a5621a";

// Returns text with the characters XML reserves written as entities.
std::string escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Returns text broken at spaces into lines of at most width characters, at most most lines.
std::vector<std::string> wrapped(const std::string& text, std::size_t width, std::size_t most) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        at = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() > most) {
        lines.resize(most);
        lines.back() += " ...";
    }
    return lines;
}

// Values listed one by one in a box; more are given as a range.
constexpr std::int32_t values_listed = 4;

// Returns "value i", "values i, j, k" or "values i to j".
std::string range_words(std::int32_t first, std::int32_t count) {
    if (count == 1) return "value " + std::to_string(first);
    if (count > values_listed) return "values " + std::to_string(first) + " to " + std::to_string(first + count - 1);
    std::string words = "values ";
    for (std::int32_t i = 0; i < count; ++i) words += (i == 0 ? "" : ", ") + std::to_string(first + i);
    return words;
}

// Boxes in levels below a top box, joined by lines.
// Returns a text element at (x, y).
std::string text_at(int x, int y, const std::string& text, bool bold) {
    return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"" +
           (bold ? " font-weight=\"bold\"" : "") + ">" + escaped(text) + "</text>\n";
}

class drawing {
public:
    // Returns the index of a new box of lines at level.
    std::size_t add(std::vector<std::string> lines, int level, bool marked = false) {
        boxes_.push_back({std::move(lines), {}, 0, level, marked});
        return boxes_.size() - 1;
    }
    // Draws child under parent.
    void link(std::size_t parent, std::size_t child) { boxes_[parent].children.push_back(child); }
    // Moves box i to level.
    void set_level(std::size_t i, int level) { boxes_[i].level = level; }

    // Returns the document: the title lines, then the boxes below the one at top.
    std::string svg(const std::vector<std::string>& title, std::size_t top) {
        double next_slot = 0;
        place(top, next_slot);
        std::size_t tallest = 1;
        int levels = 0;
        for (const box& b : boxes_) {
            tallest = std::max(tallest, b.lines.size());
            levels = std::max(levels, b.level + 1);
        }
        box_height_ = static_cast<int>(tallest) * line_height + 2 * box_padding;
        title_height_ = static_cast<int>(title.size()) * line_height + margin;
        const int width = std::max(static_cast<int>(next_slot) * (box_width + box_gap) - box_gap,
                                   static_cast<int>(title_chars) * font_size * char_width_percent / 100) +
                          2 * margin;
        const int height = title_height_ + levels * (box_height_ + level_gap) + margin;
        std::string out = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
                          "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " +
                          std::to_string(height) + "\" font-family=\"sans-serif\" font-size=\"" +
                          std::to_string(font_size) + "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
        for (std::size_t k = 0; k < title.size(); ++k) {
            out += text_at(margin, margin + static_cast<int>(k + 1) * line_height - box_padding, title[k], k == 0);
        }
        for (const box& b : boxes_) {
            for (const std::size_t c : b.children) {
                out += "<line x1=\"" + std::to_string(centre(b)) + "\" y1=\"" +
                       std::to_string(top_of(b) + box_height_) + "\" x2=\"" + std::to_string(centre(boxes_[c])) +
                       "\" y2=\"" + std::to_string(top_of(boxes_[c])) + "\" stroke=\"#555\"/>\n";
            }
        }
        for (const box& b : boxes_) {
            out += "<rect x=\"" + std::to_string(centre(b) - box_width / 2) + "\" y=\"" + std::to_string(top_of(b)) +
                   "\" width=\"" + std::to_string(box_width) + "\" height=\"" + std::to_string(box_height_) +
                   "\" rx=\"" + std::to_string(corner_radius) + "\" fill=\"" + (b.marked ? marked_fill : box_fill) +
                   "\" stroke=\"" + (b.marked ? marked_stroke : box_stroke) + "\"/>\n";
            for (std::size_t k = 0; k < b.lines.size(); ++k) {
                out += text_at(centre(b) - box_width / 2 + box_padding,
                               top_of(b) + box_padding + static_cast<int>(k + 1) * line_height - 3, b.lines[k], k == 0);
            }
        }
        return out + "</svg>\n";
    }

private:
    struct box {
        std::vector<std::string> lines;
        std::vector<std::size_t> children;
        double slot;  // horizontal position, in box widths
        int level;
        bool marked;  // values kept out of the lanes: a head or a tail
    };

    // Places box i and its children: a childless box takes the next slot, a parent is centred.
    void place(std::size_t i, double& next_slot) {
        if (boxes_[i].children.empty()) {
            boxes_[i].slot = next_slot++;
            return;
        }
        for (const std::size_t c : boxes_[i].children) place(c, next_slot);
        boxes_[i].slot = (boxes_[boxes_[i].children.front()].slot + boxes_[boxes_[i].children.back()].slot) / 2;
    }
    // Returns the horizontal centre and the top of box b, in pixels.
    int centre(const box& b) const { return margin + static_cast<int>(b.slot * (box_width + box_gap)) + box_width / 2; }
    int top_of(const box& b) const { return title_height_ + b.level * (box_height_ + level_gap); }
    std::vector<box> boxes_;
    int box_height_ = 0;
    int title_height_ = 0;
};

// Returns the runs to draw: as they are, or grouped by kind, size and shape when too many.
std::vector<part_run> drawn_runs(const std::vector<part_run>& runs) {
    if (runs.size() <= max_part_boxes) return runs;
    std::vector<part_run> grouped;
    std::map<std::tuple<std::string, std::int32_t, std::string>, std::size_t> at;
    for (const part_run& r : runs) {
        const auto [it, fresh] = at.try_emplace({r.kind, r.size, r.shape}, grouped.size());
        if (fresh) grouped.push_back({0, r.size, r.first, r.shape, r.kind});
        grouped[it->second].count += r.count;
    }
    return grouped;
}

// Returns the lines of the box of a run of parts (grouped: runs of the kind, size and shape
// added together).
std::vector<std::string> run_lines(const part_run& r, bool grouped) {
    std::vector<std::string> lines;
    if (r.size == 1) {
        lines = {r.kind + ": " + (r.count == 1 ? range_words(r.first, 1) : range_words(r.first, r.count)),
                 "added one by one"};
    } else if (r.count == 1) {
        lines = {r.kind + ": " + std::to_string(r.size) + " value" + (r.size == 1 ? "" : "s"),
                 range_words(r.first, r.size)};
    } else {
        lines = {"\u00d7" + std::to_string(r.count) + " " + r.kind + "s of " + std::to_string(r.size) + " values",
                 (grouped ? "the first from value " : "from value ") + std::to_string(r.first)};
    }
    if (r.size > 1) lines.push_back(r.shape);
    return lines;
}

// Returns the short name of the first simple shape that sums the values under node, when they
// are contiguous; empty otherwise.
std::string subtree_shape(const tree& t, const node_facts& facts, node_id node) {
    if (node < t.n || !facts.contiguous(node)) return {};
    std::vector<node_id> values(static_cast<std::size_t>(facts.size[node]));
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = facts.low[node] + static_cast<node_id>(i);
    for (const named_shape& shape : simple_shapes()) {
        if (degenerate(shape, facts.size[node])) continue;
        tree_matcher matcher(facts);
        try {
            if (shape.sum(matcher, list_of(values)) == node) return shape.brief;
        } catch (const generation_stopped&) {}
    }
    return {};
}

// Adds the box of the subtree at v and the boxes of its subtrees down to the drawn levels.
std::size_t add_subtree(drawing& d, const tree& t, const node_facts& f, node_id v, int level) {
    if (v < t.n) return d.add({"value " + std::to_string(v)}, level);
    std::vector<std::string> lines = {std::to_string(f.size[v]) + " values"};
    lines.push_back(f.contiguous(v)
                        ? range_words(f.low[v], f.size[v])
                        : "from " + std::to_string(f.low[v]) + " to " + std::to_string(f.high[v]) + ", not contiguous");
    if (const std::string shape = subtree_shape(t, f, v); !shape.empty()) lines.push_back("summed " + shape);
    const std::size_t me = d.add(std::move(lines), level);
    if (level < drawn_levels) {
        for (const node_id c : t.additions[v - t.n]) d.link(me, add_subtree(d, t, f, c, level + 1));
    }
    return me;
}

// Adds the box of node v of the fused tree t (sizes: values under each node) and, down to
// drawn_levels, its operands'; returns the box.
std::size_t add_fused_subtree(drawing& d, const fused_tree& t, const std::vector<std::int32_t>& sizes, node_id v,
                              int level) {
    if (v < t.n) return d.add({"value " + std::to_string(v)}, level);
    const std::vector<node_id>& operands = t.additions[static_cast<std::size_t>(v - t.n)];
    std::vector<std::string> lines = {std::to_string(sizes[v]) + " values"};
    lines.push_back(operands.size() > 2 ? std::to_string(operands.size()) + " operands, rounded once" : "2 operands");
    const std::size_t me = d.add(std::move(lines), level, operands.size() > 2);
    if (level < drawn_levels) {
        for (const node_id c : operands) d.link(me, add_fused_subtree(d, t, sizes, c, level + 1));
    }
    return me;
}

// Returns the indices drawn out of count (the first ones and the last) and whether some are left
// out before the last.
std::vector<std::int32_t> drawn_of(std::int32_t count, std::int32_t most) {
    std::vector<std::int32_t> drawn;
    const bool all = count <= most + 1;  // leaving one out saves no box
    for (std::int32_t i = 0; i < count && (all || i < most - 1); ++i) drawn.push_back(i);
    if (!all) drawn.push_back(count - 1);
    return drawn;
}

// Returns the lanes of a row of kernel k's first accumulators: its last ones', when they divide them.
std::int32_t first_lanes(const strided_kernel& k) {
    const std::int32_t lanes = std::min(k.lanes, k.widths.back());
    return k.widths.front() % lanes == 0 ? lanes : k.widths.front();
}

// Returns the lines of the box of one accumulator of a kernel's first phase: its row and lane,
// its values and how it sums them.
std::vector<std::string> lane_lines(const strided_kernel& k, std::int32_t a, std::int32_t values) {
    const std::int32_t w0 = k.widths.front(), lanes = first_lanes(k);
    const std::int32_t first = k.head + a, count = values / w0;
    std::vector<std::string> lines = {
        w0 > lanes ? "row " + std::to_string(a / lanes) + ", lane " + std::to_string(a % lanes)
                   : "sum " + std::to_string(a),
        count <= 2 ? range_words(first, 1) + (count == 2 ? " and " + std::to_string(first + w0) : "")
                   : "values " + std::to_string(first) + ", " + std::to_string(first + w0) + ", ... " +
                         std::to_string(first + (count - 1) * w0),
        std::to_string(count) + " values, one in " + std::to_string(w0)};
    lines.push_back(k.each.step == 0 ? "in order" : "a cascade in steps of " + std::to_string(k.each.step));
    return lines;
}

// Adds below box above the levels of the cascade each accumulator of kernel k sums its values
// by, the highest first, when it sums them so.
void add_cascade(drawing& d, const strided_kernel& k, std::size_t above, int level) {
    if (k.each.step == 0) return;
    const std::int64_t step = k.each.step;
    for (std::int32_t l = k.each.levels - 1; l >= 0; --l, ++level) {
        std::int64_t every = 1;  // values a flush into this level holds
        for (std::int32_t p = 0; p < l; ++p) every *= step;
        std::vector<std::string> lines = {"level " + std::to_string(l)};
        if (l == 0) {
            lines.push_back("a running total of " + std::to_string(step) + " values,");
            lines.push_back("flushed into level 1; at the end");
            lines.push_back("the levels added into it in order");
        } else {
            lines.push_back("flushes of " + std::to_string(every) + " values each");
            if (l + 1 < k.each.levels) lines.push_back("flushed up every " + std::to_string(every * step) + " values");
        }
        const std::size_t box = d.add(std::move(lines), level);
        d.link(above, box);
        above = box;
    }
}

// Adds the boxes of kernel k's first phase: its rows (the first and the last, the others counted),
// each over its lanes' boxes; returns the box of the phase.
std::size_t add_first_phase(drawing& d, const strided_kernel& k, std::int32_t values, int level) {
    const std::int32_t w0 = k.widths.front(), lanes = first_lanes(k);
    const std::int32_t rows = w0 / lanes;
    const std::size_t phase =
        d.add({"\u00d7" + std::to_string(values / w0) + " steps of " + std::to_string(w0), range_words(k.head, values),
               std::to_string(w0) + " sums: value i to " +
                   (k.head ? "(i \u2212 " + std::to_string(k.head) + ")" : "i") + " mod " + std::to_string(w0)},
              level);
    const std::vector<std::int32_t> drawn = drawn_of(rows, drawn_rows);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (i + 1 == drawn.size() && rows > drawn_rows + 1) {
            d.link(phase,
                   d.add({"\u2026 \u00d7" + std::to_string(rows - drawn_rows) + " rows more", "alike"}, level + 1));
        }
        const std::int32_t r = drawn[i];
        const std::size_t row = d.add({rows == 1 ? "the sums" : "row " + std::to_string(r),
                                       std::to_string(lanes) + (lanes == 1 ? " sum" : " lanes")},
                                      level + 1);
        d.link(phase, row);
        const std::vector<std::int32_t> lanes_drawn = drawn_of(lanes, drawn_lanes);
        for (std::size_t j = 0; j < lanes_drawn.size(); ++j) {
            if (j + 1 == lanes_drawn.size() && lanes > drawn_lanes + 1) {
                d.link(row, d.add({"\u2026 \u00d7" + std::to_string(lanes - drawn_lanes) + " lanes more"}, level + 2));
            }
            const std::size_t lane = d.add(lane_lines(k, r * lanes + lanes_drawn[j], values), level + 2);
            d.link(row, lane);
            if (r == 0 && j == 0) add_cascade(d, k, lane, level + 3);
        }
    }
    return phase;
}

// Returns the drawing of a tree that is kernel k: the total over the head, the combining and the
// tail; the combining over the later phases, down to the first phase's rows and lanes.
std::string kernel_svg(drawing& d, const std::vector<std::string>& title, const strided_kernel& k, std::int32_t n) {
    const std::vector<std::int32_t> counts = strided_counts(k, n);
    std::vector<std::string> total = {"total of " + std::to_string(n) + " values"};
    if (counts.front() > 0 || counts.back() > 0) {
        total.push_back(std::string("the lanes' total, then ") + (counts.front() > 0 ? "the head" : "") +
                        (counts.front() > 0 && counts.back() > 0 ? " and " : "") +
                        (counts.back() > 0 ? "the tail" : ""));
        total.push_back("added one by one");
    }
    const std::size_t root = d.add(std::move(total), 0);
    if (counts.front() > 0) {
        d.link(root, d.add({"head: " + range_words(0, counts.front()), "kept out of the lanes", "added one by one"}, 1,
                           true));
    }
    std::vector<std::string> combining = {"combined:"};
    for (std::string& line : wrapped(strided_combining_words(k), box_chars, combining_lines)) {
        combining.push_back(std::move(line));
    }
    std::size_t above = d.add(std::move(combining), 1);
    d.link(root, above);
    std::int32_t at = counts.front() + counts[1];
    std::vector<std::size_t> later;
    for (std::size_t p = 1; p < k.widths.size(); ++p) {
        const std::int32_t values = counts[p + 1], w = k.widths[p];
        later.push_back(d.add({values == 0 ? "no step of " + std::to_string(w)
                                           : "\u00d7" + std::to_string(values / w) +
                                                 (values / w == 1 ? " step of " : " steps of ") + std::to_string(w),
                               values == 0 ? "too few values left" : range_words(at, values),
                               "folded to " + std::to_string(w) + " sums first"},
                              0));
        at += values;
    }
    int level = 2;
    for (auto p = later.rbegin(); p != later.rend(); ++p, ++level) {
        d.set_level(*p, level);
        d.link(above, *p);
        above = *p;
    }
    d.link(above, add_first_phase(d, k, counts[1], level));
    if (counts.back() > 0) {
        d.link(root, d.add({"tail: " + range_words(n - counts.back(), counts.back()), "after the last full step",
                            "added one by one"},
                           1, true));
    }
    return d.svg(title, root);
}

}  // namespace

std::string result_svg(const reveal_result& r) {
    std::vector<std::string> title = {"reveal: " + verdict_text(r.kind) +
                                      (r.members.empty() ? "" : " = " + r.members.front()) + ", " +
                                      std::to_string(r.n) + " values, " + std::to_string(r.requests) + " requests"};
    for (std::string& line : wrapped(r.described.words, title_chars, title_lines)) title.push_back(std::move(line));
    drawing d;
    if (!r.revealed && !r.fused) {
        const std::size_t only = d.add({verdict_text(r.kind), reason_text(r.reason)}, 0);
        return d.svg(title, only);
    }
    if (r.fused) {
        const fused_tree& ft = *r.fused;
        std::vector<std::int32_t> sizes(static_cast<std::size_t>(ft.n) + ft.additions.size(), 1);
        for (std::size_t k = 0; k < ft.additions.size(); ++k) {
            sizes[ft.n + k] = 0;
            for (const node_id o : ft.additions[k]) sizes[ft.n + k] += sizes[o];
        }
        return d.svg(title, add_fused_subtree(d, ft, sizes, static_cast<node_id>(sizes.size()) - 1, 0));
    }
    const tree& t = *r.revealed;
    if (r.described.kernel) return kernel_svg(d, title, *r.described.kernel, t.n);
    const node_facts f = facts_of(t);
    if (r.described.parts.empty()) return d.svg(title, add_subtree(d, t, f, f.root(), 0));
    std::vector<std::string> top = {"total of " + std::to_string(t.n) + " values"};
    for (std::string& line : wrapped(r.described.combined, box_chars, box_lines - 1)) top.push_back(std::move(line));
    const std::size_t root = d.add(std::move(top), 0);
    const std::vector<part_run> runs = drawn_runs(r.described.parts);
    for (const part_run& run : runs) d.link(root, d.add(run_lines(run, runs.size() != r.described.parts.size()), 1));
    return d.svg(title, root);
}

namespace {

// Groups of outputs drawn at most; the others are counted in the last line.
constexpr std::size_t max_groups_drawn = 16;

// Returns the number after `name="` in a drawing's first tag.
int attribute(const std::string& svg, const std::string& name) {
    const std::size_t at = svg.find(name + "=\"");
    return at == std::string::npos ? 0 : std::stoi(svg.substr(at + name.size() + 2));
}

}  // namespace

std::string outputs_svg(const outputs_result& r) {
    if (r.results.size() == 1) return result_svg(r.results.front());
    std::string body;
    int width = 0, height = margin;
    const auto line = [&](const std::string& words) {
        height += line_height;
        body += text_at(margin, height, words, true);
        height += box_padding;
    };
    line("reveal: " + std::to_string(r.results.size()) + " outputs of " + std::to_string(r.n) + " values, " +
         std::to_string(r.groups.size()) + " groups revealed alike, " + std::to_string(r.requests) + " requests");
    for (std::size_t i = 0; i < r.groups.size() && i < max_groups_drawn; ++i) {
        const output_group& g = r.groups[i];
        line("outputs " + runs_text({g.outputs.begin(), g.outputs.end()}) + ", over " +
             (static_cast<std::int32_t>(g.support.size()) == r.n ? "every value" : "values " + runs_text(g.support)));
        std::string drawing = result_svg(r.results[static_cast<std::size_t>(g.first)]);
        const int w = attribute(drawing, "width"), h = attribute(drawing, "height");
        drawing.replace(0, std::string("<svg ").size(), "<svg x=\"0\" y=\"" + std::to_string(height) + "\" ");
        body += drawing;
        width = std::max(width, w);
        height += h;
    }
    if (r.groups.size() > max_groups_drawn)
        line("and " + std::to_string(r.groups.size() - max_groups_drawn) + " more groups (--json lists them)");
    height += margin;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) +
           "\" font-family=\"sans-serif\" font-size=\"" + std::to_string(font_size) +
           "\">\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n" + body + "</svg>\n";
}

}  // namespace shufadd::reveal
