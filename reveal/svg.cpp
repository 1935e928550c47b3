// The drawing: boxes in levels, each parent centred over its children, lines between them.
#include "reveal/svg.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <utility>

#include "reveal/shapes.h"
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

// Returns "value i" or "values i to j".
std::string range_words(std::int32_t first, std::int32_t count) {
    return count == 1 ? "value " + std::to_string(first)
                      : "values " + std::to_string(first) + " to " + std::to_string(first + count - 1);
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
    std::size_t add(std::vector<std::string> lines, int level) {
        boxes_.push_back({std::move(lines), {}, 0, level});
        return boxes_.size() - 1;
    }
    // Draws child under parent.
    void link(std::size_t parent, std::size_t child) { boxes_[parent].children.push_back(child); }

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
                   "\" rx=\"" + std::to_string(corner_radius) + "\" fill=\"#eef3fb\" stroke=\"#345\"/>\n";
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
    if (r.count == 1) {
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

}  // namespace

std::string result_svg(const reveal_result& r) {
    std::vector<std::string> title = {"reveal: " + verdict_text(r.kind) +
                                      (r.members.empty() ? "" : " = " + r.members.front()) + ", " +
                                      std::to_string(r.n) + " values, " + std::to_string(r.requests) + " requests"};
    for (std::string& line : wrapped(r.described.words, title_chars, title_lines)) title.push_back(std::move(line));
    drawing d;
    if (!r.revealed) {
        const std::size_t only = d.add({verdict_text(r.kind), reason_text(r.reason)}, 0);
        return d.svg(title, only);
    }
    const tree& t = *r.revealed;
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
