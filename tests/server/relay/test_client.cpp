#include "test_client.h"

#include <chrono>

#include "relay_join.h"
#include "win32/windows.h"

TestClient::TestClient(const std::string& name, const std::string& host) {
    CoInitialize(nullptr);
    CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay8Client,
                     reinterpret_cast<void**>(&client_));
    client_->Initialize(this, Handler, 0);
    HRESULT hr = StartJoiningRelay(client_, host, name);
    if (hr != E_PENDING) {
        std::lock_guard lock(mutex_);
        completed_ = true;
        result_ = hr;
    }
}

TestClient::~TestClient() {
    Close();
    CoUninitialize();
}

void TestClient::Close() {
    if (client_ == nullptr)
        return;
    client_->Close(0);
    client_->Release();
    client_ = nullptr;
}

HRESULT TestClient::WaitConnected() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return completed_; });
    return completed_ ? result_ : E_PENDING;
}

void TestClient::Send(const void* bytes, size_t size) {
    DPN_BUFFER_DESC buffer{static_cast<DWORD>(size),
                           const_cast<BYTE*>(static_cast<const BYTE*>(bytes))};
    DPNHANDLE handle = 0;
    client_->Send(&buffer, 1, 0, nullptr, &handle, DPNSEND_NOCOMPLETE);
}

std::vector<Payload> TestClient::WaitReceived(size_t count, double seconds) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                      [&] { return received_.size() >= count; });
    return received_;
}

std::vector<Payload> TestClient::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

HRESULT TestClient::Handler(PVOID context, DWORD messageId, PVOID message) {
    auto* self = static_cast<TestClient*>(context);
    std::lock_guard lock(self->mutex_);
    if (messageId == DPN_MSGID_CONNECT_COMPLETE) {
        self->completed_ = true;
        self->result_ = static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode;
    } else if (messageId == DPN_MSGID_RECEIVE) {
        auto* received = static_cast<DPNMSG_RECEIVE*>(message);
        self->received_.emplace_back(received->pReceiveData,
                                     received->pReceiveData + received->dwReceiveDataSize);
    }
    self->changed_.notify_all();
    return DPN_OK;
}
