// A game client for tests: a real Pelter8 client that connects to a relay on loopback, sends
// raw payloads and keeps every payload it receives.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/game_message.h"
#include "pelter8/dplay8.h"

using Payload = std::vector<BYTE>;

class TestClient {
  public:
    TestClient(const std::string& name, const std::string& host);
    ~TestClient();
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // The result of the connect, once it completes.
    HRESULT WaitConnected();
    void Send(const void* bytes, size_t size);
    template <typename Record>
    void Send(const Record& record) {
        Send(&record, sizeof record);
    }
    // Waits up to `seconds` until at least `count` payloads have arrived; returns them all.
    std::vector<Payload> WaitReceived(size_t count, double seconds = 5);
    std::vector<Payload> Received();
    void Close();

  private:
    static HRESULT Handler(PVOID context, DWORD messageId, PVOID message);

    IDirectPlay8Client* client_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool completed_ = false;
    HRESULT result_ = E_PENDING;
    std::vector<Payload> received_;
};

template <typename Record>
Payload BytesOfRecord(const Record& record) {
    const auto* p = reinterpret_cast<const BYTE*>(&record);
    return Payload(p, p + sizeof record);
}
