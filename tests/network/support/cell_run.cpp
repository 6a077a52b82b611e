#include "cell_run.h"

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "echo_anchor.h"
#include "game_process.h"
#include "namespace_scope.h"
#include "private_x_server.h"
#include "relay_process.h"
#include "relay_sniffer.h"
#include "scripted_player.h"

namespace netbed {

namespace {

using Clock = std::chrono::steady_clock;

// The session's default caps: a connect window of 500 ms times 10 retries, which is also how
// long a silent peer is kept.
constexpr double kWindowSeconds = 5.0;
// A quiet peer is pinged after the session's default keep-alive of 500 ms; its silence is
// timed from that unanswered ping.
constexpr double kKeepAliveSeconds = 0.5;
// What a busy machine may add to a bound before the bound counts as broken.
constexpr double kSlackSeconds = 1.0;
constexpr int kScriptedPlayers = 3;
constexpr int kMoveIntervalMilliseconds = 20;
constexpr const char* kGameName = "pelter";

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string InTheGameLine(const std::string& name) {
    return "<" + name + "> Is In The Game";
}
std::string LeftTheGameLine(const std::string& name) {
    return "<" + name + "> Left The Game";
}

// How many of the relay's lines say `what` of a player: "<SlotN>" + what.
int Count(RelayProcess& relay, const std::string& what) {
    int count = 0;
    for (const std::string& line : relay.Lines())
        count += line.starts_with("<Slot") && line.ends_with(what);
    return count;
}

// Seconds from `start` until every name has its "Left The Game" line, -1 when one still has
// none after `seconds`.
double WaitUntilLeft(RelayProcess& relay, const std::vector<std::string>& names,
                     Clock::time_point start, double seconds) {
    while (SecondsSince(start) < seconds) {
        bool all = true;
        for (const std::string& name : names)
            all = all && Count(relay, LeftTheGameLine(name)) > 0;
        if (all)
            return SecondsSince(start);
        Sleep(0.02);
    }
    return -1;
}

// The time a datagram may still be on its way after the last send.
double InFlightSeconds(LinkShape link) {
    return 2 * (link.delayMs + link.jitterMs) / 1000.0 + 0.3;
}

struct Players {
    std::vector<std::unique_ptr<ScriptedPlayer>> all;
    std::vector<ScriptedPlayer*> playing;
    EchoAnchor* anchor = nullptr;  // sent to once a turn, when the relay is timed

    // Every player in the session sends `moves` numbered moves, in turns, then waits for the
    // last to arrive.
    void Play(int moves, LinkShape link) {
        for (int i = 0; i < moves; ++i) {
            for (ScriptedPlayer* player : playing)
                player->SendMove();
            if (anchor != nullptr)
                anchor->Send();
            std::this_thread::sleep_for(std::chrono::milliseconds(kMoveIntervalMilliseconds));
        }
        Sleep(InFlightSeconds(link));
    }

