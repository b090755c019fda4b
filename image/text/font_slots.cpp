/*
 * Keeps the list of installed fonts and the slots that refer to it by index. Start-up enumerates
 * the fonts twice, once to count and once to store, then picks a face for each slot and sets the
 * defaults. The lookups and selections without a slot parameter work on the current slot, so
 * callers choose it first. Names handed out point into the list and last only until it is freed or
 * rebuilt.
 */
#include "image/text/font_slots.h"

#include <cstdlib>
#include <cstring>

FontListRecord FontList;
FontSlot FontSlots[kFontSlotCount];
int32_t CurrentFontSlot = 0;
uint32_t NibbleCoverageTable[256];
uint8_t CoverageAlphaTable[32];
uint32_t GlyphCanvasSideTable[257];

namespace {

// "日本語"
constexpr char kJapaneseScript[] = "\x93\xFA\x96\x7B\x8C\xEA";

// In order of preference: "ＭＳ ゴシック", "標準ゴシック", "ＭＳ Ｐゴシック",
// "ＭＳ 明朝", "標準明朝".
constexpr const char* kPreferredFaces[] = {
    "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E",
    "\x95\x57\x8F\x80\x83\x53\x83\x56\x83\x62\x83\x4E",
    "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E",
    "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9",
    "\x95\x57\x8F\x80\x96\xBE\x92\xA9",
};

// Marks a slot with nothing prepared. 0xFFFFFFFF cannot be a list entry, since the count is a
// signed 32-bit number.
constexpr GlyphPreparationKey kUnpreparedKey{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 255};

uint8_t PitchClass(uint8_t pitchAndFamily) {
    // Only the low two bits hold the pitch; the family above them is masked off, so 0x31 counts as
    // 1, fixed.
    switch (pitchAndFamily & 3) {
    case 0:
    case 2: return 1;
    case 1: return 0;
    default: return 255;
    }
}

// The caller owns the copy, which includes the terminating zero; null when memory runs out.
char* CopyName(const char* name) {
    const size_t n = std::strlen(name);
    char* block = static_cast<char*>(std::malloc(n + 1));
    if (block != nullptr) std::memcpy(block, name, n + 1);
    return block;
}

// The mask lets callers pass a whole byte for its low nibble: 0x3C gives 2.
int ZeroBits(uint32_t nibble) { return 4 - __builtin_popcount(nibble & 0xF); }

void FillTables() {
    // For b = 0xF1 the high nibble has no 0 bits and the low one three, so the entry is 3. Adding
    // four rows gives at most 16 per half, so the low count never carries into the high one.
    for (uint32_t b = 0; b < 256; ++b)
        NibbleCoverageTable[b] = static_cast<uint32_t>(ZeroBits(b >> 4) * 256 + ZeroBits(b));
    // The cap takes effect from n = 15, where 18 n is 270; 14 still gives 252.
    for (uint32_t n = 0; n < 32; ++n) CoverageAlphaTable[n] = static_cast<uint8_t>(18 * n < 255 ? 18 * n : 255);
    // Size 20 gives 128 and size 256 gives 1088. Each side is a multiple of 32, so a row of
    // one-bit pixels fills whole 32-bit words without padding.
    for (uint32_t s = 0; s <= 256; ++s) GlyphCanvasSideTable[s] = 64 + 32 * (s / 8);
}

void FreeListBlocks() {
    if (FontList.Names != nullptr)
        for (int32_t i = 0; i < FontList.Count; ++i) std::free(FontList.Names[i]);
    std::free(FontList.Names);
    std::free(FontList.ScriptFlags);
    std::free(FontList.PitchClasses);
    // Clearing Names also puts the enumeration callback back into counting mode.
    FontList = FontListRecord{};
}

FontSlot& Current() { return FontSlots[CurrentFontSlot]; }

}  // namespace

// The fields are cleared after the deletes, so releasing a slot twice does not pass the same
// handle again.
void ReleasePreparedObjects(FontSlot& slot) {
    platform::DeleteGdiObject(slot.Font);
    platform::DeleteGdiObject(slot.GlyphBitmapHandle);
    platform::DeleteMemoryContext(slot.DeviceContext);
    slot.Font = 0;
    slot.GlyphBitmapHandle = 0;
    slot.DeviceContext = 0;
    slot.GlyphBitmap = nullptr;
    slot.BitmapSize = 0;
    slot.Key = kUnpreparedKey;
}

int32_t OnEnumFontFamily(const platform::EnumeratedFont& font, void* /*parameter*/) {
    // The missing block is what tells the counting pass from the storing pass.
    if (FontList.Names == nullptr) {
        ++FontList.Count;
        return 1;
    }
    // Fonts installed between the two passes find no room and are left out.
    if (FontList.Count >= FontList.Capacity) return 1;
    char* name = CopyName(font.FaceName != nullptr ? font.FaceName : "");
    // Leaves before Count goes up, so the stored names have no null gaps and searches can compare
    // every one.
    if (name == nullptr) return 1;
    const int32_t i = FontList.Count++;
    FontList.Names[i] = name;
    FontList.ScriptFlags[i] = (font.Script != nullptr && std::strcmp(font.Script, kJapaneseScript) == 0) ? 0 : 1;
    FontList.PitchClasses[i] = PitchClass(font.PitchAndFamily);
    return 1;
}

