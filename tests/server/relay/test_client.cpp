/*
 * Payloads arrive through the connection's callback into one mutex-guarded list, which callers
 * copy at once or after waiting for it to grow.
 */
#include "test_client.h"

#include <chrono>

TestClient::TestClient(const std::string& name, const std::string& host)
    : connection_(host, name, [this](std::span<const BYTE> payload) {
          std::lock_guard lock(mutex_);
          received_.emplace_back(payload.begin(), payload.end());
          changed_.notify_all();
      }) {}

void TestClient::Send(const void* bytes, size_t size) {
    connection_.Send(std::span(static_cast<const BYTE*>(bytes), size));
}

std::vector<Payload> TestClient::WaitReceived(size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    // `count` is a total since construction, as nothing is ever removed: after two payloads,
    // waiting for one more takes 3.
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return received_.size() >= count; });
    // On timeout this may hold fewer than `count`.
    return received_;
}

std::vector<Payload> TestClient::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}