    void Tally(CellResult& result) const {
        for (ScriptedPlayer* receiver : playing) {
            std::map<int, MoveTally> received = receiver->Received();
            for (ScriptedPlayer* sender : playing) {
                result.movesSent += sender->Sent();
                result.movesDelivered += received[sender->Index()].delivered;
                result.movesOutOfSequence += received[sender->Index()].outOfSequence;
            }
        }
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (ScriptedPlayer* player : playing)
            names.push_back(player->Name());
        return names;
    }
};

// The moves of the players in the session, and who of them, the game too, the relay gave up
// while they played.
void TallyRound(RelayProcess& relay, const Players& players, bool gameInSession,
                CellResult& result) {
    players.Tally(result);
    std::vector<std::string> names = players.Names();
    if (gameInSession)
        names.push_back(kGameName);
    for (const std::string& name : names)
        if (Count(relay, LeftTheGameLine(name)) > 0)
            result.lostMidRound.push_back(name);
}

// One after another, so that each join is timed alone.
void JoinScripted(const LinkBed& bed, Players& players, CellResult& result) {
    for (int i = 0; i < kScriptedPlayers; ++i) {
        auto& player = players.all.emplace_back(
            std::make_unique<ScriptedPlayer>(bed.ClientNamespace(i), i, "bot" + std::to_string(i)));
        HRESULT joined = player->WaitJoined(kWindowSeconds + kSlackSeconds);
        result.joins.push_back({player->Name(), joined, player->JoinSeconds()});
        if (joined == DPN_OK)
            players.playing.push_back(player.get());
    }
}

// The game joins with F6 and walks a little, so that its moves are on the links too. On a
// loaded machine the game may take its keyboard only some frames after the window has the
// focus, and a key pressed before is not seen: F6 is pressed again while no join came of it.
// A press while a connect is under way is refused by the session, so the join is timed from
// the press it came of as long as a join takes less than a press's turn; the window bounds it.
bool JoinGame(RelayProcess& relay, e2e::GameProcess& game, CellResult& result) {
    constexpr int kPresses = 3;
    constexpr double kPressTurnSeconds = 2.0;
    if (!game.WaitForWindow(20)) {
        result.joins.push_back({kGameName, E_FAIL, 0});
        return false;
    }
    Clock::time_point pressed;
    bool joined = false;
    for (int press = 0; press < kPresses && !joined; ++press) {
        pressed = Clock::now();
        game.KeyDown("F6");
        Sleep(0.06);
        game.KeyUp("F6");
        joined = relay.WaitForText(InTheGameLine(kGameName), press + 1 < kPresses
                                                                 ? kPressTurnSeconds
                                                                 : kWindowSeconds + kSlackSeconds);
    }
    result.joins.push_back({kGameName, joined ? DPN_OK : E_PENDING, SecondsSince(pressed)});
    game.KeyDown("w");
    Sleep(0.5);
    game.KeyUp("w");
    return joined;
}

// A cut shorter than the window keeps every session and the moves flow again after it; a
// longer one frees every slot within the window, and a newcomer finds a slot.
void LiveThroughCut(const CellSpec& spec, LinkBed& bed, RelayProcess& relay, Players& players,
                    bool gameJoined, CellResult& result) {
    const double cutSeconds = spec.cutMs / 1000.0;
    Clock::time_point cut = Clock::now();
    bed.Cut(true);
    if (cutSeconds < kWindowSeconds) {
        Sleep(cutSeconds);
        bed.Cut(false);
        Sleep(kSlackSeconds);
        result.leftDuringCut = Count(relay, "> Left The Game");
        players.Play(spec.movesPerRound, spec.link);
        return;
    }
    std::vector<std::string> names = players.Names();
    if (gameJoined)
        names.push_back(kGameName);
    result.slotsFreeAfterCut =
        WaitUntilLeft(relay, names, cut, kWindowSeconds + kKeepAliveSeconds + 2 * kSlackSeconds);
    Sleep(std::max(0.0, cutSeconds - SecondsSince(cut)));
    bed.Cut(false);
    players.playing.clear();
    players.all.push_back(
        std::make_unique<ScriptedPlayer>(bed.ClientNamespace(0), kScriptedPlayers, "late"));
    result.lateJoin = players.all.back()->WaitJoined(kWindowSeconds + kSlackSeconds);
    result.joins.push_back({"late", result.lateJoin, players.all.back()->JoinSeconds()});
    if (result.lateJoin == DPN_OK)
        players.playing.push_back(players.all.back().get());
}

void LeaveAll(RelayProcess& relay, Players& players, std::optional<e2e::GameProcess>& game,
              bool gameInSession, CellResult& result) {
    for (ScriptedPlayer* player : players.playing) {
        Clock::time_point start = Clock::now();
        double goodbye = player->Leave();
        // A goodbye that gave up leaves the slot to the relay's time-out, which counts from the
        // last datagram the player sent, at the end of its goodbye at the latest.
        result.leaves.push_back({player->Name(), goodbye,
                                 WaitUntilLeft(relay, {player->Name()}, start,
                                               goodbye + kWindowSeconds + kSlackSeconds)});
    }
    if (!game)
        return;
    Clock::time_point start = Clock::now();
    game->AskToClose();
    result.gameExit = game->WaitForExit(static_cast<int>(kWindowSeconds + 10));
    result.gameErrors = game->ErrorOutput();
    double exited = SecondsSince(start);
    result.leaves.push_back({kGameName, exited,
                             gameInSession ? WaitUntilLeft(relay, {kGameName}, start,
                                                           exited + kWindowSeconds + kSlackSeconds)
                                           : -1});
}

}  // namespace

std::vector<CellSpec> Matrix() {
    std::vector<CellSpec> cells;
    for (LinkShape delay : {LinkShape{0, 0}, {50, 10}, {150, 30}}) {
        // Appended piece by piece: GCC 12 misreads a literal plus a string in Release.
        const std::string shape = std::string("Delay")
                                      .append(std::to_string(delay.delayMs))
                                      .append("Jitter")
                                      .append(std::to_string(delay.jitterMs));
        for (int loss : {0, 2, 10})
            cells.push_back({std::string(shape).append("Loss").append(std::to_string(loss)),
                             {delay.delayMs, delay.jitterMs, loss}});
        for (int cutMs : {2000, 8000})
            cells.push_back(
                {std::string(shape).append("Cut").append(std::to_string(cutMs / 1000)).append("s"),
                 delay, cutMs});
    }
    return cells;
}

CellResult RunCell(const CellSpec& spec, const std::string& tag) {
    CellResult result;
    result.windowSeconds = kWindowSeconds;
    result.keepAliveSeconds = kKeepAliveSeconds;
    const double keep = 1 - spec.link.lossPercent / 100.0;
    result.linkShare = keep * keep;

    LinkBed bed(tag, kScriptedPlayers + 1, spec.link, spec.timeRelay);
    if (!bed.Error().empty()) {
        result.error = "bed: " + bed.Error();
        return result;
    }
    std::optional<RelayProcess> relay;
    {
        NamespaceScope inside(bed.RelayNamespace());
        relay.emplace();
    }
    if (!relay->WaitForLine("<- Login Server Listening ->")) {
        result.error = "relay: " + relay->Output() + relay->Errors();
        return result;
    }
    std::optional<RelaySniffer> sniffer;
    std::optional<EchoAnchor> anchor;
    Players players;
    if (spec.timeRelay) {
        sniffer.emplace(bed.MonitorNamespace());
        anchor.emplace(bed.RelayNamespace(), bed.ClientNamespace(0));
        players.anchor = &*anchor;
    }

    JoinScripted(bed, players, result);

    std::optional<e2e::PrivateXServer> display;
    std::optional<e2e::GameProcess> game;
    bool gameInSession = false;
    if (spec.withGame) {
        display.emplace();
        if (display->Name().empty()) {
            result.error = "no X server for the game";
            return result;
        }
        {
            NamespaceScope inside(bed.ClientNamespace(kScriptedPlayers));
            game.emplace(std::string(kRelayAddress) + "\n" + kGameName + "\n", display->Name());
        }
        gameInSession = JoinGame(*relay, *game, result);
    }

    // The moves are tallied while their players are in the session: before a longer cut ends
    // the sessions, after a shorter one.
    const bool longCut = spec.cutMs / 1000.0 >= kWindowSeconds;
    players.Play(spec.movesPerRound, spec.link);
    if (longCut)
        TallyRound(*relay, players, gameInSession, result);
    if (spec.cutMs > 0)
        LiveThroughCut(spec, bed, *relay, players, gameInSession, result);
    if (!longCut)
        TallyRound(*relay, players, gameInSession, result);
    gameInSession = gameInSession && !longCut;

    LeaveAll(*relay, players, game, gameInSession, result);
    for (const Join& join : result.joins) {
        result.inTheGame[join.name] = Count(*relay, InTheGameLine(join.name));
        result.leftTheGame[join.name] = Count(*relay, LeftTheGameLine(join.name));
    }
    if (sniffer) {
        result.relayAddedMicroseconds = sniffer->AddedMicroseconds();
        result.echoMicroseconds = sniffer->EchoMicroseconds();
    }
    relay->Signal(SIGTERM);
    result.relayExit = relay->WaitExit();
    result.relayLog = relay->Output() + relay->Errors();
    return result;
}

}  // namespace netbed
