// The relay rules with real clients on loopback.
#include <cstring>
#include <future>

#include "relay_fixture.h"

namespace {

constexpr double kQuiet = 0.3;  // how long nothing more must arrive

// A join as raw bytes, to compare with what arrives or to damage before sending.
Payload Join(float x, float y, float z) {
    return BytesOfRecord(MakeJoinMessage({x, y, z}));
}

// Compares only the first byte, the low one of a little-endian type, so it suits types below 256.
// Payloads too short to hold a type are skipped.
std::vector<Payload> OfType(const std::vector<Payload>& payloads, std::uint32_t type) {
    std::vector<Payload> out;
    for (const Payload& p : payloads)
        if (p.size() >= 4 && p[0] == type)
            out.push_back(p);
    return out;
}

// Whether another thread could take slotLock just now.
bool SlotLockIsFree() {
    // The try needs a thread of its own: a critical section lets its owner enter again, so a try
    // on the calling thread would not show that the caller holds it.
    return std::async(std::launch::async,
                      [] {
                          if (!slotLock.mutex.try_lock())
                              return false;
                          slotLock.mutex.unlock();
                          return true;
                      })
        .get();
}

// A session that records whom the rules send to and whether slotLock was free at the time:
// sending takes the session's lock, so slotLock held across it would order the two locks.
class ProbeServer final : public IDirectPlay8Server {
  public:
    struct Sent {
        DPNID to;
        bool slotLockFree;
    };
    // Sends in the order the rules made them.
    std::vector<Sent> sent;

