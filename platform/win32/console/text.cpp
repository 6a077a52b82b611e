/*
 * Decodes UTF-8 into code points by way of UTF-16 and encodes them again. Printable joins the two,
 * testing whole characters with IsControl in between, so a C1 character is found although it takes
 * two bytes in UTF-8.
 */
#include "win32/console/text.h"

#include <algorithm>

#include "win32/kernel.h"

namespace win32::console {

std::u32string CodePoints(std::string_view text) {
    std::u32string points;
    if (text.empty())
        return points;
    int size = static_cast<int>(text.size());
    std::u16string wide(text.size(), u'\0');
    wide.resize(static_cast<size_t>(
        std::max(MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size), 0)));
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        // Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
        // bound on i keeps a high half at the end from reading past the text.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        points.push_back(c);
    }
    return points;
}

std::string Utf8(std::u32string_view points) {
    std::string out;
    for (char32_t cp : points) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            // The lead byte carries the high bits and each following byte six more: U+00E9 becomes
            // 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool IsControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

std::string Printable(std::string_view text) {
    std::u32string points = CodePoints(text);
    for (char32_t& c : points)
        if (IsControl(c))
            c = U'\uFFFD';
    return Utf8(points);
}

}  // namespace win32::console
