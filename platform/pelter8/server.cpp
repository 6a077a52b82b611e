// IDirectPlay8Server over an ENet host: the session's players are the ENet peers that passed
// the hello; the server's own player exists only here.
#include <algorithm>
#include <future>
#include <new>
#include <vector>

#include "pelter8/address.h"
#include "pelter8/player_info.h"
#include "pelter8/session_core.h"
#include "pelter8/wire.h"
#include "win32/test_hooks.h"

// A const at namespace scope is local to its file by default; extern makes this one visible to
// others. The registration at the end of the file ties it to CreateServer.
extern const CLSID CLSID_DirectPlay8Server = {
    0xFC328A55, 0x3365, 0x49B1, {0xB1, 0x1A, 0xA4, 0xF0, 0xA3, 0xEF, 0xF5, 0x49}};

namespace pelter8 {

namespace {

// Room for handshakes beyond the player limit, so refusals can be told to the peer.
constexpr std::size_t kSparePeers = 16;
// Room an unlimited session makes, and the most any session makes.
constexpr std::size_t kUnlimitedClients = 1024;

// What the server knows about one ENet peer, from its connect on (peer->data).
struct PeerState {
    DPNID player = 0;  // 0 until the hello was accepted
    // Set by Refuse. The state lives on until ENet reports the disconnect, and Received ignores
    // whatever the peer still sends.
    bool refused = false;
    // The handler's value from CREATE_PLAYER, handed back with each later message about this
    // player.
    PVOID context = nullptr;
    PlayerInfo info;
};

// An admitted player.
struct Player {
    DPNID id;
    // Not owned. ENet keeps its peers in one array for the life of the host, so the pointer holds
    // until Close destroys the host.
    ENetPeer* peer;
};

// Null for a peer whose connect was not accepted or whose state is already gone. ServiceOne
// creates the state; Departed or Forget deletes it.
PeerState* StateOf(ENetPeer* peer) {
    return static_cast<PeerState*>(peer->data);
}

// Host and Close, serialized by controlMutex_, start and stop a service thread that runs the
// session; mutex_ guards the ENet host, the peer states and the player list against callers on
// other threads. Take controlMutex_ before mutex_. The handler is called with mutex_ released,
// because it may call back into methods such as SendTo that lock it, and a std::mutex cannot be
// locked twice by one thread.
class Server final : public IDirectPlay8Server, com::RefCounted, SessionCore {
  public:
    Server() : SessionCore(PeerGuard::Limits{}) {}
    // Ends a session the caller left open. After an explicit Close the call stops at
    // DPNERR_UNINITIALIZED and changes nothing.
    ~Server() override { Close(0); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectPlay8Server>(this, iid, IID_IDirectPlay8Server, object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override {
        if (platform::ShouldFail("IDirectPlay8Server::Initialize"))
            return DPNERR_GENERIC;
        if (OnServiceThread())
            return DPNERR_NOTALLOWED;
        return InitializeCore(context, handler, flags);
    }
    HRESULT SetCaps(const DPN_CAPS* caps, DWORD flags) override { return SetCapsCore(caps, flags); }
    HRESULT GetCaps(DPN_CAPS* caps, DWORD flags) override { return GetCapsCore(caps, flags); }

    HRESULT SetServerInfo(const DPN_PLAYER_INFO* info, PVOID, DPNHANDLE*, DWORD flags) override {
        if (platform::ShouldFail("IDirectPlay8Server::SetServerInfo"))
            return DPNERR_GENERIC;
        if (flags != 0 && flags != DPNOP_SYNC)
            return DPNERR_INVALIDFLAGS;
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        // Only stored here. A client gets it in its welcome, so a change during a session reaches
        // those admitted afterwards.
        return MergePlayerInfo(info, &serverInfo_);
    }

    HRESULT GetClientInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* bufferSize,
                          DWORD flags) override {
        if (bufferSize == nullptr)
            return DPNERR_INVALIDPOINTER;
        if (flags != 0)
            return DPNERR_INVALIDFLAGS;
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        // Only admitted clients are found; the server's own id gives DPNERR_INVALIDPLAYER.
        ENetPeer* found = PeerOf(player);
        if (found == nullptr)
            return DPNERR_INVALIDPLAYER;
        return WritePlayerInfo(StateOf(found)->info, 0, info, bufferSize);
    }

    HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address** devices, DWORD deviceCount,
                 const DPN_SECURITY_DESC* security, const DPN_SECURITY_CREDENTIALS* credentials,
                 PVOID playerContext, DWORD flags) override {
        if (platform::ShouldFail("IDirectPlay8Server::Host"))
            return DPNERR_GENERIC;
        if (desc == nullptr || devices == nullptr)
            return DPNERR_INVALIDPOINTER;
        if (OnServiceThread())
            return DPNERR_NOTALLOWED;
        // Together with the next check this leaves one accepted value for dwFlags,
        // DPNSESSION_CLIENT_SERVER alone: other bits fail here, its absence fails below.
        if (flags != 0 || (desc->dwFlags & ~DPNSESSION_CLIENT_SERVER) != 0)
            return DPNERR_INVALIDFLAGS;
        if (!IsApplicationDescSize(desc->dwSize) || deviceCount == 0 ||
            (desc->dwFlags & DPNSESSION_CLIENT_SERVER) == 0)
            return DPNERR_INVALIDPARAM;
        if (deviceCount > 1 || security != nullptr || credentials != nullptr ||
            desc->pwszPassword != nullptr)
            return DPNERR_UNSUPPORTED;
        if (desc->guidApplication == GUID_NULL)
            return DPNERR_INVALIDAPPLICATION;
        std::u16string sessionName;  // checked only: clients do not ask for it
        if (desc->pwszSessionName != nullptr) {
            if (HRESULT result = CopyName(desc->pwszSessionName, &sessionName); FAILED(result))
                return result;
        }
        Endpoint device;
        if (HRESULT result = ReadEndpoint(devices[0], DPNERR_INVALIDDEVICEADDRESS, &device);
            FAILED(result))
            return result;
        // Without a port in the device address the port is 0 and the system picks a free one; a
        // host name replaces only the address part.
        ENetAddress bind{ENET_HOST_ANY, device.port.value_or(0)};
        if (device.hostname && enet_address_set_host(&bind, device.hostname->c_str()) != 0)
            return DPNERR_INVALIDDEVICEADDRESS;

        std::lock_guard control(controlMutex_);
        // The service thread refers to this local, so Host must not return before the wait below.
        std::promise<void> ownPlayerReported;
        {
            // This lock ends before the wait: Run needs mutex_ to store the own player's context
            // before it reports, and would otherwise block forever.
            std::lock_guard lock(mutex_);
            if (!initialized_)
                return DPNERR_UNINITIALIZED;
            if (host_ != nullptr)
                return DPNERR_HOSTING;
            // dwMaxPlayers counts the server's own player: 16 leaves 15 clients and makes 31 ENet
            // peers with the spare ones. 0 gives 1024 clients and 1040 peers. 1 leaves no client,
            // yet still makes 17 peers so that newcomers can be refused with a reason.
            std::size_t clients =
                desc->dwMaxPlayers == 0
                    ? kUnlimitedClients
                    : std::min<std::size_t>(desc->dwMaxPlayers - 1, kUnlimitedClients);
            host_ = CreateHost(&bind, std::max<std::size_t>(clients, 1) + kSparePeers);
            // errno stays as the failed socket or bind left it, which tells the caller why.
            if (host_ == nullptr)
                return DPNERR_INVALIDDEVICEADDRESS;
            application_ = desc->guidApplication;
            maxPlayers_ = desc->dwMaxPlayers;
            ownPlayer_ = NextPlayerId();
            ownContext_ = playerContext;
            // The server keeps its own reference until Close, since each INDICATE_CONNECT passes
            // this address to the handler.
            device_ = devices[0];
            device_->AddRef();
        }
        StartService([this, &ownPlayerReported] { Run(ownPlayerReported); });
        ownPlayerReported.get_future().wait();
        return DPN_OK;
    }

