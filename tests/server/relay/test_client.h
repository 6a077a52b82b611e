// A game client for tests: a scripted player of the relay on loopback that sends raw payloads
// and keeps every payload it receives.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "common/game_message.h"
#include "relay_client.h"

using Payload = std::vector<BYTE>;

class TestClient {
  public:
    TestClient(const std::string& name, const std::string& host);

    // The result of the connect, once it completes.
    HRESULT WaitConnected() { return connection_.WaitConnected(10); }
    void Send(const void* bytes, size_t size);
    template <typename Record>
    void Send(const Record& record) {
        Send(&record, sizeof record);
    }
    // Waits up to `seconds` until at least `count` payloads have arrived; returns them all.
    std::vector<Payload> WaitReceived(size_t count, double seconds = 5);
    std::vector<Payload> Received();
    void Close() { connection_.Close(); }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Payload> received_;
    // Last, so that it closes before what its receiver fills goes away.
    RelayClient connection_;
};

template <typename Record>
Payload BytesOfRecord(const Record& record) {
    const auto* p = reinterpret_cast<const BYTE*>(&record);
    return Payload(p, p + sizeof record);
}
