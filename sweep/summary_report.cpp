/*
 * Turns a summary into a readable text table and an SVG plot. Both measure each kind of line from
 * the exact sum of its own table through distances(), so the summary must hold at least one seed.
 * The text covers the whole spread of distances in bins, while the plot cuts off the rare tails
 * and counts what it leaves out. The plot's constructor settles the scales once, and its const
 * write methods then draw with them through the same coordinate functions.
 */
#include "sweep/summary_report.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <string>

namespace shufadd::sweep {

namespace {

// Decimal digits that identify a binary64 number uniquely.
constexpr int round_trip_digits = 17;
// Most rows of the text histogram; wider spreads are shown in bins of several distances.
constexpr std::int64_t max_text_bins = 30;

// Share of seeds at each end that the plot may leave out to keep its bulk wide.
constexpr double plotted_tail = 0.0005;

// Returns the smallest distance at or below which lies at least share of the seeds.
std::int64_t quantile(const distance_stats& stats, std::uint64_t seeds, double share) {
    // The histogram is ordered by distance, so adding counts from the start walks up from the
    // smallest one. With 10000 seeds and a share of 0.0005, 5 are wanted: counts of 3 at −4 and 4
    // at −3 give 3, then 7, so the result is −3.
    const double wanted = share * static_cast<double>(seeds);
    std::uint64_t seen = 0;
    for (const auto& [d, n] : stats.histogram) {
        seen += n;
        if (static_cast<double>(seen) >= wanted) return d;
    }
    // Reached only if the histogram holds fewer seeds than wanted.
    return stats.max;
}

// Returns a tick spacing of 1, 2 or 5 times a power of ten giving at most about 12 ticks.
std::int64_t nice_step(std::int64_t span) {
    // Tries 1, 2, 5, 10, 20, 50 and so on until the truncated quotient is at most 12. A span of
    // 100 gives 100, 50, 20 and then 10, so the step is 10; a span of 25 takes step 2, since 25 /
    // 2 truncates to 12.
    for (std::int64_t power = 1;; power *= 10) {
        for (const std::int64_t factor : {1, 2, 5}) {
            if (span / (factor * power) <= 12) return factor * power;
        }
    }
}

std::string range_text(const summary& s) {
    std::string text;
    for (const auto& r : s.ranges) {
        if (!text.empty()) text += ", ";
        text += std::to_string(r.first) + " … " + std::to_string(r.last);
    }
    return text;
}

// The SVG plot of a summary: the two distance histograms side by side in each bin, over all
// but the rarest seeds, so that the bulk stays wide; the extremes are named below it.
class svg_plot {
public:
    // Picture size and the margins around the plot area, in SVG user units.
    static constexpr double width = 860, height = 510, left = 80, right = 30, top = 60, bottom = 80;
    // 750 by 370 units with the margins above.
    static constexpr double plot_w = width - left - right, plot_h = height - top - bottom;
    static constexpr int y_ticks = 5;

    // Zero takes part in both the minimum and the maximum, so the exact sum is inside the plotted
    // range even when all lines lie to one side of it. One more distance is added at each end as a
    // margin. Quantiles of −3 and 4 give a range of −4 to 5, which is 10 bins of 75 units.
    svg_plot(const summary& s, const exact_sums& exact)
        : seeds_(s.seeds),
          strict_(distances(s.strict, exact.strict)),
          relaxed_(distances(s.relaxed, exact.relaxed)),
          low_(std::min({quantile(strict_, seeds_, plotted_tail), quantile(relaxed_, seeds_, plotted_tail),
                         std::int64_t{0}}) -
               1),
          high_(std::max({quantile(strict_, seeds_, 1 - plotted_tail), quantile(relaxed_, seeds_, 1 - plotted_tail),
                          std::int64_t{0}}) +
                1),
          bin_w_(plot_w / static_cast<double>(high_ - low_ + 1)) {
        double peak = 0;  // largest share of seeds at one distance, in percent
        for (const auto* stats : {&strict_, &relaxed_}) {
            for (const auto& [d, n] : stats->histogram) {
                peak = std::max(peak, share(n));
                // Counts lines, not distinct seeds: a seed whose strict and relaxed lines both
                // fall outside adds two.
                if (d < low_ || d > high_) outside_ += n;
            }
        }
        // Rounds up to a multiple of 5 so that the five tick intervals are whole percentages: a
        // peak of 12.3 gives 15, with ticks every 3. Any counted seed makes the peak positive, so
        // y_of never divides by zero.
        y_max_ = std::ceil(peak / y_ticks) * y_ticks;
    }

