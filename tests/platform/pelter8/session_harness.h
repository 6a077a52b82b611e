// A server and clients on loopback, each recording what its handler was told.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pelter8/dplay8.h"

namespace pelter8::testing {

using namespace std::chrono_literals;

struct Event {
    DWORD id = 0;
    DPNID player = 0;  // create/destroy: the player; receive: the sender
    HRESULT result = 0;
    DWORD reason = 0;
    std::vector<BYTE> data;
};

// Short spans, so that refusals and lost peers show within a test.
inline constexpr DPN_CAPS kQuickCaps = {sizeof(DPN_CAPS), 0, 100, 5, 100};
// The defaults, for tests where load, not silence, is the subject.
inline constexpr DPN_CAPS kPatientCaps = {sizeof(DPN_CAPS), 0, 500, 10, 500};

class Recorder {
  public:
    static HRESULT Handler(PVOID context, DWORD id, PVOID message);
    // Runs inside the handler after recording; its answer is the handler's. Set it before the
    // object is initialised.
    std::function<HRESULT(DWORD id, PVOID message)> react;

    std::vector<Event> Events() const;
    std::vector<Event> Of(DWORD id) const;
    bool WaitFor(const std::function<bool(const std::vector<Event>&)>& done,
                 std::chrono::milliseconds limit = 5s) const;
    bool WaitForCount(DWORD id, std::size_t count, std::chrono::milliseconds limit = 5s) const;
    int Calls() const { return calls_.load(); }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
    std::map<DWORD, std::size_t> counts_;
    std::atomic<int> calls_{0};
};

// A distinct loopback address per call and per process, so hosts never collide.
std::string FreshLoopback();
// The game's port first; others once a program elsewhere holds it on every address.
DWORD FreshPort(int attempt);
IDirectPlay8Address* MakeAddress(const std::string& host, DWORD port);
// Hosts on the first free loopback address and port; `host` and `port` tell where.
HRESULT HostSomewhere(IDirectPlay8Server* server, const DPN_APPLICATION_DESC& desc,
                      std::string* host, DWORD* port);
IDirectPlay8Address* MakeDeviceAddress(DWORD port);

class TestServer {
  public:
    using React = std::function<HRESULT(TestServer& self, DWORD id, PVOID message)>;
    explicit TestServer(DWORD maxPlayers = 16, GUID application = kApplication,
                        React react = nullptr, const DPN_CAPS& caps = kQuickCaps);
    explicit TestServer(React react) : TestServer(16, kApplication, std::move(react)) {}
    ~TestServer();
    static constexpr GUID kApplication = {
        0x0A1B2C3D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

    HRESULT SendTo(DPNID player, const std::vector<BYTE>& bytes, DWORD flags = 0);
    void Close();

    Recorder recorder;
    IDirectPlay8Server* server = nullptr;
    std::string host;
    DWORD port = 6000;
    DPNID self = 0;
    HRESULT hosted = E_FAIL;

  private:
    void Start(DWORD maxPlayers, GUID application, const DPN_CAPS& caps);
};

class TestClient {
  public:
    explicit TestClient(const DPN_CAPS& caps = kQuickCaps);
    ~TestClient();
    // Starts the connect and waits for its completion; gives the completion's result.
    HRESULT Join(const TestServer& server, const std::u16string& name = u"player",
                 GUID application = TestServer::kApplication);
    HRESULT Join(const std::string& host, DWORD port, const std::u16string& name, GUID application);
    HRESULT Send(const std::vector<BYTE>& bytes, DWORD flags = 0);
    void Close();

    Recorder recorder;
    IDirectPlay8Client* client = nullptr;
};

}  // namespace pelter8::testing

namespace pelter8::testing {
// A server reaction: sends every received payload back to its sender, from the handler.
HRESULT EchoToSender(TestServer& server, DWORD id, PVOID message);
}  // namespace pelter8::testing