    HRESULT SendTo(DPNID player, const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout,
                   PVOID asyncContext, DPNHANDLE* asyncHandle, DWORD flags) override {
        (void)timeout;  // sends are handed to the network at once
        Clock::time_point started = Clock::now();
        if (HRESULT result = CheckSendFlags(flags); FAILED(result))
            return result;
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        if (host_ == nullptr)
            return DPNERR_NOTHOST;
        bool all = player == DPNID_ALL_PLAYERS_GROUP;
        // A send to the own id loops back whatever the flags say; DPNSEND_NOLOOPBACK matters only
        // for the group.
        bool toSelf = player == ownPlayer_ || (all && (flags & DPNSEND_NOLOOPBACK) == 0);
        ENetPeer* target = all || toSelf ? nullptr : PeerOf(player);
        if (!all && !toSelf && target == nullptr)
            return DPNERR_INVALIDPLAYER;
        // One packet serves all receivers; ENet counts a reference for each queued send instead of
        // copying it.
        ENetPacket* packet = nullptr;
        if (HRESULT result = BuildPacket(buffers, bufferCount, flags, &packet); FAILED(result))
            return result;
        HRESULT handedOver = DPN_OK;
        if (all) {
            // Results are ignored here, so one client that cannot take the message does not fail
            // the broadcast.
            for (const Player& to : players_)
                HandOver(to.peer, packet, DPN_OK);
            // The server's own copy is dropped when its queue is full, like a lost datagram.
            if (toSelf)
                QueueLoopback(ownPlayer_, ownContext_, packet);
        } else if (toSelf) {
            handedOver = QueueLoopback(ownPlayer_, ownContext_, packet);
        } else {
            handedOver = HandOver(target, packet, DPNERR_INVALIDPLAYER);
        }
        // With no reference nobody took the packet, and it would leak. Otherwise it is freed when
        // its last reference goes.
        if (packet->referenceCount == 0)
            enet_packet_destroy(packet);
        if (FAILED(handedOver))
            return handedOver;
        // From the handler, the service loop sends what its turn handed over once the turn
        // ends, a datagram per player rather than one per message and player. From other
        // threads, at once.
        if (!OnServiceThread())
            Flush();
        return FinishSend(flags, asyncContext, asyncHandle, started);
    }

