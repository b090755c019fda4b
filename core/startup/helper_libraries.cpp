/*
 * Loads the helper DLLs at run time and forwards compression, PNG, WebP and touch calls to them. A
 * loader first frees what it loaded before, clears its table, then fills it with entry pointers
 * found by ordinal or by name. A wrapper tests the pointer it needs before the call and returns a
 * failure value or a default when it is null; some also report the missing library.
 * FreeHelperLibraries empties the tables again, after which the wrappers behave as if nothing had
 * been loaded.
 */
#include "core/startup/helper_libraries.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"

ZlibDllTable ZlibDllEntries = {};
SnappyDllTable SnappyDllEntries = {};
PngDllTable PngDllEntries = {};
WebpLibraryTable WebpLibrary = {};
TouchDllTable TouchDllEntries = {};

// Holds the entries without the gaps between the ordinal ranges: 3 + 21 + 56 = 80 slots are
// filled, so kEmoteEntryCount must not be smaller.
platform::LibraryEntry EmoteEntryTable[kEmoteEntryCount] = {};
// Says that the library is loaded, not that each entry was found, so a pointer from GetEmoteEntry
// still needs a null test.
uint8_t EmoteAvailable = 0;
platform::LibraryHandle EmoteLibrary = 0;

namespace {

constexpr const char* kZlibDllName = "RAVOD.DLL";
constexpr const char* kSnappyDllName = "VUROZ.DLL";
constexpr const char* kPngDllName = "ZADOV.DLL";
constexpr const char* kWebpDllName = "REDID.DLL";
constexpr const char* kTouchDllName = "vttch.dll";
constexpr const char* kEmoteDriverName = "emotedriver.dll";
constexpr const char* kEmoteDllName = "VTEmote.dll";

// "<name> エラーです。\r\n\r\nエラー番号 = %d\r\n\r\n%s", shown with an empty caption.
constexpr const char* kZlibLoadFailed =
    "RAVOD.DLL \x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42\r\n\r\n"
    "\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86 = %d\r\n\r\n%s";
constexpr const char* kSnappyLoadFailed =
    "VUROZ.DLL \x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42\r\n\r\n"
    "\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86 = %d\r\n\r\n%s";
constexpr const char* kPngLoadFailed =
    "ZADOV.DLL \x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42\r\n\r\n"
    "\x83\x47\x83\x89\x81\x5b\x94\xd4\x8d\x86 = %d\r\n\r\n%s";

// "<entry> が見つかりません。", shown without a caption.
#define VT_NOT_FOUND " \x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42"
constexpr const char* kZlibEntryMissing = "RAVOD_PRELOAD" VT_NOT_FOUND;
constexpr const char* kPngPreloadMissing = "ZADOV_PRELOAD" VT_NOT_FOUND;
constexpr const char* kPngLoadMissing = "ZADOV_LOAD" VT_NOT_FOUND;
constexpr const char* kPngEndMissing = "ZADOV_END" VT_NOT_FOUND;
constexpr const char* kSnappyUncompressMissing = "VURoz_Uncompress" VT_NOT_FOUND;
constexpr const char* kSnappyCompressMissing = "VURoz_Compress" VT_NOT_FOUND;
constexpr const char* kSnappyUncompressedLengthMissing = "VURoz_UncompressedLength" VT_NOT_FOUND;
#undef VT_NOT_FOUND

// The ordinal ranges of VTEmote.dll, in the order of EmoteEntryTable.
struct OrdinalRange {
    uint16_t first, last;
};
// Order and bounds decide the slot numbers: ordinal 1 is slot 0, 101 is slot 3 and 201 is slot 24.
// A changed range moves the slots of those after it.
constexpr OrdinalRange kEmoteOrdinals[] = {{1, 3}, {101, 121}, {201, 256}};

// The cast is unchecked: Entry must match the signature and calling convention of the function
// behind the ordinal, or the call itself goes wrong.
template <typename Entry>
Entry ByOrdinal(platform::LibraryHandle library, uint16_t ordinal) {
    return reinterpret_cast<Entry>(platform::GetLibraryEntryByOrdinal(library, ordinal));
}

// Has the same unchecked cast as ByOrdinal, so the name and Entry must be changed together.
template <typename Entry>
Entry ByName(platform::LibraryHandle library, const char* name) {
    return reinterpret_cast<Entry>(platform::GetLibraryEntryByName(library, name));
}

// Loads a library by its bare name; on failure shows the library's box with
// the system's error number and text (empty caption).
platform::LibraryHandle LoadOrShowBox(const char* name, const char* failureText) {
    uint32_t error = 0;
    platform::LibraryHandle library = platform::LoadLibraryByName(name, &error);
    if (library == 0) {
        char systemText[512];
        platform::FormatSystemErrorText(error, systemText, sizeof systemText);
        // failureText is the format string, so each load-failure text must keep %d for the number
        // before %s for the system's text.
        ShowMessageBox("", failureText, static_cast<int>(error), systemText);
    }
    return library;
}

void ReportMissing(const char* libraryName) { ReportError(kHelperLibraryMissingError, 1, libraryName); }

// Only the handle is reset. Entry pointers in the same table still lead into the freed library
// until the caller clears them.
void FreeSlot(platform::LibraryHandle& library) {
    if (library == 0) return;
    platform::FreeLibraryHandle(library);
    library = 0;
}

}  // namespace

