// Reading a program's lines from a file of SEED,LINE rows instead of running it.
#include <charconv>
#include <map>
#include <set>

#include "common/error.h"
#include "common/report_line.h"
#include "common/shown_text.h"
#include "explain/explain.h"
#include "process/program_text.h"

namespace shufadd::explain {

namespace {

// Characters of a bad row shown in a message.
constexpr std::size_t shown_characters = 40;

// Returns text as a message quotes it: in double quotes, escaped (a byte-order mark too), and
// cut at shown_characters.
std::string shown(const std::string& text) { return process::quoted_output(text, shown_characters); }

// Returns the seed and line of a lines file's row "SEED,LINE"; throws a work_error whose subject
// is where (the file and line) if it is anything else.
observation parse_row(const std::string& row, const std::string& where) {
    if (row.starts_with(process::byte_order_mark)) {
        throw work_error(where, shown(row) + " starts with a byte-order mark, not SEED,LINE");
    }
    const std::size_t comma = row.find(',');
    if (comma == std::string::npos) throw work_error(where, shown(row) + " is not SEED,LINE");
    std::int32_t seed = 0;
    const char* const seed_end = row.data() + comma;
    const auto [stop, error] = std::from_chars(row.data(), seed_end, seed);
    if (comma == 0 || error != std::errc() || stop != seed_end) {
        throw work_error(where, shown(row.substr(0, comma)) + " is not a seed (a signed 32-bit decimal)");
    }
    const read_line got = read_hex_line(std::string_view(row).substr(comma + 1));
    if (got.fault != line_fault::none) {
        throw work_error(where,
                         shown(row.substr(comma + 1)) + " is not a report line: " + line_fault_reason(got.fault));
    }
    return {seed, got.bits};
}

}  // namespace

std::vector<observation> read_lines_file(const std::string& text, const std::string& name,
                                         std::span<const std::int32_t> required) {
    std::set<std::int32_t> seeds;
    std::vector<observation> lines;
    std::size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string row = text.substr(start, end - start);
        start = end + 1;
        if (!row.empty() && row.back() == '\r') row.pop_back();
        if (row.empty() || (number == 1 && row == "seed,line")) continue;
        const observation o = parse_row(row, shown_path(name) + ":" + std::to_string(number));
        seeds.insert(o.seed);
        lines.push_back(o);
    }
    for (const std::int32_t seed : required) {
        if (!seeds.contains(seed)) {
            throw work_error(shown_path(name), "no line for seed " + std::to_string(seed) +
                                                   "; every seed of `shufadd explain --print-seeds` is needed");
        }
    }
    return lines;
}

}  // namespace shufadd::explain
