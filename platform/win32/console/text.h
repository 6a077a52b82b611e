// UTF-8 text as the console handles it: code points in and out, and text from the network or a
// file made safe to put on a terminal or into a log.
#pragma once

#include <string>
#include <string_view>

namespace win32::console {

// The code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string CodePoints(std::string_view text);
std::string Utf8(std::u32string_view points);

// C0, DEL and C1: characters that are commands to a terminal or an input line, not text.
bool IsControl(char32_t c);

// Valid UTF-8 with every control character (C0, DEL, C1) and every malformed byte replaced by
// U+FFFD, so no text can move the cursor or send the terminal a command.
std::string Printable(std::string_view text);

}  // namespace win32::console
