// UTF-8 (the ANSI code page) to and from UTF-16, with the size protocol of the Win32 calls:
// a length of -1 means "up to and including the terminator", a zero output size asks for the
// size needed, and a buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER.
#include <cstring>
#include <string>

#include "win32/kernel.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point, advancing `i`; malformed input yields U+FFFD and consumes one byte.
char32_t DecodeUtf8(const unsigned char* s, size_t n, size_t& i) {
    unsigned char b = s[i];
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte tells how many bytes follow. C0 and C1 could only start overlong forms, and F5
    // and above would pass U+10FFFF, so they are rejected along with stray continuation bytes.
    int extra = b >= 0xF0 && b <= 0xF4   ? 3
                : b >= 0xE0 && b <= 0xEF ? 2
                : b >= 0xC2 && b <= 0xDF ? 1
                                         : -1;
    // A sequence needs extra + 1 bytes. With two bytes left and a three-byte lead, 2 <= 2 holds
    // and the lead is replaced instead of reading past the end.
    if (extra < 0 || n - i <= static_cast<size_t>(extra)) {
        ++i;
        return kReplacement;
    }
    // The mask keeps the lead byte's payload: five, four or three bits for one, two or three
    // following bytes. E2 82 AC gives 2, then 0x82, then 0x20AC.
    char32_t cp = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char c = s[i + k];
        if ((c & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Two-byte forms need no test here, because the lead byte check has already excluded their
    // overlong cases.
    bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return kReplacement;
    }
    i += extra + 1;
    return cp;
}

// Decodes one code point and moves `i` past the one or two units used. A surrogate without its
// partner becomes U+FFFD, and the unit after it is left for the next call.
char32_t DecodeUtf16(const WCHAR* s, size_t n, size_t& i) {
    char32_t u = s[i++];
    if (u >= 0xD800 && u <= 0xDBFF && i < n && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
        return 0x10000 + ((u - 0xD800) << 10) + (s[i++] - 0xDC00);
    if (u >= 0xD800 && u <= 0xDFFF)
        return kReplacement;
    return u;
}

void EncodeUtf16(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<WCHAR>(cp));
    } else {
        // U+1F600 leaves 0xF600, whose upper ten bits are 0x3D and lower ten 0x200, giving the
        // pair D83D DE00.
        cp -= 0x10000;
        out.push_back(static_cast<WCHAR>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<WCHAR>(0xDC00 + (cp & 0x3FF)));
    }
}

void EncodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool SupportedCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_UTF8;
}

// Sizes count units of the output type, not bytes. The text is converted in full beforehand, so a
// buffer that is too small is left untouched. No terminator is added: the output has one only if
// the converted input included it.
template <typename Unit>
int CopyOut(const std::basic_string<Unit>& converted, Unit* out, int outSize) {
    int needed = static_cast<int>(converted.size());
    if (outSize == 0)
        return needed;
    if (out == nullptr || outSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Unit));
    return needed;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int textBytes, LPWSTR wide,
                        int wideChars) {
    if (!SupportedCodePage(codePage) || text == nullptr || textBytes == 0 || textBytes < -1 ||
        wideChars < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Counting the terminator as input makes it pass through the conversion and into the returned
    // length.
    size_t n = textBytes == -1 ? std::strlen(text) + 1 : static_cast<size_t>(textBytes);
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::u16string converted;
    // Enough without regrowth: no byte yields more than one unit, and a four-byte sequence yields
    // only two.
    converted.reserve(n);
    for (size_t i = 0; i < n;)
        EncodeUtf16(DecodeUtf8(s, n, i), converted);
    return CopyOut(converted, wide, wideChars);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR wide, int wideChars, LPSTR text,
                        int textBytes, LPCSTR, BOOL* usedDefaultChar) {
    if (!SupportedCodePage(codePage) || wide == nullptr || wideChars == 0 || wideChars < -1 ||
        textBytes < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = FALSE;
    size_t n = static_cast<size_t>(wideChars);
    if (wideChars == -1) {
        n = 0;
        while (wide[n] != 0)
            ++n;
        ++n;
    }
    std::string converted;
    // One unit needs at most three bytes, and a surrogate pair needs four for its two units.
    converted.reserve(n * 3);
    for (size_t i = 0; i < n;)
        EncodeUtf8(DecodeUtf16(wide, n, i), converted);
    return CopyOut(converted, text, textBytes);
}