// ---------------------------------------------------------------- loading

void LoadZlibLibrary() {
    // The handle lives inside the table, so it is freed before the table is cleared; the other way
    // round it would be lost and the library would stay loaded.
    FreeSlot(ZlibDllEntries.module);
    ZlibDllEntries = {};
    ZlibDllEntries.module = LoadOrShowBox(kZlibDllName, kZlibLoadFailed);
    if (ZlibDllEntries.module == 0) return;
    ZlibDllEntries.uncompress = ByOrdinal<ZlibUncompressEntry>(ZlibDllEntries.module, 1);
    // A missing entry shows a box but does not end the load: the other entry stays usable, and
    // only the wrapper for this one fails.
    if (ZlibDllEntries.uncompress == nullptr) ShowMessageBox(nullptr, "%s", kZlibEntryMissing);
    ZlibDllEntries.compress = ByOrdinal<ZlibCompressEntry>(ZlibDllEntries.module, 2);
    if (ZlibDllEntries.compress == nullptr) ShowMessageBox(nullptr, "%s", kZlibEntryMissing);
}

void LoadPngLibrary() {
    FreeSlot(PngDllEntries.module);
    PngDllEntries = {};
    PngDllEntries.module = LoadOrShowBox(kPngDllName, kPngLoadFailed);
    if (PngDllEntries.module == 0) return;
    platform::LibraryHandle module = PngDllEntries.module;
    PngDllEntries.preload = ByOrdinal<PngPreloadEntry>(module, 1);
    if (PngDllEntries.preload == nullptr) ShowMessageBox(nullptr, "%s", kPngPreloadMissing);
    PngDllEntries.load = ByOrdinal<PngLoadEntry>(module, 2);
    if (PngDllEntries.load == nullptr) ShowMessageBox(nullptr, "%s", kPngLoadMissing);
    PngDllEntries.end = ByOrdinal<PngEndEntry>(module, 3);
    if (PngDllEntries.end == nullptr) ShowMessageBox(nullptr, "%s", kPngEndMissing);
    // The writer and the bounded preload are our own additions: a library
    // without them still reads PNG files, so their absence shows nothing.
    PngDllEntries.write = ByOrdinal<PngWriteEntry>(module, 4);
    PngDllEntries.preloadSized = ByOrdinal<PngPreloadSizedEntry>(module, 5);
}

