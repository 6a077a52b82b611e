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
    auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

double ResidentKiB(pid_t pid) {
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6));
    }
    return -1;
}

namespace {

std::string Figure(double value, const std::string& unit) {
    char text[64];
    if (std::fabs(value) >= 100 || value == std::floor(value))
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.3g", value);
    return unit.empty() ? text : std::string(text) + " " + unit;
}

}  // namespace

void Print(const Row& row) {
    const double ratio = row.anchor != 0 ? row.figure / row.anchor : 0;
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    std::string goal = "-";
    std::string met = "-";
    char limit[32];
    std::snprintf(limit, sizeof limit, "%.2f", row.limit);
    if (row.goal == Goal::kAtMost) {
        goal = std::string("<= ") + limit;
        met = ratio <= row.limit ? "yes" : "NO";
    } else if (row.goal == Goal::kAtLeast) {
        goal = std::string(">= ") + limit;
        met = ratio >= row.limit ? "yes" : "NO";
    }
    std::printf("ROW|%s|%s|%s: %s|%s|%s|%s\n", row.what.c_str(),
                Figure(row.figure, row.unit).c_str(), row.anchorName.c_str(),
                Figure(row.anchor, row.unit).c_str(), ratioText, goal.c_str(), met.c_str());
    std::fflush(stdout);
}

}  // namespace bench
