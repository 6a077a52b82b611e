// Pelter8: the client/server session interfaces the two programs use, carried over ENet on UDP.
//
// Threads: each Initialize'd object has one service thread of its own; it makes every call of
// the message handler, one at a time. Send, SendTo and the other methods may be called from any
// thread, the handler included; Close may not be called from the handler. After Close returns
// no handler call is running or will run. Send copies the caller's buffers; a received buffer
// (DPNMSG_RECEIVE::pReceiveData) is valid only during the handler call that delivers it.
//
// Faults: tests make these calls fail (DPNERR_GENERIC) with platform::testing::FaultScope, by
// the names "IDirectPlay8Client::Initialize", "IDirectPlay8Client::SetClientInfo",
// "IDirectPlay8Client::Connect", "IDirectPlay8Server::Initialize",
// "IDirectPlay8Server::SetServerInfo", "IDirectPlay8Server::Host",
// "IDirectPlay8Address::SetSP" and "IDirectPlay8Address::AddComponent".
//
// Structure sizes: dwSize is sizeof the structure, or the size the structure has on the 32-bit
// platform the programs were written for (DPN_APPLICATION_DESC 72, DPN_PLAYER_INFO 24); both
// are accepted.
#pragma once

#include "com/com.h"
#include "win32/types.h"

using DPNID = DWORD;
using DPNHANDLE = DWORD;
using PFNDPNMESSAGEHANDLER = HRESULT (*)(PVOID userContext, DWORD messageId, PVOID message);

inline constexpr DPNID DPNID_ALL_PLAYERS_GROUP = 0;

// Classes and interfaces. The class ids are defined with the classes' registrations.
extern const CLSID CLSID_DirectPlay8Client;
extern const CLSID CLSID_DirectPlay8Server;
extern const CLSID CLSID_DirectPlay8Address;
inline constexpr IID IID_IDirectPlay8Client = {
    0x336E5929, 0x66AB, 0x4089, {0x8B, 0xDF, 0x67, 0xDE, 0xC6, 0x0D, 0x5F, 0xC0}};
inline constexpr IID IID_IDirectPlay8Server = {
    0xB38A81D3, 0xC940, 0x4259, {0x8D, 0x54, 0x0F, 0x17, 0x50, 0xC2, 0xE8, 0x7C}};
inline constexpr IID IID_IDirectPlay8Address = {
    0x634DE3C8, 0xE9F3, 0x4F62, {0xA0, 0x1A, 0x2F, 0x95, 0x47, 0x20, 0x37, 0x2C}};
// The TCP/IP service provider; on this platform it runs over UDP.
inline constexpr GUID CLSID_DP8SP_TCPIP = {
    0xC42133EB, 0x40A6, 0x47B6, {0xBE, 0x89, 0x35, 0x97, 0x96, 0x28, 0xAE, 0x9A}};

// Results. The Pelter8 codes keep their documented values.
constexpr HRESULT MakeDpnResult(DWORD code) {
    return static_cast<HRESULT>(0x80158000u | code);
}
inline constexpr HRESULT DPN_OK = S_OK;
inline constexpr HRESULT DPNERR_GENERIC = E_FAIL;
inline constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
inline constexpr HRESULT DPNERR_INVALIDPOINTER = E_POINTER;
inline constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT DPNERR_PENDING = E_PENDING;
inline constexpr HRESULT DPNERR_UNSUPPORTED = E_NOTIMPL;
inline constexpr HRESULT DPNERR_ALREADYCONNECTED = MakeDpnResult(0x060);
inline constexpr HRESULT DPNERR_ALREADYINITIALIZED = MakeDpnResult(0x080);
inline constexpr HRESULT DPNERR_BUFFERTOOSMALL = MakeDpnResult(0x100);
inline constexpr HRESULT DPNERR_CONNECTING = MakeDpnResult(0x150);
inline constexpr HRESULT DPNERR_CONNECTIONLOST = MakeDpnResult(0x160);
inline constexpr HRESULT DPNERR_DOESNOTEXIST = MakeDpnResult(0x180);
inline constexpr HRESULT DPNERR_HOSTING = MakeDpnResult(0x250);
inline constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = MakeDpnResult(0x260);
inline constexpr HRESULT DPNERR_HOSTTERMINATEDSESSION = MakeDpnResult(0x270);
inline constexpr HRESULT DPNERR_INCOMPLETEADDRESS = MakeDpnResult(0x280);
inline constexpr HRESULT DPNERR_INVALIDAPPLICATION = MakeDpnResult(0x300);
inline constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = MakeDpnResult(0x320);
inline constexpr HRESULT DPNERR_INVALIDFLAGS = MakeDpnResult(0x340);
inline constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = MakeDpnResult(0x370);
inline constexpr HRESULT DPNERR_INVALIDPLAYER = MakeDpnResult(0x420);
inline constexpr HRESULT DPNERR_INVALIDSTRING = MakeDpnResult(0x440);
inline constexpr HRESULT DPNERR_INVALIDVERSION = MakeDpnResult(0x460);
inline constexpr HRESULT DPNERR_NOCONNECTION = MakeDpnResult(0x480);
inline constexpr HRESULT DPNERR_NOTALLOWED = MakeDpnResult(0x520);
inline constexpr HRESULT DPNERR_NOTHOST = MakeDpnResult(0x530);
inline constexpr HRESULT DPNERR_SENDTOOLARGE = MakeDpnResult(0x600);
inline constexpr HRESULT DPNERR_SESSIONFULL = MakeDpnResult(0x610);
inline constexpr HRESULT DPNERR_TIMEDOUT = MakeDpnResult(0x630);
inline constexpr HRESULT DPNERR_UNINITIALIZED = MakeDpnResult(0x640);
inline constexpr HRESULT DPNERR_USERCANCEL = MakeDpnResult(0x650);

