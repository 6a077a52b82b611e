/*
 * Runs one DirectPlay client session for a test. Construction starts COM, creates the session
 * object, registers the message handler and begins a connect that finishes later on the session's
 * thread. The handler stores the connect's result under the mutex and wakes whoever waits for it,
 * and passes received payloads straight to the owner's callback. Closing releases the session
 * object, after which sending and closing again do nothing.
 */
#include "relay_client.h"

#include <chrono>
#include <utility>

#include "common/game_message.h"
#include "win32/windows.h"

namespace {

// The caller owns the returned address and must release it. Without the host it names only the
// TCP/IP provider, which is enough for the local device.
IDirectPlay8Address* Address(const std::string& host, bool withHost) {
    IDirectPlay8Address* address = nullptr;
    CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                     IID_IDirectPlay8Address, reinterpret_cast<void**>(&address));
    address->SetSP(&CLSID_DP8SP_TCPIP);
    if (withHost) {
        std::u16string wide(host.begin(), host.end());
        address->AddComponent(DPNA_KEY_HOSTNAME, wide.c_str(),
                              static_cast<DWORD>((wide.size() + 1) * 2), DPNA_DATATYPE_STRING);
        DWORD port = GAME_PORT;
        address->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    }
    return address;
}

std::u16string Utf16(const std::string& text) {
    // A length of -1 makes the count include the terminator, which is popped again once the text
    // is converted.
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), n);
    wide.pop_back();
    return wide;
}

// The Connect result: E_PENDING while the connect goes on, a failure when it could not start.
HRESULT StartJoiningRelay(IDirectPlay8Client* client, const std::string& host,
                          const std::string& name) {
    std::u16string wideName = Utf16(name);
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = wideName.data();
    // The name has to be set before Connect, which carries it to the host, so the call is made
    // synchronous.
    client->SetClientInfo(&info, nullptr, nullptr, DPNOP_SYNC);
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof description;
    description.guidApplication = GAME_APP_GUID;
    IDirectPlay8Address* hostAddress = Address(host, true);
    IDirectPlay8Address* device = Address(host, false);
    DPNHANDLE handle = 0;
    HRESULT hr = client->Connect(&description, hostAddress, device, nullptr, nullptr, nullptr, 0,
                                 nullptr, &handle, 0);
    hostAddress->Release();
    device->Release();
    return hr;
}

}  // namespace

RelayClient::RelayClient(const std::string& host, const std::string& name, Receiver receiver)
    : receiver_(std::move(receiver)) {
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                     reinterpret_cast<void**>(&client_));
    // The handler gets this object back as its context and may run on another thread from here on;
    // the receiver is already in place.
    client_->Initialize(this, Handler, 0);
    HRESULT hr = StartJoiningRelay(client_, host, name);
    // Anything but E_PENDING is final, so it is stored at once and WaitConnected returns it
    // without sitting out its time.
    if (hr != E_PENDING) {
        std::lock_guard lock(mutex_);
        completed_ = true;
        result_ = hr;
    }
}

RelayClient::~RelayClient() {
    // The session object must be released while COM is still initialised.
    Close();
    CoUninitialize();
}

HRESULT RelayClient::WaitConnected(double seconds) {
    std::unique_lock lock(mutex_);
    // The predicate covers a connect that completed before the wait began as well as spurious
    // wake-ups.
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return completed_; });
    return completed_ ? result_ : E_PENDING;
}

void RelayClient::Send(std::span<const BYTE> payload) {
    if (client_ == nullptr)
        return;
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(payload.size()), const_cast<BYTE*>(payload.data())};
    DPNHANDLE handle = 0;
    client_->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_NOCOMPLETE);
}

void RelayClient::Close() {
    if (client_ == nullptr)
        return;
    client_->Close(0);
    client_->Release();
    // The null pointer makes a second Close, such as the destructor's after an explicit one, do
    // nothing.
    client_ = nullptr;
}

HRESULT RelayClient::Handler(PVOID context, DWORD messageId, PVOID message) {
    auto* self = static_cast<RelayClient*>(context);
    if (messageId == DPN_MSGID_CONNECT_COMPLETE) {
        std::lock_guard lock(self->mutex_);
        self->completed_ = true;
        self->result_ = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
        self->changed_.notify_all();
    } else if (messageId == DPN_MSGID_RECEIVE) {
        auto* received = static_cast<DPNMSG_RECEIVE*>(message);
        // The receiver runs without the mutex held. Returning DPN_OK gives the buffer back to the
        // session, so the receiver must copy whatever it keeps.
        self->receiver_(std::span(received->pReceiveData, received->dwReceiveDataSize));
    }
    return DPN_OK;
}
