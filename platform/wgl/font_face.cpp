/*
 * Turns a logical GDI font into a sized face and renders its glyphs as one-bit bitmaps. Open asks
 * fontconfig for the closest installed font, opens that file with FreeType, scales it to the
 * requested height and records the metrics; RenderMono later loads glyphs from the same face. One
 * process-wide lock covers opening, rendering and closing, because all faces share a single
 * FreeType library.
 */
#include "wgl/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace wgl {

namespace {

// FreeType objects of one library are not safe for concurrent use, so every use goes through
// this lock.
std::mutex& FreeTypeLock() {
    static std::mutex lock;
    return lock;
}

// Set up on first use and kept for the life of the process. A failed FreeType start leaves it null
// for good, and Open then returns null each time.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FcInit();
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

struct Match {
    std::string file;
    int index = 0;
    std::string family;
    int weight = FW_NORMAL;
};

bool FindFace(const LOGFONTA& logical, Match* match) {
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return false;
    // The name may fill the whole array without a terminator, so its length is bounded.
    const std::string face(logical.lfFaceName, strnlen(logical.lfFaceName, LF_FACESIZE));
    if (!face.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(face.c_str()));
    }
    // Zero or less means normal weight. Fontconfig has its own weight scale, so the value is
    // converted here and back again for the match.
    const int weight = logical.lfWeight <= 0 ? FW_NORMAL : std::min<int>(logical.lfWeight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT,
                        logical.lfItalic != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Fontconfig returns the nearest font, which may be of another family or weight than asked
    // for; the values actually found are therefore reported.
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (found == nullptr)
        return false;
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int matchedWeight = 0;
    const bool ok = FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        // The strings belong to the found pattern, so they are copied before it is destroyed.
        match->file = reinterpret_cast<const char*>(file);
        if (FcPatternGetInteger(found, FC_INDEX, 0, &match->index) != FcResultMatch)
            match->index = 0;
        if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch) {
            match->family = reinterpret_cast<const char*>(family);
        }
        match->weight = FcPatternGetInteger(found, FC_WEIGHT, 0, &matchedWeight) == FcResultMatch
                            ? FcWeightToOpenType(matchedWeight)
                            : weight;
    }
    FcPatternDestroy(found);
    return ok;
}

LONG Round(double v) {
    return static_cast<LONG>(std::lround(v));
}

// Sizes the face as GDI sizes a logical font and fills in the metrics it then reports. GDI's
// cell runs from the Windows ascent down to the Windows descent of the OS/2 table.
bool SizeFace(FT_Face face, const LOGFONTA& logical, int weight, TEXTMETRICA* tm) {
    // For 2048 units per em and a Windows ascent and descent of 1854 and 434, height 16 gives an
    // em of 16 * 2048 / 2288 = 14.3 pixels, ascent 13, descent 3 and internal leading 2. Height
    // -16 makes the em 16 pixels, and the cell becomes 18.
    const double unitsPerEm = face->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double ascent = face->ascender, descent = -face->descender;
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    if (unitsPerEm <= 0 || ascent + descent <= 0)
        return false;
    constexpr LONG kDefaultCell = 16, kLargest = 1024;
    const LONG requested = std::clamp<LONG>(logical.lfHeight, -kLargest, kLargest);
    const LONG cell = requested > 0 ? requested : kDefaultCell;
    const double em = requested < 0 ? -requested : cell * unitsPerEm / (ascent + descent);
    // FreeType takes sizes in 1/64 point; at 72 dpi a point is one pixel.
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72) != 0) {
        return false;
    }
    const double scale = em / unitsPerEm;
    *tm = {};
    tm->tmAscent = Round(ascent * scale);
    tm->tmHeight = requested < 0 ? Round((ascent + descent) * scale) : cell;
    // Taken as the remainder, so ascent and descent add up to the height despite rounding.
    tm->tmDescent = tm->tmHeight - tm->tmAscent;
    tm->tmInternalLeading = tm->tmHeight - Round(em);
    tm->tmAveCharWidth =
        Round((os2 != nullptr ? os2->xAvgCharWidth : face->max_advance_width / 2.0) * scale);
    tm->tmMaxCharWidth = Round(face->max_advance_width * scale);
    tm->tmWeight = weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = logical.lfItalic;
    tm->tmUnderlined = logical.lfUnderline;
    tm->tmStruckOut = logical.lfStrikeOut;
    tm->tmPitchAndFamily =
        TMPF_VECTOR | TMPF_TRUETYPE | (FT_IS_FIXED_WIDTH(face) ? 0 : TMPF_FIXED_PITCH);
    tm->tmCharSet = logical.lfCharSet;
    return true;
}

}  // namespace

