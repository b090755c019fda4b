/*
 * Lists the installed fonts and draws text into a bitmap whose pixels the program can read
 * directly. For drawing, CreateGlyphCanvas supplies the bitmap and a memory context,
 * CreateFontFromDescription the font, PrepareGlyphContext the colours, and DrawGlyphText joins
 * them. The caller owns the handles and frees them with the two delete functions at the end.
 */
#include <windows.h>

#include <cstring>

#include "platform/font_api.h"

// FontDescription is copied byte for byte into a LOGFONTA, and GlyphBitmapHeader is read as a
// BITMAPINFO with two palette entries. A change of size on either side would make GDI read wrong
// fields, so it stops the build.
static_assert(sizeof(LOGFONTA) == sizeof(platform::FontDescription));
static_assert(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) == sizeof(platform::GlyphBitmapHeader));

namespace platform {

namespace {

// Carries the callback and its context through the single LPARAM. It can live on the stack because
// the enumeration ends before EnumerateFontFamilies returns.
struct EnumContext {
    FontEnumCallback callback;
    void* context;
};

int CALLBACK OnEnumFont(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM parameter) {
    const auto* font = reinterpret_cast<const ENUMLOGFONTEXA*>(logFont);
    const auto* enumContext = reinterpret_cast<const EnumContext*>(parameter);
    // The texts are fixed arrays; a terminator is not promised at their end.
    char face[LF_FACESIZE + 1] = {};
    char script[LF_FACESIZE + 1] = {};
    std::memcpy(face, font->elfLogFont.lfFaceName, LF_FACESIZE);
    std::memcpy(script, font->elfScript, LF_FACESIZE);
    // The entry points at the local arrays, so a callback that wants to keep the texts must copy
    // them.
    const EnumeratedFont entry{face, script, font->elfLogFont.lfPitchAndFamily};
    // A callback that returns 0 stops the enumeration.
    return enumContext->callback(entry, enumContext->context) != 0 ? 1 : 0;
}

HDC AsDc(GdiHandle handle) { return reinterpret_cast<HDC>(handle); }
HGDIOBJ AsObject(GdiHandle handle) { return reinterpret_cast<HGDIOBJ>(handle); }

}  // namespace

void EnumerateFontFamilies(FontEnumCallback callback, void* context) {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return;
    LOGFONTA wanted = {};
    // With an empty face name, this asks for all families in all character sets, so one family can
    // be reported several times with different scripts.
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfFaceName[0] = '\0';
    wanted.lfPitchAndFamily = 0;
    EnumContext enumContext{callback, context};
    EnumFontFamiliesExA(screen, &wanted, OnEnumFont, reinterpret_cast<LPARAM>(&enumContext), 0);
    ReleaseDC(nullptr, screen);
}

// Returns 0 on success and -1 on failure. If only the memory context fails, Bitmap and Bits are
// already set, and the caller still has to delete the bitmap. Bits belongs to the bitmap and ends
// with it.
int32_t CreateGlyphCanvas(WindowHandle window, const GlyphBitmapHeader& header, GlyphCanvas* canvas) {
    canvas->Bitmap = 0;
    canvas->DeviceContext = 0;
    canvas->Bits = nullptr;
    HWND owner = reinterpret_cast<HWND>(window);
    HDC windowDc = GetDC(owner);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                      nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        ReleaseDC(owner, windowDc);
        return -1;
    }
    canvas->Bitmap = reinterpret_cast<GdiHandle>(bitmap);
    canvas->Bits = static_cast<uint8_t*>(bits);
    HDC memory = CreateCompatibleDC(windowDc);
    ReleaseDC(owner, windowDc);
    if (memory == nullptr) return -1;
    canvas->DeviceContext = reinterpret_cast<GdiHandle>(memory);
    return 0;
}

GdiHandle CreateFontFromDescription(const FontDescription& description) {
    LOGFONTA font;
    std::memcpy(&font, &description, sizeof font);
    return reinterpret_cast<GdiHandle>(CreateFontIndirectA(&font));
}

void PrepareGlyphContext(GdiHandle deviceContext) {
    // Both settings stay with the context, so one call serves many DrawGlyphText calls.
    SetBkMode(AsDc(deviceContext), TRANSPARENT);
    SetTextColor(AsDc(deviceContext), RGB(0, 0, 0));
}

void DrawGlyphText(GdiHandle deviceContext, GdiHandle bitmap, GdiHandle font, const char* text, int32_t length) {
    HDC dc = AsDc(deviceContext);
    HGDIOBJ oldBitmap = SelectObject(dc, AsObject(bitmap));
    HGDIOBJ oldFont = SelectObject(dc, AsObject(font));
    TextOutA(dc, 0, 0, text, length);
    // The bits are read straight after: let GDI finish its batch first.
    GdiFlush();
    // The former objects go back in because a bitmap or font should not be deleted while it is
    // selected into a context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
}

void DeleteGdiObject(GdiHandle object) {
    if (object != 0) DeleteObject(AsObject(object));
}

void DeleteMemoryContext(GdiHandle deviceContext) {
    if (deviceContext != 0) DeleteDC(AsDc(deviceContext));
}

}  // namespace platform
