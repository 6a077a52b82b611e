// Cutting text to a fixed field without splitting a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest start of `text` that is at most `maxBytes` long and ends on a UTF-8 character
// boundary.
std::string CutToFit(std::string_view text, std::size_t maxBytes);