    // Horizontal grid lines and their labels, in percent of the seeds.
    void write_grid(std::FILE* out) const {
        for (int t = 0; t <= y_ticks; ++t) {
            const double at = y_max_ * t / y_ticks, y = y_of(at);
            std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", left, y,
                         left + plot_w, y);
            std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g %%</text>\n", left - 8, y + 4, at);
        }
    }

    // Bars: strict and relaxed side by side in each bin, translucent so that both show.
    void write_bars(std::FILE* out) const {
        // Offsets are fractions of a bin. With bars 0.4 wide, strict fills 0.1 to 0.5 and relaxed
        // 0.5 to 0.9, which leaves a gap between neighbouring distances.
        const struct {
            const distance_stats* stats;
            const char* colour;
            double offset;
        } series[] = {{&strict_, strict_colour, 0.1}, {&relaxed_, relaxed_colour, 0.5}};
        for (const auto& kind : series) {
            for (const auto& [d, n] : kind.stats->histogram) {
                if (d < low_ || d > high_) continue;
                // The bin of distance d is centred on x_of(d), so it starts half a distance
                // earlier and the tick label stands under its middle.
                const double x = x_of(static_cast<double>(d) - 0.5) + kind.offset * bin_w_;
                // SVG y grows downwards, so y is the top of the bar and the height reaches from
                // there to the baseline.
                std::fprintf(out,
                             "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
                             "fill-opacity=\"0.8\"/>\n",
                             x, y_of(share(n)), 0.4 * bin_w_, top + plot_h - y_of(share(n)), kind.colour);
            }
        }
    }

    // The exact sum, at distance zero, and both exact sums' bit patterns under the title.
    void write_exact_sum(std::FILE* out, const exact_sums& exact) const {
        std::fprintf(out,
                     "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\" "
                     "stroke-dasharray=\"6 4\"/>\n",
                     x_of(0), top, x_of(0), top + plot_h);
        std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\">exact sum</text>\n", x_of(0) + 6, top + 14);
        std::fprintf(out,
                     "<text x=\"%.0f\" y=\"48\" font-size=\"12\" text-anchor=\"middle\">exact sums, "
                     "correctly rounded: strict table %016" PRIx64 ", relaxed table %016" PRIx64 "</text>\n",
                     width / 2, exact.strict, exact.relaxed);
    }