bool LoadSnappyLibrary() {
    FreeSlot(SnappyDllEntries.module);
    SnappyDllEntries = {};
    SnappyDllEntries.module = LoadOrShowBox(kSnappyDllName, kSnappyLoadFailed);
    if (SnappyDllEntries.module == 0) return false;
    platform::LibraryHandle module = SnappyDllEntries.module;
    SnappyDllEntries.compressedLength = ByName<SnappyCompressedLengthEntry>(module, "VURoz_CompressedLength");
    SnappyDllEntries.compress = ByName<SnappyCompressEntry>(module, "VURoz_Compress");
    SnappyDllEntries.uncompress = ByName<SnappyUncompressEntry>(module, "VURoz_Uncompress");
    SnappyDllEntries.uncompressedLength =
        ByName<SnappyUncompressedLengthEntry>(module, "VURoz_UncompressedLength");
    // A missing compressedLength shows no box, because SnappyMaxCompressedLength then computes the
    // bound itself.
    if (SnappyDllEntries.uncompress == nullptr) ShowMessageBox(nullptr, "%s", kSnappyUncompressMissing);
    if (SnappyDllEntries.compress == nullptr) ShowMessageBox(nullptr, "%s", kSnappyCompressMissing);
    if (SnappyDllEntries.uncompressedLength == nullptr)
        ShowMessageBox(nullptr, "%s", kSnappyUncompressedLengthMissing);
    // True means that the module was loaded, even if entries are missing; those show up later as
    // failures of the single wrappers.
    return true;
}

// All three loads are tried whatever the earlier ones gave, so each missing library shows its own
// box. Only the Snappy result reaches the caller, which stops the start on false.
bool LoadHelperLibraries() {
    LoadZlibLibrary();
    LoadPngLibrary();
    return LoadSnappyLibrary();
}

void LoadTouchLibrary(int32_t osVersionCode) {
    FreeSlot(TouchDllEntries.module);
    TouchDllEntries = {};
    // With a lower version code or no library the table stays empty and no box appears;
    // TouchGestureAvailable then answers false.
    if (osVersionCode < 80) return;
    uint32_t error = 0;
    platform::LibraryHandle module = platform::LoadLibraryByName(kTouchDllName, &error);
    if (module == 0) return;
    TouchDllEntries.module = module;
    TouchDllEntries.dllVersion = ByName<TouchVersionEntry>(module, "VTTCH_DLLVersion");
    TouchDllEntries.decodeGesture = ByName<TouchDecodeGestureEntry>(module, "VTTCH_DecodeGesture");
    TouchDllEntries.registerTouchWindow = ByName<TouchRegisterEntry>(module, "VTTCH_RegisterTouchWindow");
    TouchDllEntries.unregisterTouchWindow = ByName<TouchUnregisterEntry>(module, "VTTCH_UnregisterTouchWindow");
    TouchDllEntries.touchInfo = ByName<TouchInfoEntry>(module, "VTTCH_TouchInfo");
}

void LoadWebpLibrary() {
    FreeSlot(WebpLibrary.module);
    WebpLibrary = {};
    uint32_t error = 0;
    platform::LibraryHandle module = platform::LoadLibraryByName(kWebpDllName, &error);
    // A missing library is silent here. WebpEncode reports it when a picture is to be written,
    // while the reading wrappers just return -1.
    if (module == 0) return;
    WebpLibrary.module = module;
    WebpLibrary.version = ByOrdinal<WebpVersionEntry>(module, 1);
    WebpLibrary.getInfo = ByOrdinal<WebpGetInfoEntry>(module, 2);
    WebpLibrary.decodeInto = ByOrdinal<WebpDecodeIntoEntry>(module, 3);
    WebpLibrary.encode = ByOrdinal<WebpEncodeEntry>(module, 4);
    WebpLibrary.loaded = 1;
}

void LoadEmoteLibrary() {
    FreeSlot(EmoteLibrary);
    // Cleared before the early returns, so after a failed reload GetEmoteEntry gives null instead
    // of a pointer into the freed library.
    EmoteAvailable = 0;
    std::memset(EmoteEntryTable, 0, sizeof EmoteEntryTable);
    // VTEmote.dll is only a wrapper: without the vendor's driver it is useless.
    uint32_t error = 0;
    platform::LibraryHandle driver = platform::LoadLibraryByName(kEmoteDriverName, &error);
    if (driver == 0) return;
    // The driver was loaded only to see that it is present, so its handle is given back at once.
    platform::FreeLibraryHandle(driver);
    platform::LibraryHandle module = platform::LoadLibraryByName(kEmoteDllName, &error);
    if (module == 0) return;
    EmoteLibrary = module;
    // The index runs on across the ranges: ordinal 3 goes to slot 2 and ordinal 101 to slot 3.
    // EmoteEntryIndex has to count in the same way.
    int index = 0;
    for (const OrdinalRange& range : kEmoteOrdinals)
        for (uint16_t ordinal = range.first; ordinal <= range.last; ++ordinal)
            EmoteEntryTable[index++] = platform::GetLibraryEntryByOrdinal(module, ordinal);
    EmoteAvailable = 1;
}

