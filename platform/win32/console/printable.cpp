/*
 * Makes text fit to show by converting it to UTF-16, replacing control characters with U+FFFD and
 * converting it back.
 */
#include "win32/console/printable.h"

#include <algorithm>

#include "win32/kernel.h"

namespace win32::console {

std::string Printable(std::string_view text) {
    if (text.empty())
        return {};
    int size = static_cast<int>(text.size());
    // One unit per input byte is room enough, as no UTF-8 sequence decodes to more UTF-16 units
    // than it has bytes.
    std::u16string wide(text.size(), u'\0');
    int wideCount = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    wide.resize(static_cast<size_t>(std::max(wideCount, 0)));
    for (char16_t& c : wide)
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            c = u'\uFFFD';
    int wideSize = static_cast<int>(wide.size());
    // This call only measures.
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), wideSize, out.data(), bytes, nullptr, nullptr);
    return out;
}

}  // namespace win32::console
