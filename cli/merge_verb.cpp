// shufadd merge SUMMARY... [--json FILE] [--svg FILE]: the summary of the union of sweeps
// of disjoint ranges.
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/arguments.h"
#include "cli/verb.h"
#include "common/error.h"
#include "common/exit_status.h"
#include "common/shown_text.h"
#include "files/outputs.h"
#include "sweep/json_fields.h"
#include "sweep/summary_json.h"
#include "sweep/summary_output.h"

namespace shufadd::cli {

using namespace shufadd::files;

namespace {

using namespace shufadd::sweep;

class merge_verb : public verb {
public:
    void add_options(CLI::App& app) override {
        app.add_option("summaries", inputs_, "JSON summaries written by --json")->required()->type_name("FILE");
        json_option_ = app.add_option("--json", json_path_, "write the combined summary as JSON")->type_name("FILE");
        svg_option_ =
            app.add_option("--svg", svg_path_, "write the combined histograms as an SVG plot")->type_name("FILE");
    }

    int run(int&) override {
        check_paths();
        const workload w;
        const auto json = open_output("--json", json_path_);
        const auto svg = open_output("--svg", svg_path_);
        summary combined;
        for (const auto& path : inputs_) {
            try {
                merge_into(combined, read_summary_text(read_whole_file(path, "a summary", max_json_file_bytes), w));
            } catch (shufadd::error& e) {
                e.within(shown_path(path));
                throw;
            }
        }
        commit_summary_files(json.get(), svg.get(), combined, w.identity);
        print_summary(combined, w.identity.exact, 0);
        return exit_ok;
    }

private:
    // Throws an input_error for an empty output path, or two outputs, or an output and an input,
    // that are one file.
    void check_paths() const {
        check_not_empty("--json", given(json_option_, json_path_));
        check_not_empty("--svg", given(svg_option_, svg_path_));
        check_distinct({{"--json", json_path_}, {"--svg", svg_path_}});
        // An output that is an input would be replaced by the merge it is read for.
        for (const auto& input : inputs_) {
            check_distinct({{"--json", json_path_}, {"--svg", svg_path_}, {"the summary " + shown_path(input), input}});
        }
    }

    std::vector<std::string> inputs_;
    std::string json_path_, svg_path_;
    CLI::Option* json_option_ = nullptr;
    CLI::Option* svg_option_ = nullptr;
};

}  // namespace

std::unique_ptr<verb> make_merge_verb() { return std::make_unique<merge_verb>(); }

}  // namespace shufadd::cli