// Pointers obtained from GetEmoteEntry must not be used after this call, since the code behind
// them may be unloaded.
void FreeHelperLibraries() {
    FreeSlot(TouchDllEntries.module);
    FreeSlot(SnappyDllEntries.module);
    FreeSlot(PngDllEntries.module);
    FreeSlot(ZlibDllEntries.module);
    if (EmoteAvailable != 0) FreeSlot(EmoteLibrary);
    if (WebpLibrary.loaded != 0) FreeSlot(WebpLibrary.module);
    // Clearing the tables drops the entry pointers too; left in place, they would pass the null
    // tests of the wrappers and lead into freed libraries.
    TouchDllEntries = {};
    SnappyDllEntries = {};
    PngDllEntries = {};
    ZlibDllEntries = {};
    WebpLibrary = {};
    EmoteAvailable = 0;
    EmoteLibrary = 0;
    std::memset(EmoteEntryTable, 0, sizeof EmoteEntryTable);
}

// Adds up the sizes of the ranges passed over. For ordinal 205 the base is 3 + 21 = 24 and the
// offset 4, so the slot is 28. An ordinal in a gap, such as 50, gives -1.
int EmoteEntryIndex(uint32_t ordinal) {
    int base = 0;
    for (const OrdinalRange& range : kEmoteOrdinals) {
        if (ordinal >= range.first && ordinal <= range.last) return base + static_cast<int>(ordinal - range.first);
        base += range.last - range.first + 1;
    }
    return -1;
}

// Null covers three cases: an ordinal outside the ranges, a library that is not loaded, and an
// entry the library lacks.
platform::LibraryEntry GetEmoteEntry(uint32_t ordinal) {
    int index = EmoteEntryIndex(ordinal);
    if (index < 0 || EmoteAvailable == 0) return nullptr;
    return EmoteEntryTable[index];
}

// ---------------------------------------------------------------- calls

int32_t ZlibUncompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    // Unlike ZlibCompress, this reports nothing: the caller learns of the missing library from the
    // return value and the zero length alone.
    if (ZlibDllEntries.uncompress == nullptr) {
        *dstLen = 0;
        return kZlibLibraryMissing;
    }
    return ZlibDllEntries.uncompress(dst, dstLen, src, srcLen);
}

int32_t ZlibCompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen, int32_t level) {
    if (ZlibDllEntries.compress == nullptr) {
        ReportMissing(kZlibDllName);
        *dstLen = 0;
        return kZlibLibraryMissing;
    }
    return ZlibDllEntries.compress(dst, dstLen, src, srcLen, level);
}

size_t SnappyMaxCompressedLength(size_t length) {
    // Snappy's worst-case bound, with the division rounding down: 600 bytes give 32 + 600 + 100 =
    // 732.
    if (SnappyDllEntries.compressedLength == nullptr) return 32 + length + length / 6;
    return SnappyDllEntries.compressedLength(length);
}

int32_t SnappyCompress(const uint8_t* input, size_t inputLen, uint8_t* output, size_t* outputLen) {
    if (SnappyDllEntries.compress == nullptr) {
        ReportMissing(kSnappyDllName);
        *outputLen = 0;
        return 1;
    }
    return SnappyDllEntries.compress(input, inputLen, output, outputLen);
}

int32_t SnappyUncompress(const uint8_t* compressed, size_t compressedLen, uint8_t* output, size_t* outputLen) {
    // Fails with the same values as SnappyCompress but without an error report, so the caller has
    // to check the result.
    if (SnappyDllEntries.uncompress == nullptr) {
        *outputLen = 0;
        return 1;
    }
    return SnappyDllEntries.uncompress(compressed, compressedLen, output, outputLen);
}

int32_t SnappyUncompressedLength(const uint8_t* compressed, size_t compressedLen, size_t* result) {
    // The zero keeps a caller from sizing a buffer by a leftover value.
    if (SnappyDllEntries.uncompressedLength == nullptr) {
        *result = 0;
        return 1;
    }
    return SnappyDllEntries.uncompressedLength(compressed, compressedLen, result);
}

