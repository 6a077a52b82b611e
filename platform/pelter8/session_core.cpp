#include "pelter8/session_core.h"

#include <cstring>

#include "pelter8/wire.h"

namespace pelter8 {

namespace {
constexpr DWORD kKnownSendFlags = DPNSEND_SYNC | DPNSEND_NOCOPY | DPNSEND_NOCOMPLETE |
                                  DPNSEND_GUARANTEED | DPNSEND_NONSEQUENTIAL | DPNSEND_NOLOOPBACK |
                                  DPNSEND_PRIORITY_LOW | DPNSEND_PRIORITY_HIGH;
// Received packets may hold the largest payload. Little may wait per peer: beyond that ENet drops
// what comes in, and a short backlog keeps the service thread reading the socket, so the pings
// and acknowledgements of a flooded peer are not held up behind its data. The guard bounds what
// carries no bytes.
constexpr std::size_t kMaxPacketBytes = wire::kDataOffset + DPN_MAX_PAYLOAD;
constexpr std::size_t kMaxWaitingBytes = kMaxPacketBytes;
constexpr auto kGoodbyeLinger = std::chrono::milliseconds(100);
constexpr int kGoodbyeStepMilliseconds = 5;
}  // namespace

HRESULT SessionCore::InitializeCore(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) {
    if (handler == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    if (!waker_.Valid() || !EnsureEnet())
        return DPNERR_OUTOFMEMORY;
    std::lock_guard lock(mutex_);
    if (initialized_)
        return DPNERR_ALREADYINITIALIZED;
    context_ = context;
    handler_ = handler;
    initialized_ = true;
    return DPN_OK;
}

HRESULT SessionCore::SetCapsCore(const DPN_CAPS* caps, DWORD flags) {
    if (caps == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    if (caps->dwSize != sizeof(DPN_CAPS) || caps->dwFlags != 0 || caps->dwConnectTimeout == 0 ||
        caps->dwConnectRetries == 0 || caps->dwTimeoutUntilKeepAlive == 0 ||
        static_cast<std::uint64_t>(caps->dwConnectTimeout) * caps->dwConnectRetries > 600000)
        return DPNERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return DPNERR_UNINITIALIZED;
    connectTimeoutMs_ = caps->dwConnectTimeout;
    connectRetries_ = caps->dwConnectRetries;
    keepAliveMs_ = caps->dwTimeoutUntilKeepAlive;
    return DPN_OK;
}

HRESULT SessionCore::GetCapsCore(DPN_CAPS* caps, DWORD flags) {
    if (caps == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    if (caps->dwSize != sizeof(DPN_CAPS))
        return DPNERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return DPNERR_UNINITIALIZED;
    *caps = {sizeof(DPN_CAPS), 0, connectTimeoutMs_, connectRetries_, keepAliveMs_};
    return DPN_OK;
}

std::chrono::milliseconds SessionCore::Window() const {
    return std::chrono::milliseconds(static_cast<std::int64_t>(connectTimeoutMs_) *
                                     connectRetries_);
}

void SessionCore::ConfigurePeer(ENetPeer* peer) const {
    auto window = static_cast<enet_uint32>(Window().count());
    enet_peer_timeout(peer, 0, window, window);
    enet_peer_ping_interval(peer, keepAliveMs_);
}

ENetHost* SessionCore::CreateHost(const ENetAddress* bind, std::size_t peers) {
    ENetHost* host = enet_host_create(bind, peers, wire::kChannels, 0, 0);
    if (host == nullptr)
        return nullptr;
    host->maximumPacketSize = kMaxPacketBytes;
    host->maximumWaitingData = kMaxWaitingBytes;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferBytes);
    return host;
}

void SessionCore::StartService(std::function<void()> run) {
    stopping_ = false;
    thread_ = std::thread([this, run = std::move(run)] {
        serviceThread_ = std::this_thread::get_id();
        {
            std::lock_guard lock(mutex_);
            guard_.Attach(host_);
        }
        run();
        std::lock_guard lock(mutex_);
        guard_.Detach();
    });
}

void SessionCore::StopService() {
    if (!thread_.joinable())
        return;
    stopping_ = true;
    waker_.Wake();
    thread_.join();
    serviceThread_ = std::thread::id();
}

HRESULT SessionCore::CheckSendFlags(DWORD flags) {
    if ((flags & ~kKnownSendFlags) != 0)
        return DPNERR_INVALIDFLAGS;
    if ((flags & DPNSEND_PRIORITY_LOW) != 0 && (flags & DPNSEND_PRIORITY_HIGH) != 0)
        return DPNERR_INVALIDFLAGS;
    return DPN_OK;
}

HRESULT SessionCore::BuildPacket(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD flags,
                                 ENetPacket** packet) {
    if (buffers == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (bufferCount == 0)
        return DPNERR_INVALIDPARAM;
    std::size_t total = 0;
    for (DWORD i = 0; i < bufferCount; ++i) {
        if (buffers[i].pBufferData == nullptr && buffers[i].dwBufferSize > 0)
            return DPNERR_INVALIDPOINTER;
        total += buffers[i].dwBufferSize;
        if (total > DPN_MAX_PAYLOAD)
            return DPNERR_SENDTOOLARGE;
    }
    if (total == 0)
        return DPNERR_INVALIDPARAM;
    enet_uint32 packetFlags = 0;
    if ((flags & DPNSEND_GUARANTEED) != 0)
        packetFlags = ENET_PACKET_FLAG_RELIABLE;
    else if ((flags & DPNSEND_NONSEQUENTIAL) != 0)
        packetFlags = ENET_PACKET_FLAG_UNSEQUENCED;
    ENetPacket* made = enet_packet_create(nullptr, wire::kDataOffset + total, packetFlags);
    if (made == nullptr)
        return DPNERR_OUTOFMEMORY;
    made->data[0] = static_cast<BYTE>(wire::Kind::kData);
    std::size_t at = wire::kDataOffset;
    for (DWORD i = 0; i < bufferCount; ++i) {
        if (buffers[i].dwBufferSize == 0)
            continue;
        std::memcpy(made->data + at, buffers[i].pBufferData, buffers[i].dwBufferSize);
        at += buffers[i].dwBufferSize;
    }
    *packet = made;
    return DPN_OK;
}

bool SessionCore::HasRoom(ENetPeer* peer) {
    return QueuedOutgoingCommands(*peer) < kMaxQueuedCommands;
}

int SessionCore::NextEvent(ENetEvent* event, bool io) {
    if (!io)
        return enet_host_check_events(host_, event);
    int got = enet_host_service(host_, event, 0);
    // ENet reports an error after a full batch of datagrams, or one it could not take, while
    // the events that batch brought wait; they are the players' and must not wait a tick.
    return got < 0 ? enet_host_check_events(host_, event) : got;
}

HRESULT SessionCore::FinishSend(DWORD flags, PVOID asyncContext, DPNHANDLE* asyncHandle,
                                Clock::time_point started) {
    if ((flags & DPNSEND_SYNC) != 0)
        return DPN_OK;
    DPNHANDLE handle = NextHandle();
    if (asyncHandle != nullptr)
        *asyncHandle = handle;
    if ((flags & DPNSEND_NOCOMPLETE) == 0) {
        auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        Queue({false, handle, asyncContext, static_cast<DWORD>(elapsed.count()), 0, {}});
    }
    return DPNERR_PENDING;
}

HRESULT SessionCore::QueueLoopback(DPNID sender, PVOID playerContext, const ENetPacket* packet) {
    const BYTE* payload = packet->data + wire::kDataOffset;
    HRESULT result =
        Queue({true, 0, playerContext, 0, sender,
               std::vector<BYTE>(payload, payload + (packet->dataLength - wire::kDataOffset))});
    if (SUCCEEDED(result))
        waker_.Wake();
    return result;
}

HRESULT SessionCore::Queue(LocalEvent event) {
    std::lock_guard lock(localMutex_);
    if (local_.size() >= kMaxLocalEvents || localBytes_ + event.bytes.size() > kMaxLocalBytes)
        return DPNERR_OUTOFMEMORY;
    localBytes_ += event.bytes.size();
    local_.push_back(std::move(event));
    return DPN_OK;
}

void SessionCore::Serve(const std::function<bool(bool io)>& serviceOne,
                        const std::function<void()>& idle) {
    Clock::time_point nextIdle = Clock::now();
    while (!Stopping()) {
        bool more = DeliverLocalEvents();
        // Each turn reads the socket once, then takes what that brought.
        int handled = 0;
        while (handled < kEventsPerTurn && serviceOne(handled == 0))
            ++handled;
        if (Clock::now() >= nextIdle) {
            idle();
            nextIdle = Clock::now() + std::chrono::milliseconds(kTickMilliseconds);
        }
        // What the handlers sent this turn leaves together now, not at the next tick.
        {
            std::lock_guard lock(mutex_);
            enet_host_flush(host_);
        }
        if (!more && handled < kEventsPerTurn)
            waker_.Wait(host_->socket, kTickMilliseconds);
    }
}

bool SessionCore::DeliverLocalEvents() {
    for (int turn = 0; turn < kEventsPerTurn; ++turn) {
        LocalEvent event;
        {
            std::lock_guard lock(localMutex_);
            if (local_.empty())
                return false;
            event = std::move(local_.front());
            local_.pop_front();
            localBytes_ -= event.bytes.size();
        }
        if (event.loopback) {
            DPNMSG_RECEIVE receive{sizeof(receive),
                                   event.sender,
                                   event.context,
                                   event.bytes.data(),
                                   static_cast<DWORD>(event.bytes.size()),
                                   0};
            Dispatch(DPN_MSGID_RECEIVE, &receive);
        } else {
            DPNMSG_SEND_COMPLETE complete{sizeof(complete), event.handle, event.context, DPN_OK,
                                          event.sendTimeMs};
            Dispatch(DPN_MSGID_SEND_COMPLETE, &complete);
        }
    }
    std::lock_guard lock(localMutex_);
    return !local_.empty();
}

void SessionCore::Linger(const std::function<bool()>& done) {
    Clock::time_point until = Clock::now() + kGoodbyeLinger;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            ENetEvent event;
            for (int handled = 0;
                 handled < kEventsPerTurn && enet_host_service(host_, &event, 0) > 0; ++handled)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            if (done() || Clock::now() >= until)
                return;
        }
        waker_.Wait(host_->socket, kGoodbyeStepMilliseconds);
    }
}

void SessionCore::DropLocalEvents() {
    std::lock_guard lock(localMutex_);
    local_.clear();
    localBytes_ = 0;
}

}  // namespace pelter8