    HRESULT Close(DWORD flags) override {
        if (flags != 0)
            return DPNERR_INVALIDFLAGS;
        // The service thread works on the host that is destroyed below, so it cannot be the one to
        // close it.
        if (OnServiceThread())
            return DPNERR_NOTALLOWED;
        std::lock_guard control(controlMutex_);
        {
            std::lock_guard lock(mutex_);
            if (!initialized_)
                return DPNERR_UNINITIALIZED;
        }
        // Called with mutex_ free, because the service thread takes it in EndSession to say
        // goodbye to the clients.
        StopService();
        std::lock_guard lock(mutex_);
        DropLocalEvents();
        if (host_ != nullptr) {
            // ENet does not own what peer->data points to, so the states must go before the host
            // does.
            for (std::size_t i = 0; i < host_->peerCount; ++i)
                Forget(host_->peers[i]);
            enet_host_destroy(host_);
            host_ = nullptr;
        }
        if (device_ != nullptr)
            device_->Release();
        device_ = nullptr;
        players_.clear();
        // The server information and the initialized state end with the session: the caller starts
        // again with Initialize. lastPlayerId_ is kept, so the next session's ids carry on from
        // this one's.
        serverInfo_ = {};
        ownPlayer_ = 0;
        initialized_ = false;
        return DPN_OK;
    }

