#include "pelter8/peer_guard.h"

#include <enet/time.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "pelter8/enet_runtime.h"

namespace pelter8 {

namespace {

// ENet's intercept has no context of its own; a host is serviced on one thread only.
thread_local PeerGuard* serviceGuard = nullptr;

// The only place that reads ENet's lists; tests/platform/pelter8 checks what it reads against
// the installed ENet.
std::size_t CountUpTo(const ENetList& list, std::size_t limit, std::size_t counted) {
    for (const ENetListNode* node = list.sentinel.next; node != &list.sentinel && counted < limit;
         node = node->next)
        ++counted;
    return counted;
}

bool SameEndpoint(const ENetAddress& a, const ENetAddress& b) {
    return a.host == b.host && a.port == b.port;
}

}  // namespace

std::size_t HeldIncomingCommands(const ENetPeer& peer, std::size_t limit) {
    std::size_t held = CountUpTo(peer.dispatchedCommands, limit, 0);
    held = CountUpTo(peer.acknowledgements, limit, held);
    for (std::size_t i = 0; i < peer.channelCount && held < limit; ++i) {
        held = CountUpTo(peer.channels[i].incomingReliableCommands, limit, held);
        held = CountUpTo(peer.channels[i].incomingUnreliableCommands, limit, held);
    }
    return held;
}

std::size_t QueuedOutgoingCommands(const ENetPeer& peer) {
    return CountUpTo(peer.outgoingCommands, std::numeric_limits<std::size_t>::max(), 0);
}

void PeerGuard::Attach(ENetHost* host) {
    host_ = host;
    handshakeSince_.assign(host->peerCount, Clock::time_point());
    heard_.assign(host->peerCount, Heard{});
    overBound_.clear();
    host->intercept = Intercept;
    serviceGuard = this;
}

void PeerGuard::Detach() {
    if (host_ != nullptr)
        host_->intercept = nullptr;
    host_ = nullptr;
    if (serviceGuard == this)
        serviceGuard = nullptr;
}

int PeerGuard::Intercept(ENetHost* host, ENetEvent*) {
    PeerGuard* guard = serviceGuard;
    if (guard == nullptr || guard->host_ != host)
        return 0;
    return guard->Screen();
}

int PeerGuard::Screen() {
    const enet_uint8* data = host_->receivedData;
    const std::size_t length = host_->receivedDataLength;
    enet_uint16 word;
    if (length < sizeof word)
        return 0;  // ENet discards it
    std::memcpy(&word, data, sizeof word);
    word = ENET_NET_TO_HOST_16(word);
    const enet_uint16 flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
    const enet_uint16 peerID =
        word & static_cast<enet_uint16>(
                   ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK));

    if (peerID == ENET_PROTOCOL_MAXIMUM_PEER_ID) {
        const std::size_t header = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) != 0
                                       ? sizeof(ENetProtocolHeader)
                                       : sizeof(enet_uint16);
        ENetProtocolConnect connect;
        if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) != 0 || length < header + sizeof connect)
            return 0;  // ENet cannot take a connect from it either
        std::memcpy(&connect, data + header, sizeof connect);
        if ((connect.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
            return 0;
        return ScreenConnect(connect);
    }

    if (peerID >= host_->peerCount)
        return 0;
    ENetPeer& peer = host_->peers[peerID];
    // ENet takes a datagram only from the peer's own address. The one that finishes a connect
    // counts too: it carries no acknowledgement, which is all ENet's receive time counts.
    if (peer.state != ENET_PEER_STATE_DISCONNECTED &&
        SameEndpoint(peer.address, host_->receivedAddress))
        heard_[peerID] = {peer.connectID, host_->serviceTime};
    // Only a connected peer can make ENet queue commands.
    if (peer.state != ENET_PEER_STATE_CONNECTED && peer.state != ENET_PEER_STATE_DISCONNECT_LATER)
        return 0;
    if (IsMarked(peer))
        return 1;
    if (HeldIncomingCommands(peer, limits_.heldCommands) < limits_.heldCommands)
        return 0;
    overBound_.push_back({&peer, peer.connectID});
    return 1;
}

int PeerGuard::ScreenConnect(const ENetProtocolConnect& connect) {
    if (!limits_.acceptsConnects)
        return 1;
    const ENetAddress& from = host_->receivedAddress;
    const Clock::time_point now = Clock::now();
    bool room = false;
    std::size_t fromThere = 0;
    ENetPeer* oldest = nullptr;
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        ENetPeer& peer = host_->peers[i];
        Stamp(i, now);
        if (peer.state == ENET_PEER_STATE_DISCONNECTED) {
            room = true;
            continue;
        }
        // A resend of a connect that ENet already took: ENet passes over it.
        if (SameEndpoint(peer.address, from) && peer.connectID == connect.connectID)
            return 0;
        if (handshakeSince_[i] == Clock::time_point())
            continue;
        if (peer.address.host == from.host)
            ++fromThere;
        if (oldest == nullptr || handshakeSince_[i] < handshakeSince_[oldest - host_->peers])
            oldest = &peer;
    }
    if (fromThere >= limits_.handshakesPerAddress)
        return 1;
    // ENet takes the first free peer for the newcomer; the attacker's handshakes must not
    // decide whether there is one.
    if (!room && oldest != nullptr)
        GiveUp(*oldest, false);
    return 0;
}