// Flags.
inline constexpr DWORD DPNOP_SYNC = 0x80000000;
inline constexpr DWORD DPNSEND_SYNC = DPNOP_SYNC;
inline constexpr DWORD DPNSEND_NOCOPY = 0x01;  // accepted; the data is copied all the same
inline constexpr DWORD DPNSEND_NOCOMPLETE = 0x02;
inline constexpr DWORD DPNSEND_COMPLETEONPROCESS = 0x04;  // refused: DPNERR_INVALIDFLAGS
inline constexpr DWORD DPNSEND_GUARANTEED = 0x08;
inline constexpr DWORD DPNSEND_NONSEQUENTIAL = 0x10;
inline constexpr DWORD DPNSEND_NOLOOPBACK = 0x20;
inline constexpr DWORD DPNSEND_PRIORITY_LOW = 0x40;   // accepted; one priority on the wire
inline constexpr DWORD DPNSEND_PRIORITY_HIGH = 0x80;  // accepted; one priority on the wire
inline constexpr DWORD DPNSESSION_CLIENT_SERVER = 0x01;
inline constexpr DWORD DPNINFO_NAME = 0x01;
inline constexpr DWORD DPNINFO_DATA = 0x02;
inline constexpr DWORD DPNPLAYER_LOCAL = 0x02;
inline constexpr DWORD DPNPLAYER_HOST = 0x04;

inline constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 1;
inline constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2;
inline constexpr DWORD DPNDESTROYPLAYERREASON_SESSIONTERMINATED = 3;

// Limits of this platform. Longer names, larger player data or payloads are refused.
inline constexpr DWORD DPN_MAX_NAME_CHARS = 255;     // UTF-16 code units, terminator excluded
inline constexpr DWORD DPN_MAX_PLAYER_DATA = 1024;   // bytes of DPN_PLAYER_INFO::pvData
inline constexpr DWORD DPN_MAX_PAYLOAD = 64 * 1024;  // bytes of one Send/SendTo

// Message ids handed to the handler.
inline constexpr DWORD DPN_MSGID_OFFSET = 0xFFFF0000;
inline constexpr DWORD DPN_MSGID_CONNECT_COMPLETE = DPN_MSGID_OFFSET | 0x05;
inline constexpr DWORD DPN_MSGID_CREATE_PLAYER = DPN_MSGID_OFFSET | 0x07;
inline constexpr DWORD DPN_MSGID_DESTROY_PLAYER = DPN_MSGID_OFFSET | 0x09;
inline constexpr DWORD DPN_MSGID_INDICATE_CONNECT = DPN_MSGID_OFFSET | 0x0E;
inline constexpr DWORD DPN_MSGID_RECEIVE = DPN_MSGID_OFFSET | 0x11;
inline constexpr DWORD DPN_MSGID_SEND_COMPLETE = DPN_MSGID_OFFSET | 0x14;
inline constexpr DWORD DPN_MSGID_TERMINATE_SESSION = DPN_MSGID_OFFSET | 0x16;

