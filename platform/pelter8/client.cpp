// IDirectPlay8Client over an ENet host with one peer, the server.
#include <new>
#include <string>

#include "pelter8/address.h"
#include "pelter8/player_info.h"
#include "pelter8/session_core.h"
#include "pelter8/wire.h"
#include "win32/test_hooks.h"

// Runs the client end of a session: connecting, sending and closing are called by the program,
// while the network is worked by one service thread. Connect checks its arguments, opens the ENet
// host and starts that thread, whose Run first requests the connection, then serves events and at
// last says goodbye. An ENet connect is answered with a hello, the server's welcome completes the
// connect, and what follows is data for the handler. Both sides share phase_, server_ and the
// player infos under mutex_, which is released around handler calls. Close returns the object to
// its uninitialized state, so Initialize must come first again.
extern const CLSID CLSID_DirectPlay8Client = {
    0x3DA264F4, 0x0CCB, 0x4B0A, {0xA7, 0xD1, 0xD2, 0xD3, 0xEE, 0xC7, 0xEF, 0x0D}};

namespace pelter8 {

namespace {

// Moves forward only: a connect goes from kIdle to kConnecting, then to kConnected or, when it
// fails, straight to kEnded. Only Close leads from kEnded back to kIdle.
enum class Phase { kIdle, kConnecting, kConnected, kEnded };

// A client's host takes no connects; its one peer is its own connection to the server.
constexpr PeerGuard::Limits kClientLimits{.acceptsConnects = false};

// Where both mutexes are needed, controlMutex_ is taken before mutex_. It keeps Connect and Close
// from overlapping; mutex_ guards the state shared with the service thread.
class Client final : public IDirectPlay8Client, com::RefCounted, SessionCore {
  public:
    Client() : SessionCore(kClientLimits) {}
    // After an earlier Close this second one stops at the initialized_ check and changes nothing.
    ~Client() override { Close(0); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return com::Answer<IDirectPlay8Client>(this, iid, IID_IDirectPlay8Client, object);
    }
    ULONG AddRef() override { return AddRefCount(); }
    ULONG Release() override { return ReleaseCount(); }

