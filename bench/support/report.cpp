/*
 * Turns measured figures into text lines with fields separated by bars. Both kinds of row take
 * their verdict from Met and the goal's wording from GoalText, so a new goal needs a case in each.
 * Rows of several rounds are judged round by round; their medians and spreads are only shown.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {

double Percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Adding 0.5 rounds to the nearest rank. Four samples at 0.5 give 1.5 + 0.5 = 2, the third
    // smallest: an even count yields the upper middle sample, not an average.
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

double ResidentKiB(pid_t pid) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The rest of the line is blanks, a number and its unit; stod skips the blanks and stops
        // at the unit.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    }
    return -1;
}

namespace {

std::string Number(double value) {
    char text[64];
    // Large and whole values print without decimals, since %.3g would turn 1234 into 1.23e+03. So
    // 412.6 becomes 413 and 3.14159 becomes 3.14.
    if (std::fabs(value) >= 100 || value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string WithUnit(const std::string& text, const std::string& unit) {
    return unit.empty() ? text : text + " " + unit;
}

std::string Figure(double value, const std::string& unit) {
    return WithUnit(Number(value), unit);
}

std::string RatioText(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", ratio);
    return text;
}

// The goals that compare the figure itself, not the ratio, with their limit.
bool InUnits(Goal goal) {
    return goal == Goal::kAtMostAbove || goal == Goal::kFigureAtMost;
}

bool Met(Goal goal, double limit, double figure, double anchor) {
    // A zero anchor stands for ratio 0 to avoid the division; the goals in units do not use the
    // ratio.
    const double ratio = anchor != 0 ? figure / anchor : 0;
    switch (goal) {
        case Goal::kAtMost:
            return ratio <= limit;
        case Goal::kAtLeast:
            return ratio >= limit;
        case Goal::kAtMostAbove:
            return figure - anchor <= limit;
        case Goal::kFigureAtMost:
            return figure <= limit;
        case Goal::kNone:
            break;
    }
    return true;
}

std::string GoalText(Goal goal, double limit, const std::string& unit) {
    switch (goal) {
        case Goal::kAtMost:
            return "<= " + RatioText(limit);
        case Goal::kAtLeast:
            return ">= " + RatioText(limit);
        case Goal::kAtMostAbove:
            return "<= anchor + " + Figure(limit, unit);
        case Goal::kFigureAtMost:
            return "<= " + Figure(limit, unit);
        case Goal::kNone:
            break;
    }
    return "-";
}

std::string MetText(bool goalSet, bool met) {
    return !goalSet ? "-" : met ? "yes" : "NO";
}

// "412 [380..460]": the median, then the least and the greatest.
std::string Spread(const std::vector<double>& values, std::string (*show)(double)) {
    // Both iterators are dereferenced, so values must not be empty; Print returns early when there
    // are no rounds.
    const auto [least, greatest] = std::minmax_element(values.begin(), values.end());
    return show(Median(values)) + " [" + show(*least) + ".." + show(*greatest) + "]";
}

}  // namespace

void Print(const Row& row) {
    // A goal in units can be judged against a zero anchor, but there is no ratio to show; for the
    // other goals the column reads 0.00.
    const bool noRatio = InUnits(row.goal) && row.anchor == 0;
    const std::string ratio =
        noRatio ? "-" : RatioText(row.anchor != 0 ? row.figure / row.anchor : 0);
    const std::string met =
        MetText(row.goal != Goal::kNone, Met(row.goal, row.limit, row.figure, row.anchor));
    std::printf("ROW|%s|%s|%s: %s|%s|%s|%s\n", row.what.c_str(),
                Figure(row.figure, row.unit).c_str(), row.anchorName.c_str(),
                Figure(row.anchor, row.unit).c_str(), ratio.c_str(),
                GoalText(row.goal, row.limit, row.unit).c_str(), met.c_str());
    std::fflush(stdout);
}

void Note(const std::string& text) {
    std::printf("NOTE|%s\n", text.c_str());
    std::fflush(stdout);
}

void Print(const RoundsRow& row) {
    const std::string goal = GoalText(row.goal, row.limit, row.unit);
    // Figures and anchors are compared in pairs, so the shorter list sets the number of rounds.
    const std::size_t rounds = std::min(row.figures.size(), row.anchors.size());
    // Nothing measured counts as NO whatever the goal, and the spreads below need at least one
    // value.
    if (rounds == 0) {
        std::printf("ROW|%s|-|%s: -|-|%s|NO\n", row.what.c_str(), row.anchorName.c_str(),
                    goal.c_str());
        std::fflush(stdout);
        return;
    }
    std::vector<double> ratios, differences;
    std::size_t roundsMet = 0;
    bool anchorZero = false;
    for (std::size_t i = 0; i < rounds; ++i) {
        anchorZero |= row.anchors[i] == 0;
        ratios.push_back(row.anchors[i] != 0 ? row.figures[i] / row.anchors[i] : 0);
        differences.push_back(row.figures[i] - row.anchors[i]);
        roundsMet += Met(row.goal, row.limit, row.figures[i], row.anchors[i]);
    }
    // Rounds on a shared machine swing; a goal that holds in most rounds but not all is told
    // apart from one that holds in all and from one that fails in most.
    std::string met = MetText(row.goal != Goal::kNone, roundsMet == rounds);
    // Needs a strict majority: 6 of 10 prints "in 6 of 10 rounds", while 5 of 10 stays NO.
    if (row.goal != Goal::kNone && roundsMet < rounds && 2 * roundsMet > rounds)
        met = "in " + std::to_string(roundsMet) + " of " + std::to_string(rounds) + " rounds";
    std::string ratio = anchorZero ? "-" : Spread(ratios, RatioText);
    // This goal is judged on the difference, so the spread of the differences joins the ratio.
    if (row.goal == Goal::kAtMostAbove)
        ratio += ", " + WithUnit(Spread(differences, Number), row.unit) + " above";
    std::printf("ROW|%s|%s|%s: %s|%s|%s|%s\n", row.what.c_str(),
                WithUnit(Spread(row.figures, Number), row.unit).c_str(), row.anchorName.c_str(),
                WithUnit(Spread(row.anchors, Number), row.unit).c_str(), ratio.c_str(),
                goal.c_str(), met.c_str());
    std::fflush(stdout);
}

}  // namespace bench