// Address components. "hostname" is a UTF-16 string (its byte length includes the
// terminator), "port" a DWORD.
inline constexpr DWORD DPNA_DATATYPE_STRING = 1;
inline constexpr DWORD DPNA_DATATYPE_DWORD = 2;
inline constexpr DWORD DPNA_DATATYPE_GUID = 3;
inline constexpr DWORD DPNA_DATATYPE_BINARY = 4;
inline constexpr DWORD DPNA_DATATYPE_STRING_ANSI = 5;
inline constexpr const WCHAR* DPNA_KEY_HOSTNAME = u"hostname";
inline constexpr const WCHAR* DPNA_KEY_PORT = u"port";

struct DPN_SECURITY_DESC;         // not supported: pass null
struct DPN_SECURITY_CREDENTIALS;  // not supported: pass null

struct DPN_BUFFER_DESC {
    DWORD dwBufferSize;
    BYTE* pBufferData;
};

struct DPN_APPLICATION_DESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers;  // 0: no limit; the server's own player counts
    DWORD dwCurrentPlayers;
    WCHAR* pwszSessionName;
    WCHAR* pwszPassword;
    PVOID pvReservedData;
    DWORD dwReservedDataSize;
    PVOID pvApplicationReservedData;
    DWORD dwApplicationReservedDataSize;
};

struct DPN_PLAYER_INFO {
    DWORD dwSize;
    DWORD dwInfoFlags;
    WCHAR* pwszName;
    PVOID pvData;
    DWORD dwDataSize;
    DWORD dwPlayerFlags;
};

// dwConnectTimeout (ms) times dwConnectRetries bounds a connect; the same span without an
// answer from a connected peer ends its connection. dwTimeoutUntilKeepAlive (ms) is the idle
// time after which a peer is pinged.
struct DPN_CAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwConnectTimeout;
    DWORD dwConnectRetries;
    DWORD dwTimeoutUntilKeepAlive;
};

struct IDirectPlay8Address;

struct DPNMSG_CREATE_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    PVOID pvPlayerContext;  // the handler may set it; it comes back with the player's messages
};

struct DPNMSG_DESTROY_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    PVOID pvPlayerContext;
    DWORD dwReason;  // DPNDESTROYPLAYERREASON_*
};

struct DPNMSG_RECEIVE {
    DWORD dwSize;
    DPNID dpnidSender;
    PVOID pvPlayerContext;
    BYTE* pReceiveData;
    DWORD dwReceiveDataSize;
    DPNHANDLE hBufferHandle;
};

struct DPNMSG_CONNECT_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    PVOID pvUserContext;
    HRESULT hResultCode;
    PVOID pvApplicationReplyData;
    DWORD dwApplicationReplyDataSize;
};

// The handler answers DPN_OK to accept the connecting client, a failure to refuse it.
struct DPNMSG_INDICATE_CONNECT {
    DWORD dwSize;
    PVOID pvUserConnectData;
    DWORD dwUserConnectDataSize;
    PVOID pvReplyData;
    DWORD dwReplyDataSize;
    PVOID pvReplyContext;
    PVOID pvPlayerContext;
    IDirectPlay8Address* pAddressPlayer;  // "hostname" and "port" of the client
    IDirectPlay8Address* pAddressDevice;  // the server's device the client came through
};

struct DPNMSG_TERMINATE_SESSION {
    DWORD dwSize;
    HRESULT hResultCode;
    PVOID pvTerminateData;
    DWORD dwTerminateDataSize;
};

struct DPNMSG_SEND_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    PVOID pvUserContext;
    HRESULT hResultCode;
    DWORD dwSendTime;  // ms from the call to the hand-over to the network
};

struct IDirectPlay8Address : IUnknown {
    virtual HRESULT SetSP(const GUID* serviceProvider) = 0;
    virtual HRESULT GetSP(GUID* serviceProvider) = 0;
    // Adds or replaces a component. "hostname" must be DPNA_DATATYPE_STRING (UTF-16, size in
    // bytes with its terminator) or DPNA_DATATYPE_STRING_ANSI; "port" DPNA_DATATYPE_DWORD with
    // size 4. Other names are stored as given.
    virtual HRESULT AddComponent(const WCHAR* name, const void* data, DWORD dataSize,
                                 DWORD dataType) = 0;
    // Size protocol: a null or short buffer gives DPNERR_BUFFERTOOSMALL and the size needed.
    virtual HRESULT GetComponentByName(const WCHAR* name, void* buffer, DWORD* bufferSize,
                                       DWORD* dataType) = 0;