  private:
    DPNID NextPlayerId() {
        // Skips the group id, which SendTo takes to mean everyone, and ids still in use. A new
        // server gives itself 1 and its first admitted client 2; refused clients use up none.
        // Needs mutex_.
        do {
            ++lastPlayerId_;
        } while (lastPlayerId_ == DPNID_ALL_PLAYERS_GROUP || PeerOf(lastPlayerId_) != nullptr);
        return lastPlayerId_;
    }

    // The first player whose id is not below `id`.
    std::vector<Player>::iterator Seek(DPNID id) {
        return std::lower_bound(players_.begin(), players_.end(), id,
                                [](const Player& p, DPNID wanted) { return p.id < wanted; });
    }

    // Binary search over players_, so it relies on the rising order that Admit keeps by inserting
    // at Seek. Needs mutex_.
    ENetPeer* PeerOf(DPNID id) {
        auto found = Seek(id);
        return found != players_.end() && found->id == id ? found->peer : nullptr;
    }

    // The body of the service thread. The server's own player is reported before the first event
    // is serviced, so the handler hears of it ahead of any client.
    void Run(std::promise<void>& ownPlayerReported) {
        DPNMSG_CREATE_PLAYER own{sizeof(own), ownPlayer_, ownContext_};
        Dispatch(DPN_MSGID_CREATE_PLAYER, &own);
        {
            // The handler may have replaced the context, and SendTo reads it from other threads.
            // It is stored before Host is released, so the caller's first loopback already carries
            // it.
            std::lock_guard lock(mutex_);
            ownContext_ = own.pvPlayerContext;
        }
        ownPlayerReported.set_value();
        // The first callback handles one event per call; the second gives up old handshakes and
        // returns when the next one is due.
        Serve([this](bool io) { return ServiceOne(io); },
              [this] {
                  std::lock_guard lock(mutex_);
                  return guard_.ExpireHandshakes(Window());
              });
        EndSession();
    }

    // Handles one ENet event, if there is one.
    bool ServiceOne(bool io) {
        std::unique_lock lock(mutex_);
        ENetEvent event;
        // The result is looked at only after the guard's peers are dropped: the guard swallows the
        // datagrams of a marked peer, and a silent peer sends none, so neither need produce an
        // event.
        int got = NextEvent(&event, io);
        // An event of a peer dropped here finds no state and is passed over.
        for (ENetPeer* peer : guard_.TakeOverBound())
            Drop(lock, peer);
        if (got <= 0)
            return false;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // No state exists yet, so nothing has to be freed, and enet_peer_disconnect_now
                // raises no event of its own.
                if (event.data != wire::kConnectMagic) {
                    enet_peer_disconnect_now(event.peer, 0);
                    break;
                }
                // With player still 0 the guard counts this peer as a handshake, so one that never
                // sends its hello is given up once the window has passed.
                event.peer->data = new PeerState{};
                ConfigurePeer(event.peer);
                // ENet's throttle drops unreliable packets whenever round trips jitter, which on
                // a busy machine lost some 4 % of the moves and shots of 15 players that the
                // network had not lost. Unguaranteed sends are lost only where the network loses
                // them; the command sets the client's end alike.
                enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                             ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                Received(lock, event.peer, event.packet);
                // The handler was given a pointer into this packet, so received data is valid only
                // during the handler's call.
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // Only a goodbye carrying kClosed counts as leaving on purpose; any other end is a
                // lost connection.
                Departed(lock, event.peer,
                         event.data == wire::kClosed ? DPNDESTROYPLAYERREASON_NORMAL
                                                     : DPNDESTROYPLAYERREASON_CONNECTIONLOST);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        return true;
    }

