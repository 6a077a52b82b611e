// config.txt of arbitrary contents, read from a memory file by its path.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "net/config_file.h"

namespace {

// A value never reaches past its own line.
bool OneLine(const std::string& text) {
    return text.find('\n') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("config.txt", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    std::optional<GameConfig> config = ReadGameConfig(path.c_str());
    if (!config)
        return 0;
    FUZZ_CHECK(!config->host.empty() && config->host.size() <= kMaxHostBytes);
    FUZZ_CHECK(config->playerName.size() <= kMaxPlayerNameBytes);
    FUZZ_CHECK(OneLine(config->host) && OneLine(config->playerName));
    // Both values are cut from the file's own bytes, in order.
    std::string contents(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(contents.starts_with(config->host));
    FUZZ_CHECK(contents.find(config->playerName, config->host.size()) != std::string::npos);
    return 0;
}