  protected:
    ~IDirectPlay8Address() = default;
};

struct IDirectPlay8Client : IUnknown {
    virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
    virtual HRESULT SetCaps(const DPN_CAPS* caps, DWORD flags) = 0;
    virtual HRESULT GetCaps(DPN_CAPS* caps, DWORD flags) = 0;
    // Names the player for the next Connect; refused (DPNERR_CONNECTING) once connecting.
    virtual HRESULT SetClientInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext,
                                  DPNHANDLE* asyncHandle, DWORD flags) = 0;
    // What the server gave SetServerInfo; the size protocol of GetClientInfo. Once connected.
    virtual HRESULT GetServerInfo(DPN_PLAYER_INFO* info, DWORD* bufferSize, DWORD flags) = 0;
    // Asynchronous: returns E_PENDING, then DPN_MSGID_CONNECT_COMPLETE brings the result. One
    // connect per Initialize: later calls give DPNERR_CONNECTING or DPNERR_ALREADYCONNECTED.
    virtual HRESULT Connect(const DPN_APPLICATION_DESC* applicationDesc,
                            IDirectPlay8Address* hostAddress, IDirectPlay8Address* deviceAddress,
                            const DPN_SECURITY_DESC* security,
                            const DPN_SECURITY_CREDENTIALS* credentials,
                            const void* userConnectData, DWORD userConnectDataSize,
                            PVOID asyncContext, DPNHANDLE* asyncHandle, DWORD flags) = 0;
    // To the server. E_PENDING and a later DPN_MSGID_SEND_COMPLETE, unless DPNSEND_SYNC
    // (DPN_OK) or DPNSEND_NOCOMPLETE (no completion message).
    virtual HRESULT Send(const DPN_BUFFER_DESC* buffers, DWORD bufferCount, DWORD timeout,
                         PVOID asyncContext, DPNHANDLE* asyncHandle, DWORD flags) = 0;
    virtual HRESULT Close(DWORD flags) = 0;

  protected:
    ~IDirectPlay8Client() = default;
};

struct IDirectPlay8Server : IUnknown {
    virtual HRESULT Initialize(PVOID userContext, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
    virtual HRESULT SetCaps(const DPN_CAPS* caps, DWORD flags) = 0;
    virtual HRESULT GetCaps(DPN_CAPS* caps, DWORD flags) = 0;
    // Clients that connect afterwards read it with GetServerInfo.
    virtual HRESULT SetServerInfo(const DPN_PLAYER_INFO* info, PVOID asyncContext,
                                  DPNHANDLE* asyncHandle, DWORD flags) = 0;
    // Size protocol: a null buffer or a short *bufferSize gives DPNERR_BUFFERTOOSMALL and the
    // size needed; the name and data are placed in the buffer after the structure. The server's
    // own player, and an unknown one, give DPNERR_INVALIDPLAYER.
    virtual HRESULT GetClientInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* bufferSize,
                                  DWORD flags) = 0;
    // Binds the one device address: its "hostname" (every local address without one) and
    // "port" (one the system picks without one). Reports the server's own player
    // (DPN_MSGID_CREATE_PLAYER) before it returns.
    virtual HRESULT Host(const DPN_APPLICATION_DESC* applicationDesc,
                         IDirectPlay8Address** deviceAddresses, DWORD deviceCount,
                         const DPN_SECURITY_DESC* security,
                         const DPN_SECURITY_CREDENTIALS* credentials, PVOID playerContext,
                         DWORD flags) = 0;
    // To one player or DPNID_ALL_PLAYERS_GROUP; results as IDirectPlay8Client::Send. A player
    // that has fallen far behind gets nothing more (DPNERR_OUTOFMEMORY when sent to alone).
    virtual HRESULT SendTo(DPNID player, const DPN_BUFFER_DESC* buffers, DWORD bufferCount,
                           DWORD timeout, PVOID asyncContext, DPNHANDLE* asyncHandle,
                           DWORD flags) = 0;
    // Ends the session: every client is told, and before Close returns the handler gets
    // DPN_MSGID_DESTROY_PLAYER for each client and then for the server's own player.
    virtual HRESULT Close(DWORD flags) = 0;

  protected:
    ~IDirectPlay8Server() = default;
};