std::shared_ptr<FontFace> FontFace::Open(const LOGFONTA& logical) {
    // Made before the lock is taken, so that a face given up on is closed after it is let go.
    std::shared_ptr<FontFace> font(new FontFace);
    Match match;
    std::lock_guard lock(FreeTypeLock());
    if (Library() == nullptr || !FindFace(logical, &match))
        return nullptr;
    if (FT_New_Face(Library(), match.file.c_str(), match.index, &font->face_) != 0) {
        // Keeps the destructor from closing a face that was never opened.
        font->face_ = nullptr;
        return nullptr;
    }
    if (!FT_IS_SCALABLE(font->face_) ||
        !SizeFace(font->face_, logical, match.weight, &font->metrics_)) {
        return nullptr;
    }
    // FreeType selects a Unicode charmap by itself where there is one; otherwise the first map is
    // used, so that codes can still be looked up.
    if (font->face_->charmap == nullptr && font->face_->num_charmaps > 0) {
        FT_Set_Charmap(font->face_, font->face_->charmaps[0]);
    }
    font->symbol_ = logical.lfCharSet == SYMBOL_CHARSET;
    // If the face has no symbol map, this fails and the current charmap stays in force.
    if (font->symbol_)
        FT_Select_Charmap(font->face_, FT_ENCODING_MS_SYMBOL);
    font->family_ = match.family;
    return font;
}

FontFace::~FontFace() {
    // The lock is not recursive, so the last reference to a face must not be dropped by a thread
    // already holding it.
    std::lock_guard lock(FreeTypeLock());
    if (face_ != nullptr)
        FT_Done_Face(face_);
}

GlyphBitmap FontFace::RenderMono(std::uint32_t code) const {
    std::lock_guard lock(FreeTypeLock());
    FT_UInt index = FT_Get_Char_Index(face_, code);
    // Symbol fonts keep their glyphs in the private-use block from U+F000.
    if (index == 0 && symbol_ && code < 0x100)
        index = FT_Get_Char_Index(face_, 0xF000 + code);
    GlyphBitmap glyph;
    if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) !=
        0) {
        return glyph;
    }
    // The slot belongs to the face and the next load overwrites it, so everything needed is copied
    // out under the lock.
    const FT_GlyphSlot slot = face_->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // The advance is in 1/64 pixel and is rounded to the nearest: 480 (7.5 pixels) becomes 8.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // Other pixel formats keep their advance and offsets but yield no bits.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
        return glyph;
    }
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    const int rowBytes = (glyph.width + 7) / 8;
    glyph.bits.assign(static_cast<std::size_t>(rowBytes) * glyph.rows, 0);
    const int pitch = std::abs(bitmap.pitch);
    for (int row = 0; row < glyph.rows; ++row) {
        // FreeType's rows run from the top (negative pitch: from the bottom) and are padded;
        // glBitmap wants them from the bottom, each padded only to a byte.
        const int fromTop = bitmap.pitch >= 0 ? row : glyph.rows - 1 - row;
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(fromTop) * pitch;
        std::uint8_t* target =
            &glyph.bits[static_cast<std::size_t>(glyph.rows - 1 - row) * rowBytes];
        for (int x = 0; x < glyph.width; ++x) {
            // A grey pixel counts as set from half coverage up. Column 10 lands in byte 1 of the
            // row as bit 0x20.
            const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? (source[x / 8] >> (7 - x % 8)) & 1
                                : source[x] >= 128;
            if (on)
                target[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return glyph;
}

}  // namespace wgl
