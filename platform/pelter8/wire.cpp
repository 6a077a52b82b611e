/*
 * Converts the handshake messages to bytes and back, checks data packets and recognises refusal
 * codes. Writer appends fields and Reader takes them in the same order, multi-byte numbers low
 * byte first whatever the machine's own order. Decoding checks kind and fixed length before
 * reading any field, then lets ReadInfo require that the rest matches its stated lengths exactly.
 * Input that fails a check gives nullopt, never a partly filled result.
 */
#include "pelter8/wire.h"

namespace pelter8::wire {

namespace {

constexpr std::size_t kGuidBytes = 16;
constexpr std::size_t kInfoFixedBytes = 2 + 2;
// Kind, version, application and the two lengths: 22 bytes, the shortest possible hello. A welcome
// needs at least 13.
constexpr std::size_t kHelloFixedBytes = 1 + 1 + kGuidBytes + kInfoFixedBytes;
constexpr std::size_t kWelcomeFixedBytes = 1 + 4 + 4 + kInfoFixedBytes;

class Writer {
  public:
    explicit Writer(Kind kind) { bytes_.push_back(static_cast<BYTE>(kind)); }
    void Byte(BYTE value) { bytes_.push_back(value); }
    void U16(WORD value) {
        // 0x1234 goes out as 34 12.
        Byte(static_cast<BYTE>(value));
        Byte(static_cast<BYTE>(value >> 8));
    }
    void U32(DWORD value) {
        U16(static_cast<WORD>(value));
        U16(static_cast<WORD>(value >> 16));
    }
    void Guid(const GUID& guid) {
        // Written field by field, so the bytes do not depend on how the machine stores a GUID.
        U32(guid.Data1);
        U16(guid.Data2);
        U16(guid.Data3);
        for (BYTE b : guid.Data4)
            Byte(b);
    }
    // Name length in code units and data length in bytes, then both.
    void Info(const PlayerInfo& info) {
        // Both lengths are cut to 16 bits, so the caller must keep them within the limits ReadInfo
        // enforces; otherwise they would not match what follows.
        U16(static_cast<WORD>(info.name.size()));
        U16(static_cast<WORD>(info.data.size()));
        for (char16_t unit : info.name)
            U16(unit);
        for (BYTE b : info.data)
            Byte(b);
    }
    std::vector<BYTE> Take() { return std::move(bytes_); }

  private:
    std::vector<BYTE> bytes_;
};

// Reads forward through a packet; callers check the length before each fixed-size read.
class Reader {
  public:
    explicit Reader(std::span<const BYTE> bytes) : bytes_(bytes) {}
    std::size_t Left() const { return bytes_.size() - at_; }
    BYTE Byte() { return bytes_[at_++]; }
    WORD U16() {
        // Read in a statement of its own, because C++ does not fix the order of two calls within
        // one expression.
        WORD low = Byte();
        return static_cast<WORD>(low | (Byte() << 8));
    }
    DWORD U32() {
        DWORD low = U16();
        return low | (static_cast<DWORD>(U16()) << 16);
    }
    GUID Guid() {
        GUID guid;
        guid.Data1 = U32();
        guid.Data2 = U16();
        guid.Data3 = U16();
        for (BYTE& b : guid.Data4)
            b = Byte();
        return guid;
    }

  private:
    std::span<const BYTE> bytes_;
    std::size_t at_ = 0;
};

// The name and data that end a hello or a welcome: exactly the bytes left, within the limits.
std::optional<PlayerInfo> ReadInfo(Reader& in) {
    std::size_t nameUnits = in.U16();
    std::size_t dataBytes = in.U16();
    // Three name units and four data bytes require exactly 10 bytes left. Checking this before the
    // resizes bounds the memory used and makes the unchecked reads below stay inside the packet.
    if (nameUnits > DPN_MAX_NAME_CHARS || dataBytes > DPN_MAX_PLAYER_DATA ||
        in.Left() != 2 * nameUnits + dataBytes)
        return std::nullopt;
    PlayerInfo info;
    info.name.resize(nameUnits);
    for (char16_t& unit : info.name) {
        unit = in.U16();
        // A zero inside the name would end it early for code that treats it as a terminated
        // string.
        if (unit == 0)
            return std::nullopt;
    }
    info.data.resize(dataBytes);
    for (BYTE& b : info.data)
        b = in.Byte();
    return info;
}

bool StartsWith(std::span<const BYTE> packet, Kind kind) {
    return !packet.empty() && packet[0] == static_cast<BYTE>(kind);
}

}  // namespace

std::vector<BYTE> EncodeHello(const Hello& hello) {
    Writer out(Kind::kHello);
    out.Byte(hello.version);
    out.Guid(hello.application);
    out.Info(hello.client);
    return out.Take();
}

// Checks form only: version and application are returned as received, for the caller to judge.
std::optional<Hello> DecodeHello(std::span<const BYTE> packet) {
    if (!StartsWith(packet, Kind::kHello) || packet.size() < kHelloFixedBytes)
        return std::nullopt;
    Reader in(packet);
    // Steps over the kind, which StartsWith has already checked.
    in.Byte();
    Hello hello;
    hello.version = in.Byte();
    hello.application = in.Guid();
    auto client = ReadInfo(in);
    if (!client)
        return std::nullopt;
    hello.client = std::move(*client);
    return hello;
}

std::vector<BYTE> EncodeWelcome(const Welcome& welcome) {
    Writer out(Kind::kWelcome);
    out.U32(welcome.player);
    out.U32(welcome.server);
    out.Info(welcome.serverInfo);
    return out.Take();
}

std::optional<Welcome> DecodeWelcome(std::span<const BYTE> packet) {
    if (!StartsWith(packet, Kind::kWelcome) || packet.size() < kWelcomeFixedBytes)
        return std::nullopt;
    Reader in(packet);
    in.Byte();
    Welcome welcome;
    welcome.player = in.U32();
    welcome.server = in.U32();
    // The group id addresses all players, so it cannot name one, and the two ends need different
    // ids to be told apart.
    if (welcome.player == DPNID_ALL_PLAYERS_GROUP || welcome.server == DPNID_ALL_PLAYERS_GROUP ||
        welcome.player == welcome.server)
        return std::nullopt;
    auto serverInfo = ReadInfo(in);
    if (!serverInfo)
        return std::nullopt;
    welcome.serverInfo = std::move(*serverInfo);
    return welcome;
}

std::optional<std::span<const BYTE>> DataPayload(std::span<const BYTE> packet) {
    // A packet with no payload is refused, just as BuildPacket refuses to make one. The result is
    // a view into `packet` and lasts only as long as those bytes.
    if (!StartsWith(packet, Kind::kData) || packet.size() <= kDataOffset ||
        packet.size() > kDataOffset + DPN_MAX_PAYLOAD)
        return std::nullopt;
    return packet.subspan(kDataOffset);
}

// Only these four codes count as refusals; another value, such as the 0 of a plain disconnect,
// gives nullopt.
std::optional<HRESULT> RefusalFrom(DWORD disconnectData) {
    HRESULT result = static_cast<HRESULT>(disconnectData);
    for (HRESULT known : {DPNERR_INVALIDAPPLICATION, DPNERR_SESSIONFULL, DPNERR_INVALIDVERSION,
                          DPNERR_HOSTREJECTEDCONNECTION})
        if (result == known)
            return result;
    return std::nullopt;
}

}  // namespace pelter8::wire