    HRESULT Initialize(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override {
        if (platform::ShouldFail("IDirectPlay8Client::Initialize"))
            return DPNERR_GENERIC;
        if (OnServiceThread())
            return DPNERR_NOTALLOWED;
        return InitializeCore(context, handler, flags);
    }
    HRESULT SetCaps(const DPN_CAPS* caps, DWORD flags) override { return SetCapsCore(caps, flags); }
    HRESULT GetCaps(DPN_CAPS* caps, DWORD flags) override { return GetCapsCore(caps, flags); }

    // The info is merged at once, with or without DPNOP_SYNC, so the async context and handle go
    // unused. Changes are refused outside kIdle because SendHello reads info_ later, on the
    // service thread.
    HRESULT SetClientInfo(const DPN_PLAYER_INFO* info, PVOID, DPNHANDLE*, DWORD flags) override {
        if (platform::ShouldFail("IDirectPlay8Client::SetClientInfo"))
            return DPNERR_GENERIC;
        if (flags != 0 && flags != DPNOP_SYNC)
            return DPNERR_INVALIDFLAGS;
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        if (phase_ != Phase::kIdle)
            return DPNERR_CONNECTING;
        return MergePlayerInfo(info, &info_);
    }

    HRESULT GetServerInfo(DPN_PLAYER_INFO* info, DWORD* bufferSize, DWORD flags) override {
        if (bufferSize == nullptr)
            return DPNERR_INVALIDPOINTER;
        if (flags != 0)
            return DPNERR_INVALIDFLAGS;
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        // serverInfo_ is filled from the welcome before the phase becomes kConnected, so this
        // check also ensures there is something to return. After the session ends the info can no
        // longer be read.
        if (phase_ != Phase::kConnected)
            return DPNERR_NOCONNECTION;
        return WritePlayerInfo(serverInfo_, DPNPLAYER_HOST, info, bufferSize);
    }

    HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8Address* hostAddress,
                    IDirectPlay8Address* deviceAddress, const DPN_SECURITY_DESC* security,
                    const DPN_SECURITY_CREDENTIALS* credentials, const void* userConnectData,
                    DWORD userConnectDataSize, PVOID asyncContext, DPNHANDLE* asyncHandle,
                    DWORD flags) override {
        if (platform::ShouldFail("IDirectPlay8Client::Connect"))
            return DPNERR_GENERIC;
        if (desc == nullptr || hostAddress == nullptr)
            return DPNERR_INVALIDPOINTER;
        if (OnServiceThread())
            return DPNERR_NOTALLOWED;
        // The only description flag let through is DPNSESSION_CLIENT_SERVER: a dwFlags of 0x01
        // leaves 0 after the mask, while 0x03 leaves 0x02 and is refused.
        if (flags != 0 || (desc->dwFlags & ~DPNSESSION_CLIENT_SERVER) != 0)
            return DPNERR_INVALIDFLAGS;
        if (!IsApplicationDescSize(desc->dwSize))
            return DPNERR_INVALIDPARAM;
        if (security != nullptr || credentials != nullptr || userConnectData != nullptr ||
            userConnectDataSize != 0 || desc->pwszPassword != nullptr)
            return DPNERR_UNSUPPORTED;
        if (desc->guidApplication == GUID_NULL)
            return DPNERR_INVALIDAPPLICATION;
        Endpoint host;
        Endpoint device;
        if (HRESULT result = ReadEndpoint(hostAddress, DPNERR_INVALIDHOSTADDRESS, &host);
            FAILED(result))
            return result;
        // The host address needs both parts. The device address may lack either, or be null: then
        // every local address is bound, on a port the system picks.
        if (!host.hostname || !host.port)
            return DPNERR_INCOMPLETEADDRESS;
        if (deviceAddress != nullptr) {
            if (HRESULT result = ReadEndpoint(deviceAddress, DPNERR_INVALIDDEVICEADDRESS, &device);
                FAILED(result))
                return result;
        }
        ENetAddress bind{ENET_HOST_ANY, device.port.value_or(0)};
        // This lookup may block, so it is done before either mutex is taken.
        if (device.hostname && enet_address_set_host(&bind, device.hostname->c_str()) != 0)
            return DPNERR_INVALIDDEVICEADDRESS;

        std::lock_guard control(controlMutex_);
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        if (phase_ == Phase::kConnecting)
            return DPNERR_CONNECTING;
        // kEnded lands here as well, so after a failed connect or a lost session another Connect
        // is refused until Close and Initialize. If CreateHost fails below, the phase is still
        // kIdle and Connect may be tried again.
        if (phase_ != Phase::kIdle)
            return DPNERR_ALREADYCONNECTED;
        host_ = CreateHost(&bind, 1);
        if (host_ == nullptr)
            return DPNERR_INVALIDDEVICEADDRESS;
        phase_ = Phase::kConnecting;
        helloSent_ = false;
        serverPlayer_ = 0;
        serverInfo_ = {};
        hostname_ = *host.hostname;
        port_ = *host.port;
        application_ = desc->guidApplication;
        connectContext_ = asyncContext;
        // The handle is stored while mutex_ is held. The service thread has to take mutex_ before
        // it can report a result, so the completion message cannot reach the handler before the
        // caller's handle is written.
        connectHandle_ = NextHandle();
        if (asyncHandle != nullptr)
            *asyncHandle = connectHandle_;
        StartService([this] { Run(); });
        return DPNERR_PENDING;
    }

    HRESULT Send(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout,
                 PVOID asyncContext, DPNHANDLE* asyncHandle, DWORD flags) override {
        (void)timeout;  // sends are handed to the network at once
        // Taken before the checks and the wait for mutex_, so the reported send time counts from
        // the call itself.
        Clock::time_point started = Clock::now();
        if (HRESULT result = CheckSendFlags(flags); FAILED(result))
            return result;
        std::lock_guard lock(mutex_);
        if (!initialized_)
            return DPNERR_UNINITIALIZED;
        if (phase_ != Phase::kConnected)
            return DPNERR_NOCONNECTION;
        ENetPacket* packet = nullptr;
        if (HRESULT result = BuildPacket(buffers, bufferCount, flags, &packet); FAILED(result))
            return result;
        // The packet changes owner only when the hand-over succeeds; on failure it still belongs
        // to this call and must be destroyed here.
        if (HRESULT handedOver = HandOver(server_, packet, DPNERR_NOCONNECTION);
            FAILED(handedOver)) {
            enet_packet_destroy(packet);
            return handedOver;
        }
        Flush();
        return FinishSend(flags, asyncContext, asyncHandle, started);
    }

    HRESULT Close(DWORD flags) override {
        if (flags != 0)
            return DPNERR_INVALIDFLAGS;
        // The handler runs on the service thread, which cannot wait for its own end.
        if (OnServiceThread())
            return DPNERR_NOTALLOWED;
        std::lock_guard control(controlMutex_);
        {
            std::lock_guard lock(mutex_);
            if (!initialized_)
                return DPNERR_UNINITIALIZED;
        }
        // mutex_ must be free here, since EndSession locks it on the service thread. controlMutex_
        // stays held, so no Connect can start a new service thread in between.
        StopService();
        std::lock_guard lock(mutex_);
        DropLocalEvents();
        if (host_ != nullptr)
            enet_host_destroy(host_);
        // server_ points into the host's peer array, so it is cleared together with the host.
        host_ = nullptr;
        server_ = nullptr;
        phase_ = Phase::kIdle;
        info_ = {};
        initialized_ = false;
        return DPN_OK;
    }

