/*
 * Owns the session server, its address and the slot table. The order is InitNetwork, then
 * hrHostGame, then CleanupNetwork, which also copes with a start that failed partway. Once
 * initialised, the server reports to NetMessageHandler, so the table is shared with the session's
 * callbacks and guarded by slotLock, which is released before a send. Failures show a message box
 * and return a negative value; hrHostGame also leaves the cause in hostFailure for the window
 * code.
 */
#include "session.h"

#include <cerrno>
#include <utility>

#include "host_failure.h"
#include "log.h"
#include "relay_window.h"

IDirectPlay8Server* server = nullptr;
IDirectPlay8Address* deviceAddress = nullptr;
CRITICAL_SECTION slotLock;
PlayerSlot slotTable[kSlotCount];
// Set by AddPlayer when the session reports the local player; Relay ignores messages from this id.
DPNID selfPlayerId = 0;
std::string hostFailure;

namespace {

// What InitNetwork set up, so that CleanupNetwork undoes only that: a failed CoInitialize must
// not be matched by a CoUninitialize, nor a lock that was never initialised be deleted.
bool comInitialized = false;
bool slotLockInitialized = false;

int Fail(HWND window, const char* text, const char* caption, int result) {
    MessageBoxA(window, text, caption, MB_ICONERROR);
    return result;
}

int FailHosting(HWND window, const char* text, const char* caption, std::string cause) {
    // The caller gets only -1, so the cause is kept here for the window title or standard error.
    hostFailure = std::move(cause);
    return Fail(window, text, caption, -1);
}

void Send(DPNID to, const GameMessage* message, DWORD flags) {
    if (message == nullptr || message->size == 0 || server == nullptr)
        return;
    // The message goes out as raw bytes from its header on, so size has to cover the whole record.
    DPN_BUFFER_DESC buffer{message->size,
                           const_cast<BYTE*>(reinterpret_cast<const BYTE*>(message))};
    DPNHANDLE discarded = 0;
    server->SendTo(to, &buffer, 1, 0, nullptr, &discarded, flags);
}

}  // namespace

int InitNetwork(HWND window) {
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
        return Fail(window, "Error Initializing COM", "Pelter Error", hr);
    // Set for S_FALSE too, since that success also needs a matching CoUninitialize.
    comInitialized = true;
    // Must come before server->Initialize, which registers a handler that enters this lock.
    InitializeCriticalSection(&slotLock);
    slotLockInitialized = true;
    if (FAILED(CoCreateInstance(CLSID_DirectPlay8Server, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDirectPlay8Server, reinterpret_cast<void**>(&server))))
        return Fail(window, "Can't Create DPlayServer", "Pelter Error", -1);
    if (FAILED(server->Initialize(nullptr, NetMessageHandler, 0)))
        return Fail(window, "Failed to Message Handler", "Pelter Error", -1);
    if (FAILED(CoCreateInstance(CLSID_DirectPlay8Address, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                IID_IDirectPlay8Address, reinterpret_cast<void**>(&deviceAddress))))
        return Fail(window, "Failed to Create Device", "CoCreateInstance()", -1);
    if (FAILED(deviceAddress->SetSP(&CLSID_DP8SP_TCPIP)))
        return Fail(window, "Failed to SetSP() for Device Address", "Invalid Param", -1);
    AddLogLine(logList, "<<--TCP INITED-->>");
    EnterCriticalSection(&slotLock);
    for (PlayerSlot& slot : slotTable)
        slot.inUse = 0;
    LeaveCriticalSection(&slotLock);
    return 0;
}

int hrHostGame(HWND window) {
    WCHAR serverName[] = u"Volley Server";
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = serverName;
    if (HRESULT hr = server->SetServerInfo(&info, nullptr, nullptr, DPNOP_SYNC); FAILED(hr))
        return FailHosting(window, "Failed to SetServerInfo()", "Unknown Error",
                           DescribeHostFailure(hr, 0));

    WCHAR sessionName[] = u"Volley Session";
    DPN_APPLICATION_DESC description{};
    description.dwSize = sizeof description;
    description.dwFlags = DPNSESSION_CLIENT_SERVER;
    description.guidApplication = GAME_APP_GUID;
    description.dwMaxPlayers = kSlotCount;
    description.pwszSessionName = sessionName;

    DWORD port = GAME_PORT;
    if (HRESULT hr =
            deviceAddress->AddComponent(DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
        hr != 0)
        return FailHosting(window, "Failed to AddComponent()", "hrHostGame()",
                           DescribeHostFailure(hr, 0));

    errno = 0;  // so that a value after a failure is the one Host left
    HRESULT hr = server->Host(&description, &deviceAddress, 1, nullptr, nullptr, nullptr, 0);
    // errno is read before the message box can change it; if it is still 0, the text is built from
    // hr.
    if (FAILED(hr))
        return FailHosting(window, "Failed to Host()", "Pelter Error",
                           DescribeHostFailure(hr, errno));
    hostFailure.clear();
    AddLogLine(logList, "<- Login Server Listening ->");
    return hr;
}

void CleanupNetwork() {
    // The server goes first, because its callbacks use slotLock and must be over before the lock
    // is deleted. The null pointer turns later sends into no-ops.
    if (server != nullptr) {
        server->Close(0);
        server->Release();
        server = nullptr;
    }
    if (slotLockInitialized)
        DeleteCriticalSection(&slotLock);
    slotLockInitialized = false;
    if (deviceAddress != nullptr) {
        deviceAddress->Release();
        deviceAddress = nullptr;
    }
    // Comes last, since the COM objects above have to be released before it.
    if (comInitialized)
        CoUninitialize();
    comInitialized = false;
}

void SendToSlot(int slot, const GameMessage* message) {
    if (slot < 0 || slot >= kSlotCount)
        return;
    EnterCriticalSection(&slotLock);
    // Only the id is copied under the lock; the send follows outside it because it takes the
    // session's own lock.
    DPNID player = slotTable[slot].playerId;
    LeaveCriticalSection(&slotLock);
    Send(player, message, 0);
}

void SendToAll(const GameMessage* message) {
    // The flag keeps the message from coming back to the server's own player.
    Send(DPNID_ALL_PLAYERS_GROUP, message, DPNSEND_NOLOOPBACK);
}
