// The system's font rasteriser as the text drawing needs it: the installed
// fonts, and one-bit glyph pictures drawn by TextOutA into a DIB section.
// The two records below are the byte images of LOGFONTA and of a BITMAPINFO
// with two colours, so the portable code keeps them without <windows.h>.
#pragma once

#include <cstdint>

#include "platform/bitmap_header.h"
#include "platform/window_api.h"

namespace platform {

using GdiHandle = uintptr_t;  // 0 = none

// LOGFONTA, field for field.
struct FontDescription {
    int32_t Height;
    int32_t Width;
    int32_t Escapement;
    int32_t Orientation;
    int32_t Weight;
    uint8_t Italic;
    uint8_t Underline;
    uint8_t StrikeOut;
    uint8_t CharSet;
    uint8_t OutPrecision;
    uint8_t ClipPrecision;
    uint8_t Quality;
    uint8_t PitchAndFamily;
    char FaceName[32];
};
static_assert(sizeof(FontDescription) == 60);

inline constexpr uint8_t kDefaultCharset = 1;  // DEFAULT_CHARSET
inline constexpr int32_t kWeightNormal = 400;  // FW_NORMAL
inline constexpr int32_t kWeightBold = 700;    // FW_BOLD

// BITMAPINFOHEADER followed by a colour table of two RGBQUADs.
struct GlyphBitmapHeader : BitmapInfoHeader {
    uint8_t Colors[2][4];  // blue, green, red, reserved
};
static_assert(sizeof(GlyphBitmapHeader) == 48);

// One font as EnumFontFamiliesExA delivers it.
struct EnumeratedFont {
    const char* FaceName;        // ENUMLOGFONTEXA::elfLogFont.lfFaceName
    const char* Script;          // ENUMLOGFONTEXA::elfScript
    uint8_t PitchAndFamily;      // ENUMLOGFONTEXA::elfLogFont.lfPitchAndFamily
};
// Returns non-zero to go on with the enumeration.
using FontEnumCallback = int32_t (*)(const EnumeratedFont& font, void* context);

// EnumFontFamiliesExA over the screen's device context (GetDC(NULL)) for
// DEFAULT_CHARSET, an empty face name and pitch and family 0.
void EnumerateFontFamilies(FontEnumCallback callback, void* context);

// A one-bit DIB section made from header (its Width and Height already set)
// against the window's device context, and a memory device context
// compatible with it. Nothing is selected into the context yet.
struct GlyphCanvas {
    GdiHandle Bitmap;
    GdiHandle DeviceContext;
    uint8_t* Bits;  // the section's rows, top-down
};
// 0, or -1 when the section (Bitmap 0) or the context (DeviceContext 0)
// could not be made; what was made is returned for the caller to delete.
int32_t CreateGlyphCanvas(WindowHandle window, const GlyphBitmapHeader& header, GlyphCanvas* canvas);
// CreateFontIndirectA; 0 on failure.
GdiHandle CreateFontFromDescription(const FontDescription& description);
// SetBkMode (TRANSPARENT) and SetTextColor (black) on the memory context.
void PrepareGlyphContext(GdiHandle deviceContext);
// Selects the bitmap and the font, draws length bytes at (0, 0) with
// TextOutA, and restores the context's previous bitmap and font.
void DrawGlyphText(GdiHandle deviceContext, GdiHandle bitmap, GdiHandle font, const char* text, int32_t length);
// DeleteObject and DeleteDC; 0 is ignored.
void DeleteGdiObject(GdiHandle object);
void DeleteMemoryContext(GdiHandle deviceContext);

}  // namespace platform
