// What a remote peer can make an ENet host hold, and the filter in front of ENet that keeps it
// bounded. ENet bounds the bytes a peer has waiting, not the commands: commands without a byte
// of payload, held behind a reliable number that never comes, would pile up without end. And a
// connect costs the sender one datagram but holds a peer until it times out. The guard sees
// every datagram before ENet does (the host's intercept) and
// - drops the datagrams of a peer that holds too many commands, and reports it, so that the
//   session disconnects and forgets it;
// - lets one address hold only a few handshakes (an ENet connect not finished, or a connection
//   the session has not admitted yet), gives up handshakes older than the connect window, and
//   makes room for a newcomer by giving up the oldest handshake when every peer is taken.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace pelter8 {

// Commands ENet holds for one peer on the way in: received out of order or behind a missing
// reliable one, ready for the application, and acknowledgements still to send. Counts up to
// `limit` and stops there.
std::size_t HeldIncomingCommands(const ENetPeer& peer, std::size_t limit);
// Commands waiting to go out to the peer.
std::size_t QueuedOutgoingCommands(const ENetPeer& peer);

class PeerGuard {
  public:
    using Clock = std::chrono::steady_clock;

    // What only the session object knows about its peers.
    class Owner {
      public:
        // A peer the session took in: a player of a server, the server of a client. Never
        // given up by the guard.
        virtual bool Admitted(const ENetPeer& peer) const = 0;
        // Lets go of what the session keeps for a peer it never admitted.
        virtual void Forget(ENetPeer& peer) = 0;

      protected:
        ~Owner() = default;
    };

    struct Limits {
        // Above what the waiting-bytes bound lets honest traffic hold: 65537 bytes of the
        // smallest game records (9 bytes with the kind byte) are some 7300 commands.
        std::size_t heldCommands = 8192;
        std::size_t handshakesPerAddress = 4;
        bool acceptsConnects = true;
    };

    PeerGuard(Owner& owner, Limits limits) : owner_(owner), limits_(limits) {}
    PeerGuard(const PeerGuard&) = delete;
    PeerGuard& operator=(const PeerGuard&) = delete;

    // Puts the guard in front of `host`, whose service runs on the calling thread from now on.
    void Attach(ENetHost* host);
    void Detach();

    // Peers that went past their bound since the last call and are still connected, and peers
    // silent past their time-out; the session disconnects them. The datagrams of the first are
    // dropped meanwhile.
    std::vector<ENetPeer*> TakeOverBound();
    // Gives up every handshake that began more than `window` ago; when handshakes remain, the
    // time the oldest of them is due to be given up.
    std::optional<Clock::time_point> ExpireHandshakes(std::chrono::milliseconds window);
    // Milliseconds until the first connected peer has been silent for its time-out (ENet's
    // timeoutMinimum), or -1 with none connected.
    int MillisecondsToSilence() const;

  private:
    struct Marked {
        ENetPeer* peer;
        enet_uint32 connectID;
    };
    // ENet's service time of the last datagram from a connection.
    struct Heard {
        enet_uint32 connectID = 0;
        enet_uint32 at = 0;
    };

    static int Intercept(ENetHost* host, ENetEvent* event);
    // 1 to drop the datagram the host just received, 0 to let ENet handle it.
    int Screen();
    int ScreenConnect(const ENetProtocolConnect& connect);
    bool Handshaking(const ENetPeer& peer) const;
    enet_uint32 LastHeard(const ENetPeer& peer) const;
    bool Silent(const ENetPeer& peer) const;
    // Brings the start time of peer `index`'s handshake up to date.
    void Stamp(std::size_t index, Clock::time_point now);
    void GiveUp(ENetPeer& peer, bool tell);
    bool IsMarked(const ENetPeer& peer) const;

    Owner& owner_;
    Limits limits_;
    ENetHost* host_ = nullptr;
    // When each peer's handshake was first seen; a default value for peers not in one.
    std::vector<Clock::time_point> handshakeSince_;
    std::vector<Marked> overBound_;
    std::vector<Heard> heard_;
    enet_uint32 silenceCheckedAt_ = 0;  // ENet's service time of the last look for silent peers
};

}  // namespace pelter8
