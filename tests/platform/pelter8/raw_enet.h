// ENet driven directly by a test, so it can send what no session object would: any packet on a
// real connection, commands that ENet never sends, and connects that are never finished.
#pragma once

#include <enet/enet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pelter8/dplay8.h"
#include "pelter8/wire.h"

namespace raw_enet {

// One ENet connection.
class RawPeer {
  public:
    // `from` is the local address to send from; empty for any.
    explicit RawPeer(const std::string& from = "");
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    // True once ENet's connect completed.
    bool Connect(const std::string& host, DWORD port, DWORD data = pelter8::wire::kConnectMagic);
    // Connects and says hello; true once the server answered it.
    bool Joins(const std::string& host, DWORD port, const GUID& application,
               const std::u16string& name);
    void Send(const std::vector<BYTE>& bytes, enet_uint32 flags = ENET_PACKET_FLAG_RELIABLE);
    // The next event of that type within `limit`; other events are passed over.
    std::optional<ENetEvent> Await(ENetEventType type,
                                   std::chrono::milliseconds limit = std::chrono::seconds(3));
    // True when the other end closed the connection within `limit`.
    bool Disconnected(std::chrono::milliseconds limit);
    // Gone without a word: the other end notices only the silence.
    void Vanish();
    int SendHeldBackCommands(int count, int datagramsPerMillisecond = 0);
    // The connection as this end's ENet sees it; null once gone.
    const ENetPeer* Peer() const { return peer_; }

  private:
    ENetHost* host_;
    ENetPeer* peer_ = nullptr;
};

// A bare ENet server on `host`:`port`, served on a thread of its own, that answers the first
// packet it receives with `replies` (none: it stays silent), and the next with `heldBack`
// commands that the client's ENet must hold, sent as SendHeldBackCommands sends them.
class RawServer {
  public:
    RawServer(const std::string& host, DWORD port, std::vector<std::vector<BYTE>> replies,
              int heldBack = 0, int datagramsPerMillisecond = 0);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    bool Hosting() const { return host_ != nullptr; }
    // True once a client ended its connection.
    bool ClientLeft() const { return clientLeft_; }

  private:
    void Serve();

    std::vector<std::vector<BYTE>> replies_;
    int heldBack_;
    int datagramsPerMillisecond_;
    int received_ = 0;
    ENetHost* host_ = nullptr;
    std::atomic<bool> clientLeft_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// `count` commands with no payload on `peer`'s connection, each behind a reliable number that
// is never sent, so that the other end's ENet holds every one of them waiting for it. All at
// once, or at most `datagramsPerMillisecond` datagrams a millisecond, so that a receiver with a
// small socket buffer does not lose them in the kernel. Datagrams sent.
int SendHeldBackCommands(ENetHost* host, const ENetPeer& peer, int count,
                         int datagramsPerMillisecond = 0);

// A plain UDP socket that sends datagrams from local address `from` (any when empty) to one
// place and never reads.
class Datagrams {
  public:
    Datagrams(const std::string& host, DWORD port, const std::string& from = "");
    ~Datagrams();
    Datagrams(const Datagrams&) = delete;
    Datagrams& operator=(const Datagrams&) = delete;
    void Send(const void* bytes, std::size_t length);

  private:
    int fd_;
    sockaddr_in to_{};
};

// A whole ENet connect command in its own datagram, as a client's first datagram.
std::vector<BYTE> ConnectDatagram(enet_uint32 connectID, enet_uint32 data,
                                  enet_uint32 channels = pelter8::wire::kChannels);
// `count` connects from local address `from` (any when empty) that are never finished: the
// socket that sent them is closed at once.
void SendHalfOpenConnects(const std::string& host, DWORD port, int count, const std::string& from);

}  // namespace raw_enet