std::optional<PeerGuard::Clock::time_point> PeerGuard::ExpireHandshakes(
    std::chrono::milliseconds window) {
    std::optional<Clock::time_point> due;
    if (host_ == nullptr)
        return due;
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        Stamp(i, now);
        const Clock::time_point since = handshakeSince_[i];
        if (since == Clock::time_point())
            continue;
        // Given up once older than the window, a millisecond after it at the latest.
        const Clock::time_point expiry = since + window + std::chrono::milliseconds(1);
        if (now - since > window)
            GiveUp(host_->peers[i], true);
        else if (!due || expiry < *due)
            due = expiry;
    }
    return due;
}

std::vector<ENetPeer*> PeerGuard::TakeOverBound() {
    std::vector<ENetPeer*> peers;
    for (const Marked& marked : overBound_)
        if (marked.peer->state != ENET_PEER_STATE_DISCONNECTED &&
            marked.peer->connectID == marked.connectID)
            peers.push_back(marked.peer);
    overBound_.clear();
    if (host_ != nullptr && host_->serviceTime != silenceCheckedAt_) {
        silenceCheckedAt_ = host_->serviceTime;
        for (std::size_t i = 0; i < host_->peerCount; ++i)
            if (Silent(host_->peers[i]) &&
                std::find(peers.begin(), peers.end(), &host_->peers[i]) == peers.end())
                peers.push_back(&host_->peers[i]);
    }
    return peers;
}

// A peer is silent when nothing came from it for its time-out: any datagram it sends counts,
// its unguaranteed game records too. ENet's own test counts from the first send of a command
// still unacknowledged and looks only when a doubling resend falls due: on a lossy link of long
// round trips it gave up players whose records kept coming, after the few resends that fit in
// the time-out went unanswered, and it gave up a silent peer some 9 s into a 5 s time-out.
enet_uint32 PeerGuard::LastHeard(const ENetPeer& peer) const {
    const Heard& heard = heard_[static_cast<std::size_t>(&peer - host_->peers)];
    return heard.connectID == peer.connectID && ENET_TIME_LESS(peer.lastReceiveTime, heard.at)
               ? heard.at
               : peer.lastReceiveTime;
}

bool PeerGuard::Silent(const ENetPeer& peer) const {
    return (peer.state == ENET_PEER_STATE_CONNECTED ||
            peer.state == ENET_PEER_STATE_DISCONNECT_LATER) &&
           ENET_TIME_DIFFERENCE(host_->serviceTime, LastHeard(peer)) >= peer.timeoutMinimum;
}

int PeerGuard::MillisecondsToSilence() const {
    if (host_ == nullptr)
        return -1;
    const enet_uint32 now = enet_time_get();
    int soonest = -1;
    for (std::size_t i = 0; i < host_->peerCount; ++i) {
        const ENetPeer& peer = host_->peers[i];
        if (peer.state != ENET_PEER_STATE_CONNECTED &&
            peer.state != ENET_PEER_STATE_DISCONNECT_LATER)
            continue;
        soonest =
            SoonerWait(soonest, MillisecondsUntil(LastHeard(peer) + peer.timeoutMinimum, now));
    }
    return soonest;
}

bool PeerGuard::Handshaking(const ENetPeer& peer) const {
    switch (peer.state) {
        case ENET_PEER_STATE_DISCONNECTED:
        case ENET_PEER_STATE_CONNECTING:  // our own connect, which the session times
        case ENET_PEER_STATE_ZOMBIE:      // its end is about to reach the session
            return false;
        default:
            return !owner_.Admitted(peer);
    }
}

void PeerGuard::Stamp(std::size_t index, Clock::time_point now) {
    Clock::time_point& since = handshakeSince_[index];
    if (!Handshaking(host_->peers[index]))
        since = Clock::time_point();
    else if (since == Clock::time_point())
        since = now;
}

void PeerGuard::GiveUp(ENetPeer& peer, bool tell) {
    owner_.Forget(peer);
    handshakeSince_[static_cast<std::size_t>(&peer - host_->peers)] = Clock::time_point();
    // Inside ENet's receive loop nothing may be sent; there the peer is let go silently.
    if (tell)
        enet_peer_disconnect_now(&peer, 0);
    else
        enet_peer_reset(&peer);
}

bool PeerGuard::IsMarked(const ENetPeer& peer) const {
    for (const Marked& marked : overBound_)
        if (marked.peer == &peer)
            return true;
    return false;
}

}  // namespace pelter8
