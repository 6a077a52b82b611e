/*
 * Keeps the table of GDI font objects and which one each device context has selected. A handle is
 * the address of an object owned by the live map, and it is looked up there before use, so an
 * unknown or deleted handle is refused instead of dereferenced. One mutex guards both maps and the
 * standard font, which is made on first need. Faces are opened outside that mutex, so functions
 * that may create the standard font must be called without it.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "wgl/font_face.h"
#include "wgl/gdi.h"
#include "win32/test_hooks.h"
#include "win32/user.h"

// A GDI object of this stand-in: always a font.
struct win32::GdiObject {
    LOGFONTA logical;
    // Shared, so a face handed out by FaceSelectedInto stays usable even if the font is deleted
    // meanwhile.
    std::shared_ptr<wgl::FontFace> face;
};

namespace {

struct Fonts {
    std::mutex mutex;
    std::unordered_map<HGDIOBJ, std::unique_ptr<win32::GdiObject>> live;
    std::unordered_map<HDC, HGDIOBJ> selected;
    HGDIOBJ standard = nullptr;  // what a device context holds before anything is selected
};

Fonts& TheFonts() {
    static Fonts fonts;
    return fonts;
}

LOGFONTA Logical(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA logical{};
    logical.lfHeight = height;
    logical.lfWidth = width;
    logical.lfEscapement = escapement;
    logical.lfOrientation = orientation;
    logical.lfWeight = weight;
    // Flags are reduced to 0 or 1 before narrowing; a plain cast to BYTE would turn 256 into 0.
    logical.lfItalic = italic != 0 ? 1 : 0;
    logical.lfUnderline = underline != 0 ? 1 : 0;
    logical.lfStrikeOut = strikeOut != 0 ? 1 : 0;
    logical.lfCharSet = static_cast<BYTE>(charSet);
    logical.lfOutPrecision = static_cast<BYTE>(outPrecision);
    logical.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    logical.lfQuality = static_cast<BYTE>(quality);
    logical.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    if (faceName != nullptr) {
        // The struct starts zeroed and at most 31 characters are copied, so the name stays
        // terminated.
        std::strncpy(logical.lfFaceName, faceName, LF_FACESIZE - 1);  // longer names are cut
    }
    return logical;
}

// Makes a font object; the caller holds no lock, as choosing the face takes a while.
HGDIOBJ MakeFont(const LOGFONTA& logical) {
    std::shared_ptr<wgl::FontFace> face = wgl::FontFace::Open(logical);
    if (!face)
        return nullptr;
    auto object = std::make_unique<win32::GdiObject>(win32::GdiObject{logical, std::move(face)});
    // The address is taken before ownership moves into the map; the object itself does not move.
    HGDIOBJ handle = object.get();
    Fonts& fonts = TheFonts();
    std::lock_guard lock(fonts.mutex);
    fonts.live.emplace(handle, std::move(object));
    return handle;
}

HGDIOBJ StandardFont() {
    Fonts& fonts = TheFonts();
    {
        std::lock_guard lock(fonts.mutex);
        if (fonts.standard != nullptr)
            return fonts.standard;
    }
    HGDIOBJ made =
        MakeFont(Logical(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, ""));
    // The lock was released while the font was made, so the standard font must be checked again.
    // If making it failed, the field stays null and the next call tries anew.
    std::lock_guard lock(fonts.mutex);
    if (fonts.standard == nullptr) {
        fonts.standard = made;
    } else if (made != nullptr) {
        fonts.live.erase(made);  // another thread made it first
    }
    return fonts.standard;
}

// The font selected into a live device context, or the standard font; needs no lock held.
HGDIOBJ SelectedFont(HDC dc) {
    // Null for a device context without a window, even if a font was once recorded for it.
    if (WindowFromDC(dc) == nullptr)
        return nullptr;
    {
        Fonts& fonts = TheFonts();
        std::lock_guard lock(fonts.mutex);
        auto it = fonts.selected.find(dc);
        if (it != fonts.selected.end())
            return it->second;
    }
    return StandardFont();
}

// The live font behind a handle; the caller holds the lock.
win32::GdiObject* LiveFont(Fonts& fonts, HGDIOBJ object) {
    auto it = fonts.live.find(object);
    return it == fonts.live.end() ? nullptr : it->second.get();
}

}  // namespace

namespace wgl {

std::shared_ptr<FontFace> FaceSelectedInto(HDC dc) {
    // Fetched before locking, because SelectedFont takes the same non-recursive mutex.
    HGDIOBJ font = SelectedFont(dc);
    Fonts& fonts = TheFonts();
    std::lock_guard lock(fonts.mutex);
    win32::GdiObject* object = LiveFont(fonts, font);
    return object != nullptr ? object->face : nullptr;
}

}  // namespace wgl

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    if (platform::ShouldFail("CreateFontA"))
        return nullptr;
    return MakeFont(Logical(height, width, escapement, orientation, weight, italic, underline,
                            strikeOut, charSet, outPrecision, clipPrecision, quality,
                            pitchAndFamily, faceName));
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (platform::ShouldFail("SelectObject"))
        return nullptr;
    // Also checks the device context, and makes the standard font if nothing was selected, so the
    // caller gets a real handle it can select again later.
    HGDIOBJ previous = SelectedFont(dc);
    if (previous == nullptr)
        return nullptr;
    Fonts& fonts = TheFonts();
    std::lock_guard lock(fonts.mutex);
    // A dead or null handle leaves the earlier selection untouched.
    if (LiveFont(fonts, object) == nullptr)
        return nullptr;
    fonts.selected[dc] = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
    Fonts& fonts = TheFonts();
    std::lock_guard lock(fonts.mutex);
    if (object == nullptr || object == fonts.standard || LiveFont(fonts, object) == nullptr)
        return FALSE;
    // The selection map holds bare handles, so deleting a font still in it would leave an entry
    // pointing at nothing.
    const bool inUse = std::any_of(fonts.selected.begin(), fonts.selected.end(),
                                   [&](const auto& entry) { return entry.second == object; });
    if (inUse)
        return FALSE;
    // This may close the face, which takes the FreeType lock while this mutex is held. Code
    // holding the FreeType lock must therefore not take this mutex, or the two could deadlock.
    fonts.live.erase(object);
    return TRUE;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    return type == OBJ_FONT ? SelectedFont(dc) : nullptr;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
    Fonts& fonts = TheFonts();
    std::lock_guard lock(fonts.mutex);
    const win32::GdiObject* font = LiveFont(fonts, object);
    if (font == nullptr)
        return 0;
    if (buffer == nullptr)
        return static_cast<int>(sizeof(LOGFONTA));
    if (size <= 0)
        return 0;
    // A buffer smaller than LOGFONTA gets only the leading bytes, and the return value says how
    // many.
    const std::size_t copied = std::min(static_cast<std::size_t>(size), sizeof(LOGFONTA));
    std::memcpy(buffer, &font->logical, copied);
    return static_cast<int>(copied);
}

int GetTextFaceA(HDC dc, int count, LPSTR faceName) {
    const std::shared_ptr<wgl::FontFace> face = wgl::FaceSelectedInto(dc);
    if (!face)
        return 0;
    const std::string& family = face->Family();
    if (faceName == nullptr)
        return static_cast<int>(family.size() + 1);
    if (count <= 0)
        return 0;
    // Counts include the terminator. For "Liberation Sans" a null buffer returns 16, while a count
    // of 8 stores "Liberat" and returns 8.
    const std::size_t copied = std::min(family.size(), static_cast<std::size_t>(count - 1));
    std::memcpy(faceName, family.data(), copied);
    faceName[copied] = '\0';
    return static_cast<int>(copied + 1);
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
    // The metrics are those of the face found, worked out when it was opened, so nothing is
    // measured here.
    const std::shared_ptr<wgl::FontFace> face = wgl::FaceSelectedInto(dc);
    if (!face || metrics == nullptr)
        return FALSE;
    *metrics = face->Metrics();
    return TRUE;
}
