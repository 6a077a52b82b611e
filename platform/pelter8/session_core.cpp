/*
 * Runs one ENet host on a service thread and turns network traffic, loopback messages and send
 * completions into calls of the user's handler. A send goes through BuildPacket, HandOver and
 * FinishSend on the calling thread; Serve flushes what was queued, delivers what arrived and
 * sleeps on waker_ until there is work. CreateHost has to come before any hand-over, because it
 * sizes the per-peer counters that HandOver and Flush index. The host and those counters are
 * shared under mutex_, the local queue under localMutex_, and the handler is called with neither
 * held.
 */
#include "pelter8/session_core.h"

#include <algorithm>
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
// The longest sleep between two steps of Linger, and so how late it can notice that its deadline
// has passed.
constexpr int kGoodbyeStepMilliseconds = 5;
// A goodbye is two acknowledged round trips (the ping, then the disconnect); this leaves room
// for resends of both at ENet's doubling resend time-outs.
constexpr enet_uint32 kGoodbyeResendTimes = 8;

// How long Close's goodbye may take: on a link of 100 ms round trips a fixed 100 ms never saw
// the acknowledgement, so every orderly leave became a lost connection. Scaled by the slowest
// peer's resend time-out, at least kGoodbyeLinger, never past the connect window.
std::chrono::milliseconds GoodbyeBound(const ENetHost& host, std::chrono::milliseconds window) {
    enet_uint32 slowest = 0;
    for (std::size_t i = 0; i < host.peerCount; ++i) {
        const ENetPeer& peer = host.peers[i];
        // Round trip plus four times its variance is how ENet sets a command's first resend
        // time-out.
        if (peer.state != ENET_PEER_STATE_DISCONNECTED)
            slowest = std::max(slowest, peer.roundTripTime + 4 * peer.roundTripTimeVariance);
    }
    // With a round trip of 100 ms and a variance of 10 ms the bound is 8 * 140 = 1120 ms, well
    // inside the default window of 5000 ms. With no connected peer the product is 0 and the lower
    // limit applies. The inner max keeps the upper limit from falling below the lower one, which
    // std::clamp does not allow.
    return std::clamp(std::chrono::milliseconds(kGoodbyeResendTimes * slowest), kGoodbyeLinger,
                      std::max(window, kGoodbyeLinger));
}
}  // namespace

HRESULT SessionCore::InitializeCore(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags) {
    if (handler == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (flags != 0)
        return DPNERR_INVALIDFLAGS;
    // Checked before any member is changed, so a failed call leaves the object as it was and can
    // be repeated.
    if (!waker_.Valid() || !EnsureEnet())
        return DPNERR_OUTOFMEMORY;
    std::lock_guard lock(mutex_);
    if (initialized_)
        return DPNERR_ALREADYINITIALIZED;
    // Dispatch reads both fields without a lock. That works because they are written only here,
    // once, before initialized_ is set.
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
    // The product is taken in 64 bits: 65536 * 65536 would wrap to 0 in 32 bits and pass the limit
    // of ten minutes. Since neither factor may be zero, Window is never zero, and it fits the
    // 32-bit times ENet takes.
    if (caps->dwSize != sizeof(DPN_CAPS) || caps->dwFlags != 0 || caps->dwConnectTimeout == 0 ||
        caps->dwConnectRetries == 0 || caps->dwTimeoutUntilKeepAlive == 0 ||
        static_cast<std::uint64_t>(caps->dwConnectTimeout) * caps->dwConnectRetries > 600000)
        return DPNERR_INVALIDPARAM;
    std::lock_guard lock(mutex_);
    if (!initialized_)
        return DPNERR_UNINITIALIZED;
    // This alone does not touch connected peers: ENet keeps the times a peer was given until
    // ConfigurePeer runs for it again.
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
    // dwSize is an input even here: the caller fills it in before the call, and the other fields
    // are overwritten.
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
    // The peer guard gives up a peer silent for the window. ENet's own time-out, which counts
    // from an unanswered command, stays in its default form behind it, never sooner.
    auto window = static_cast<enet_uint32>(Window().count());
    // ENet gives up between the two times once its resend back-off has reached the limit, and in
    // any case at the second. The default window gives 5000 and 30000 ms; a window of 60000 ms
    // gives 60000 for both.
    enet_peer_timeout(peer, ENET_PEER_TIMEOUT_LIMIT, window,
                      std::max<enet_uint32>(window, ENET_PEER_TIMEOUT_MAXIMUM));
    enet_peer_ping_interval(peer, keepAliveMs_);
}

ENetHost* SessionCore::CreateHost(const ENetAddress* bind, std::size_t peers) {
    ENetHost* host = enet_host_create(bind, peers, wire::kChannels, 0, 0);
    if (host == nullptr)
        return nullptr;
    // One counter per peer slot, indexed by the peer's position in host->peers. A new host starts
    // with nothing queued, so counts of an earlier host must not survive.
    queued_.assign(host->peerCount, 0);
    host->maximumPacketSize = kMaxPacketBytes;
    host->maximumWaitingData = kMaxWaitingBytes;
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferBytes);
    return host;
}