    // Axes, x ticks, the axis titles and the extremes below the plot.
    void write_axes(std::FILE* out) const {
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", left,
                     top + plot_h, left + plot_w, top + plot_h);
        std::fprintf(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"black\"/>\n", left, top, left,
                     top + plot_h);
        const std::int64_t step = nice_step(high_ - low_);
        // Starts at the multiple of step at or below low_, so that zero gets a label. The
        // remainder of a negative number is negative in C++, hence the added step and second
        // remainder: for low_ −13 and step 5, −3 becomes 2 and the start is −15. That lies left of
        // the plot and is skipped, so the first label is −10.
        for (std::int64_t d = low_ - ((low_ % step) + step) % step; d <= high_; d += step) {
            if (d < low_) continue;
            std::fprintf(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%+" PRId64 "</text>\n",
                         x_of(static_cast<double>(d)), top + plot_h + 20, d);
        }
        std::fprintf(out,
                     "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">distance from the exact sum "
                     "(units in the last place)</text>\n",
                     left + plot_w / 2, height - 30);
        // The extremes come from the full statistics, not from the plotted range, so the cut tails
        // are still reported.
        std::fprintf(out,
                     "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"11\" fill=\"#555\">"
                     "extremes: strict %+" PRId64 " … %+" PRId64 ", relaxed %+" PRId64 " … %+" PRId64 "; %" PRIu64
                     " lines beyond the plotted range</text>\n",
                     left + plot_w / 2, height - 10, strict_.min, strict_.max, relaxed_.min, relaxed_.max, outside_);
        std::fprintf(out,
                     "<text transform=\"translate(22 %.1f) rotate(-90)\" text-anchor=\"middle\">"
                     "share of seeds</text>\n",
                     top + plot_h / 2);
    }

    // Sits inside the plot area, placed from its right edge, and uses the same colour constants as
    // the bars.
    void write_legend(std::FILE* out) const {
        std::fprintf(out,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"14\" fill=\"%s\"/>"
                     "<text x=\"%.1f\" y=\"%.1f\">strict (shufadd_plain, shufadd_unrolled), mean %+.2f</text>\n",
                     left + plot_w - 390, top + 30, strict_colour, left + plot_w - 370, top + 42, strict_.mean);
        std::fprintf(out,
                     "<rect x=\"%.1f\" y=\"%.1f\" width=\"14\" height=\"14\" fill=\"%s\"/>"
                     "<text x=\"%.1f\" y=\"%.1f\">relaxed (shufadd_relaxed), mean %+.2f</text>\n",
                     left + plot_w - 390, top + 52, relaxed_colour, left + plot_w - 370, top + 64, relaxed_.mean);
    }

private:
    // The colours of the two kinds of line.
    static constexpr const char* strict_colour = "#1f77b4";
    static constexpr const char* relaxed_colour = "#ff7f0e";

    // Returns n seeds as a percentage of the summary's seeds.
    double share(std::uint64_t n) const { return 100.0 * static_cast<double>(n) / static_cast<double>(seeds_); }
    // Maps low_ to the left edge; d is a double so that bin edges between two distances can be
    // placed too.
    double x_of(double d) const { return left + (d - static_cast<double>(low_)) * bin_w_; }
    // Turns the axis over for SVG: 0 percent lands on the baseline and y_max_ on the top edge.
    double y_of(double percent) const { return top + plot_h * (1 - percent / y_max_); }

    // Members are initialised in this order, whatever the constructor's list says: the range needs
    // the seeds and both statistics, and the bin width needs the range. Keep the order when adding
    // or moving fields.
    std::uint64_t seeds_;
    distance_stats strict_, relaxed_;
    // Both ends are inclusive.
    std::int64_t low_, high_;  // the distances plotted
    double bin_w_;
    double y_max_ = 0;
    std::uint64_t outside_ = 0;  // seeds, of both kinds, beyond the plotted distances
};

}  // namespace

