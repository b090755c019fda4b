// The installed fonts, enumerated once at start-up, and the eight font slots
// whose settings and prepared glyph objects the text drawing uses.
#pragma once

#include <cstdint>

#include "platform/font_api.h"

struct FontListRecord {
    int32_t Count;
    char** Names;            // Count face names, each a block of its own
    uint8_t* ScriptFlags;    // 0 when the enumerated script is "日本語", else 1
    uint8_t* PitchClasses;   // 1 default or variable pitch, 0 fixed, 255 other
    int32_t Capacity;        // entries the blocks have room for
};
extern FontListRecord FontList;

inline constexpr int kFontSlotCount = 8;

// The values a slot's font, picture and context were made for.
struct GlyphPreparationKey {
    uint32_t CharSize;
    uint32_t CharHeight;
    uint32_t FontHeight;
    uint32_t FontEntry;
    uint8_t Bold;
};

struct FontSlot {
    uint32_t FontEntry;          // index into FontList
    uint32_t CharSize;           // cell width and base of the font height
    uint32_t CharHeight;         // drawn cell height; the glyph is stretched to it
    uint32_t Bold;               // weight 700 when its low byte is non-zero
    uint32_t TextColor;          // 0x00RRGGBB
    uint32_t GradientColor;      // 0xFFFFFFFF: the text colour is used
    uint8_t GradientDirection;   // 0..8
    uint8_t GlyphOrientation;    // 0 upright, 1 90, 2 180, 3 270 degrees clockwise
    uint8_t Smooth;              // 1 four-times oversampled glyphs
    uint8_t BlendOnto;           // 0 the cell overwrites, else the glyph is blended
    platform::FontDescription* Description;  // zero-filled block of its own
    platform::GlyphBitmapHeader BitmapHeader;
    platform::GdiHandle Font;
    platform::GdiHandle GlyphBitmapHandle;
    platform::GdiHandle DeviceContext;
    uint8_t* GlyphBitmap;        // rows of D / 8 bytes, top-down, ink = 0 bits
    uint32_t BitmapSize;         // D * D / 8
    GlyphPreparationKey Key;
};
extern FontSlot FontSlots[kFontSlotCount];
extern int32_t CurrentFontSlot;

// Two neighbouring 4 x 4 blocks counted from four bitmap bytes at once:
// entry b = (0 bits in b's high nibble) * 256 + (0 bits in its low nibble).
extern uint32_t NibbleCoverageTable[256];
// Entry n = min(18 n, 255); n = 0..16 ink pixels of a 4 x 4 block.
extern uint8_t CoverageAlphaTable[32];
// Entry s = 64 + 32 floor(s / 8): side D of a slot's picture for size s.
extern uint32_t GlyphCanvasSideTable[257];

// Builds the list, chooses every slot's font entry among the preferred faces
// and sets the slots to their defaults. 0. Running it again starts afresh.
int32_t InitFontList();
// The enumeration callback: counts while the list has no blocks, stores
// afterwards (never more entries than were counted). Always 1.
int32_t OnEnumFontFamily(const platform::EnumeratedFont& font, void* parameter);
// Fills the three tables and sets every slot to its defaults. 0.
int32_t InitFontSlots();

// Slot numbers outside 0..7 are ignored: the current slot stays. 0.
int32_t SetFontSlot(int32_t slot);
int32_t SelectFontByIndex(int32_t index);
int32_t SelectFontByName(const char* name);
int32_t FindFontByName(const char* name);
// The current slot's entry; "" when the list is empty.
const char* GetSlotFontName();
int32_t GetSlotFontIndex();
uint8_t GetSlotFontPitchClass();
const char* GetFontName(int32_t index);
uint8_t GetFontScriptFlag(int32_t index);
int32_t GetFontCount();

// Deletes the slot's font, picture and context and forgets its key.
void ReleasePreparedObjects(FontSlot& slot);
// Deletes every slot's font, picture and context and frees the font
// descriptions (shut-down).
void ReleaseFontSlots();
// Also frees the list (tests, and a second start in one process).
void ReleaseFontList();
