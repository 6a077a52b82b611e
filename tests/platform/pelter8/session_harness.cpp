/*
 * Runs DirectPlay servers and clients on loopback and keeps a copy of each message their handlers
 * get. Every test object passes its Recorder as the handler context, so messages reach
 * Recorder::Handler, are stored as Events under a mutex, wake waiting tests and then go to an
 * optional reaction. TestServer installs that reaction, hosts, and finds its own player in the
 * recording. TestClient makes the asynchronous connect a blocking call by waiting on its recorder.
 * Recordings are never cleared, so counts run from the object's creation.
 */
#include "session_harness.h"

#include <unistd.h>

#include <cstring>

namespace pelter8::testing {

namespace {

// Takes out what tests look at while the message is still valid, since an Event is read after the
// handler has returned. Identifiers without a case, such as DPN_MSGID_INDICATE_CONNECT, keep only
// their id.
Event Copy(DWORD id, PVOID message) {
    Event event;
    event.id = id;
    switch (id) {
        case DPN_MSGID_CREATE_PLAYER:
            event.player = static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer;
            break;
        case DPN_MSGID_DESTROY_PLAYER: {
            auto* destroy = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
            event.player = destroy->dpnidPlayer;
            event.reason = destroy->dwReason;
            break;
        }
        case DPN_MSGID_RECEIVE: {
            auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
            event.player = receive->dpnidSender;
            event.data.assign(receive->pReceiveData,
                              receive->pReceiveData + receive->dwReceiveDataSize);
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE:
            event.result = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
            break;
        case DPN_MSGID_TERMINATE_SESSION:
            event.result = static_cast<DPNMSG_TERMINATE_SESSION*>(message)->hResultCode;
            break;
        case DPN_MSGID_SEND_COMPLETE:
            event.result = static_cast<DPNMSG_SEND_COMPLETE*>(message)->hResultCode;
            break;
        default:
            break;
    }
    return event;
}

}  // namespace

HRESULT Recorder::Handler(PVOID context, DWORD id, PVOID message) {
    auto* self = static_cast<Recorder*>(context);
    ++self->calls_;
    {
        // The lock covers the recording alone: react may read this recorder or cause another
        // message on the same thread, and either would hang on a mutex that is not recursive.
        std::lock_guard lock(self->mutex_);
        self->events_.push_back(Copy(id, message));
        ++self->counts_[id];
    }
    // Waiters wake before react runs, so a finished wait shows that the message was recorded, not
    // that the reaction to it is done.
    self->changed_.notify_all();
    return self->react ? self->react(id, message) : DPN_OK;
}

std::vector<Event> Recorder::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Event> Recorder::Of(DWORD id) const {
    std::vector<Event> found;
    for (const Event& event : Events())
        if (event.id == id)
            found.push_back(event);
    return found;
}

bool Recorder::WaitFor(const std::function<bool(const std::vector<Event>&)>& done,
                       std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    // The predicate runs with mutex_ held, so it must use the vector it is given and not call
    // Events() or Of(). It is tried before the first sleep, so events already recorded count.
    return changed_.wait_for(lock, limit, [&] { return done(events_); });
}

bool Recorder::WaitForCount(DWORD id, std::size_t count, std::chrono::milliseconds limit) const {
    return WaitFor(
        [&](const std::vector<Event>& events) {
            std::size_t seen = 0;
            for (const Event& event : events)
                seen += event.id == id ? 1 : 0;
            return seen >= count;
        },
        limit);
}

std::string FreshLoopback() {
    static std::atomic<unsigned> next{0};
    unsigned pid = static_cast<unsigned>(getpid());
    unsigned n = next++;
    // For process 1234 the first call gives 1 + 234 = 235, then 1234 / 250 = 4, then 2 as the
    // second to fourth octets. The last octet stays within 2 to 251 and repeats after 250 calls.
    return "127." + std::to_string(1 + pid % 250) + "." + std::to_string(pid / 250 % 250) + "." +
           std::to_string(2 + n % 250);
}

DWORD FreshPort(int attempt) {
    // Process 1234 at attempt 3 gets 20000 + (8638 + 3) % 20000 = 28641; later attempts stay
    // within 20000 to 39999.
    return attempt < 3 ? 6000 : 20000 + static_cast<DWORD>(getpid() * 7 + attempt) % 20000;
}

// The caller owns the returned reference and must Release it. Each char is widened as it stands,
// so the host name has to be ASCII.
IDirectPlay8Address* MakeAddress(const std::string& host, DWORD port) {
    IDirectPlay8Address* address = MakeDeviceAddress(port);
    std::u16string wide(host.begin(), host.end());
    address->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)),
                          DPNA_DATATYPE_STRING);
    return address;
}

HRESULT HostSomewhere(IDirectPlay8Server* server, const DPN_APPLICATION_DESC& desc,
                      std::string* host, DWORD* port) {
    HRESULT hosted = E_FAIL;
    // Attempts 0 to 2 try one port on three addresses; later ones change both. After 20 failures
    // the last error is returned, and host and port name the last try.
    for (int attempt = 0; attempt < 20 && FAILED(hosted); ++attempt) {
        *host = FreshLoopback();
        *port = FreshPort(attempt);
        IDirectPlay8Address* device = MakeAddress(*host, *port);
        hosted = server->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        device->Release();
    }
    return hosted;
}

