// What the client and the server objects share: the message handler and the service thread
// that calls it, the ENet host under one lock with its peer guard, building and handing over
// sends, and the bounded queues of events that arise locally (send completions, messages a
// server sends itself).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "pelter8/dplay8.h"
#include "pelter8/enet_runtime.h"
#include "pelter8/peer_guard.h"

namespace pelter8 {

using Clock = std::chrono::steady_clock;

class SessionCore : protected PeerGuard::Owner {
  public:
    explicit SessionCore(PeerGuard::Limits limits) : guard_(*this, limits) {}
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

  protected:
    ~SessionCore() = default;

    // After traffic, the session's own timers are looked at within this span; it was a tick at
    // which the service thread woke for everything, and is now only a bound on how late a
    // change the traffic made (a handshake begun) is noticed.
    static constexpr int kTickMilliseconds = 10;
    // Commands one peer may have waiting to go out before further sends to it are dropped.
    static constexpr std::size_t kMaxQueuedCommands = 1024;

    HRESULT InitializeCore(PVOID context, PFNDPNMESSAGEHANDLER handler, DWORD flags);
    HRESULT SetCapsCore(const DPN_CAPS* caps, DWORD flags);
    HRESULT GetCapsCore(DPN_CAPS* caps, DWORD flags);
    // The span within which a connect must complete and a silent peer is given up.
    std::chrono::milliseconds Window() const;
    // ENet time-outs and pings of one peer after the caps.
    void ConfigurePeer(ENetPeer* peer) const;

    // A host with room for `peers` connections, bound to `bind` (any port when null). The
    // caller holds mutex_.
    ENetHost* CreateHost(const ENetAddress* bind, std::size_t peers);
    // The socket's receive buffer: room for some 200 ms of a flood of 20,000 small datagrams a
    // second, so that bursts of junk do not push the players' datagrams out of the kernel's
    // queue. The kernel holds it to net.core.rmem_max.
    static constexpr int kReceiveBufferBytes = 4 << 20;

    bool OnServiceThread() const { return serviceThread_.load() == std::this_thread::get_id(); }
    // Starts the service thread on host_, with the guard in front of it.
    void StartService(std::function<void()> run);
    // Asks the service thread to end and waits for it; the caller must not hold mutex_.
    void StopService();
    bool Stopping() const { return stopping_.load(); }
    HRESULT Dispatch(DWORD messageId, void* message) {
        return handler_(context_, messageId, message);
    }

    static HRESULT CheckSendFlags(DWORD flags);
    // One ENet packet holding the caller's buffers back to back behind the data kind byte.
    static HRESULT BuildPacket(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD flags,
                               ENetPacket** packet);
    // Sends what waits for every peer now. The caller holds mutex_.
    void Flush();
    // Queues `packet` for `peer` unless kMaxQueuedCommands wait for it already: then
    // DPNERR_OUTOFMEMORY; `refused` when ENet does not take it. The caller holds mutex_.
    HRESULT HandOver(ENetPeer* peer, ENetPacket* packet, HRESULT refused);
    // After a hand-over: queues the completion the flags ask for, lets the service thread know
    // of a new timer, and gives the call's result. The caller holds mutex_.
    HRESULT FinishSend(DWORD flags, PVOID asyncContext, DPNHANDLE* asyncHandle,
                       Clock::time_point started);
    // A message to this object's own player, delivered by the service thread.
    HRESULT QueueLoopback(DPNID sender, PVOID playerContext, const ENetPacket* packet);
    // When the session's own timers next fall due; nullopt when none is set.
    using Timers = std::function<std::optional<Clock::time_point>()>;
    // The service thread's loop until Close: local events and network events take turns, a
    // batch at a time, so neither can starve the other. `serviceOne(io)` handles one network
    // event if there is one; `timers` runs when it said it should, and within a tick of
    // traffic. Between turns the thread sleeps until traffic, a wake-up, ENet's next timer or
    // the session's, and without a time-out when there is none.
    void Serve(const std::function<bool(bool io)>& serviceOne, const Timers& timers);
    // The next ENet event. With `io` the socket is read and written first; without, only what
    // was already received is looked at, which costs no system call. The caller holds mutex_
    // and then drops the peers that guard_.TakeOverBound() names.
    int NextEvent(ENetEvent* event, bool io);
    void DropLocalEvents();
    DPNHANDLE NextHandle() { return nextHandle_++; }
    // Close's goodbye: services the host until `done` holds or its bound passes (a few resend
    // time-outs of the slowest peer, 100 ms to the connect window), so the goodbyes reach the
    // other ends. mutex_ is held per step only, so that other threads' calls are not
    // held up meanwhile; `done` runs with it held. The caller must not hold mutex_.
    void Linger(const std::function<bool()>& done);

    // Lock order: controlMutex_ before mutex_, localMutex_ innermost. The handler is never
    // called with mutex_ held, so it may call back in and take locks of its own.
    // Serialises Host/Connect against Close; never taken by the service thread.
    std::mutex controlMutex_;
    // Guards the ENet host and every piece of session state of the derived object.
    std::mutex mutex_;
    ENetHost* host_ = nullptr;
    bool initialized_ = false;
    Waker waker_;
    PeerGuard guard_;

  private:
    struct LocalEvent {
        bool loopback;
        DPNHANDLE handle;
        PVOID context;
        DWORD sendTimeMs;
        DPNID sender;
        std::vector<BYTE> bytes;
    };
    static constexpr std::size_t kMaxLocalEvents = 1024;
    static constexpr std::size_t kMaxLocalBytes = 1 << 20;
    static constexpr int kEventsPerTurn = 64;
    struct Completion {
        DPNHANDLE handle;
        PVOID context;
        DWORD sendTimeMs;
    };
    HRESULT Queue(LocalEvent event);
    // Hands up to kEventsPerTurn queued local events to the handler; true when more wait.
    bool DeliverLocalEvents();
    // Hands the handler the completions of the sends it made during the turn.
    void DeliverCompletions();

    PVOID context_ = nullptr;
    PFNDPNMESSAGEHANDLER handler_ = nullptr;
    DWORD connectTimeoutMs_ = 500;
    DWORD connectRetries_ = 10;
    DWORD keepAliveMs_ = 500;

    // Per peer of host_, the commands waiting to go out: counted at each Flush and raised by
    // each hand-over since, so a send costs no walk of ENet's queue. ENet's own flushes in
    // between only make it count high. Guarded by mutex_.
    std::vector<std::size_t> queued_;

    std::thread thread_;
    std::atomic<std::thread::id> serviceThread_{};
    std::atomic<bool> stopping_{false};
    std::atomic<DPNHANDLE> nextHandle_{1};

    // Completions of sends made on the service thread, which alone touches them: they need no
    // lock and no wake-up. Bounded as the queue below is.
    std::vector<Completion> turnCompletions_;
    std::vector<Completion> delivering_;

    // Taken alone or under mutex_, never the other way round.
    std::mutex localMutex_;
    std::deque<LocalEvent> local_;
    std::size_t localBytes_ = 0;
};

}  // namespace pelter8