    void Received(std::unique_lock<std::mutex>& lock, ENetPeer* peer, ENetPacket* packet) {
        PeerState* state = StateOf(peer);
        if (state == nullptr || state->refused)
            return;
        std::span<const BYTE> bytes(packet->data, packet->dataLength);
        // Until the peer has a player id its packet must be a hello; after that each one must be
        // game data. Anything else costs it the connection.
        if (state->player == 0) {
            auto hello = wire::DecodeHello(bytes);
            if (!hello)
                return Drop(lock, peer);
            return Admit(lock, peer, *hello);
        }
        auto payload = wire::DataPayload(bytes);
        if (!payload)
            return Drop(lock, peer);
        DPNMSG_RECEIVE receive{sizeof(receive),
                               state->player,
                               state->context,
                               packet->data + wire::kDataOffset,
                               static_cast<DWORD>(payload->size()),
                               0};
        lock.unlock();
        Dispatch(DPN_MSGID_RECEIVE, &receive);
        lock.lock();
    }

    // Checks version, application and room before the handler is asked, so it sees only clients
    // that could join. `state` is used again after each unlocked call: what deletes it runs on
    // this same thread, or in Close once the service has stopped.
    void Admit(std::unique_lock<std::mutex>& lock, ENetPeer* peer, const wire::Hello& hello) {
        PeerState* state = StateOf(peer);
        if (hello.version != wire::kVersion)
            return Refuse(peer, DPNERR_INVALIDVERSION);
        if (!(hello.application == application_))
            return Refuse(peer, DPNERR_INVALIDAPPLICATION);
        // The 1 is the server's own player: with a limit of 4 and 3 clients in, 3 + 1 >= 4 refuses
        // the next. The answer still holds after the handler returns, as only this thread adds
        // players.
        if (maxPlayers_ != 0 && players_.size() + 1 >= maxPlayers_)
            return Refuse(peer, DPNERR_SESSIONFULL);

        DPNMSG_INDICATE_CONNECT indicate{};
        indicate.dwSize = sizeof(indicate);
        indicate.pAddressPlayer = MakeAddress(peer->address);
        indicate.pAddressDevice = device_;
        lock.unlock();
        HRESULT verdict = Dispatch(DPN_MSGID_INDICATE_CONNECT, &indicate);
        lock.lock();
        if (indicate.pAddressPlayer != nullptr)
            indicate.pAddressPlayer->Release();
        if (FAILED(verdict))
            return Refuse(peer, DPNERR_HOSTREJECTEDCONNECTION);

        // From here on Admitted answers true and the guard no longer times the peer.
        state->player = NextPlayerId();
        state->info = hello.client;
        players_.insert(Seek(state->player), {state->player, peer});
        // The lock is held from the insertion until the welcome is queued, so no SendTo from
        // another thread can put a message to this player ahead of it.
        std::vector<BYTE> welcome = wire::EncodeWelcome({state->player, ownPlayer_, serverInfo_});
        enet_peer_send(
            peer, 0, enet_packet_create(welcome.data(), welcome.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);

        // Starts with the context the handler chose in INDICATE_CONNECT; CREATE_PLAYER may replace
        // it, and the final value is stored below before any packet of this player is handled.
        DPNMSG_CREATE_PLAYER create{sizeof(create), state->player, indicate.pvPlayerContext};
        lock.unlock();
        Dispatch(DPN_MSGID_CREATE_PLAYER, &create);
        lock.lock();
        state->context = create.pvPlayerContext;
    }

    // Tells the peer why, then lets ENet finish the disconnect.
    void Refuse(ENetPeer* peer, HRESULT why) {
        // The state is marked, not deleted: Departed frees it when the disconnect completes and,
        // as it has no player id, reports nothing.
        StateOf(peer)->refused = true;
        enet_peer_disconnect(peer, static_cast<enet_uint32>(why));
        enet_host_flush(host_);
    }

    // A peer that broke the protocol loses its connection at once.
    void Drop(std::unique_lock<std::mutex>& lock, ENetPeer* peer) {
        // No disconnect event follows this call, so Departed has to be called by hand. ENet leaves
        // peer->data alone, so the state is still there to be found.
        enet_peer_disconnect_now(peer, 0);
        Departed(lock, peer, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
    }

    void Departed(std::unique_lock<std::mutex>& lock, ENetPeer* peer, DWORD reason) {
        PeerState* state = StateOf(peer);
        peer->data = nullptr;
        if (state == nullptr)
            return;
        // Filled before the state is deleted, since it carries the state's id and context.
        DPNMSG_DESTROY_PLAYER destroy{sizeof(destroy), state->player, state->context, reason};
        if (state->player != 0)
            players_.erase(Seek(state->player));
        delete state;
        // A peer that was never admitted had no CREATE_PLAYER, so the handler gets no
        // DESTROY_PLAYER for it either.
        if (destroy.dpnidPlayer == 0)
            return;
        // The player is already off the list, so a SendTo to it from the handler gives
        // DPNERR_INVALIDPLAYER.
        lock.unlock();
        Dispatch(DPN_MSGID_DESTROY_PLAYER, &destroy);
        lock.lock();
    }

    bool Admitted(const ENetPeer& peer) const override {
        const auto* state = static_cast<const PeerState*>(peer.data);
        return state != nullptr && state->player != 0;
    }

    // Frees the state without telling the handler, so callers must report an admitted player
    // themselves, as EndSession does.
    void Forget(ENetPeer& peer) override {
        delete StateOf(&peer);
        peer.data = nullptr;
    }

    // Tells every client, reports every player gone, and gives the goodbyes a moment to land.
    void EndSession() {
        // Messages are collected under the lock and dispatched after it, by when the states they
        // were copied from are gone.
        std::vector<DPNMSG_DESTROY_PLAYER> gone;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < host_->peerCount; ++i) {
                ENetPeer* peer = &host_->peers[i];
                if (peer->state == ENET_PEER_STATE_DISCONNECTED)
                    continue;
                PeerState* state = StateOf(peer);
                if (state != nullptr && state->player != 0)
                    gone.push_back({sizeof(DPNMSG_DESTROY_PLAYER), state->player, state->context,
                                    DPNDESTROYPLAYERREASON_SESSIONTERMINATED});
                Forget(*peer);
                enet_peer_disconnect(peer, wire::kClosed);
            }
            players_.clear();
            enet_host_flush(host_);
        }
        for (DPNMSG_DESTROY_PLAYER& destroy : gone)
            Dispatch(DPN_MSGID_DESTROY_PLAYER, &destroy);
        // The own player goes last, mirroring Run, which reports it first.
        DPNMSG_DESTROY_PLAYER own{sizeof(own), ownPlayer_, ownContext_,
                                  DPNDESTROYPLAYERREASON_SESSIONTERMINATED};
        Dispatch(DPN_MSGID_DESTROY_PLAYER, &own);

        // Waits for the peers' disconnects to finish. Their states are already gone, so nothing is
        // reported twice.
        Linger([this] { return !AnyPeerLeft(); });
    }

    bool AnyPeerLeft() const {
        for (std::size_t i = 0; i < host_->peerCount; ++i)
            if (host_->peers[i].state != ENET_PEER_STATE_DISCONNECTED)
                return true;
        return false;
    }

    GUID application_ = GUID_NULL;
    // Includes the server's own player; 0 sets no limit, which leaves the number of ENet peers as
    // the bound.
    DWORD maxPlayers_ = 0;
    DPNID ownPlayer_ = 0;
    PVOID ownContext_ = nullptr;
    DPNID lastPlayerId_ = 0;
    IDirectPlay8Address* device_ = nullptr;
    PlayerInfo serverInfo_;
    // By rising id: a broadcast walks them in one block of memory.
    std::vector<Player> players_;
};

HRESULT CreateServer(REFIID iid, void** object) {
    auto* server = new (std::nothrow) Server;
    if (server == nullptr)
        return E_OUTOFMEMORY;
    // On success the caller holds its own reference and Release gives up the one from creation;
    // for an unknown interface that Release destroys the server.
    HRESULT result = server->QueryInterface(iid, object);
    server->Release();
    return result;
}

const com::ComClassRegistration registration(CLSID_DirectPlay8Server, CreateServer);

}  // namespace

}  // namespace pelter8
