// One cell of the bed: the real relay in its namespace, scripted players and the real game
// each in a namespace of their own, all behind links of one shape, joining, playing numbered
// moves, living through a cut when the cell has one, and leaving. What happened is returned
// for the test to judge and the benchmark to print.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "link_bed.h"
#include "win32/types.h"

namespace netbed {

struct CellSpec {
    std::string name;
    LinkShape link;
    int cutMs = 0;  // every client cut off from the relay for this long, after the first moves
    int movesPerRound = 150;
    bool timeRelay = false;  // a monitor on the relay's switch times what the relay adds
    bool withGame = true;    // one of the players is the real game
};

struct Join {
    std::string name;
    HRESULT result;
    double seconds;
};

struct Leave {
    std::string name;
    double goodbyeSeconds;  // Close of a scripted player, or the game's exit
    double
        slotFreeSeconds;  // from the start of the leave to the relay's "Left The Game"; -1: never
};

struct CellResult {
    std::string error;            // the bed, the relay or the game's display could not be had
    double windowSeconds = 0;     // the session's connect window times its retries
    double keepAliveSeconds = 0;  // quiet before the session pings a peer
    std::vector<Join> joins;      // the scripted players', then the game's (F6 to the relay's line)
    long movesSent = 0;           // numbered moves due to players in the session, per receiver
    long movesDelivered = 0;
    long movesOutOfSequence = 0;
    double linkShare = 1;   // share of moves the links alone let through
    int leftDuringCut = 0;  // "Left The Game" lines while a shorter cut lasted and soon after
    // Players given up while their moves were tallied, before any leave or longer cut.
    std::vector<std::string> lostMidRound;
    double slotsFreeAfterCut = -1;  // from the start of a longer cut until every slot was free
    HRESULT lateJoin = S_OK;        // a newcomer after a longer cut
    std::vector<Leave> leaves;
    int gameExit = -3;
    std::map<std::string, int> inTheGame;  // the relay's lines, per player name
    std::map<std::string, int> leftTheGame;
    int relayExit = -3;
    std::vector<double> relayAddedMicroseconds;
    std::vector<double> echoMicroseconds;  // the same for a plain echo beside the relay
    std::string relayLog;  // what the relay and the game said, for a failure's message
    std::string gameErrors;
};

// Delay 0, 50 ± 10 and 150 ± 30 ms each way, each with loss 0, 2 and 10 % each way and with a
// cut of 2 s and of 8 s (shorter and longer than the session's time-out). Names are
// identifiers, "Delay50Jitter10Loss2".
std::vector<CellSpec> Matrix();

// `tag` keeps the names of beds of one process apart.
CellResult RunCell(const CellSpec& spec, const std::string& tag);

}  // namespace netbed
