// Every cell of the network tests' matrix with longer rounds of moves, one after another, each
// on a bed of its own: the join time, the moves delivered against the share the links let
// through, the time to free a slot and the relay's added latency beside a plain echo's on its
// host, as a Markdown table, and the relay's p99 against the echo's as rows for bench/run.
// Names of cells as arguments ("Delay150Jitter30Loss10") play only those.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cell_run.h"
#include "pelter8/dplay8.h"
#include "report.h"

namespace {

constexpr int kMovesPerRound = 500;
constexpr double kRelayGoalMilliseconds = 1.0;

// The test matrix with longer rounds, the relay timed; only the cells named, when any are.
std::vector<netbed::CellSpec> Cells(const std::vector<std::string>& names) {
    std::vector<netbed::CellSpec> cells;
    for (netbed::CellSpec& cell : netbed::Matrix()) {
        if (!names.empty() && std::find(names.begin(), names.end(), cell.name) == names.end())
            continue;
        cell.movesPerRound = kMovesPerRound;
        cell.timeRelay = true;
        cells.push_back(cell);
    }
    return cells;
}

// "50 ± 10 ms, 2 % lost", "0 ± 0 ms, cut 8 s".
std::string Link(const netbed::CellSpec& cell) {
    std::string text =
        std::to_string(cell.link.delayMs) + " ± " + std::to_string(cell.link.jitterMs) + " ms, ";
    if (cell.cutMs > 0)
        return text + "cut " + std::to_string(cell.cutMs / 1000) + " s";
    return text + std::to_string(cell.link.lossPercent) + " % lost";
}

// "4500 moves", and the players the relay gave up while they played, whose moves after it are
// missing from the share.
std::string Moves(const netbed::CellResult& r) {
    std::string text = std::to_string(r.movesSent) + " moves";
    if (r.lostMidRound.empty())
        return text;
    text += "; players lost mid-round: " + std::to_string(r.lostMidRound.size()) + " (";
    for (std::size_t i = 0; i < r.lostMidRound.size(); ++i)
        text += (i > 0 ? ", " : "") + r.lostMidRound[i];
    return text + ")";
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", seconds);
    return seconds < 0 ? "-" : text;
}

// "median (max)" of the scripted players' and the game's joins that succeeded.
std::string Joins(const netbed::CellResult& r) {
    std::vector<double> seconds;
    for (const netbed::Join& join : r.joins)
        if (join.result == DPN_OK)
            seconds.push_back(join.seconds);
    if (seconds.empty())
        return "none";
    return Seconds(bench::Median(seconds)) + " (" + Seconds(bench::Percentile(seconds, 1.0)) + ")";
}

// After a leave, the median over the players; after a longer cut, until every slot was free.
std::string SlotFree(const netbed::CellResult& r) {
    std::vector<double> seconds;
    for (const netbed::Leave& leave : r.leaves)
        if (leave.slotFreeSeconds >= 0)
            seconds.push_back(leave.slotFreeSeconds);
    std::string text = seconds.empty() ? "-" : "leave " + Seconds(bench::Median(seconds));
    if (r.slotsFreeAfterCut >= 0)
        text += ", cut " + Seconds(r.slotsFreeAfterCut);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string why = netbed::LinkBed::Unavailable(); !why.empty()) {
        bench::Note("network_bench skipped: " + why);
        return 0;
    }
    std::printf(
        "| Link each way | Join, median (max) | Moves delivered / link's share | "
        "Slot free | Relay's added latency p50 / p99 (moves timed) | Plain echo on the relay's "
        "host p50 / p99 (datagrams) |\n| --- | --- | --- | --- | --- | --- |\n");
    int index = 0;
    for (const netbed::CellSpec& cell : Cells({argv + 1, argv + argc})) {
        netbed::CellResult r =
            netbed::RunCell(cell, std::string("b").append(std::to_string(index++)));
        if (!r.error.empty()) {
            bench::Note(Link(cell) + ": " + r.error);
            continue;
        }
        const double delivered =
            r.movesSent > 0 ? 100.0 * static_cast<double>(r.movesDelivered) / r.movesSent : 0;
        const double p50 = bench::Percentile(r.relayAddedMicroseconds, 0.5) / 1000;
        const double p99 = bench::Percentile(r.relayAddedMicroseconds, 0.99) / 1000;
        const double echo50 = bench::Percentile(r.echoMicroseconds, 0.5) / 1000;
        const double echo99 = bench::Percentile(r.echoMicroseconds, 0.99) / 1000;
        std::printf(
            "| %s | %s | %.1f %% / %.1f %% (%s) | %s | %.3f / %.3f ms (%zu) | "
            "%.3f / %.3f ms (%zu) |\n",
            Link(cell).c_str(), Joins(r).c_str(), delivered, 100 * r.linkShare, Moves(r).c_str(),
            SlotFree(r).c_str(), p50, p99, r.relayAddedMicroseconds.size(), echo50, echo99,
            r.echoMicroseconds.size());
        std::fflush(stdout);
        if (!r.lostMidRound.empty())
            bench::Note(Link(cell) + ", players lost mid-round; the relay's log:\n" + r.relayLog);
        bench::Print({"relay's added latency p99, link " + Link(cell), p99, echo99, "ms",
                      "plain echo on its host", bench::Goal::kAtMostAbove, kRelayGoalMilliseconds});
    }
    return 0;
}