int32_t InitFontList() {
    // Old blocks must go first, or the first pass would try to store instead of count.
    FreeListBlocks();
    platform::EnumerateFontFamilies(OnEnumFontFamily, nullptr);
    const int32_t counted = FontList.Count;
    // At least one byte each, so that an empty list still has its blocks
    // and the second pass stores rather than counts.
    const size_t entries = counted > 0 ? static_cast<size_t>(counted) : 1;
    FontList.Names = static_cast<char**>(std::calloc(entries, sizeof(char*)));
    FontList.ScriptFlags = static_cast<uint8_t*>(std::calloc(entries, 1));
    FontList.PitchClasses = static_cast<uint8_t*>(std::calloc(entries, 1));
    // The second pass uses Count as its write position, so it starts again from 0.
    FontList.Count = 0;
    if (FontList.Names == nullptr || FontList.ScriptFlags == nullptr || FontList.PitchClasses == nullptr) {
        // Start-up goes on with an empty list, and the slots still get their defaults.
        FreeListBlocks();
    } else {
        // The counted number, not the allocated one: when nothing was counted, the spare entry
        // stays unused.
        FontList.Capacity = counted;
        platform::EnumerateFontFamilies(OnEnumFontFamily, nullptr);
    }

    for (int32_t slot = 0; slot < kFontSlotCount; ++slot) {
        // FindFontByName writes to the current slot, so the loop moves it along. A slot for which
        // no preferred face is installed keeps entry 0.
        CurrentFontSlot = slot;
        FontSlots[slot].FontEntry = 0;
        for (const char* face : kPreferredFaces)
            if (FindFontByName(face) != 0) break;
    }
    CurrentFontSlot = 0;
    // Comes after the choice of entries because the font descriptions copy the current slot's face
    // name. That is slot 0 here, and the same search has given all the slots the same entry.
    return InitFontSlots();
}

// Leaves FontEntry alone, so the chosen faces survive a reset of the other settings.
int32_t InitFontSlots() {
    FillTables();
    for (FontSlot& slot : FontSlots) {
        ReleasePreparedObjects(slot);
        slot.CharSize = 20;
        slot.CharHeight = 20;
        slot.Bold = 0;
        slot.TextColor = 0xFFFFFF;
        slot.GradientColor = 0xFFFFFF;
        slot.GradientDirection = 1;
        slot.GlyphOrientation = 0;
        slot.Smooth = 1;
        slot.BlendOnto = 0;

        slot.BitmapHeader = platform::GlyphBitmapHeader{};
        slot.BitmapHeader.Size = 40;
        slot.BitmapHeader.Width = 0;
        slot.BitmapHeader.Height = 0;
        slot.BitmapHeader.Planes = 1;
        slot.BitmapHeader.BitCount = 1;
        slot.BitmapHeader.Compression = 0;  // BI_RGB
        std::memset(slot.BitmapHeader.Colors[0], 0, 4);
        // Three bytes only: colour 1 becomes white and its fourth byte stays 0. Colour 0 is black,
        // the ink.
        std::memset(slot.BitmapHeader.Colors[1], 255, 3);

        // Frees the description of an earlier run; at first start the pointer is null.
        std::free(slot.Description);
        slot.Description = static_cast<platform::FontDescription*>(std::calloc(1, sizeof(platform::FontDescription)));
        // This slot is left without a description; the others are still set up.
        if (slot.Description == nullptr) continue;
        slot.Description->Weight = platform::kWeightNormal;
        slot.Description->Escapement = 0;
        slot.Description->CharSet = platform::kDefaultCharset;
        // The block is zero-filled and its last byte is never written, so a name cut short still
        // ends in a zero.
        std::strncpy(slot.Description->FaceName, GetSlotFontName(), sizeof slot.Description->FaceName - 1);
    }
    return 0;
}

int32_t SetFontSlot(int32_t slot) {
    if (slot >= 0 && slot < kFontSlotCount) CurrentFontSlot = slot;
    return 0;
}

// 1 when the entry was taken, 0 when the index is outside the list and the slot is unchanged.
int32_t SelectFontByIndex(int32_t index) {
    if (index < 0 || index >= FontList.Count) return 0;
    Current().FontEntry = static_cast<uint32_t>(index);
    return 1;
}

int32_t FindFontByName(const char* name) {
    if (name == nullptr) return 0;
    for (int32_t i = 0; i < FontList.Count; ++i) {
        // An exact byte comparison, case included. Of two equal names the first wins.
        if (std::strcmp(FontList.Names[i], name) == 0) {
            Current().FontEntry = static_cast<uint32_t>(i);
            return 1;
        }
    }
    return 0;
}

int32_t SelectFontByName(const char* name) { return FindFontByName(name); }

const char* GetSlotFontName() { return GetFontName(static_cast<int32_t>(Current().FontEntry)); }
int32_t GetSlotFontIndex() { return static_cast<int32_t>(Current().FontEntry); }

uint8_t GetSlotFontPitchClass() {
    const uint32_t entry = Current().FontEntry;
    // Without an entry the system's choice of font is measured by its ink.
    return entry < static_cast<uint32_t>(FontList.Count) ? FontList.PitchClasses[entry] : 1;
}

const char* GetFontName(int32_t index) {
    return index >= 0 && index < FontList.Count ? FontList.Names[index] : "";
}

uint8_t GetFontScriptFlag(int32_t index) {
    // An index outside the list gets the same answer as a font of another script.
    return index >= 0 && index < FontList.Count ? FontList.ScriptFlags[index] : 1;
}

int32_t GetFontCount() { return FontList.Count; }

void ReleaseFontSlots() {
    for (FontSlot& slot : FontSlots) {
        ReleasePreparedObjects(slot);
        std::free(slot.Description);
        // Cleared so that a later start or second release does not free the block again.
        slot.Description = nullptr;
    }
}

void ReleaseFontList() {
    ReleaseFontSlots();
    FreeListBlocks();
    CurrentFontSlot = 0;
}
