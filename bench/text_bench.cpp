// The engine's own share of a drawn glyph, without the system's rasteriser:
// the recording font fake copies a prepared 96-pixel glyph picture into the
// slot's picture (a memcpy, far cheaper than any rasteriser), so what is
// timed is the picture clear, the ink scan for the advance and the copies
// into a layer image. Under Wine, bench/win32/text_drawing_wine.cpp sets the
// same work beside GDI's own text drawing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/object_tree.h"
#include "image/layer_image.h"
#include "image/text/font_slots.h"
#include "image/text/glyph_drawing.h"
#include "tests/fakes/fake_fonts.h"
#include "tests/image/text/text_layer.h"

namespace {

constexpr int kSize = 24;

// A glyph-like picture: a frame and two strokes across the 96-pixel cell.
std::vector<uint8_t> MakeGlyph(int side) {
    std::vector<uint8_t> bits(static_cast<size_t>(side) * side / 8, 0xFF);
    const FakeGlyphPicture p{bits.data(), side};
    InkBox(p, 8, 8, 88, 16);
    InkBox(p, 8, 80, 88, 88);
    InkBox(p, 8, 8, 16, 88);
    InkBox(p, 44, 8, 52, 88);
    InkBox(p, 8, 44, 88, 52);
    return bits;
}

struct TextFixture {
    TextFixture() {
        ResetFakeFonts();
        FakeFonts().fonts = {{"Gothic", "Japanese", 2}};
        InitFontList();
        glyph = MakeGlyph(static_cast<int>(GlyphCanvasSideTable[kSize]));
        FakeFonts().draw = [this](const FakeGlyphPicture& p, const platform::FontDescription&, const std::string&) {
            std::memcpy(p.bits, glyph.data(), glyph.size());
        };
        MakeTextLayer(&node, 720, 48, 0);
    }
    ~TextFixture() {
        ReleaseFontList();
        FreeTextLayer(&node);
    }
    std::vector<uint8_t> glyph;
    ObjectNode node{};
};

// A line of 24 glyphs a round; items are glyphs.
void BM_GlyphLine(benchmark::State& state) {
    TextFixture f;
    const int32_t edge = static_cast<int32_t>(state.range(0));
    const uint8_t blend = static_cast<uint8_t>(state.range(1));
    for (auto _ : state) {
        int32_t x = 4;
        for (int i = 0; i < 24; ++i)
            x += DrawGlyphWithEdge("\x82\xA0", 0xFFFFFF, 0x4080FF, 1, 0, kSize, kSize, 0, 1, edge, x, 8, blend,
                                   &f.node);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * 24);
}
BENCHMARK(BM_GlyphLine)->ArgNames({"edge", "blend"})->Args({0, 0})->Args({0, 1})->Args({2, 1});

// The measurement alone: clear, draw, scan.
void BM_MeasureGlyph(benchmark::State& state) {
    TextFixture f;
    uint32_t w = 0, h = 0;
    for (auto _ : state) {
        MeasureGlyphExtent("\x82\xA0", kSize, kSize, 0, 1, &w, &h);
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MeasureGlyph);

}  // namespace
