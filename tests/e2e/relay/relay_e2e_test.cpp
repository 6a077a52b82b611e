// The real Pelterhub: without a terminal, on a terminal (tmux), and relaying for real clients.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>
#include <thread>

#include "game_port.h"
#include "private_network.h"
#include "relay_process.h"
#include "test_client.h"
#include "tmux_session.h"

namespace {

// Initialized with the file's other globals, before gtest starts a test, so PortReady can read it
// in each of them.
const bool privateNetwork = e2e::EnterPrivateNetwork();

const char* const kListening = "<- Login Server Listening ->";
// What the log shows for one typed "x". The test that resumes reading compares whole lines with
// this to count those that were kept.
const char* const kFloodLine = "<Server(BROADCAST)> x";
// Typed as "x\n" this is 40000 bytes, within the 65536 a Linux pipe holds by default. Logged with
// a 24-character stamp, each line takes 46 bytes, about 920000 in all, so the output pipe must
// fill.
constexpr size_t kFloodLines = 20000;

// Port 6000 is the test's own in its private network; on the machine's, wait for it.
bool PortReady() {
    return privateNetwork || WaitUntilPortFree();
}

// Holds UDP port 6000 on every address, as another relay would.
struct PortTaken {
    PortTaken() {
        EXPECT_TRUE(PortReady());
        EXPECT_TRUE(port.Held());
    }
    e2e::GamePortHeld port;
};

// A client that is in the relay's log.
std::unique_ptr<TestClient> Arrive(RelayProcess& relay, const std::string& name, int slot) {
    // The checks here are EXPECTs because gtest's ASSERTs return without a value, which a function
    // returning a client cannot do. After a failure the caller still gets the client.
    auto client = std::make_unique<TestClient>(name, "127.0.0.1");
    EXPECT_EQ(client->WaitConnected(), DPN_OK) << name;
    // Waiting for the log line before returning settles the slot: a client that arrives next
    // cannot overtake this one.
    EXPECT_TRUE(
        relay.WaitForLine("<Slot" + std::to_string(slot) + "><" + name + "> Is In The Game"))
        << relay.Output();
    return client;
}

// Gives lines.size() when the line is absent, which callers compare against to show that something
// was not logged. `from` must not exceed lines.size().
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line, size_t from = 0) {
    return static_cast<size_t>(
        std::find(lines.begin() + static_cast<long>(from), lines.end(), line) - lines.begin());
}

// Looks for the record anywhere among the messages received so far, not at a fixed position, since
// a client that joins after a flood may be sent other broadcasts first. Gives up after 10 seconds.
template <typename Record>
bool WaitToReceive(TestClient& client, const Record& record) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
        std::vector<Payload> received = client.Received();
        if (std::find(received.begin(), received.end(), BytesOfRecord(record)) != received.end())
            return true;
    }
    return false;
}

// The number in the relay's note of lines it dropped, or 0 when `line` is no such note.
size_t DroppedCount(const std::string& line) {
    const std::string ending = " log lines dropped: standard output was not being read)";
    // Passing both tests means the line is at least one character longer than `ending`, because
    // `ending` starts with a space and the line with a parenthesis. The subtraction below
    // therefore cannot wrap around.
    if (!line.starts_with('(') || !line.ends_with(ending))
        return 0;
    // For "(123 log lines dropped: ...)" this skips the parenthesis and stops before the ending,
    // leaving "123".
    std::string digits = line.substr(1, line.size() - 1 - ending.size());
    // std::stoul throws on text without a number and accepts signs and leading spaces, so only
    // plain digits get through to it.
    bool number = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    return number ? std::stoul(digits) : 0;
}

