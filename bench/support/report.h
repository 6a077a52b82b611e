// Results as bench/run collects them: one line per comparison, a figure against its anchor
// measured in the same run, the ratio between them and the goal for that ratio.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

// The value below which `fraction` of the samples lie (0.5 is the median); 0 for none.
double Percentile(std::vector<double> samples, double fraction);
inline double Median(std::vector<double> samples) {
    return Percentile(std::move(samples), 0.5);
}

// Resident memory of a process in KiB (this one when `pid` is 0), or -1.
double ResidentKiB(pid_t pid = 0);

enum class Goal {
    kAtMost,        // met when ratio <= limit
    kAtLeast,       // met when ratio >= limit
    kNone,          // shown for reference
    kAtMostAbove,   // met when figure - anchor <= limit, in the figure's unit
    kFigureAtMost,  // met when figure <= limit, in the figure's unit
};

struct Row {
    std::string what;
    double figure;
    double anchor;
    std::string unit;
    std::string anchorName;
    Goal goal = Goal::kNone;
    double limit = 0;
};

// Prints "ROW|what|figure unit|anchor name: figure unit|ratio|goal|met" on standard output.
void Print(const Row& row);

// Prints "NOTE|text" on standard output: what bench/run shows below the table.
void Note(const std::string& text);

// A figure and its anchor measured side by side in each of several rounds.
struct RoundsRow {
    std::string what;
    std::vector<double> figures;
    std::vector<double> anchors;  // one beside each figure
    std::string unit;
    std::string anchorName;
    Goal goal = Goal::kNone;
    double limit = 0;
};

// Prints a row as above with the medians of figure, anchor and the rounds' ratios, each
// followed by the least and greatest round, "412 [380..460] ms"; the goal must hold in every
// round.
void Print(const RoundsRow& row);

}  // namespace bench
