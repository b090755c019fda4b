#include "image/text/glyph_drawing.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "image/layer_image.h"
#include "image/text/font_slots.h"
#include "render/dirty_rect.h"

namespace {

constexpr ErrorCode kErrorFontCreation = 102040;

// ceil(2^32 / d) for d = 1..256: n * entry >> 32 is n / d, exact for every
// n up to 255 * 256 (the error n / 2^32 stays below 1 / d).
constexpr auto kReciprocals = [] {
    std::array<uint64_t, 257> r{};
    for (uint64_t d = 1; d <= 256; ++d) r[d] = ((uint64_t{1} << 32) + d - 1) / d;
    return r;
}();

// n / d truncated toward zero, for |n| up to 255 * 256 and d 1..256.
int32_t DivideSmall(int32_t n, int64_t d) {
    const int32_t q = static_cast<int32_t>((static_cast<uint64_t>(n < 0 ? -n : n) * kReciprocals[d]) >> 32);
    return n < 0 ? -q : q;
}

bool SameKey(const GlyphPreparationKey& a, const GlyphPreparationKey& b) {
    return a.CharSize == b.CharSize && a.CharHeight == b.CharHeight && a.FontHeight == b.FontHeight &&
           a.FontEntry == b.FontEntry && a.Bold == b.Bold;
}

struct Rgb {
    int32_t c[3];
};

Rgb Channels(uint32_t colour) {
    return {{static_cast<int32_t>((colour >> 16) & 0xFF), static_cast<int32_t>((colour >> 8) & 0xFF),
             static_cast<int32_t>(colour & 0xFF)}};
}

void Put(int32_t* out, const Rgb& colour) { std::memcpy(out, colour.c, sizeof colour.c); }

// The image a glyph is written into, with the place of each cell pixel.
struct GlyphTarget {
    LayerImage* image;
    uint32_t* pixels;
    int64_t width;
    int64_t height;
};

bool FindTarget(ObjectNode* layer, GlyphTarget* target) {
    if (layer == nullptr || layer->Payload == nullptr) return false;
    auto* image = static_cast<LayerImage*>(layer->Payload);
    // Glyphs belong to the picture itself: a toned layer's adjusted copy is
    // remade from the own pixels and would lose them.
    uint8_t* pixels = image->OwnPixels != nullptr ? image->OwnPixels : image->CurrentPixels;
    *target = {image, reinterpret_cast<uint32_t*>(pixels), image->Width, image->Height};
    return true;
}

// Orientations 1 and 3 turn the cell on its side: its area in the image is
// CharHeight wide and CharSize high. Orientations 4 to 8 are placed upright.
bool CellFits(const GlyphTarget& t, uint8_t orientation, const GlyphCell& cell, int32_t x, int32_t y) {
    const bool sideways = orientation == 1 || orientation == 3;
    const int64_t w = sideways ? cell.CharHeight : cell.CharSize;
    const int64_t h = sideways ? cell.CharSize : cell.CharHeight;
    return x >= 0 && y >= 0 && x + w - 1 < t.width && y + h - 1 < t.height;
}

// Where cell row r starts in the image (as a pixel index), and how far one
// cell column steps.
struct RowWalk {
    int64_t first;
    int64_t step;
};

RowWalk WalkRow(const GlyphTarget& t, uint8_t orientation, const GlyphCell& cell, int32_t x, int32_t y, int64_t r) {
    const int64_t w = cell.CharSize;
    const int64_t h = cell.CharHeight;
    switch (orientation) {
    case 1: return {y * t.width + x + h - 1 - r, t.width};
    case 2: return {(y + h - 1 - r) * t.width + x + w - 1, -1};
    case 3: return {(y + w - 1) * t.width + x + r, -t.width};
    default: return {(y + r) * t.width + x, 1};
    }
}

// Row r's colours at its left and right ends, and across it.
struct RowGradient {
    int32_t left[3];
    int32_t right[3];
    bool flat;
};

// Divisors of the interpolation: a cell of one row or column has none.
int64_t Divisor(int64_t last) { return last < 1 ? 1 : last; }

RowGradient GradientRow(const GradientCorners& g, int64_t r, int64_t lastRow) {
    lastRow = Divisor(lastRow);
    RowGradient row;
    for (int k = 0; k < 3; ++k) {
        row.left[k] = static_cast<int32_t>(g.TopLeft[k] + (g.BottomLeft[k] - g.TopLeft[k]) * r / lastRow);
        row.right[k] = static_cast<int32_t>(g.TopRight[k] + (g.BottomRight[k] - g.TopRight[k]) * r / lastRow);
    }
    row.flat = row.left[0] == row.right[0] && row.left[1] == row.right[1] && row.left[2] == row.right[2];
    return row;
}

uint32_t ColourAt(const RowGradient& row, int64_t c, int64_t lastColumn) {
    lastColumn = Divisor(lastColumn);
    int32_t v[3];
    for (int k = 0; k < 3; ++k)
        v[k] = row.flat ? row.left[k] : row.left[k] + DivideSmall((row.right[k] - row.left[k]) * static_cast<int32_t>(c),
                                                                  lastColumn);
    return static_cast<uint32_t>(v[0]) << 16 | static_cast<uint32_t>(v[1]) << 8 | static_cast<uint32_t>(v[2]);
}


}  // namespace