// Stops reading the relay's standard output and has it log far more lines than the pipe and its
// queue hold: each typed line is logged as a broadcast. The flood fits the input pipe, so typing
// never waits for the relay. True once all of it is logged: the relay reads its input a few
// kilobytes at a time and logs each piece before reading on, so once one more line typed after
// the flood has been read, everything before it is logged.
bool FloodWhileStalled(RelayProcess& relay) {
    // The pause comes before the typing; otherwise the collecting thread would go on emptying the
    // pipe and the relay would not stall.
    relay.PauseOutput();
    std::string flood;
    // Counts from 1, so 19999 lines go out here, and the single line typed below brings the total
    // to kFloodLines.
    for (size_t i = 1; i < kFloodLines; ++i)
        flood += "x\n";
    relay.Type(flood);
    if (!relay.WaitInputRead())
        return false;
    relay.Type("x\n");
    return relay.WaitInputRead();
}

TEST(HeadlessRelayTest, LogsToStandardOutputTakesInputLinesAndOutlivesTheEndOfInput) {
    // Each signal gets a relay of its own, so the port has to be free again at the start of each
    // round.
    for (int signal : {SIGTERM, SIGINT}) {
        ASSERT_TRUE(PortReady());
        RelayProcess relay;
        ASSERT_TRUE(relay.WaitForLine(kListening)) << relay.Output() << relay.Errors();
        EXPECT_EQ(relay.Lines()[0], "<<--TCP INITED-->>");
        std::unique_ptr<TestClient> red = Arrive(relay, "red", 0);

        relay.Type("hello everyone\n");
        ASSERT_TRUE(relay.WaitForLine("<Server(BROADCAST)> hello everyone")) << relay.Output();
        ASSERT_EQ(red->WaitReceived(1).size(), 1u);
        relay.CloseInput();
        // Nothing is logged when input ends, so there is no event to wait for; the pause gives a
        // relay that would stop the time to do so.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(relay.Running()) << "the end of standard input does not stop the relay";
        // A live process could still have stopped relaying. A shot sent after the end of input
        // shows that clients are still served.
        red->Send(MakeBulletMessage({0, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(relay.WaitForLine("Bullet Fired"));

        relay.Signal(signal);
        EXPECT_EQ(relay.WaitExit(), 0) << signal;
        EXPECT_EQ(relay.Output().find('\033'), std::string::npos) << "no terminal control codes";
    }
}

TEST(HeadlessRelayTest, ATakenPortEndsTheRelayWithTheHostBoxAndItsCause) {
    // Declared before the relay, so the port is held when the relay starts and is released after
    // the relay object is gone.
    PortTaken taken;
    RelayProcess relay;
    const std::string errors = "Pelter Error: Failed to Host()\nUDP port 6000 is in use\n";
    ASSERT_TRUE(relay.WaitForError(errors)) << relay.Errors();
    EXPECT_EQ(relay.WaitExit(), 1) << "a service manager sees the failure";
    // WaitForError accepts the text anywhere in the stream; this exact comparison also rules out
    // extra output around it.
    EXPECT_EQ(relay.Errors(), errors);
    EXPECT_EQ(IndexOf(relay.Lines(), kListening), relay.Lines().size());
}

// The local time now as the relay stamps its lines, which sort as the times do.
std::string LocalTimeNow() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // Adding 1000 keeps the leading zeros: 45 ms becomes "1045", and dropping the first character
    // leaves "045". With the 19 characters from strftime and the dot, the result has 23, the
    // stamp's length without its trailing space.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    return text + ("." + std::to_string(1000 + millis.count() % 1000).substr(1));
}

TEST(HeadlessRelayTest, EachLogLineStartsWithTheLocalTimeUnlessStandardOutputIsTheJournal) {
    for (bool journal : {false, true}) {
        SCOPED_TRACE(journal ? "the journal" : "a pipe");
        ASSERT_TRUE(PortReady());
        // Taken before the relay exists, and `after` once its last awaited line has arrived, so
        // the stamps checked below must lie between the two. Year-first, zero-padded fields let
        // plain string comparison order them.
        std::string before = LocalTimeNow();
        RelayProcess relay({.outputIsJournal = journal});
        // RelayProcess strips the stamp from piped output and marks a line that lacks one, but
        // takes journal output as it is. A match here therefore already shows the right form for
        // either case.
        ASSERT_TRUE(relay.WaitForLine(kListening)) << relay.Output() << relay.Errors();
        relay.Type("what time is it\n");
        ASSERT_TRUE(relay.WaitForLine("<Server(BROADCAST)> what time is it")) << relay.Output();
        std::string after = LocalTimeNow();
        relay.Signal(SIGTERM);
        EXPECT_EQ(relay.WaitExit(), 0);

        // Read before the raw output: the output can only grow, so `written` has at least one raw
        // line for each entry in `texts`.
        std::vector<std::string> texts = relay.Lines();
        std::istringstream written(relay.Output());
        for (const std::string& text : texts) {
            std::string line;
            std::getline(written, line);
            if (journal) {
                EXPECT_EQ(line, text);
                continue;
            }
            // The first 23 characters are the stamp; what follows must be exactly one space and
            // the text.
            ASSERT_EQ(line.substr(before.size()), " " + text);
            std::string stamp = line.substr(0, before.size());
            EXPECT_LE(before, stamp);
            EXPECT_GE(after, stamp);
        }
    }
}

TEST(RelayOptionsTest, HelpAndVersionAnswerWithoutHostingAndAnythingElseIsRefused) {
    const std::string usage = "Usage: Pelterhub [--help | --version]\n";
    // An empty `output` marks a refusal: the relay must leave standard output empty and explain
    // itself in standard error. The last case shows that a valid option does not excuse a stray
    // argument after it.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // the start of standard output
        std::string errors;  // text in standard error
    } cases[] = {
        {{"--help"}, 0, usage, ""},
        {{"--version"}, 0, std::string("Pelterhub ") + PELTERHUB_VERSION + "\n", ""},
        {{"--port=7000"}, 2, "", "unexpected argument '--port=7000'\n\n" + usage},
        {{"--help", "me"}, 2, "", "unexpected argument 'me'\n\n" + usage},
    };
    // No wait for the port here, since none of these runs should host a session.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        RelayProcess relay({.arguments = c.arguments});
        EXPECT_EQ(relay.WaitExit(), c.status);
        if (c.output.empty()) {
            // The process may have exited before the collecting thread has read its last output,
            // so the text is waited for even after WaitExit.
            ASSERT_TRUE(relay.WaitForError(c.errors)) << relay.Errors();
            EXPECT_EQ(relay.Output(), "");
        } else {
            ASSERT_TRUE(relay.WaitForText(c.output)) << relay.Output();
            EXPECT_TRUE(relay.Output().starts_with(c.output)) << relay.Output();
            EXPECT_EQ(relay.Output().find("TCP INITED"), std::string::npos) << "nothing hosted";
            EXPECT_EQ(relay.Errors(), "");
        }
    }
}

