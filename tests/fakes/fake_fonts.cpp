/*
 * Serves the platform's font calls from one global record, in which a test sets the font list,
 * makes creations fail and reads back what was drawn. A canvas gives a bitmap and a context, a
 * description gives a font, and DrawGlyphText looks all three up by handle before it lets the
 * test's draw function write into the bitmap's bytes. All handles come from one counter that a
 * reset does not restart, so no two objects share a number.
 */
#include "tests/fakes/fake_fonts.h"

#include <cstring>

namespace {

void DefaultDraw(const FakeGlyphPicture& picture, const platform::FontDescription& font, const std::string& text) {
    if (text.empty() || text == " ") return;
    const int32_t h = font.Height;
    // Two bytes count as one double-byte character: at height 16 they are 12 wide, a single byte
    // 8.
    const int32_t w = text.size() == 2 ? h * 3 / 4 : h / 2;
    InkBox(picture, 0, 0, w, h);
}

FakeFontSystem MakeFonts() {
    FakeFontSystem f;
    f.draw = DefaultDraw;
    return f;
}

FakeFontSystem fonts = MakeFonts();
uintptr_t nextHandle = 0x7000;

}  // namespace

FakeFontSystem& FakeFonts() { return fonts; }

void ResetFakeFonts() {
    fonts = MakeFonts();
}

void InkPixel(const FakeGlyphPicture& picture, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= picture.side || y >= picture.side) return;
    // The leftmost pixel is the top bit: x = 10 falls in byte 1 of its row with mask 0x80 >> 2 =
    // 0x20.
    picture.bits[y * (picture.side / 8) + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

void InkBox(const FakeGlyphPicture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) InkPixel(picture, x, y);
}

namespace platform {

void EnumerateFontFamilies(FontEnumCallback callback, void* context) {
    // The first enumeration after a reset sees only `fonts`; later ones see the late fonts too.
    const bool second = fonts.enumerations++ > 0;
    std::vector<FakeFontFace> list = fonts.fonts;
    if (second) list.insert(list.end(), fonts.installedBetweenPasses.begin(), fonts.installedBetweenPasses.end());
    for (const FakeFontFace& f : list) {
        // The entry points into the local copy, so its strings last only until the enumeration
        // returns.
        const EnumeratedFont entry{f.face.c_str(), f.script.c_str(), f.pitchAndFamily};
        if (callback(entry, context) == 0) break;
    }
}

int32_t CreateGlyphCanvas(WindowHandle, const GlyphBitmapHeader& header, GlyphCanvas* canvas) {
    *canvas = GlyphCanvas{};
    // A negative height means top-down rows: a canvas 32 wide must ask for height -32.
    if (fonts.canvasFails || header.Width <= 0 || header.Height != -header.Width || header.BitCount != 1) return -1;
    ++fonts.canvasesMade;
    const uintptr_t bitmap = nextHandle++;
    // Fresh sections hold whatever: the drawing must set every bit first.
    fonts.bitmaps[bitmap].assign(static_cast<size_t>(header.Width) * header.Width / 8, 0x5A);
    const uintptr_t dc = nextHandle++;
    fonts.contexts[dc] = header.Width;
    canvas->Bitmap = bitmap;
    canvas->DeviceContext = dc;
    canvas->Bits = fonts.bitmaps[bitmap].data();
    return 0;
}

GdiHandle CreateFontFromDescription(const FontDescription& description) {
    // Noted before the failure check, so refused requests are listed too.
    fonts.fontsRequested.push_back(description);
    if (fonts.fontFails) return 0;
    ++fonts.fontsMade;
    const uintptr_t font = nextHandle++;
    fonts.liveFonts[font] = description;
    return font;
}

void PrepareGlyphContext(GdiHandle) { ++fonts.contextsPrepared; }

void DrawGlyphText(GdiHandle deviceContext, GdiHandle bitmap, GdiHandle font, const char* text, int32_t length) {
    auto b = fonts.bitmaps.find(bitmap);
    auto f = fonts.liveFonts.find(font);
    if (b == fonts.bitmaps.end() || f == fonts.liveFonts.end() || fonts.contexts.count(deviceContext) == 0) return;
    const std::string drawn(text, static_cast<size_t>(length));
    fonts.drawnTexts.push_back(drawn);
    const int32_t side = fonts.contexts[deviceContext];
    if (fonts.draw) fonts.draw(FakeGlyphPicture{b->second.data(), side}, f->second, drawn);
}

void DeleteGdiObject(GdiHandle object) {
    fonts.bitmaps.erase(object);
    fonts.liveFonts.erase(object);
}

void DeleteMemoryContext(GdiHandle deviceContext) { fonts.contexts.erase(deviceContext); }

}  // namespace platform