uint32_t BlendGlyphCoverage(uint32_t pixel, uint32_t colour, int32_t coverage) {
    const int32_t a = coverage;
    const int32_t oldAlpha = static_cast<int32_t>(pixel >> 24);
    // The commonest cases, exactly as the formula gives them: full ink
    // makes the pixel the opaque colour; no ink over an opaque pixel moves
    // no channel (at most 255 / 256), and over a transparent one gives the
    // colour with alpha 0.
    if (a == 256) return 0xFF000000u | (colour & 0xFFFFFF);
    if (a == 1 && oldAlpha == 255) return pixel;
    if (a == 1 && oldAlpha == 0) return colour & 0xFFFFFF;
    const int32_t newAlpha = (oldAlpha + a - ((a * oldAlpha) >> 8) - 1) & 0xFF;
    uint32_t out = static_cast<uint32_t>(newAlpha) << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t v = static_cast<int32_t>((pixel >> shift) & 0xFF);
        const int32_t t = static_cast<int32_t>((colour >> shift) & 0xFF);
        out |= static_cast<uint32_t>(v + DivideSmall((t - v) * a, newAlpha + 1)) << shift;
    }
    return out;
}

namespace {

// Steps shared by both copies: the target, the cell test and the corners.
struct BlitSetup {
    GlyphTarget target;
    GlyphCell cell;
    GradientCorners corners;
    uint32_t ratio;     // 100 * CharHeight / CharSize
    uint32_t rowBytes;  // of the slot's picture
    uint32_t rows;
    bool draw;
};

BlitSetup BeginBlit(uint32_t gradientColour, uint32_t colour, uint8_t direction, uint8_t orientation,
                    uint32_t charSize, uint32_t charHeight, int32_t x, int32_t y, ObjectNode* layer) {
    BlitSetup s{};
    if (!FindTarget(layer, &s.target)) return s;
    s.target.image->HasAlpha = 1;
    s.cell = ClampGlyphCell(charSize, charHeight);
    const FontSlot& slot = FontSlots[CurrentFontSlot];
    s.draw = s.target.pixels != nullptr && slot.GlyphBitmap != nullptr &&
             CellFits(s.target, orientation, s.cell, x, y);
    if (!s.draw) return s;
    s.corners = ComputeGradientCorners(direction, orientation, colour, gradientColour);
    // A cell narrow against its height would stretch by a ratio of 0.
    const uint64_t ratio = s.cell.CharSize == 0 ? 1 : 100ull * s.cell.CharHeight / s.cell.CharSize;
    s.ratio = ratio == 0 ? 1 : ratio > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ratio);
    s.rowBytes = static_cast<uint32_t>(slot.BitmapHeader.Width) / 8;
    s.rows = s.rowBytes == 0 ? 0 : slot.BitmapSize / s.rowBytes;
    return s;
}

}  // namespace

GlyphCell ClampGlyphCell(uint32_t charSize, uint32_t charHeight) {
    return {charSize > 256 ? 256 : charSize, charHeight};
}

