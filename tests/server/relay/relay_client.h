// A scripted player of the relay tests: a real Pelter8 client that names itself, connects to the
// relay at `host` on the game's port, sends raw payloads and hands every payload it receives to
// its owner, on the session's thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <string>

#include "pelter8/dplay8.h"

class RelayClient {
  public:
    using Receiver = std::function<void(std::span<const BYTE> payload)>;

    RelayClient(const std::string& host, const std::string& name, Receiver receiver);
    ~RelayClient();
    RelayClient(const RelayClient&) = delete;
    RelayClient& operator=(const RelayClient&) = delete;

    // The connect's result once it completed, E_PENDING when it did not within `seconds`.
    HRESULT WaitConnected(double seconds);
    // Any bytes at all, as one payload; nothing once closed.
    void Send(std::span<const BYTE> payload);
    // Orderly close of the session, as the game does on exit.
    void Close();

  private:
    static HRESULT Handler(PVOID context, DWORD messageId, PVOID message);

    Receiver receiver_;
    IDirectPlay8Client* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool completed_ = false;
    HRESULT result_ = E_PENDING;
};