TEST(HeadlessRelayTest, AStalledStandardOutputStopsNeitherBroadcastsNorClosingSignals) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_TRUE(PortReady());
        RelayProcess relay;
        ASSERT_TRUE(relay.WaitForLine(kListening)) << relay.Output() << relay.Errors();
        ASSERT_TRUE(FloodWhileStalled(relay)) << "the relay stopped reading its input";
        // Connects while standard output is stalled, so accepting a client must not depend on the
        // log being written either.
        TestClient red("red", "127.0.0.1");
        ASSERT_EQ(red.WaitConnected(), DPN_OK);
        relay.Type("still heard\n");
        // The log cannot confirm this broadcast because its reading is paused, so the client's own
        // messages are checked instead.
        EXPECT_TRUE(WaitToReceive(red, MakeTextMessage("<Server(BROADCAST)> still heard")));
        relay.Signal(signal);
        EXPECT_EQ(relay.WaitExit(), 0) << signal << ", its standard output still not read";
    }
}

TEST(HeadlessRelayTest, ReadersThatResumeGetTheCountOfDroppedLinesOnceWhereTheyWere) {
    ASSERT_TRUE(PortReady());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine(kListening)) << relay.Output() << relay.Errors();
    // Lines logged at startup. The flood's lines follow them, so the count of kept lines begins
    // here.
    size_t start = relay.Lines().size();
    ASSERT_TRUE(FloodWhileStalled(relay)) << "the relay stopped reading its input";
    relay.ResumeOutput();
    // Until the writer is through what it was stuck on, each new line joins the count.
    ASSERT_TRUE(relay.WaitForText("dropped: standard output was not being read"));
    relay.Type("after the stall\n");
    ASSERT_TRUE(relay.WaitForLine("<Server(BROADCAST)> after the stall"));

    std::vector<std::string> lines = relay.Lines();
    size_t kept = start;
    while (kept < lines.size() && lines[kept] == kFloodLine)
        ++kept;
    // With 2 startup lines and 3000 flood lines written, kept is 3002 and the size must be 3004. A
    // second count, or a flood line after the count, would make it larger. It also makes
    // lines[kept] valid below.
    ASSERT_EQ(lines.size(), kept + 2) << "the lines kept, the count, the line after the stall";
    size_t dropped = DroppedCount(lines[kept]);
    ASSERT_GT(dropped, 0u) << lines[kept];
    // Continuing that example, the note must say 17000, as 3000 + 17000 = 20000. A line lost
    // without being counted, or counted twice, breaks the sum.
    EXPECT_EQ(kept - start + dropped, kFloodLines) << "each line written or counted";
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0);
}

