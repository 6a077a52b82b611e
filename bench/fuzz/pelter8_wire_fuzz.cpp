// The session stand-in's packet decoders on arbitrary packets: a decoded packet encodes back
// to the very bytes it came from, and a data payload lies inside its packet.
#include <algorithm>
#include <cstdint>

#include "fuzz_check.h"
#include "pelter8/wire.h"

using namespace pelter8;

namespace {

void CheckInfo(const PlayerInfo& info) {
    FUZZ_CHECK(info.name.size() <= DPN_MAX_NAME_CHARS);
    FUZZ_CHECK(info.data.size() <= DPN_MAX_PLAYER_DATA);
    FUZZ_CHECK(std::ranges::find(info.name, u'\0') == info.name.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const BYTE> packet(data, size);
    if (auto hello = wire::DecodeHello(packet)) {
        CheckInfo(hello->client);
        std::vector<BYTE> again = wire::EncodeHello(*hello);
        FUZZ_CHECK(std::ranges::equal(again, packet));
    }
    if (auto welcome = wire::DecodeWelcome(packet)) {
        FUZZ_CHECK(welcome->player != welcome->server);
        CheckInfo(welcome->serverInfo);
        FUZZ_CHECK(std::ranges::equal(wire::EncodeWelcome(*welcome), packet));
    }
    if (auto payload = wire::DataPayload(packet)) {
        FUZZ_CHECK(!payload->empty() && payload->size() <= DPN_MAX_PAYLOAD);
        FUZZ_CHECK(payload->data() == data + wire::kDataOffset);
        FUZZ_CHECK(payload->size() == size - wire::kDataOffset);
    }
    if (size >= sizeof(DWORD)) {
        DWORD disconnectData = data[0] | data[1] << 8 | data[2] << 16 | DWORD{data[3]} << 24;
        if (auto refusal = wire::RefusalFrom(disconnectData))
            FUZZ_CHECK(FAILED(*refusal));
    }
    return 0;
}