int32_t PrepareMeasureFont(uint32_t charSize, uint32_t charHeight, uint8_t bold, uint32_t fontHeight, uint32_t side) {
    FontSlot& slot = FontSlots[CurrentFontSlot];
    const GlyphPreparationKey key{charSize, charHeight, fontHeight, slot.FontEntry, bold};
    if (slot.GlyphBitmap != nullptr && slot.Font != 0 && SameKey(slot.Key, key)) return 0;

    ReleasePreparedObjects(slot);
    slot.Key = key;

    slot.BitmapHeader.Width = static_cast<int32_t>(side);
    slot.BitmapHeader.Height = -static_cast<int32_t>(side);
    slot.BitmapSize = side * side / 8;
    platform::GlyphCanvas canvas;
    const int32_t made = platform::CreateGlyphCanvas(MainWindow, slot.BitmapHeader, &canvas);
    slot.GlyphBitmapHandle = canvas.Bitmap;
    slot.DeviceContext = canvas.DeviceContext;
    if (made != 0) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return -1;
    }

    if (slot.Description == nullptr) {
        ReportErrorPlain(kErrorFontCreation, 1);
        return -1;
    }
    slot.Description->Weight = (bold & 0xFF) != 0 ? platform::kWeightBold : platform::kWeightNormal;
    slot.Description->Height = static_cast<int32_t>(fontHeight);
    slot.Description->Width = 0;
    std::memset(slot.Description->FaceName, 0, sizeof slot.Description->FaceName);
    std::strncpy(slot.Description->FaceName, GetSlotFontName(), sizeof slot.Description->FaceName - 1);
    slot.Font = platform::CreateFontFromDescription(*slot.Description);
    if (slot.Font == 0) {
        ReportErrorPlain(kErrorFontCreation, 1);
        return -1;
    }
    platform::PrepareGlyphContext(slot.DeviceContext);
    // Only a complete preparation counts as one.
    slot.GlyphBitmap = canvas.Bits;
    return 1;
}

int32_t MeasureGlyphExtent(const char* character, uint32_t charSize, uint32_t charHeight, uint8_t bold,
                           uint8_t smooth, uint32_t* width, uint32_t* height) {
    *width = 0;
    *height = 0;
    const GlyphCell cell = ClampGlyphCell(charSize, charHeight);
    const uint32_t side = GlyphCanvasSideTable[cell.CharSize];
    const bool smoothed = smooth == 1;
    const uint32_t fontHeight = smoothed ? 4 * cell.CharSize : cell.CharSize;
    if (PrepareMeasureFont(cell.CharSize, cell.CharHeight, bold, fontHeight, side) == -1) return 0;

    FontSlot& slot = FontSlots[CurrentFontSlot];
    // The picture as it was made: its side follows from the key.
    const uint32_t madeSide = static_cast<uint32_t>(slot.BitmapHeader.Width);
    std::memset(slot.GlyphBitmap, 255, slot.BitmapSize);
    const int32_t length = static_cast<int32_t>(SjisCharLength(character));
    platform::DrawGlyphText(slot.DeviceContext, slot.GlyphBitmapHandle, slot.Font, character, length);

    switch (GetSlotFontPitchClass()) {
    case 1: {
        // The ink's rightmost column and first row. A plain glyph is drawn
        // at the cell's own scale, so its ink counts one to one where a
        // smoothed one counts a quarter: plain text then advances by its
        // ink like smoothed text instead of overlapping.
        const uint32_t rowBytes = madeSide / 8;
        int64_t lastColumn = -1;
        int64_t firstRow = -1;
        for (uint32_t row = 0; row < madeSide; ++row) {
            const uint8_t* bytes = slot.GlyphBitmap + static_cast<size_t>(row) * rowBytes;
            // From the right: the first byte with ink holds the row's last.
            for (int64_t b = static_cast<int64_t>(rowBytes) - 1; b >= 0; --b) {
                const uint32_t ink = static_cast<uint8_t>(~bytes[b]);
                if (ink == 0) continue;
                if (firstRow < 0) firstRow = row;
                const int64_t column = b * 8 + 7 - __builtin_ctz(ink);
                if (column > lastColumn) lastColumn = column;
                break;
            }
        }
        const uint32_t m = lastColumn < 0 ? 0 : static_cast<uint32_t>(lastColumn);
        const uint32_t below = firstRow < 0 ? 0 : madeSide - static_cast<uint32_t>(firstRow);
        const uint32_t inkWidth = smoothed ? m / 4 + 4 : m + 4;
        const uint32_t inkHeight = smoothed ? below / 4 + 4 : below + 4;
        *width = inkWidth < cell.CharSize ? inkWidth : cell.CharSize;
        *height = inkHeight < cell.CharHeight ? inkHeight : cell.CharHeight;
        break;
    }
    case 0:
        *width = length == 2 ? cell.CharSize : cell.CharSize / 2;
        *height = cell.CharHeight;
        break;
    default:
        *width = cell.CharSize < 4 ? cell.CharSize : 4;
        *height = cell.CharHeight < 4 ? cell.CharHeight : 4;
        break;
    }
    return 0;
}