TEST(HeadlessRelayTest, AVanishedReaderOfStandardOutputLeavesTheRelayServing) {
    ASSERT_TRUE(PortReady());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine(kListening)) << relay.Output() << relay.Errors();
    relay.CloseOutput();
    // Makes the relay log to a pipe without a reader, where a write fails and by default raises
    // the deadly SIGPIPE.
    relay.Type("nobody reads this\n");
    ASSERT_TRUE(relay.WaitInputRead());
    TestClient red("red", "127.0.0.1");
    ASSERT_EQ(red.WaitConnected(), DPN_OK) << relay.Errors();
    // A second line, typed after the first was read, shows that broadcasts outlive the failed
    // write.
    relay.Type("still serving\n");
    EXPECT_TRUE(WaitToReceive(red, MakeTextMessage("<Server(BROADCAST)> still serving")));
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0) << relay.Errors();
}

// Two players meet through the relay: both join, one shoots, one leaves.
TEST(RelayEndToEndTest, TwoPlayersJoinShootAndLeave) {
    ASSERT_TRUE(PortReady());
    RelayProcess relay;
    ASSERT_TRUE(relay.WaitForLine(kListening)) << relay.Output() << relay.Errors();
    std::unique_ptr<TestClient> red = Arrive(relay, "red", 0);
    // Sent before blue connects, yet blue must still be told of it: its first message below is
    // this join.
    red->Send(MakeJoinMessage({10, 0, 10}));
    std::unique_ptr<TestClient> blue = Arrive(relay, "blue", 1);
    blue->Send(MakeJoinMessage({-10, 0, -10}));
    ASSERT_TRUE(relay.WaitForLine("New Player Added:") && relay.WaitForLine("red"))
        << relay.Output();
    std::vector<std::string> lines = relay.Lines();
    size_t added = IndexOf(lines, "New Player Added:");
    // The name is expected on the line after the heading, so that line must exist before it is
    // read.
    ASSERT_LT(added + 1, lines.size());
    EXPECT_EQ(lines[added + 1], "red");
    // Each player's first message is the other's join, so its own was not sent back ahead of it. A
    // shot differs: it returns to the shooter too, as the second message.
    EXPECT_EQ(red->WaitReceived(1)[0], BytesOfRecord(MakeJoinMessage({-10, 0, -10})));
    EXPECT_EQ(blue->WaitReceived(1)[0], BytesOfRecord(MakeJoinMessage({10, 0, 10})));

    BulletMessage shot = MakeBulletMessage({10, 0, 10}, {0, 0, -1});
    red->Send(shot);
    ASSERT_TRUE(relay.WaitForLine("Bullet Fired"));
    EXPECT_EQ(red->WaitReceived(2)[1], BytesOfRecord(shot)) << "the shooter sees its own shot";
    EXPECT_EQ(blue->WaitReceived(2)[1], BytesOfRecord(shot));

    // Leaving takes two steps, the player's message and then the closed connection. Each logs its
    // own line, and their order is checked below.
    blue->Send(MakeLeaveMessage());
    ASSERT_TRUE(relay.WaitForLine("Old Player Removed:"));
    blue->Close();
    ASSERT_TRUE(relay.WaitForLine("<Slot1><blue> Left The Game")) << relay.Output();
    lines = relay.Lines();
    EXPECT_LT(IndexOf(lines, "Old Player Removed:"), IndexOf(lines, "<Slot1><blue> Left The Game"));
    relay.Signal(SIGTERM);
    EXPECT_EQ(relay.WaitExit(), 0);
}

