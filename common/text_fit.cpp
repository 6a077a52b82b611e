/*
 * Shortens UTF-8 text to a byte limit by stepping back from the cut.
 */
#include "common/text_fit.h"

std::string CutToFit(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    std::size_t end = maxBytes;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}
