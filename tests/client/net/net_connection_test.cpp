/*
 * Drives NetConnection through set-up, joining and clean-up while chosen platform calls are made
 * to fail, and checks the results and the message boxes. A FaultScope makes the call fail for as
 * long as the scope lives, and a MessageBoxRecorder collects the boxes shown. Joining reads
 * config.txt from the working directory, so the tests that need one first move into a temporary
 * directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "net/net_connection.h"
#include "testing/testing.h"

namespace {

using platform::testing::FaultScope;
using platform::testing::MessageBoxRecorder;

// No window stands behind this value; it is only compared with the owner recorded for a box.
HWND const kOwner = reinterpret_cast<HWND>(0x1234);

TEST(NetConnection, EachSetUpFailureShowsItsBoxAndResult) {
    struct Case {
        const char* call;
        // Which use of the call fails, counted from 1. SetSP with 2 lets the device address pass
        // and fails on the host address.
        int nth;
        const char* text;
        const char* caption;
        int result;
    };
    // The rows follow the order of set-up, so each one leaves a little more already created for
    // CleanupNetwork to release.
    const Case cases[] = {
        {"CoInitialize", 1, "Error Initializing COM", "Pelter Error", E_FAIL},
        {"CoCreateInstance", 1, "Can't Create DPlayClient", "Pelter Error", -1},
        {"IDirectPlay8Client::Initialize", 1, "Failed to Message Handler", "Pelter Error", -1},
        {"CoCreateInstance", 2, "Failed to Create Device", "CoCreateInstance()", -1},
        {"IDirectPlay8Address::SetSP", 1, "Failed to SetSP() for Device Address", "Invalid Param",
         -1},
        {"CoCreateInstance", 3, "Failed to Create Host Address()", "Invalid Param", -1},
        {"IDirectPlay8Address::SetSP", 2, "Failed to SetSP() for Host Address", "Invalid Param",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " #" + std::to_string(c.nth));
        MessageBoxRecorder boxes;
        NetConnection net;
        {
            // The fault ends with this block, so the join and send below fail because set-up is
            // incomplete and not because of the injected fault.
            FaultScope fault(c.call, c.nth);
            EXPECT_EQ(net.InitNetwork(kOwner), c.result);
        }
        auto shown = boxes.Boxes();
        // Exactly one box: a failure must not be reported again by a later step. The check also
        // guards the indexing below.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.text);
        EXPECT_EQ(shown[0].caption, c.caption);
        EXPECT_EQ(shown[0].style, MB_OK | MB_ICONERROR);
        EXPECT_EQ(shown[0].owner, kOwner);
        // What exists is released; joining and sending do nothing.
        EXPECT_EQ(net.hrJoinGame(), -1);
        LeaveMessage leave = MakeLeaveMessage();
        EXPECT_EQ(net.Send(&leave.header), 0);
        net.CleanupNetwork();
    }
}

// COM counts initialisations per thread, and only a successful CoInitialize may be paired with
// CoUninitialize. If clean-up after the failed one uninitialised anyway, it would use up the count
// taken here and end COM for its other user.
TEST(NetConnection, AFailedSetUpLeavesOthersComAlone) {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);  // as the sound system does first
    MessageBoxRecorder boxes;
    NetConnection net;
    {
        // Opened after the test's own CoInitialize, which has to succeed.
        FaultScope fault("CoInitialize");
        net.InitNetwork(kOwner);
    }
    net.CleanupNetwork();
    EXPECT_TRUE(com::IsInitializedOnThisThread());
    // Pairs with the test's own call, so no initialisation is carried into the next test.
    CoUninitialize();
}

// A test's own working directory, where the connection looks for config.txt.
class InTemporaryDirectory {
  public:
    InTemporaryDirectory() {
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }
    // Goes back first: removing the directory while still in it would leave the process without a
    // valid working directory.
    ~InTemporaryDirectory() {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(directory_);
    }
    // A copy would remove the directory a second time, possibly while the other object still uses
    // it.
    InTemporaryDirectory(const InTemporaryDirectory&) = delete;
    InTemporaryDirectory& operator=(const InTemporaryDirectory&) = delete;

  private:
    // Member initialisers run before the constructor's body, so this holds the directory from
    // before the change.
    std::filesystem::path previous_ = std::filesystem::current_path();
    // The process id keeps test programs that run side by side apart. Tests within one process
    // reuse the name one after another, which works because the destructor removes the directory.
    std::filesystem::path directory_ =
        std::filesystem::temp_directory_path() / ("pelter-net-" + std::to_string(getpid()));
};

// Connect is the one call that puts anything on the network; it is counted, and made to fail
// so that nothing leaves even for the usable config.
TEST(NetConnection, JoinWithoutAUsableConfigNeverConnectsAndSaysNothing) {
    struct Case {
        const char* config;  // null: no config.txt
        int connects;
    };
    const Case cases[] = {
        {nullptr, 0},
        {"127.0.0.1\n", 0},  // no name line
        {"127.0.0.1\nred\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config != nullptr ? c.config : "no config.txt");
        // A new directory for each case, so the config.txt of one case is gone before the next.
        InTemporaryDirectory here;
        if (c.config != nullptr)
            std::ofstream("config.txt") << c.config;
        MessageBoxRecorder boxes;
        NetConnection net;
        ASSERT_EQ(net.InitNetwork(kOwner), 0);
        {
            // The join returns -1 in all three cases; only the number of calls tells an unusable
            // config (0) from a Connect that was tried and failed (1).
            FaultScope connect("IDirectPlay8Client::Connect");
            EXPECT_EQ(net.hrJoinGame(), -1);
            EXPECT_EQ(connect.Calls(), c.connects);
        }
        EXPECT_TRUE(boxes.Boxes().empty());
        net.CleanupNetwork();
    }
}

TEST(NetConnection, AFailedAddComponentIsReported) {
    InTemporaryDirectory here;
    // A usable config, so the join gets past reading it and reaches the address components.
    std::ofstream("config.txt") << "127.0.0.1\nred\n";
    MessageBoxRecorder boxes;
    NetConnection net;
    ASSERT_EQ(net.InitNetwork(kOwner), 0);
    {
        FaultScope fault("IDirectPlay8Address::AddComponent");
        EXPECT_EQ(net.hrJoinGame(), -1);
    }
    auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Failed to AddComponent()");
    EXPECT_EQ(shown[0].caption, "hrJoinGame()");
    net.CleanupNetwork();
}

}  // namespace