TEST(TerminalRelayTest, RunsInATerminalAndBroadcastsTypedLines) {
    ASSERT_TRUE(PortReady());
    TmuxSession tmux(PELTERHUB);
    ASSERT_TRUE(tmux.WaitForText(kListening)) << tmux.last;
    EXPECT_EQ(tmux.Title(), "Pelterhub\n");
    // The extra argument goes with text to be typed as it stands; key names such as Enter and C-c
    // are sent without it.
    tmux.Keys("hello there", true);
    tmux.Keys("Enter");
    ASSERT_TRUE(tmux.WaitForText("<Server(BROADCAST)> hello there")) << tmux.last;
    tmux.Keys("C-c");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.last;
}

// The relay sleeps while nothing happens; a resize wakes it to draw the screen anew, with the
// input line on the new last row.
TEST(TerminalRelayTest, AResizedTerminalIsRedrawnToItsNewSize) {
    ASSERT_TRUE(PortReady());
    TmuxSession tmux(PELTERHUB);
    ASSERT_TRUE(tmux.WaitForText(kListening)) << tmux.last;
    tmux.Resize(100, 30);
    // Polls the screen until the thirtieth row, the last at the new height, starts with the
    // prompt. On the old 24-row layout the prompt would be higher up.
    EXPECT_TRUE(tmux.WaitFor([](const std::string& screen) {
        std::istringstream rows(screen);
        std::string row;
        for (int i = 0; i < 30; ++i)
            std::getline(rows, row);
        return row.rfind(">", 0) == 0;
    })) << tmux.last;
    tmux.Keys("C-c");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.last;
}

TEST(TerminalRelayTest, TheHostBoxShowsOnTheTerminalAndStaysReadable) {
    PortTaken taken;
    TmuxSession tmux(PELTERHUB);
    ASSERT_TRUE(tmux.WaitForText("[ OK ]")) << tmux.last;
    EXPECT_NE(tmux.last.find("Pelter Error"), std::string::npos) << tmux.last;
    EXPECT_NE(tmux.last.find("Failed to Host()"), std::string::npos) << tmux.last;
    tmux.Keys("Enter");
    const std::string title = "Pelterhub (no session: UDP port 6000 is in use)";
    ASSERT_TRUE(tmux.WaitForText(title)) << "on the title line\n" << tmux.last;
    EXPECT_EQ(tmux.Title(), title + "\n");
    // Enter must have closed the box, while the log line checked next must still be on the screen.
    EXPECT_EQ(tmux.last.find("[ OK ]"), std::string::npos) << tmux.last;
    EXPECT_NE(tmux.last.find("<<--TCP INITED-->>"), std::string::npos) << "the window stays up";
    tmux.Keys("C-c");
    // On a terminal the user closes the window, so the status is 0 even though hosting failed;
    // without a terminal the same failure exits with 1. The error must still be readable after the
    // exit.
    ASSERT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.last;
    EXPECT_NE(tmux.last.find("Pelter Error: Failed to Host()"), std::string::npos) << tmux.last;
}