  private:
    void Run() {
        Begin();
        Serve([this](bool io) { return ServiceOne(io); }, [this] { return CheckDeadline(); });
        EndSession();
    }

    // Name resolution may take a while, so it runs here rather than in Connect.
    void Begin() {
        ENetAddress where{ENET_HOST_ANY, port_};
        HRESULT failure = DPN_OK;
        if (enet_address_set_host(&where, hostname_.c_str()) != 0) {
            failure = DPNERR_INVALIDHOSTADDRESS;
        } else {
            std::lock_guard lock(mutex_);
            // The window opens after the lookup, so a slow name server does not use up the time
            // allowed for connecting.
            deadline_ = Clock::now() + Window();
            server_ = enet_host_connect(host_, &where, wire::kChannels, wire::kConnectMagic);
            if (server_ == nullptr) {
                failure = DPNERR_NOCONNECTION;
            } else {
                ConfigurePeer(server_);
                enet_host_flush(host_);
            }
        }
        if (FAILED(failure))
            Complete(failure);
    }

    // Handles at most one event and returns whether there was one. Each helper called with the
    // lock gives it back locked; the disconnect case leaves it unlocked, as nothing after it needs
    // the state.
    bool ServiceOne(bool io) {
        std::unique_lock lock(mutex_);
        ENetEvent event;
        int got = NextEvent(&event, io);
        // Looked at even when no event came. Broken sets kEnded, so it runs once at most, and an
        // event already fetched from the server is then discarded below.
        for (ENetPeer* peer : guard_.TakeOverBound())
            if (peer == server_ && phase_ != Phase::kEnded)
                Broken(lock);
        if (got <= 0)
            return false;
        if (event.peer != server_ || phase_ == Phase::kEnded || phase_ == Phase::kIdle) {
            // ENet leaves a received packet to whoever took the event, so a discarded one must be
            // destroyed too.
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
            return true;
        }
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                SendHello();
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                Received(lock, event.packet);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                lock.unlock();
                Lost(event.data);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        return true;
    }