    HRESULT SendTo(DPNID player, const DPN_BUFFER_DESC*, DWORD, DWORD, PVOID, DPNHANDLE*,
                   DWORD) override {
        // The lock is probed inside the send itself, the one moment at which holding it would
        // matter.
        sent.push_back({player, SlotLockIsFree()});
        return DPN_OK;
    }
    HRESULT QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
    // The count is constant because the probe lives on the test's stack and is not freed through
    // Release.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT Initialize(PVOID, PFNDPNMESSAGEHANDLER, DWORD) override { return E_NOTIMPL; }
    HRESULT SetCaps(const DPN_CAPS*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetCaps(DPN_CAPS*, DWORD) override { return E_NOTIMPL; }
    HRESULT SetServerInfo(const DPN_PLAYER_INFO*, PVOID, DPNHANDLE*, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT GetClientInfo(DPNID, DPN_PLAYER_INFO*, DWORD*, DWORD) override { return E_NOTIMPL; }
    HRESULT Host(const DPN_APPLICATION_DESC*, IDirectPlay8Address**, DWORD,
                 const DPN_SECURITY_DESC*, const DPN_SECURITY_CREDENTIALS*, PVOID, DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT Close(DWORD) override { return E_NOTIMPL; }
};

// Calls the message handler directly with a hand-made table, so neither a window nor a real
// session takes part and the sends happen on this thread.
TEST(RelayRulesTest, AJoinSendsWithSlotLockReleased) {
    ProbeServer probe;
    server = &probe;
    std::memset(slotTable, 0, sizeof slotTable);
    // Red is player 7 in slot 0 and blue is player 8 in slot 1.
    slotTable[0] = {1, 7, "red", {}};
    slotTable[1] = {1, 8, "blue", {}};
    JoinMessage join = MakeJoinMessage({1, 2, 3});
    // Blue, player 8, is the sender. The data size is taken from the record's own header, so the
    // two sizes agree and the join counts as whole.
    DPNMSG_RECEIVE receive{sizeof receive,   8, nullptr, reinterpret_cast<BYTE*>(&join),
                           join.header.size, 0};
    NetMessageHandler(nullptr, DPN_MSGID_RECEIVE, &receive);
    // The probe dies with this test, so the global must not go on pointing at it.
    server = nullptr;
    ASSERT_EQ(probe.sent.size(), 2u) << "blue's join to red, red's to blue";
    // The newcomer's join goes out to red first; the answer to blue follows.
    EXPECT_EQ(probe.sent[0].to, 7u);
    EXPECT_EQ(probe.sent[1].to, 8u);
    for (const ProbeServer::Sent& sent : probe.sent)
        EXPECT_TRUE(sent.slotLockFree) << "to " << sent.to;
}

TEST_F(RelayTest, TheFirstJoinIsRecordedAndAnsweredByNothing) {
    TestClient& red = Connect("red");
    EXPECT_TRUE(LogHas("<Slot0><red> Is In The Game"));
    red.Send(MakeJoinMessage({1, 2, 3}));
    // No reply will come to wait for, so the slot is watched instead; 3 differs from the zero the
    // table starts with.
    ASSERT_TRUE(PumpUntil([&] { return Slot(0).position[2] == 3; }));
    EXPECT_EQ(Slot(0).position[0], 1);
    EXPECT_EQ(Slot(0).position[1], 2);
    // Gives a wrongly sent reply time to arrive before its absence is checked.
    PumpFor(kQuiet);
    EXPECT_TRUE(red.Received().empty());
    EXPECT_FALSE(LogHas("New Player Added:"));
}

// The later newcomer learns where the others joined, not where they moved since.
TEST_F(RelayTest, ASecondJoinIsForwardedOnceAndAnsweredWithTheRecordedPosition) {
    TestClient& red = Connect("red");
    red.Send(MakeJoinMessage({1, 2, 3}));
    ASSERT_TRUE(PumpUntil([&] { return Slot(0).position[2] == 3; }));
    TestClient& blue = Connect("blue");
    // The move comes before blue's join, so a relay that recorded moves would answer blue with 9,
    // 9, 9 instead of 1, 2, 3.
    red.Send(MakeMoveMessage({9, 9, 9}));
    // Both clients must have the move before blue joins, which proves that the relay has already
    // handled it.
    ASSERT_EQ(red.WaitReceived(1).size(), 1u);
    ASSERT_EQ(blue.WaitReceived(1).size(), 1u);
    EXPECT_EQ(Slot(0).position[0], 1) << "moves leave the recorded position alone";

    Payload blueJoin = Join(4, 5, 6);
    blue.Send(blueJoin.data(), blueJoin.size());
    // Two payloads each: the move from before and now one join. The quiet time afterwards would
    // reveal a second join.
    std::vector<Payload> toRed = red.WaitReceived(2);
    std::vector<Payload> toBlue = blue.WaitReceived(2);
    PumpFor(kQuiet);
    // Whole lists are compared, so a duplicate fails as well as a wrong position. Red gets blue's
    // bytes unchanged, while blue gets a join with red's recorded position.
    EXPECT_EQ(OfType(red.Received(), GAME_MSG_JOIN), std::vector<Payload>{blueJoin});
    EXPECT_EQ(OfType(blue.Received(), GAME_MSG_JOIN), std::vector<Payload>{Join(1, 2, 3)});

    std::vector<std::string> log = Log();
    auto added = std::find(log.begin(), log.end(), "New Player Added:");
    ASSERT_NE(added, log.end());
    // The name is read from the line after the heading, so that line must exist first.
    ASSERT_NE(added + 1, log.end());
    EXPECT_EQ(*(added + 1), "red") << "the player told, not the newcomer";
    EXPECT_EQ(LogCount("New Player Added:"), 1u);
}

// Slots are found by player, never by position in the table: a newcomer in slot 2 behind two
// freed slots, with another client connected into slot 0 before it joins.
TEST_F(RelayTest, SlotsAreFoundByPlayerAndTheLowestFreeSlotIsTakenNext) {
    TestClient& red = Connect("red");
    red.Send(MakeJoinMessage({7, 7, 7}));
    ASSERT_TRUE(PumpUntil([&] { return Slot(0).position[0] == 7; }));
    TestClient& blue = Connect("blue");
    TestClient& green = Connect("green");
    // Slots 0 and 1 are taken, so green gets 2.
    EXPECT_EQ(SlotOf("green"), 2);
    red.Close();
    blue.Close();
    // Both slots must be free before yellow connects, or it could be given another one than slot
    // 0.
    ASSERT_TRUE(PumpUntil([&] {
        return LogHas("<Slot0><red> Left The Game") && LogHas("<Slot1><blue> Left The Game");
    }));

    // Yellow takes slot 0 and slot 1 stays empty, so green's join has to pass over a gap. Yellow
    // itself sends no join.
    TestClient& yellow = Connect("yellow");
    EXPECT_TRUE(LogHas("<Slot0><yellow> Is In The Game"));
    Payload greenJoin = Join(2, 2, 2);
    green.Send(greenJoin.data(), greenJoin.size());
    ASSERT_TRUE(PumpUntil([&] { return Slot(2).position[0] == 2; }));
    EXPECT_EQ(yellow.WaitReceived(1), std::vector<Payload>{greenJoin})
        << "slot 0 is sent to like any other";
    // Taking a slot does not reset it: slot 0 still holds its previous player's join.
    EXPECT_EQ(green.WaitReceived(1), std::vector<Payload>{Join(7, 7, 7)});
    // Green's join was written to its own slot 2 and left slot 0 alone.
    EXPECT_EQ(Slot(0).position[0], 7);
}

TEST_F(RelayTest, EveryoneIncludingTheSenderGetsBulletsMovesLeavesAndTexts) {
    TestClient& red = Connect("red");
    TestClient& blue = Connect("blue");
    TextMessage text = MakeTextMessage("hello from red");
    // The leave comes last, and both clients still have to receive it, the one who sent it
    // included.
    std::vector<Payload> sent = {BytesOfRecord(MakeBulletMessage({1, 2, 3}, {0, 0, -1})),
                                 BytesOfRecord(MakeMoveMessage({4, 5, 6})), BytesOfRecord(text),
                                 BytesOfRecord(MakeLeaveMessage())};
    for (const Payload& p : sent) {
        red.Send(p.data(), p.size());
        // Messages go one at a time so that the order of arrival is fixed. The pointer difference
        // is the message's index: for the text, index 2, both clients must hold 3 payloads before
        // the next is sent.
        ASSERT_TRUE(PumpUntil([&] {
            return red.Received().size() == blue.Received().size() &&
                   blue.Received().size() == static_cast<size_t>(&p - sent.data() + 1);
        })) << "message "
            << p[0];
    }
    PumpFor(kQuiet);
    EXPECT_EQ(red.Received(), sent);
    EXPECT_EQ(blue.Received(), sent);
    EXPECT_EQ(LogCount("Bullet Fired"), 1u)
        << "the server's own player never gets it back to relay again";
    EXPECT_EQ(LogCount("hello from red"), 1u);
    EXPECT_EQ(LogCount("Old Player Removed:"), 1u);
    EXPECT_EQ(SlotOf("red"), 0) << "a leave keeps the slot until the player is gone";
}

TEST_F(RelayTest, PayloadsThatAreNotWholeRecordsAreDroppedUnread) {
    TestClient& red = Connect("red");
    TestClient& blue = Connect("blue");
    // Every bad payload below starts from a valid record and breaks one thing, except the last,
    // whose two bytes cannot even hold a type.
    Payload shortJoin = Join(1, 1, 1);
    shortJoin.pop_back();
    Payload longBullet = BytesOfRecord(MakeBulletMessage({1, 1, 1}, {1, 0, 0}));
    longBullet.push_back(0);
    Payload sizeLies = Join(1, 1, 1);
    // The header now claims 32 bytes while the payload keeps the length of a join.
    sizeLies[4] = 32;
    Payload unterminated = BytesOfRecord(MakeTextMessage(""));
    // Fills the whole text field behind the 8-byte header, leaving no zero to end the string.
    std::memset(unterminated.data() + 8, 'x', GAME_TEXT_BYTES);
    Payload unknown = Join(1, 1, 1);
    // The length is right for a join, but the type is none the relay knows.
    unknown[0] = 9;
    Payload zeroSize = Join(1, 1, 1);
    zeroSize[4] = 0;
    for (const Payload& bad :
         {shortJoin, longBullet, sizeLies, unterminated, unknown, zeroSize, Payload{1, 0}})
        red.Send(bad.data(), bad.size());
    // A valid bullet follows the bad payloads. Blue receiving it and nothing else shows that red's
    // connection outlived them and that none was relayed.
    Payload bullet = BytesOfRecord(MakeBulletMessage({1, 1, 1}, {1, 0, 0}));
    red.Send(bullet.data(), bullet.size());
    ASSERT_EQ(blue.WaitReceived(1), std::vector<Payload>{bullet});
    PumpFor(kQuiet);
    EXPECT_EQ(blue.Received(), std::vector<Payload>{bullet});
    // The broken joins all carried 1, so a recorded one would show here.
    EXPECT_EQ(Slot(0).position[0], 0) << "no broken join was recorded";
}

// With every slot taken a client stays connected without one: its join is dropped, its other
// messages are relayed.
TEST_F(RelayTest, AClientBeyondAFullTableStaysWithoutASlot) {
    TestClient& red = Connect("red");
    // The other slots are filled by hand instead of by real clients, under the lock because the
    // relay's threads use the table too.
    EnterCriticalSection(&slotLock);
    for (int i = 1; i < kSlotCount; ++i) {
        slotTable[i].inUse = 1;
        slotTable[i].playerId = 0xFFFF0000u + static_cast<DPNID>(i);
        std::strcpy(slotTable[i].name, "held");
    }
    LeaveCriticalSection(&slotLock);
    // Connect is no use here: it waits for a slot and its log line, which this client never gets.
    clients.push_back(std::make_unique<TestClient>("late", host));
    TestClient& late = *clients.back();
    ASSERT_EQ(late.WaitConnected(), DPN_OK);
    ASSERT_TRUE(PumpUntil([&] { return LogHas("No free slots in game!"); }));

    late.Send(MakeJoinMessage({5, 5, 5}));
    // The drop must be in the log before the bullet is sent, so that the join is known to have
    // been handled when red's payloads are checked.
    ASSERT_TRUE(PumpUntil([&] { return LogHas("Join from a player without a slot dropped"); }));
    late.Send(MakeBulletMessage({0, 0, 0}, {1, 0, 0}));
    ASSERT_EQ(red.WaitReceived(1).size(), 1u);
    EXPECT_EQ(OfType(red.Received(), GAME_MSG_BULLET).size(), 1u);
    EXPECT_TRUE(OfType(red.Received(), GAME_MSG_JOIN).empty());
}

TEST_F(RelayTest, LongNamesAreCutAtACharacterBoundary) {
    std::string name = std::string(30, 'a') + "\xC3\xA9\xC3\xA9";  // 34 bytes; 31 would split an é
    std::string kept = std::string(30, 'a');
    // The shortened name is passed along because Connect looks for the slot and the log line under
    // the name the relay kept.
    Connect(name, kept);
    EXPECT_TRUE(LogHas("<Slot0><" + kept + "> Is In The Game"));
}

}  // namespace
