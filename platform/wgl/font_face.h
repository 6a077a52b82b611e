// A font face chosen by fontconfig and sized by FreeType for one logical GDI font: its metrics
// and its glyphs as one-bit bitmaps in the layout glBitmap reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wgl/gdi.h"

struct FT_FaceRec_;

namespace wgl {

struct GlyphBitmap {
    int width = 0;
    int rows = 0;
    int left = 0;  // from the pen position to the bitmap's left column
    int top = 0;   // from the baseline up to the bitmap's top row
    int advance = 0;
    // Bottom row first, each row padded to a whole byte, most significant bit leftmost.
    std::vector<std::uint8_t> bits;
};

class FontFace {
  public:
    // Null when fontconfig finds no scalable face or FreeType cannot open it.
    static std::shared_ptr<FontFace> Open(const LOGFONTA& logical);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const std::string& Family() const { return family_; }
    const TEXTMETRICA& Metrics() const { return metrics_; }
    // The glyph of a Unicode code point; the face's missing-glyph box where it has none, and an
    // empty bitmap with no advance when even that cannot be rendered.
    GlyphBitmap RenderMono(std::uint32_t code) const;

  private:
    FontFace() = default;

    FT_FaceRec_* face_ = nullptr;
    std::string family_;
    TEXTMETRICA metrics_{};
    bool symbol_ = false;
};

// The face of the font selected into `dc` (the default font when none was selected), or null
// when `dc` is no device context.
std::shared_ptr<FontFace> FaceSelectedInto(HDC dc);

}  // namespace wgl
