// config.txt: line 1 the relay's host, line 2 the player's name.
#pragma once

#include <optional>
#include <string>

struct GameConfig {
    std::string host;
    std::string playerName;
};

// Longest player name kept, in bytes; a longer one is cut at a character boundary.
inline constexpr size_t kMaxPlayerNameBytes = 30;
// Longest host taken; no host name is longer, so a longer line is refused, never cut.
inline constexpr size_t kMaxHostBytes = 255;

// Nothing when the file is missing, has fewer than two lines, or its host line is too long or
// empty. Line breaks (LF or CR LF) are removed; whatever a line holds beyond what is kept is
// discarded and never becomes the next value.
std::optional<GameConfig> ReadGameConfig(const char* path);