    void SendHello() {
        std::vector<BYTE> hello = wire::EncodeHello({wire::kVersion, application_, info_});
        enet_peer_send(server_, 0,
                       enet_packet_create(hello.data(), hello.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
        helloSent_ = true;
    }

    // Expects the lock held and returns with it held, but frees it around handler calls: the
    // handler may call Send or GetServerInfo, which lock the non-recursive mutex_. The packet
    // remains owned by ServiceOne, which destroys it afterwards; this is why received data is
    // valid only during the handler call.
    void Received(std::unique_lock<std::mutex>& lock, ENetPacket* packet) {
        std::span<const BYTE> bytes(packet->data, packet->dataLength);
        // The first packet from the server must be the welcome. Complete moves the phase on, so
        // each later packet is read as data.
        if (phase_ == Phase::kConnecting) {
            auto welcome = wire::DecodeWelcome(bytes);
            if (!welcome)
                return Broken(lock);
            serverPlayer_ = welcome->server;
            serverInfo_ = std::move(welcome->serverInfo);
            lock.unlock();
            Complete(DPN_OK);
            lock.lock();
            return;
        }
        auto payload = wire::DataPayload(bytes);
        if (!payload)
            return Broken(lock);
        DPNMSG_RECEIVE receive{sizeof(receive),
                               serverPlayer_,
                               nullptr,
                               packet->data + wire::kDataOffset,
                               static_cast<DWORD>(payload->size()),
                               0};
        lock.unlock();
        Dispatch(DPN_MSGID_RECEIVE, &receive);
        lock.lock();
    }

    // A server that breaks the protocol is no longer listened to.
    void Broken(std::unique_lock<std::mutex>& lock) {
        // ENet raises no disconnect event after this call, so Lost is called directly.
        enet_peer_disconnect_now(server_, 0);
        lock.unlock();
        Lost(0);
        lock.lock();
    }

    // The connection ended from the other side, by a refusal, a close or silence.
    void Lost(DWORD disconnectData) {
        Phase phase;
        {
            std::lock_guard lock(mutex_);
            // The copy stays true after unlocking, because while the service thread runs no other
            // thread changes a phase past kIdle. Complete and Terminate lock mutex_ themselves.
            phase = phase_;
        }
        if (phase == Phase::kConnecting) {
            // Used when the disconnect data names no refusal: once the hello is out the server was
            // reached and turned the client away, before that there was no connection at all.
            HRESULT refusal = helloSent_ ? DPNERR_HOSTREJECTEDCONNECTION : DPNERR_NOCONNECTION;
            return Complete(wire::RefusalFrom(disconnectData).value_or(refusal));
        }
        Terminate(disconnectData == wire::kClosed ? DPNERR_HOSTTERMINATEDSESSION
                                                  : DPNERR_CONNECTIONLOST);
    }

    // Ends a connect that outlived its window; when a connect still runs, its deadline.
    std::optional<Clock::time_point> CheckDeadline() {
        {
            std::lock_guard lock(mutex_);
            if (phase_ != Phase::kConnecting)
                return std::nullopt;
            // With a window of 3000 ms, a check after 1000 ms returns the deadline to wait for,
            // and one at exactly 3000 ms ends the connect.
            if (Clock::now() < deadline_)
                return deadline_;
        }
        Complete(helloSent_ ? DPNERR_TIMEDOUT : DPNERR_NOCONNECTION);
        return std::nullopt;
    }

    // Ends the connect with its result; the caller must not hold mutex_.
    void Complete(HRESULT result) {
        {
            std::lock_guard lock(mutex_);
            // The phase changes before the handler is told, so the handler can already Send or
            // read the server info while handling the completion.
            phase_ = SUCCEEDED(result) ? Phase::kConnected : Phase::kEnded;
            if (FAILED(result) && server_ != nullptr) {
                // Drops the peer without telling the server, so a late answer cannot revive a
                // connect reported as failed.
                enet_peer_reset(server_);
                server_ = nullptr;
            }
        }
        DPNMSG_CONNECT_COMPLETE complete{sizeof(complete), connectHandle_, connectContext_,
                                         result,           nullptr,        0};
        Dispatch(DPN_MSGID_CONNECT_COMPLETE, &complete);
    }

    void Terminate(HRESULT result) {
        {
            std::lock_guard lock(mutex_);
            phase_ = Phase::kEnded;
            // The peer needs no reset: ENet has already reset it, on the disconnect event or in
            // enet_peer_disconnect_now.
            server_ = nullptr;
        }
        DPNMSG_TERMINATE_SESSION terminate{sizeof(terminate), result, nullptr, 0};
        Dispatch(DPN_MSGID_TERMINATE_SESSION, &terminate);
    }

    // Close: a pending connect is cancelled, a session says goodbye to the server.
    void EndSession() {
        Phase phase;
        {
            std::lock_guard lock(mutex_);
            phase = phase_;
        }
        if (phase == Phase::kConnecting)
            return Complete(DPNERR_USERCANCEL);
        // In kEnded the handler has already had its failed completion or termination message, so
        // nothing is left to do.
        if (phase != Phase::kConnected)
            return;
        {
            std::lock_guard lock(mutex_);
            // The server drops data it has not yet handed on when a disconnect arrives with
            // it, so the goodbye waits until the server has acknowledged a ping sent after the
            // last data.
            enet_peer_ping(server_);
            enet_peer_disconnect_later(server_, wire::kClosed);
        }
        // ENet puts the peer in this state once the disconnect is acknowledged or the peer times
        // out.
        Linger([this] { return server_->state == ENET_PEER_STATE_DISCONNECTED; });
        std::lock_guard lock(mutex_);
        phase_ = Phase::kEnded;
        server_ = nullptr;
    }

    // With a single peer and no player table, there is nobody to tell apart and nothing to clean
    // up per peer.
    bool Admitted(const ENetPeer&) const override { return true; }
    void Forget(ENetPeer&) override {}

    Phase phase_ = Phase::kIdle;
    PlayerInfo info_;
    std::string hostname_;
    WORD port_ = 0;
    GUID application_ = GUID_NULL;
    PVOID connectContext_ = nullptr;
    DPNHANDLE connectHandle_ = 0;
    Clock::time_point deadline_;
    ENetPeer* server_ = nullptr;
    bool helloSent_ = false;  // service thread, once connecting
    DPNID serverPlayer_ = 0;
    PlayerInfo serverInfo_;
};

HRESULT CreateClient(REFIID iid, void** object) {
    auto* client = new (std::nothrow) Client;
    if (client == nullptr)
        return E_OUTOFMEMORY;
    HRESULT result = client->QueryInterface(iid, object);
    // Gives up the creation reference. After a successful query the caller's reference keeps the
    // client alive; after a failed one this destroys it.
    client->Release();
    return result;
}

const com::ComClassRegistration registration(CLSID_DirectPlay8Client, CreateClient);

}  // namespace

}  // namespace pelter8
