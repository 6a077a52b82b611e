// The peer guard counts what ENet holds by reading ENet's own lists. These fail loudly where the
// installed ENet keeps its queues otherwise than the guard reads them.
#include "pelter8/peer_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "raw_enet.h"
#include "session_harness.h"

namespace pelter8::testing {
namespace {

// A bare ENet host with one connection from a raw peer, both serviced by the test.
class ConnectedPair : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(enet_initialize(), 0);
        ENetAddress where{0, 0};
        enet_address_set_host_ip(&where, FreshLoopback().c_str());
        host_ = enet_host_create(&where, 1, wire::kChannels, 0, 0);
        ASSERT_NE(host_, nullptr);
        char name[32];
        enet_address_get_host_ip(&host_->address, name, sizeof name);
        std::thread connecting([&] { connected_ = remote_.Connect(name, host_->address.port); });

        ServiceUntil([&] { return connected_.load(); });
        connecting.join();
        ASSERT_TRUE(connected_);
        ServiceUntil([&] { return host_->peers[0].state == ENET_PEER_STATE_CONNECTED; });
        ASSERT_EQ(host_->peers[0].state, ENET_PEER_STATE_CONNECTED);
    }
    void TearDown() override {
        if (host_ != nullptr)
            enet_host_destroy(host_);
    }

    // Services the host for at most half a second, until `done`.
    template <typename Done>
    void ServiceUntil(Done done) {
        auto until = std::chrono::steady_clock::now() + 500ms;
        while (!done() && std::chrono::steady_clock::now() < until) {
            ENetEvent event;
            if (enet_host_service(host_, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        }
    }

    ENetHost* host_ = nullptr;
    raw_enet::RawPeer remote_;
    std::atomic<bool> connected_{false};
};

TEST_F(ConnectedPair, HeldIncomingCommandsCountsCommandsHeldBehindAMissingOne) {
    remote_.SendHeldBackCommands(1500);
    ENetPeer& peer = host_->peers[0];
    ServiceUntil([&] { return HeldIncomingCommands(peer, 100000) >= 1500; });
    EXPECT_EQ(HeldIncomingCommands(peer, 100000), 1500u);
    EXPECT_EQ(HeldIncomingCommands(peer, 1000), 1000u);
}

TEST_F(ConnectedPair, QueuedOutgoingCommandsCountsSendsNotYetFlushed) {
    ENetPeer& peer = host_->peers[0];
    const BYTE byte = 1;
    for (enet_uint32 flags : {0u, 0u, static_cast<enet_uint32>(ENET_PACKET_FLAG_RELIABLE)})
        enet_peer_send(&peer, 0, enet_packet_create(&byte, 1, flags));
    EXPECT_EQ(QueuedOutgoingCommands(peer), 3u);
}

}  // namespace
}  // namespace pelter8::testing