// The cases run in turn, on the history the earlier ones leave: "alpha", "beta gamma", then
// each case's line.
TEST(TerminalRelayTest, UpAndDownRecallEnteredLinesAndControlKeysEditAsInReadline) {
    ASSERT_TRUE(PortReady());
    TmuxSession tmux(PELTERHUB);
    ASSERT_TRUE(tmux.WaitForText(kListening)) << tmux.last;
    auto broadcast = [&](const std::string& text) {
        // The line breaks on both sides make the match a whole row, so "alpha2" does not pass for
        // "alpha", nor does text still on the input line.
        std::string row = "\n<Server(BROADCAST)> " + text + "\n";
        return tmux.WaitFor([&](const std::string& s) { return s.find(row) != std::string::npos; });
    };
    for (const char* line : {"alpha", "beta gamma"}) {
        tmux.Keys(line, true);
        tmux.Keys("Enter");
        ASSERT_TRUE(broadcast(line)) << tmux.last;
    }
    // First case: Up twice passes "beta gamma" to "alpha", and "2" is added at its end. Second:
    // Down past the newest entry brings back the unsent "draft". Third: "draft" is recalled and
    // cut to "draf", and that edit survives moving Up and Down again. Sent texts must differ from
    // all earlier ones, or an old row on the screen would satisfy the wait.
    struct Case {
        std::string typed;
        std::vector<std::string> keys;
        std::string thenTyped;
        std::string sent;
    } cases[] = {
        {"", {"Up", "Up"}, "2", "alpha2"},
        {"draft", {"Up", "Up", "Down", "Down"}, "", "draft"},
        {"", {"Up", "BSpace", "Up", "Down"}, "", "draf"},
        {"bc", {"C-a"}, "a", "abc"},
        {"de", {"Left", "Left", "C-e"}, "f", "def"},
        {"junk keep", {"Left", "Left", "Left", "Left", "C-u"}, "", "keep"},
        {"keep this word", {"Left", "Left", "Left", "Left", "C-w"}, "", "keep word"},
        {"cut here", {"Left", "Left", "Left", "Left", "Left", "C-k"}, "", "cut"},
    };
    // In the deletion cases the Left keys place the cursor first. Four of them in "keep this word"
    // put it before "word", so C-w removes "this " and leaves "keep word"; five in "cut here" put
    // it after "cut", so C-k removes " here".
    for (const Case& c : cases) {
        if (!c.typed.empty())
            tmux.Keys(c.typed, true);
        for (const std::string& key : c.keys)
            tmux.Keys(key);
        if (!c.thenTyped.empty())
            tmux.Keys(c.thenTyped, true);
        tmux.Keys("Enter");
        EXPECT_TRUE(broadcast(c.sent)) << c.sent << "\n" << tmux.last;
    }
    tmux.Keys("C-c");
    EXPECT_TRUE(tmux.WaitForText("EXIT=0")) << tmux.last;
}

// A terminal that goes away (its window closed, its pty gone) closes the relay as Ctrl+C does,
// whether the hang-up signal reaches it or, ignoring hang-ups, it only finds its input gone.
TEST(TerminalRelayTest, ATerminalThatDisappearsClosesTheRelayCleanly) {
    for (bool ignoreHangUps : {false, true}) {
        ASSERT_TRUE(PortReady());
        RelayProcess relay({.onTerminal = true, .ignoreHangUps = ignoreHangUps});
        // Looks for part of the text, not a whole line, because a terminal's output mixes text
        // with control codes.
        ASSERT_TRUE(relay.WaitForText("Listening")) << relay.Output();
        // Closes the test's side of the terminal altogether, which is what hangs it up for the
        // relay.
        relay.CloseOutput();
        EXPECT_EQ(relay.WaitExit(), 0) << (ignoreHangUps ? "hang-ups ignored" : "hung up");
    }
}

}  // namespace
