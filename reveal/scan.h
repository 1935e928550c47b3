// A scan: one routine revealed over many sizes, under each value of an environment variable and
// at each offset of its values in the adapter's buffer, and where its tree changes shape.
//
// A list of sizes is revealed as given. A range A..B is sampled at its ends and at every power
// of two and 1.5 × power of two between them. Each size's description gives readings of its
// shape that hold for any N (the same lanes, the same block size or number of chunks, each part
// and the parts' totals summed alike), with the additions they make over any count of values;
// a reading holds at a size when its additions make that size's tree, whichever size gave it.
// The sizes form segments, the longest runs of consecutive sizes one reading holds for; a range
// is bisected between two segments until the last size of one and the first of the next are
// found (at most max_bisections reveals a run). Trees of one size under different settings are
// compared addition by addition.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "reveal/reveal.h"
#include "reveal/shapes.h"

namespace shufadd::reveal {

// Most sizes a list of sizes may hold.
inline constexpr std::size_t max_listed_sizes = 64;
// Most values an environment variable or the offsets may take in one scan.
inline constexpr std::size_t max_setting_values = 16;
// Most reveals a run spends bisecting a range between its samples.
inline constexpr std::int32_t max_bisections = 48;
// Largest offset of the values in the adapter's buffer, in elements: under a 4096-byte page.
inline constexpr std::int32_t max_offset = 511;
// The variable through which the adapters take the offset of the values in their buffer.
inline constexpr const char* offset_variable = "SHUFADD_OFFSET";

// The sizes a scan reveals: a list as given, or a range's ends.
struct size_plan {
    std::vector<std::int32_t> sizes;  // ascending: the list, or the range's samples
    bool range = false;
    std::int32_t low = 0, high = 0;  // the range's ends, or the list's least and most
};

// Returns the sizes text names: "N" , "N1,N2,..." or "A..B". Throws an input_error of option
// naming the text and what is wrong: a size not from 2 to max_values (why, when above), a size
// listed twice, a range whose ends are reversed, more than max_listed_sizes sizes.
size_plan parse_sizes(std::string_view text, const std::string& option, const std::string& beyond_max = "");

// Returns the samples of the range low..high: its ends and the powers of two and 1.5 × powers
// of two between them, ascending.
std::vector<std::int32_t> range_samples(std::int32_t low, std::int32_t high);

// One dimension of settings: an environment variable and the values it takes.
struct setting {
    std::string name;                 // the variable
    std::vector<std::string> values;  // in the order given
    std::string label;                // how the text names it: the variable, or "offset"
};

// Returns the setting text names: "VAR=v1,v2,...". Throws an input_error of option when it has
// no '=', a name that is not a variable's, no value, an empty or repeated value, or more than
// max_setting_values values.
setting parse_setting(std::string_view text, const std::string& option);

// Returns the offsets text names ("K1,K2,..." or "A..B", each from 0 to max_offset) as the
// setting of offset_variable. Throws an input_error of option as parse_setting does.
setting parse_offsets(std::string_view text, const std::string& option);

// One reading of a result's shape, comparable across sizes: a key, words that hold for any N,
// and, for a tree of a shape reveal names, the shape's additions over any count of values.
struct shape_reading {
    std::string key;
    std::string words;
    summation sum;  // empty: the reading is compared by its key alone
};

// The readings of a result's shape, the description's own first: T chunks of one size are also
// blocks of N / T values, blocks without a tail chunks.
struct scan_shape {
    std::vector<shape_reading> readings;
    // Returns the words of the first reading.
    const std::string& words() const;
};

// Returns the shape of r for comparing it with other sizes' results.
scan_shape shape_of(const reveal_result& r);

// Returns whether reading holds for r: its additions make r's tree, or, without them, r has a
// reading of its key.
bool reproduces(const shape_reading& reading, const reveal_result& r);

// A run of consecutive sizes revealed with one shape.
struct shape_segment {
    std::int32_t first = 0, last = 0;  // the least and the most size revealed with it
    bool exact_start = true;           // the size before first was revealed with another shape
    scan_shape shape;
};

// The sizes revealed under one combination of settings.
struct scan_run {
    std::vector<std::string> values;     // one value of each setting
    std::vector<reveal_result> results;  // by size, ascending
    std::vector<shape_segment> segments;
};

// Where a scan stopped: the size and settings it was revealing and why.
struct scan_stop {
    std::int32_t n = 0;  // 0: after the run's last size, as its routine ended
    std::size_t run = 0;
    std::string message;
};

struct scan_result {
    size_plan plan;
    std::vector<setting> settings;
    std::vector<scan_run> runs;  // every combination of the settings' values, the last fastest
    std::optional<scan_stop> stopped;
    std::int64_t requests = 0;
    double seconds = 0;
};

// Returns result r for size n under run (an index of runs): the caller reveals it, or throws.
using reveal_at = std::function<reveal_result(std::size_t run, std::int32_t n)>;
// Told of each result as soon as it is revealed.
using on_revealed = std::function<void(const scan_result& so_far, std::size_t run, const reveal_result& r)>;
// Called once a run's sizes are all revealed (to end its routine), or throws.
using on_run_end = std::function<void(std::size_t run)>;

// Returns the scan of plan under every combination of settings, revealing through reveal; a
// shufadd::error that one reveal, told or ended throws stops the scan there (stopped says where
// and why), keeping the sizes already revealed.
scan_result scan(const size_plan& plan, const std::vector<setting>& settings, const reveal_at& reveal,
                 const on_revealed& told = {}, const on_run_end& ended = {});

// Returns run's settings as the text shows them ("OMP_NUM_THREADS=2, offset 1"; "" for none).
std::string run_label(const scan_result& s, std::size_t run);

// Returns the summary of one run: each shape with the sizes it holds for.
std::string run_summary(const scan_result& s, const scan_run& run);

// Returns, for each setting, at which sizes the tree depends on it ("" without settings).
std::vector<std::string> dependence_words(const scan_result& s);

// Returns where the scan stopped: "at N = 200 (OMP_NUM_THREADS=2)" ("" when it did not).
std::string stop_words(const scan_result& s);

// Returns one line of the text for a revealed size.
std::string size_line(const reveal_result& r);

// Returns the scan's text after its sizes' lines: the summaries, the dependences, where it
// stopped, the requests and time.
std::string scan_text(const scan_result& s);

// Returns the scan as JSON: the plan, each run's results and summary, the dependences.
nlohmann::json scan_json(const scan_result& s);

}  // namespace shufadd::reveal
