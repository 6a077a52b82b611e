/*
 * Reads the host and the player's name from the first two lines of a file, keeping a bounded
 * number of bytes of each.
 */
#include "net/config_file.h"

#include <cstdio>
#include <memory>

#include "common/text_fit.h"

namespace {

struct Line {
    std::string text;
    bool complete = true;  // false when longer than the limit
};

// Reads one line without its line break; at most `limit` bytes are kept, the rest skipped.
std::optional<Line> ReadLine(std::FILE* file, size_t limit) {
    Line line;
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.text.size() < limit)
            line.text.push_back(static_cast<char>(c));
        else
            line.complete = false;
    }
    // Only end of file before any byte means no line; a bare line break gives an empty one.
    if (!any)
        return std::nullopt;
    if (!line.text.empty() && line.text.back() == '\r')
        line.text.pop_back();
    return line;
}

}  // namespace

std::optional<GameConfig> ReadGameConfig(const char* path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file)
        return std::nullopt;
    // The extra byte leaves room for the CR after a 255-byte host. A host of 256 bytes is read as
    // complete too, so its size is checked again below.
    std::optional<Line> host = ReadLine(file.get(), kMaxHostBytes + 1);
    std::optional<Line> name = ReadLine(file.get(), 4 * kMaxPlayerNameBytes);
    if (!host || !name || !host->complete || host->text.empty() ||
        host->text.size() > kMaxHostBytes)
        return std::nullopt;
    return GameConfig{host->text, CutToFit(name->text, kMaxPlayerNameBytes)};
}
