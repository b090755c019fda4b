// Glyphs per second for one Japanese line of 24 characters at 24 pixels,
// drawn by the engine (measurement and copies into a layer image) beside
// the floor of what the system's rasteriser alone costs for the same line:
//   engine, edge 2      the engine's five-copy edged glyphs, blended, with
//                       a gradient (what a message line costs)
//   engine, no edge     one copy a glyph
//   engine, written     edge 2, each cell written rather than blended
//   gdi line 24px       one TextOutA of the whole line at 24 pixels into a
//                       32-bit DIB section: the floor of plain text drawing
//   gdi glyph 96px      one TextOutA a character at 96 pixels into a one-bit
//                       DIB section: the rasteriser's share of the engine's
//                       smoothed glyphs, which are drawn four times larger
// Every variant keeps its font and picture for the whole run, as the engine
// keeps them by its preparation key; each variant reports the best of seven
// runs. Recorded by hand, never asserted: the numbers depend on the machine
// and on Wine.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/object_tree.h"
#include "image/layer_image.h"
#include "image/text/font_slots.h"
#include "image/text/glyph_drawing.h"
#include "tests/image/text/text_layer.h"

namespace {

// "こんにちは、世界。テキストの描画速度を測ります。"
constexpr char kLine[] =
    "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x90\xa2\x8a\x45\x81\x42\x83\x65\x83\x4c\x83\x58"
    "\x83\x67\x82\xcc\x95\x60\x89\xe6\x91\xac\x93\x78\x82\xf0\x91\xaa\x82\xe8\x82\xdc\x82\xb7\x81\x42";
constexpr int kGlyphs = 24;
constexpr int kSize = 24;
constexpr int kRounds = 40;
constexpr int kRuns = 7;

double NowSeconds() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Report(const char* name, double seconds, int glyphs) {
    std::printf("%-18s %9.0f glyphs/s  %8.1f us/glyph\n", name, glyphs / seconds, seconds * 1e6 / glyphs);
}

double EngineLine(ObjectNode* layer, int32_t edge, uint8_t blend = 1) {
    const double start = NowSeconds();
    for (int round = 0; round < kRounds; ++round) {
        int32_t x = 4;
        for (int i = 0; i < kGlyphs; ++i)
            x += DrawGlyphWithEdge(kLine + 2 * i, 0xFFFFFF, 0x4080FF, 1, 0, kSize, kSize, 0, 1, edge, x, 8, blend, layer);
    }
    return NowSeconds() - start;
}

HFONT MakeFont(int height) {
    LOGFONTA font = {};
    font.lfHeight = height;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(font.lfFaceName, GetSlotFontName());
    return CreateFontIndirectA(&font);
}

// A DIB section with a memory context and a font selected, kept for a run.
struct GdiCanvas {
    GdiCanvas(const BITMAPINFO* info, int fontHeight, COLORREF ink) {
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        bitmap = CreateDIBSection(screen, info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        font = MakeFont(fontHeight);
        oldBitmap = SelectObject(dc, bitmap);
        oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
    }
    ~GdiCanvas() {
        SelectObject(dc, oldFont);
        SelectObject(dc, oldBitmap);
        DeleteObject(font);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HBITMAP bitmap;
    HDC dc;
    HFONT font;
    HGDIOBJ oldBitmap;
    HGDIOBJ oldFont;
};

double GdiLine() {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 640;
    info.bmiHeader.biHeight = -48;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    GdiCanvas canvas(&info, kSize, RGB(255, 255, 255));
    const double start = NowSeconds();
    for (int round = 0; round < kRounds; ++round) {
        TextOutA(canvas.dc, 4, 8, kLine, kGlyphs * 2);
        GdiFlush();
    }
    return NowSeconds() - start;
}

double GdiGlyphs() {
    const int side = static_cast<int>(GlyphCanvasSideTable[kSize]);
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info = {};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = side;
    info.header.biHeight = -side;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.colours[1] = {255, 255, 255, 0};
    GdiCanvas canvas(reinterpret_cast<BITMAPINFO*>(&info), 4 * kSize, RGB(0, 0, 0));
    const double start = NowSeconds();
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kGlyphs; ++i) {
            TextOutA(canvas.dc, 0, 0, kLine + 2 * i, 2);
            GdiFlush();
        }
    }
    return NowSeconds() - start;
}

}  // namespace

int main() {
    InitFontList();
    ObjectNode node{};
    if (MakeTextLayer(&node, 720, 48, 0)->Payload == nullptr) return 1;

    std::printf("face %s, %d glyphs of %d pixels, %d rounds\n", GetSlotFontName(), kGlyphs, kSize, kRounds);
    EngineLine(&node, 2);  // warm-up: the slot prepares its font and picture once
    // The best of several runs: the machine's other work only ever adds time.
    const auto best = [](auto run) {
        double seconds = run();
        for (int i = 1; i < kRuns; ++i) seconds = std::min(seconds, run());
        return seconds;
    };
    Report("engine, edge 2", best([&] { return EngineLine(&node, 2); }), kGlyphs * kRounds);
    Report("engine, no edge", best([&] { return EngineLine(&node, 0); }), kGlyphs * kRounds);
    Report("engine, written", best([&] { return EngineLine(&node, 2, 0); }), kGlyphs * kRounds);
    Report("gdi line 24px", best(GdiLine), kGlyphs * kRounds);
    Report("gdi glyph 96px", best(GdiGlyphs), kGlyphs * kRounds);
    ReleaseFontSlots();
    return 0;
}