int32_t DrawGlyphWithEdge(const char* character, uint32_t colour, uint32_t gradientColour, uint8_t direction,
                          uint8_t orientation, uint32_t charSize, uint32_t charHeight, uint32_t bold, uint8_t smooth,
                          int32_t edge, int32_t x, int32_t y, uint8_t blendOnto, ObjectNode* layer) {
    uint32_t width = 0, height = 0;
    MeasureGlyphExtent(character, charSize, charHeight, static_cast<uint8_t>(bold), smooth, &width, &height);
    const auto copy = smooth == 1 ? BlitGlyphToImage : BlitGlyphToImagePlain;
    const auto at = [&](int64_t cx, int64_t cy) {
        // An edge or shadow offset that leaves the 32-bit range lands
        // beyond every picture, never back inside one.
        copy(gradientColour, colour, direction, orientation, charSize, charHeight, bold,
             static_cast<int32_t>(std::clamp<int64_t>(cx, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(cy, INT32_MIN, INT32_MAX)), blendOnto, layer);
    };
    const int64_t e = edge;
    if (e == 0) {
        at(x, y);
    } else if (e <= 10) {
        at(x + e, y);
        at(x, y - e);
        at(x, y);
        at(x, y + e);
        at(x - e, y);
    } else {
        const int64_t d = e - 10;
        at(x + d, y);
        at(x, y + d);
        at(x + d, y + d);
    }
    return static_cast<int32_t>(width);
}

int32_t BlitGlyphToImage(uint32_t gradientColour, uint32_t colour, uint8_t direction, uint8_t orientation,
                         uint32_t charSize, uint32_t charHeight, uint32_t /*bold*/, int32_t x, int32_t y,
                         uint8_t blendOnto, ObjectNode* layer) {
    const BlitSetup s = BeginBlit(gradientColour, colour, direction, orientation, charSize, charHeight, x, y, layer);
    if (s.draw) {
        const FontSlot& slot = FontSlots[CurrentFontSlot];
        const uint32_t rowBytes = s.rowBytes;
        const uint32_t rows = s.rows;
        // Bytes of a row past the picture's end: no ink.
        static constexpr auto kNoInk = [] {
            std::array<uint8_t, 256 / 2> row{};
            row.fill(0xFF);
            return row;
        }();
        const int64_t lastRow = static_cast<int64_t>(s.cell.CharHeight) - 1;
        const int64_t lastColumn = static_cast<int64_t>(s.cell.CharSize) - 1;
        for (int64_t r = 0; r <= lastRow; ++r) {
            const uint64_t q = 400ull * static_cast<uint64_t>(r) / s.ratio;
            if (q >= rows) continue;
            // Rows past the picture's end hold no ink.
            const uint8_t* band[4];
            for (uint64_t k = 0; k < 4; ++k)
                band[k] = q + k < rows ? slot.GlyphBitmap + (q + k) * rowBytes : kNoInk.data();
            const RowGradient row = GradientRow(s.corners, r, lastRow);
            const RowWalk walk = WalkRow(s.target, orientation, s.cell, x, y, r);
            const auto put = [&](int64_t c, uint32_t n) {
                const uint32_t alpha = CoverageAlphaTable[n];
                const uint32_t colourHere = ColourAt(row, c, lastColumn);
                uint32_t* pixel = s.target.pixels + walk.first + walk.step * c;
                *pixel = blendOnto == 0 ? alpha << 24 | colourHere
                                        : BlendGlyphCoverage(*pixel, colourHere, static_cast<int32_t>(alpha) + 1);
            };
            // One sum of four bytes counts the cell's even column (high
            // byte) and the odd one beside it (low byte).
            for (int64_t c = 0; c <= lastColumn; c += 2) {
                const size_t b = static_cast<size_t>(c / 2);
                const uint32_t sum = NibbleCoverageTable[band[0][b]] + NibbleCoverageTable[band[1][b]] +
                                     NibbleCoverageTable[band[2][b]] + NibbleCoverageTable[band[3][b]];
                put(c, (sum >> 8) & 0xFF);
                if (c < lastColumn) put(c + 1, sum & 0xFF);
            }
        }
    }
    InvalidateLayerRect(layer);
    return 0;
}

int32_t BlitGlyphToImagePlain(uint32_t gradientColour, uint32_t colour, uint8_t direction, uint8_t orientation,
                              uint32_t charSize, uint32_t charHeight, uint32_t /*bold*/, int32_t x, int32_t y,
                              uint8_t blendOnto, ObjectNode* layer) {
    const BlitSetup s = BeginBlit(gradientColour, colour, direction, orientation, charSize, charHeight, x, y, layer);
    if (s.draw) {
        const FontSlot& slot = FontSlots[CurrentFontSlot];
        const uint32_t rowBytes = s.rowBytes;
        const uint32_t rows = s.rows;
        const int64_t lastRow = static_cast<int64_t>(s.cell.CharHeight) - 1;
        const int64_t lastColumn = static_cast<int64_t>(s.cell.CharSize) - 1;
        for (int64_t r = 0; r <= lastRow; ++r) {
            const uint64_t source = 100ull * static_cast<uint64_t>(r) / s.ratio;
            if (source >= rows) continue;
            const uint8_t* bits = slot.GlyphBitmap + source * rowBytes;
            const RowGradient row = GradientRow(s.corners, r, lastRow);
            const RowWalk walk = WalkRow(s.target, orientation, s.cell, x, y, r);
            for (int64_t c = 0; c <= lastColumn; ++c) {
                const bool ink = (bits[c / 8] & (0x80 >> (c % 8))) == 0;
                uint32_t* pixel = s.target.pixels + walk.first + walk.step * c;
                if (ink) *pixel = 0xFF000000u | ColourAt(row, c, lastColumn);
                else if (blendOnto == 0) *pixel = 0xFF000000u;
            }
        }
    }
    InvalidateLayerRect(layer);
    return 0;
}

GradientCorners ComputeGradientCorners(uint8_t direction, uint8_t orientation, uint32_t colour,
                                       uint32_t gradientColour) {
    const Rgb c1 = Channels(colour);
    const Rgb c2 = Channels(gradientColour == 0xFFFFFFFFu ? colour : gradientColour);
    Rgb m;
    for (int k = 0; k < 3; ++k) m.c[k] = c1.c[k] + (c2.c[k] - c1.c[k]) / 2;
    // The corners of the area in the image: top-left, top-right,
    // bottom-left, bottom-right.
    const Rgb* area[4];
    switch (direction) {
    case 1: area[0] = &c1, area[1] = &c1, area[2] = &c2, area[3] = &c2; break;
    case 2: area[0] = &c2, area[1] = &c2, area[2] = &c1, area[3] = &c1; break;
    case 3: area[0] = &c1, area[1] = &c2, area[2] = &c1, area[3] = &c2; break;
    case 4: area[0] = &c2, area[1] = &c1, area[2] = &c2, area[3] = &c1; break;
    case 5: area[0] = &c1, area[1] = &m, area[2] = &m, area[3] = &c2; break;
    case 6: area[0] = &m, area[1] = &c1, area[2] = &c2, area[3] = &m; break;
    case 7: area[0] = &c2, area[1] = &m, area[2] = &m, area[3] = &c1; break;
    case 8: area[0] = &m, area[1] = &c2, area[2] = &c1, area[3] = &m; break;
    default: area[0] = &c1, area[1] = &c1, area[2] = &c1, area[3] = &c1; break;
    }
    // Where each corner of the unturned cell lands in the image.
    static constexpr int kLandsAt[4][4] = {
        {0, 1, 2, 3},  // upright
        {1, 3, 0, 2},  // 90 degrees: top-left goes to the top-right ...
        {3, 2, 1, 0},  // 180 degrees
        {2, 0, 3, 1},  // 270 degrees
    };
    const int* lands = kLandsAt[orientation <= 3 ? orientation : 0];
    GradientCorners g;
    Put(g.TopLeft, *area[lands[0]]);
    Put(g.TopRight, *area[lands[1]]);
    Put(g.BottomLeft, *area[lands[2]]);
    Put(g.BottomRight, *area[lands[3]]);
    return g;
}