// Unlike the plot, the table leaves no distance out.
void write_text(std::FILE* out, const summary& s, const exact_sums& exact, unsigned threads) {
    const distance_stats strict = distances(s.strict, exact.strict);
    const distance_stats relaxed = distances(s.relaxed, exact.relaxed);
    std::fprintf(out, "seeds swept               %" PRIu64 " (%s)\n", s.seeds, range_text(s).c_str());
    std::fprintf(out, "distinct lines            strict %zu, relaxed %zu\n", s.strict.size(), s.relaxed.size());
    std::fprintf(out, "relaxed line = strict     %" PRIu64 " seeds (%.2f %%)\n", s.agreeing,
                 100.0 * static_cast<double>(s.agreeing) / static_cast<double>(s.seeds));
    std::fprintf(out, "exact sum, strict table   %016" PRIx64 "  %.*g\n", exact.strict, round_trip_digits,
                 std::bit_cast<double>(exact.strict));
    std::fprintf(out, "exact sum, relaxed table  %016" PRIx64 "  %.*g\n", exact.relaxed, round_trip_digits,
                 std::bit_cast<double>(exact.relaxed));
    std::fprintf(out, "\ndistance from the exact sum (units in the last place), seeds per distance:\n");
    std::fprintf(out, "%17s %12s %12s\n", "ulps", "strict", "relaxed");
    const std::int64_t low = std::min(strict.min, relaxed.min), high = std::max(strict.max, relaxed.max);
    // The added 1 keeps the width from being zero when all lines share one distance. A span of 29
    // gives bins of 1, a span of 95 bins of 4.
    const std::int64_t bin = (high - low) / max_text_bins + 1;
    // Sums the seeds from one distance to another, both included. Distances that never occurred
    // have no entry, so lower_bound finds the next one present, and an empty bin gives 0.
    const auto count = [](const distance_stats& stats, std::int64_t from, std::int64_t to) {
        std::uint64_t n = 0;
        for (auto it = stats.histogram.lower_bound(from); it != stats.histogram.end() && it->first <= to; ++it) {
            n += it->second;
        }
        return n;
    };
    // Same handling of negative remainders as for the plot's ticks: low −7 with bins of 4 starts
    // at −8, so one bin edge falls on zero.
    const std::int64_t aligned = low - ((low % bin) + bin) % bin;  // bins start at multiples of bin
    for (std::int64_t from = aligned; from <= high; from += bin) {
        // The last bin is cut at high so that its label names no distance beyond the largest
        // found.
        const std::int64_t to = std::min(high, from + bin - 1);
        const std::string label = from == to ? std::to_string(from) : std::to_string(from) + " … " + std::to_string(to);
        std::fprintf(out, "%17s %12" PRIu64 " %12" PRIu64 "\n", label.c_str(), count(strict, from, to),
                     count(relaxed, from, to));
    }
    std::fprintf(out, "%17s %+12.3f %+12.3f\n", "mean", strict.mean, relaxed.mean);
    // The first seed belongs to the strict extreme and the second to the relaxed one.
    std::fprintf(out, "%17s %+12" PRId64 " %+12" PRId64 "   first at seeds %" PRId64 " and %" PRId64 "\n", "min",
                 strict.min, relaxed.min, strict.first_seed_at_min, relaxed.first_seed_at_min);
    std::fprintf(out, "%17s %+12" PRId64 " %+12" PRId64 "   first at seeds %" PRId64 " and %" PRId64 "\n", "max",
                 strict.max, relaxed.max, strict.first_seed_at_max, relaxed.first_seed_at_max);
    // After a merge the seconds are the times of the sweeps added up, so this is their average
    // speed, not that of the merge.
    const double rate = static_cast<double>(s.seeds) / s.seconds;
    if (threads > 0) {
        std::fprintf(out, "\ntime                      %.3f s, %.0f seeds/s on %u %s\n", s.seconds, rate, threads,
                     threads == 1 ? "thread" : "threads");
    } else {
        std::fprintf(out, "\ntime                      %.3f s in the merged sweeps, %.0f seeds/s\n", s.seconds, rate);
    }
}

void write_svg(std::FILE* out, const summary& s, const exact_sums& exact) {
    const svg_plot plot(s, exact);
    std::fprintf(out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                 "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" font-size=\"13\">\n",
                 svg_plot::width, svg_plot::height, svg_plot::width, svg_plot::height);
    std::fprintf(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");
    std::fprintf(out,
                 "<text x=\"%.0f\" y=\"28\" font-size=\"17\" text-anchor=\"middle\">"
                 "Distance of each seed's total from the exact sum, %" PRIu64 " seeds</text>\n",
                 svg_plot::width / 2, s.seeds);
    // SVG paints in document order: the grid goes under the bars, the exact-sum line and axes over
    // them, and the legend on top.
    plot.write_grid(out);
    plot.write_bars(out);
    plot.write_exact_sum(out, exact);
    plot.write_axes(out);
    plot.write_legend(out);
    std::fprintf(out, "</svg>\n");
}

}  // namespace shufadd::sweep