void SessionCore::StartService(std::function<void()> run) {
    stopping_ = false;
    thread_ = std::thread([this, run = std::move(run)] {
        // Set by the thread itself before run, so that OnServiceThread already answers correctly
        // in the first handler call.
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
    // The flag is set before the wake-up. The other way round, the loop could wake, find the flag
    // still clear and go back to a sleep without a time-out, and join would never return.
    stopping_ = true;
    waker_.Wake();
    thread_.join();
    // Thread ids can be reused after a join, so a stale one could make another thread pass for the
    // service thread.
    serviceThread_ = std::thread::id();
}

HRESULT SessionCore::CheckSendFlags(DWORD flags) {
    if ((flags & ~kKnownSendFlags) != 0)
        return DPNERR_INVALIDFLAGS;
    if ((flags & DPNSEND_PRIORITY_LOW) != 0 && (flags & DPNSEND_PRIORITY_HIGH) != 0)
        return DPNERR_INVALIDFLAGS;
    return DPN_OK;
}

// Checks and sums all buffers before allocating, so a failure leaves *packet untouched and nothing
// to free. On success the caller owns the packet until ENet accepts it.
HRESULT SessionCore::BuildPacket(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD flags,
                                 ENetPacket** packet) {
    if (buffers == nullptr)
        return DPNERR_INVALIDPOINTER;
    if (bufferCount == 0)
        return DPNERR_INVALIDPARAM;
    std::size_t total = 0;
    for (DWORD i = 0; i < bufferCount; ++i) {
        // A null pointer is accepted for a buffer of size zero, which adds nothing.
        if (buffers[i].pBufferData == nullptr && buffers[i].dwBufferSize > 0)
            return DPNERR_INVALIDPOINTER;
        total += buffers[i].dwBufferSize;
        if (total > DPN_MAX_PAYLOAD)
            return DPNERR_SENDTOOLARGE;
    }
    if (total == 0)
        return DPNERR_INVALIDPARAM;
    enet_uint32 packetFlags = 0;
    // Guaranteed wins over nonsequential when both are set. With neither, ENet's default applies:
    // packets may be lost, but a late one is not delivered after a newer one.
    if ((flags & DPNSEND_GUARANTEED) != 0)
        packetFlags = ENET_PACKET_FLAG_RELIABLE;
    else if ((flags & DPNSEND_NONSEQUENTIAL) != 0)
        packetFlags = ENET_PACKET_FLAG_UNSEQUENCED;
    // Null data makes ENet allocate the bytes without filling them; the kind and the buffers are
    // written below.
    ENetPacket* made = enet_packet_create(nullptr, wire::kDataOffset + total, packetFlags);
    if (made == nullptr)
        return DPNERR_OUTOFMEMORY;
    made->data[0] = static_cast<BYTE>(wire::Kind::kData);
    // Buffers of 3 and 5 bytes land at kDataOffset and kDataOffset + 3.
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

void SessionCore::Flush() {
    enet_host_flush(host_);
    // A counter at zero has had no hand-over since the last count, so idle peers cost no walk. The
    // others are set to what ENet could not send yet, such as reliable commands held back by its
    // window.
    for (std::size_t i = 0; i < queued_.size(); ++i)
        if (queued_[i] != 0)
            queued_[i] = QueuedOutgoingCommands(host_->peers[i]);
}

// ENet owns the packet only after DPN_OK. On either failure it still belongs to the caller, who
// has to destroy it.
HRESULT SessionCore::HandOver(ENetPeer* peer, ENetPacket* packet, HRESULT refused) {
    // The index is the distance from the first peer, so `peer` must belong to host_.
    std::size_t& queued = queued_[static_cast<std::size_t>(peer - host_->peers)];
    if (queued >= kMaxQueuedCommands)
        return DPNERR_OUTOFMEMORY;
    if (enet_peer_send(peer, 0, packet) != 0)
        return refused;
    // Raised by one even if ENet splits a large packet into several commands; the next Flush
    // replaces the estimate with a count.
    ++queued;
    return DPN_OK;
}

int SessionCore::NextEvent(ENetEvent* event, bool io) {
    if (!io)
        return enet_host_check_events(host_, event);
    // A time-out of 0 keeps the call from waiting with mutex_ held; the sleeping is left to Serve.
    int got = enet_host_service(host_, event, 0);
    // ENet reports an error after a full batch of datagrams, or one it could not take, while
    // the events that batch brought wait; they are the players' and must not wait a tick.
    return got < 0 ? enet_host_check_events(host_, event) : got;
}

HRESULT SessionCore::FinishSend(DWORD flags, PVOID asyncContext, DPNHANDLE* asyncHandle,
                                Clock::time_point started) {
    // A send from the service thread needs no wake-up: Serve flushes and works out its sleep after
    // the handlers have run.
    const bool onService = OnServiceThread();
    // The service thread may sleep past the resend of a guaranteed send made elsewhere.
    bool wake = !onService && (flags & DPNSEND_GUARANTEED) != 0;
    HRESULT result = DPN_OK;
    if ((flags & DPNSEND_SYNC) == 0) {
        DPNHANDLE handle = NextHandle();
        if (asyncHandle != nullptr)
            *asyncHandle = handle;
        // For an asynchronous send this is the normal result, also when no completion was asked
        // for. A synchronous one returns DPN_OK and gets no handle.
        result = DPNERR_PENDING;
        if ((flags & DPNSEND_NOCOMPLETE) == 0) {
            // Measures up to the hand-over to ENet, not to the peer's acknowledgement.
            auto elapsed = static_cast<DWORD>(
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started)
                    .count());
            // A completion that was queued needs the service thread awake to deliver it; |= keeps
            // a wake-up already wanted for a guaranteed send.
            if (!onService)
                wake |= SUCCEEDED(Queue({false, handle, asyncContext, elapsed, 0, {}}));
            else if (turnCompletions_.size() < kMaxLocalEvents)
                turnCompletions_.push_back({handle, asyncContext, elapsed});
        }
    }
    if (wake)
        waker_.Wake();
    return result;
}

// Copies the payload, so the packet stays the caller's. It must hold at least kDataOffset bytes,
// or the length below would wrap.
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
    // The count bounds events without bytes, such as completions; the byte total bounds loopback
    // data. With 1,048,000 bytes waiting, 576 more just fit and 577 are refused.
    if (local_.size() >= kMaxLocalEvents || localBytes_ + event.bytes.size() > kMaxLocalBytes)
        return DPNERR_OUTOFMEMORY;
    // Counted before the move, which takes the bytes out of `event`.
    localBytes_ += event.bytes.size();
    local_.push_back(std::move(event));
    return DPN_OK;
}

void SessionCore::Serve(const std::function<bool(bool io)>& serviceOne, const Timers& timers) {
    // Due at once, so the timers run in the first turn and set their own next time.
    std::optional<Clock::time_point> due = Clock::now();
    auto soon = [&due] {
        Clock::time_point tick = Clock::now() + std::chrono::milliseconds(kTickMilliseconds);
        // Only ever brings the time forward: a timer due in 50 ms is moved to 10 ms, one due in 3
        // ms stays.
        if (!due || tick < *due)
            due = tick;
    };
    while (!Stopping()) {
        bool more = DeliverLocalEvents();
        // Each turn reads the socket once, then takes what that brought.
        int handled = 0;
        while (handled < kEventsPerTurn && serviceOne(handled == 0))
            ++handled;
        DeliverCompletions();
        if (handled > 0)
            soon();
        // The answer replaces the old time; nullopt leaves the timers alone until traffic or a
        // wake-up calls soon.
        if (due && Clock::now() >= *due)
            due = timers();
        // A full batch suggests that more is waiting, so the loop goes round again instead of
        // sleeping on it.
        const bool sleep = !more && handled < kEventsPerTurn;
        int wait = -1;
        // What the handlers sent this turn leaves together now.
        {
            std::lock_guard lock(mutex_);
            Flush();
            // Taken after the flush and under the same lock, because sending starts new resend
            // timers in ENet.
            if (sleep)
                wait = SoonerWait(MillisecondsToNextTimer(*host_), guard_.MillisecondsToSilence());
        }
        if (!sleep)
            continue;
        if (due) {
            // Rounded up: 0.4 ms left becomes 1. Rounded down it would be 0, and the loop would
            // spin until the time came. A time already past gives 0.
            auto until = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
            wait = SoonerWait(wait, static_cast<int>(std::max<std::int64_t>(until.count(), 0)));
        }
        if (waker_.Wait(host_->socket, wait))
            soon();
    }
}

bool SessionCore::DeliverLocalEvents() {
    for (int turn = 0; turn < kEventsPerTurn; ++turn) {
        LocalEvent event;
        {
            // The lock covers only the removal. The handler runs without it, since a send made
            // there may call Queue, which takes the same mutex.
            std::lock_guard lock(localMutex_);
            if (local_.empty())
                return false;
            event = std::move(local_.front());
            local_.pop_front();
            localBytes_ -= event.bytes.size();
        }
        if (event.loopback) {
            // The data pointer refers to `event`, which is gone after this pass, so it is good
            // only during the handler call.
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

void SessionCore::DeliverCompletions() {
    // A handler that sends from a completion adds to the next turn's.
    delivering_.swap(turnCompletions_);
    for (const Completion& done : delivering_) {
        DPNMSG_SEND_COMPLETE complete{sizeof(complete), done.handle, done.context, DPN_OK,
                                      done.sendTimeMs};
        Dispatch(DPN_MSGID_SEND_COMPLETE, &complete);
    }
    // Must be empty before the next swap, or these completions would return to turnCompletions_
    // and be delivered twice.
    delivering_.clear();
}

// Keeps the host running after the session's end so that resends and acknowledgements still pass.
// Data that arrives meanwhile is destroyed undelivered.
void SessionCore::Linger(const std::function<bool()>& done) {
    Clock::time_point until;
    {
        std::lock_guard lock(mutex_);
        until = Clock::now() + GoodbyeBound(*host_, Window());
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            ENetEvent event;
            for (int handled = 0;
                 handled < kEventsPerTurn && enet_host_service(host_, &event, 0) > 0; ++handled)
                if (event.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(event.packet);
            // Asked after servicing, so an acknowledgement just read counts at once, and a goodbye
            // with nothing outstanding returns without sleeping.
            if (done() || Clock::now() >= until)
                return;
        }
        waker_.Wait(host_->socket, kGoodbyeStepMilliseconds);
    }
}

void SessionCore::DropLocalEvents() {
    // Cleared without a lock, so this must run on the service thread or when that thread is not
    // running.
    turnCompletions_.clear();
    std::lock_guard lock(localMutex_);
    local_.clear();
    localBytes_ = 0;
}

}  // namespace pelter8