// First of three calls: the size found here lets the caller provide the pixels for PngLoad, and
// PngEnd closes the sequence. No handle passes between them, so the library itself holds the open
// picture, and one picture should be finished before the next is begun.
int32_t PngPreload(const char* name, const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                   uint8_t* noAlpha) {
    *width = *height = 0;
    *noAlpha = 0;
    // A preload succeeds only when the load and end that must follow exist.
    bool canFinish = PngDllEntries.load != nullptr && PngDllEntries.end != nullptr;
    // The sized entry is preferred when the library has it; on the plain path size is not passed
    // on.
    if (canFinish && PngDllEntries.preloadSized != nullptr)
        return PngDllEntries.preloadSized(name, data, size, width, height, noAlpha);
    if (canFinish && PngDllEntries.preload != nullptr)
        return PngDllEntries.preload(name, data, width, height, noAlpha);
    ReportMissing(kPngDllName);
    return kPngLibraryMissing;
}

int32_t PngLoad(uint32_t* pixels, int32_t height, int32_t stride) {
    if (PngDllEntries.load == nullptr) {
        ReportMissing(kPngDllName);
        return -1;
    }
    return PngDllEntries.load(pixels, height, stride);
}

void PngEnd() {
    // Does nothing without the entry, so clean-up code can call it unconditionally.
    if (PngDllEntries.end != nullptr) PngDllEntries.end();
}

int32_t PngWrite(void* file, const uint32_t* pixels, int32_t width, int32_t height, uint8_t hasAlpha,
                 int32_t level) {
    // Also reached with a library that reads PNG files but lacks the writer; the loader kept quiet
    // about that, so the report comes here.
    if (PngDllEntries.write == nullptr) {
        ReportMissing(kPngDllName);
        return -1;
    }
    return PngDllEntries.write(file, pixels, width, height, hasAlpha, level);
}

int32_t WebpGetInfo(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height) {
    *width = *height = 0;
    if (WebpLibrary.getInfo == nullptr) return -1;
    // The library signals failure with 0, the reverse of this wrapper's result. The sizes are
    // zeroed again because the library may have written them before failing.
    if (WebpLibrary.getInfo(data, size, width, height) == 0) {
        *width = *height = 0;
        return -1;
    }
    return 0;
}

int32_t WebpDecodeInto(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width, int32_t height) {
    if (WebpLibrary.decodeInto == nullptr) return -1;
    // Turns the library's non-zero success into 0, as WebpGetInfo does.
    return WebpLibrary.decodeInto(data, pixels, size, width, height) != 0 ? 0 : -1;
}

int32_t WebpEncode(const uint32_t* pixels, uint8_t* output, int32_t width, int32_t height, int32_t method,
                   int32_t quality) {
    if (WebpLibrary.encode == nullptr) {
        ReportMissing(kWebpDllName);
        // Failure is 0 here, not the -1 of the two reading wrappers.
        return 0;
    }
    return WebpLibrary.encode(pixels, output, width, height, method, quality);
}

// WebpEncode is given no buffer size, so its output must be large enough beforehand. This allows
// four bytes a pixel plus a fifth, and at least 1048576 bytes: 640 by 480 gives about 1474560,
// while 100 by 100 would need 48000 and gets the minimum.
size_t WebpOutputCapacity(int32_t width, int32_t height) {
    // Computed in double because the product of large sizes would overflow 32-bit integers.
    double bytes = static_cast<double>(width) * height * 4 * 1.2;
    // A zero or negative product becomes 0, since converting a negative double to size_t is
    // undefined.
    size_t capacity = bytes > 0 ? static_cast<size_t>(bytes) : 0;
    return capacity > 1048576 ? capacity : 1048576;
}

bool TouchGestureAvailable() { return TouchDllEntries.decodeGesture != nullptr; }

int32_t DecodeTouchGesture(uintptr_t wParam, intptr_t lParam) {
    // TouchGestureAvailable tests the same pointer, so a caller can find out beforehand whether an
    // answer of 0 comes from the library.
    if (TouchDllEntries.decodeGesture == nullptr) return 0;
    return TouchDllEntries.decodeGesture(wParam, lParam);
}
