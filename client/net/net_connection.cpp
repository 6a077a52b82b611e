/*
 * Runs the client's end of a DirectPlay 8 session. InitNetwork creates the COM objects and must
 * succeed before hrJoinGame, which reads the config file, names the player and starts connecting.
 * Outgoing messages go straight to the client object, while incoming ones reach NetMessageHandler,
 * which checks them and queues them in received with their sender. CleanupNetwork undoes the
 * set-up, even one that stopped halfway.
 */
#include "net/net_connection.h"

#include <string>

#include "net/config_file.h"

namespace {

constexpr const char* kConfigFile = "config.txt";

int Report(HWND owner, const char* text, const char* caption, int result) {
    MessageBoxA(owner, text, caption, MB_OK | MB_ICONERROR);
    return result;
}

std::u16string Utf16(const std::string& text) {
    // The length includes the terminator because -1 is passed: "abc" gives 4, and removing the
    // last unit leaves 3. A failed conversion gives 0; the buffer then holds one unit, so the
    // removal still works and the result is empty.
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::u16string wide(static_cast<size_t>(length > 0 ? length : 1), u'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.pop_back();  // the terminator is kept by the string itself
    return wide;
}

// Clearing the pointer makes a second clean-up harmless and lets hrJoinGame and Send see that the
// object is gone.
template <typename Interface>
void ReleaseAndForget(Interface*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace

int NetConnection::InitNetwork(HWND owner) {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return Report(owner, "Error Initializing COM", "Pelter Error", hr);
    // Set at once, so that CleanupNetwork balances CoInitialize even when a later step fails.
    comInitialized = true;
    if (FAILED(CoCreateInstance(CLSID_DirectPlay8Client, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDirectPlay8Client, reinterpret_cast<void**>(&client))))
        return Report(owner, "Can't Create DPlayClient", "Pelter Error", -1);
    // The handler gets this pointer back as its context, so the object must not move or go away
    // before the client is closed.
    if (FAILED(client->Initialize(this, NetMessageHandler, 0)))
        return Report(owner, "Failed to Message Handler", "Pelter Error", -1);
    if (FAILED(CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDirectPlay8Address, reinterpret_cast<void**>(&deviceAddress))))
        return Report(owner, "Failed to Create Device", "CoCreateInstance()", -1);
    if (FAILED(deviceAddress->SetSP(&CLSID_DP8SP_TCPIP)))
        return Report(owner, "Failed to SetSP() for Device Address", "Invalid Param", -1);
    if (FAILED(CoCreateInstance(CLSID_DirectPlay8Address, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDirectPlay8Address, reinterpret_cast<void**>(&hostAddress))))
        return Report(owner, "Failed to Create Host Address()", "Invalid Param", -1);
    if (FAILED(hostAddress->SetSP(&CLSID_DP8SP_TCPIP)))
        return Report(owner, "Failed to SetSP() for Host Address", "Invalid Param", -1);
    window = owner;
    return 0;
}

int NetConnection::hrJoinGame() {
    if (client == nullptr || hostAddress == nullptr || deviceAddress == nullptr)
        return -1;
    std::optional<GameConfig> config = ReadGameConfig(kConfigFile);
    if (!config)
        return -1;
    std::u16string host = Utf16(config->host);
    std::u16string name = Utf16(config->playerName);

    DPN_PLAYER_INFO player{};
    player.dwSize = sizeof(DPN_PLAYER_INFO);
    player.dwInfoFlags = DPNINFO_NAME;
    player.pwszName = name.data();
    // The synchronous flag makes the call finish before it returns, while player and the name it
    // points to still exist.
    if (FAILED(client->SetClientInfo(&player, nullptr, nullptr, DPNOP_SYNC)))
        return -1;

    DPN_APPLICATION_DESC application{};
    application.dwSize = sizeof(DPN_APPLICATION_DESC);
    application.guidApplication = GAME_APP_GUID;

    DWORD port = GAME_PORT;
    // The size is in bytes and counts the terminator: a host of 5 characters takes 6 units, 12
    // bytes.
    DWORD hostBytes = static_cast<DWORD>((host.size() + 1) * sizeof(WCHAR));
    if (hostAddress->AddComponent(DPNA_KEY_HOSTNAME, host.c_str(), hostBytes,
                                  DPNA_DATATYPE_STRING) != 0 ||
        hostAddress->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD) != 0)
        return Report(window, "Failed to AddComponent()", "hrJoinGame()", -1);

    DPNHANDLE handle = 0;
    HRESULT hr = client->Connect(&application, hostAddress, deviceAddress, nullptr, nullptr,
                                 nullptr, 0, nullptr, &handle, 0);
    // Connect runs asynchronously and normally answers E_PENDING. That value is itself a failure
    // code, so it is let through before FAILED is asked, and the caller receives it as the result.
    if (hr != E_PENDING && FAILED(hr))
        return -1;
    return hr;
}

int NetConnection::Send(const GameMessage* message) {
    if (client == nullptr || message == nullptr || message->size == 0)
        return 0;
    // The message is sent as raw bytes from its start, and its own size field says how many.
    DPN_BUFFER_DESC buffer{message->size,
                           const_cast<BYTE*>(reinterpret_cast<const BYTE*>(message))};
    DPNHANDLE handle = 0;
    client->Send(&buffer, 1, 0, nullptr, &handle, 0);
    return 0;
}

void NetConnection::CleanupNetwork() {
    if (client != nullptr) {
        // The order matters: the session is closed before its client is released, and all
        // interfaces are released before COM is shut down.
        client->Close(0);
        ReleaseAndForget(client);
    }
    ReleaseAndForget(deviceAddress);
    ReleaseAndForget(hostAddress);
    if (comInitialized)
        CoUninitialize();
    comInitialized = false;
}

HRESULT NetConnection::NetMessageHandler(PVOID context, DWORD messageId, PVOID message) {
    auto* self = static_cast<NetConnection*>(context);
    if (self == nullptr || message == nullptr)
        return DPN_OK;
    if (messageId == DPN_MSGID_RECEIVE) {
        auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
        // Data that ReadGameMessage does not accept is dropped without a notice, and the handler
        // still answers DPN_OK.
        if (auto checked = ReadGameMessage(receive->pReceiveData, receive->dwReceiveDataSize))
            self->received.Push({*checked, receive->dpnidSender});
    }
    return DPN_OK;
}