IDirectPlay8Address* MakeDeviceAddress(DWORD port) {
    IDirectPlay8Address* address = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IDirectPlay8Address, reinterpret_cast<void**>(&address));
    address->SetSP(&CLSID_DP8SP_TCPIP);
    if (port != 0)
        address->AddComponent(DPNA_KEY_PORT, &port, sizeof(port), DPNA_DATATYPE_DWORD);
    return address;
}

TestServer::TestServer(DWORD maxPlayers, GUID application, React react, const DPN_CAPS& caps) {
    CoInitialize(nullptr);
    // Set before Start, because hosting already delivers messages. The lambda keeps this, so a
    // TestServer must stay where it was built.
    if (react)
        recorder.react = [this, react](DWORD id, PVOID message) {
            return react(*this, id, message);
        };
    Start(maxPlayers, application, caps);
}

void TestServer::Start(DWORD maxPlayers, GUID application, const DPN_CAPS& caps) {
    CoCreateInstance(CLSID_DirectPlay8Server, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Server,
                     reinterpret_cast<void**>(&server));
    server->Initialize(&recorder, Recorder::Handler, 0);
    server->SetCaps(&caps, 0);
    WCHAR name[] = u"Test Server";
    DPN_PLAYER_INFO info{sizeof(info), DPNINFO_NAME, name, nullptr, 0, 0};
    server->SetServerInfo(&info, nullptr, nullptr, DPNOP_SYNC);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DPNSESSION_CLIENT_SERVER;
    desc.guidApplication = application;
    desc.dwMaxPlayers = maxPlayers;
    hosted = HostSomewhere(server, desc, &host, &port);
    // The server's own player is reported before Host returns, so no wait is needed and the first
    // creation is that player. After a failed Host the list is empty and self stays 0.
    auto created = recorder.Of(DPN_MSGID_CREATE_PLAYER);
    if (!created.empty())
        self = created.front().player;
}

TestServer::~TestServer() {
    // Close and Release both run while recorder is still alive, since the session was given a
    // pointer to it. After an explicit Close in a test this is a second one, and its result is
    // ignored.
    Close();
    server->Release();
    CoUninitialize();
}

void TestServer::Close() {
    server->Close(0);
}

HRESULT TestServer::SendTo(DPNID player, const std::vector<BYTE>& bytes, DWORD flags) {
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    DPNHANDLE handle;
    return server->SendTo(player, &buffer, 1, 0, nullptr, &handle, flags);
}

TestClient::TestClient(const DPN_CAPS& caps) {
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                     reinterpret_cast<void**>(&client));
    client->Initialize(&recorder, Recorder::Handler, 0);
    client->SetCaps(&caps, 0);
}

TestClient::~TestClient() {
    Close();
    client->Release();
    CoUninitialize();
}

void TestClient::Close() {
    client->Close(0);
}

HRESULT TestClient::Join(const TestServer& server, const std::u16string& name, GUID application) {
    return Join(server.host, server.port, name, application);
}

HRESULT TestClient::Join(const std::string& host, DWORD port, const std::u16string& name,
                         GUID application) {
    std::u16string copy = name;
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof(info);
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = copy.data();
    if (HRESULT result = client->SetClientInfo(&info, nullptr, nullptr, DPNOP_SYNC); FAILED(result))
        return result;
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof(desc);
    desc.guidApplication = application;
    IDirectPlay8Address* hostAddress = MakeAddress(host, port);
    IDirectPlay8Address* device = MakeDeviceAddress(0);
    DPNHANDLE handle = 0;
    HRESULT started = client->Connect(&desc, hostAddress, device, nullptr, nullptr, nullptr, 0,
                                      nullptr, &handle, 0);
    hostAddress->Release();
    device->Release();
    if (started != E_PENDING)
        return started;
    if (!recorder.WaitForCount(DPN_MSGID_CONNECT_COMPLETE, 1))
        return E_UNEXPECTED;
    // Reads the first completion ever recorded, so a client that has completed one connect cannot
    // be used to judge another Join.
    return recorder.Of(DPN_MSGID_CONNECT_COMPLETE).front().result;
}

HRESULT TestClient::Send(const std::vector<BYTE>& bytes, DWORD flags) {
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
    DPNHANDLE handle;
    return client->Send(&buffer, 1, 0, nullptr, &handle, flags);
}

}  // namespace pelter8::testing

namespace pelter8::testing {
HRESULT EchoToSender(TestServer& server, DWORD id, PVOID message) {
    if (id != DPN_MSGID_RECEIVE)
        return DPN_OK;
    auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
    // The descriptor points into the received message itself, so this relies on SendTo copying the
    // bytes before it returns.
    DPN_BUFFER_DESC echo{receive->dwReceiveDataSize, receive->pReceiveData};
    DPNHANDLE handle;
    server.server->SendTo(receive->dpnidSender, &echo, 1, 0, nullptr, &handle, 0);
    return DPN_OK;
}
}  // namespace pelter8::testing
