// The relay, scripted players and the real game on separate hosts behind links with delay,
// jitter, loss and cuts: what the session layer promises must hold on each of them.
#include <gtest/gtest.h>

#include <cmath>

#include "cell_run.h"
#include "pelter8/dplay8.h"

namespace netbed {
void PrintTo(const CellSpec& cell, std::ostream* out) {
    *out << cell.name;
}
}  // namespace netbed

namespace {

using netbed::CellResult;
using netbed::CellSpec;

constexpr double kSlackSeconds = 1.0;

// Under ThreadSanitizer the game would be its sanitized build drawing on llvmpipe, whose threads
// (Mesa is not instrumented) report races of Mesa's own, and which draws too slowly to take its
// keys in time. The plain and the address-sanitized runs play it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kWithGame = false;
#else
constexpr bool kWithGame = true;
#endif

class NetworkCellTest : public testing::TestWithParam<CellSpec> {};

TEST_P(NetworkCellTest, PlayersJoinPlayAndLeave) {
    if (std::string why = netbed::LinkBed::Unavailable(); !why.empty())
        GTEST_SKIP() << "no bed of hosts here: " << why;
    CellSpec cell = GetParam();
    cell.withGame = kWithGame;
    CellResult r = netbed::RunCell(cell, "t");
    ASSERT_TRUE(r.error.empty()) << r.error;
    SCOPED_TRACE("relay's log:\n" + r.relayLog + "game's errors:\n" + r.gameErrors);

    // A join ends within the window, with success or a documented failure.
    ASSERT_FALSE(r.joins.empty());
    for (const netbed::Join& join : r.joins) {
        EXPECT_TRUE(join.result == DPN_OK || join.result == DPNERR_TIMEDOUT ||
                    join.result == DPNERR_NOCONNECTION)
            << join.name << " joined with " << std::hex << join.result;
        EXPECT_LE(join.seconds, r.windowSeconds + kSlackSeconds) << join.name;
        if (join.result == DPN_OK) {
            EXPECT_EQ(r.inTheGame[join.name], 1) << join.name;
            EXPECT_EQ(r.leftTheGame[join.name], 1) << join.name;
        }
    }
    if (kWithGame) {
        EXPECT_EQ(r.inTheGame["pelter"], 1) << "the real game joined";
        EXPECT_EQ(r.gameExit, 0);
    }

    // Moves are lost as the links lose them and no more, never repeated or reordered. Moves to
    // one player may share a datagram, one per sender, so the spread allows for that.
    EXPECT_EQ(r.movesOutOfSequence, 0);
    // A player given up while it plays loses every move after it, which the share below would
    // only show as a shortfall.
    EXPECT_TRUE(r.lostMidRound.empty())
        << testing::PrintToString(r.lostMidRound) << " given up while the links still worked";
    ASSERT_GT(r.movesSent, 0);
    const double expected = static_cast<double>(r.movesSent) * r.linkShare;
    const double spread = 4 * std::sqrt(expected * (1 - r.linkShare) * 3);
    EXPECT_GE(static_cast<double>(r.movesDelivered), expected - spread)
        << r.movesDelivered << " of " << r.movesSent << " moves delivered, link share "
        << r.linkShare;
    EXPECT_LE(static_cast<double>(r.movesDelivered), expected + spread)
        << r.movesDelivered << " of " << r.movesSent;

    if (cell.cutMs > 0 && cell.cutMs / 1000.0 < r.windowSeconds) {
        EXPECT_EQ(r.leftDuringCut, 0) << "a cut shorter than the time-out keeps every session";
    }
    if (cell.cutMs / 1000.0 >= r.windowSeconds) {
        EXPECT_GE(r.slotsFreeAfterCut, 0) << "every slot is freed";
        EXPECT_LE(r.slotsFreeAfterCut, r.windowSeconds + r.keepAliveSeconds + kSlackSeconds)
            << "within the time-out of the ping the cut left unanswered";
        EXPECT_EQ(r.lateJoin, DPN_OK) << "a newcomer gets a slot after the cut";
    }

    // A goodbye completes, or gives up within the window; on a link that loses nothing it
    // completes, so the relay frees the slot before a time-out could have.
    for (const netbed::Leave& leave : r.leaves) {
        EXPECT_LE(leave.goodbyeSeconds, r.windowSeconds + kSlackSeconds) << leave.name;
        if (leave.slotFreeSeconds < 0 && leave.name == "pelter" &&
            cell.cutMs / 1000.0 >= r.windowSeconds)
            continue;
        EXPECT_GE(leave.slotFreeSeconds, 0) << leave.name << "'s slot is freed";
        if (cell.link.lossPercent == 0) {
            EXPECT_LT(leave.slotFreeSeconds, r.windowSeconds / 2)
                << leave.name << "'s goodbye reached the relay";
        }
    }
    EXPECT_EQ(r.relayExit, 0);
}

INSTANTIATE_TEST_SUITE_P(Links, NetworkCellTest, testing::ValuesIn(netbed::Matrix()),
                         [](const testing::TestParamInfo<CellSpec>& cell) {
                             return cell.param.name;
                         });

}  // namespace
