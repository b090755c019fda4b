// The engine maker's helper libraries, loaded at run time by name: a
// zlib-style compressor (RAVOD.DLL), a Snappy-style compressor (VUROZ.DLL,
// required), a PNG codec (ZADOV.DLL), a WebP codec (REDID.DLL), the touch
// gesture decoder (vttch.dll) and the E-mote player wrapper (VTEmote.dll).
//
// Every call goes through the safe wrappers below: an entry of a library that
// did not load is never called through; the wrapper fails in order instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/error_texts.h"
#include "platform/library_api.h"

// The libraries export cdecl functions; this matters only for 32-bit x86.
#if defined(__i386__)
#define VT_CDECL __attribute__((cdecl))
#else
#define VT_CDECL
#endif

// ---------------------------------------------------------------- entry types

// RAVOD.DLL. Lengths are 32-bit like zlib's uLongf on Windows. Results follow
// zlib: 0 success, -3 damaged data, -5 destination too small, else failure.
using ZlibUncompressEntry = int32_t(VT_CDECL*)(uint8_t* dst, uint32_t* dstLen, const uint8_t* src,
                                               uint32_t srcLen);
using ZlibCompressEntry = int32_t(VT_CDECL*)(uint8_t* dst, uint32_t* dstLen, const uint8_t* src,
                                             uint32_t srcLen, int32_t level);

// VUROZ.DLL: Snappy's plain function interface, status 0 = success.
using SnappyCompressedLengthEntry = size_t(VT_CDECL*)(size_t length);
using SnappyCompressEntry = int32_t(VT_CDECL*)(const uint8_t* input, size_t inputLen, uint8_t* output,
                                               size_t* outputLen);
using SnappyUncompressEntry = int32_t(VT_CDECL*)(const uint8_t* compressed, size_t compressedLen,
                                                 uint8_t* output, size_t* outputLen);
using SnappyUncompressedLengthEntry = int32_t(VT_CDECL*)(const uint8_t* compressed, size_t compressedLen,
                                                         size_t* result);

// ZADOV.DLL. Preload results: 0 readable, 101 not a PNG it can read, 102
// larger than 8192 in either direction.
using PngPreloadEntry = int32_t(VT_CDECL*)(const char* name, const uint8_t* data, int32_t* width,
                                           int32_t* height, uint8_t* noAlpha);
using PngLoadEntry = int32_t(VT_CDECL*)(uint32_t* pixels, int32_t height, int32_t stride);
using PngEndEntry = void(VT_CDECL*)();
// file is the system handle of a file open for writing (platform::
// CreateFileForWriting), never a C runtime FILE*; 0 = written.
using PngWriteEntry = int32_t(VT_CDECL*)(void* file, const uint32_t* pixels, int32_t width, int32_t height,
                                         uint8_t hasAlpha, int32_t level);
// Preload that knows where the data ends, so a truncated file cannot be read past.
using PngPreloadSizedEntry = int32_t(VT_CDECL*)(const char* name, const uint8_t* data, uint32_t size,
                                                int32_t* width, int32_t* height, uint8_t* noAlpha);

// REDID.DLL. GetInfo and DecodeInto return non-zero on success, Encode the
// number of bytes written (0 = nothing).
using WebpVersionEntry = int32_t(VT_CDECL*)();
using WebpGetInfoEntry = int32_t(VT_CDECL*)(const uint8_t* data, uint32_t size, int32_t* width,
                                            int32_t* height);
using WebpDecodeIntoEntry = int32_t(VT_CDECL*)(const uint8_t* data, uint32_t* pixels, uint32_t size,
                                               int32_t width, int32_t height);
using WebpEncodeEntry = int32_t(VT_CDECL*)(const uint32_t* pixels, uint8_t* output, int32_t width,
                                           int32_t height, int32_t method, int32_t quality);

// vttch.dll
using TouchVersionEntry = int32_t(VT_CDECL*)();
using TouchDecodeGestureEntry = int32_t(VT_CDECL*)(uintptr_t wParam, intptr_t lParam);
using TouchRegisterEntry = int32_t(VT_CDECL*)(uintptr_t window, uint32_t flags);
using TouchUnregisterEntry = int32_t(VT_CDECL*)(uintptr_t window);
using TouchInfoEntry = int32_t(VT_CDECL*)(void* info);

// ---------------------------------------------------------------- tables

struct ZlibDllTable {
    platform::LibraryHandle module;
    ZlibUncompressEntry uncompress;  // ordinal 1
    ZlibCompressEntry compress;      // ordinal 2
};

struct SnappyDllTable {
    platform::LibraryHandle module;
    SnappyCompressedLengthEntry compressedLength;      // "VURoz_CompressedLength"
    SnappyCompressEntry compress;                      // "VURoz_Compress"
    SnappyUncompressEntry uncompress;                  // "VURoz_Uncompress"
    SnappyUncompressedLengthEntry uncompressedLength;  // "VURoz_UncompressedLength"
};

struct PngDllTable {
    platform::LibraryHandle module;
    PngPreloadEntry preload;            // ordinal 1
    PngLoadEntry load;                  // ordinal 2
    PngEndEntry end;                    // ordinal 3
    PngWriteEntry write;                // ordinal 4
    PngPreloadSizedEntry preloadSized;  // ordinal 5, used instead of 1 when present
};

struct WebpLibraryTable {
    uint8_t loaded;  // 0: WebP files are not read
    platform::LibraryHandle module;
    WebpVersionEntry version;        // ordinal 1, never called
    WebpGetInfoEntry getInfo;        // ordinal 2
    WebpDecodeIntoEntry decodeInto;  // ordinal 3
    WebpEncodeEntry encode;          // ordinal 4
};

struct TouchDllTable {
    platform::LibraryHandle module;
    TouchVersionEntry dllVersion;                // "VTTCH_DLLVersion"
    TouchDecodeGestureEntry decodeGesture;       // "VTTCH_DecodeGesture", the only one called
    TouchRegisterEntry registerTouchWindow;      // "VTTCH_RegisterTouchWindow"
    TouchUnregisterEntry unregisterTouchWindow;  // "VTTCH_UnregisterTouchWindow"
    TouchInfoEntry touchInfo;                    // "VTTCH_TouchInfo"
};

extern ZlibDllTable ZlibDllEntries;
extern SnappyDllTable SnappyDllEntries;
extern PngDllTable PngDllEntries;
extern WebpLibraryTable WebpLibrary;
extern TouchDllTable TouchDllEntries;

// E-mote: ordinals 1-3, 101-121 and 201-256 in this order.
inline constexpr int kEmoteEntryCount = 80;
extern platform::LibraryEntry EmoteEntryTable[kEmoteEntryCount];
extern uint8_t EmoteAvailable;
extern platform::LibraryHandle EmoteLibrary;

// ---------------------------------------------------------------- loading

// Start-up step 6: RAVOD.DLL, ZADOV.DLL, then VUROZ.DLL, each with its boxes
// for a missing library or entry. Returns whether VUROZ.DLL loaded (start-up
// stops after the pack scan when it did not).
bool LoadHelperLibraries();
// The three parts of step 6, in case a caller needs them apart.
void LoadZlibLibrary();
void LoadPngLibrary();
bool LoadSnappyLibrary();
// Start-up step 27: vttch.dll and its five named entries when osVersionCode
// is 80 or more; a missing library is skipped silently.
void LoadTouchLibrary(int32_t osVersionCode);
// Start-up step 28: REDID.DLL; a missing library is skipped silently.
void LoadWebpLibrary();
// emotedriver.dll must be loadable, then VTEmote.dll is loaded and its 80
// entries taken; EmoteAvailable := 1 only then.
void LoadEmoteLibrary();
// Shut-down step 10: vttch.dll, VUROZ.DLL, ZADOV.DLL, RAVOD.DLL (each when
// loaded), the E-mote library when EmoteAvailable, REDID.DLL when loaded.
// Every table is cleared afterwards.
void FreeHelperLibraries();

// Index of an E-mote ordinal in EmoteEntryTable, -1 for an ordinal outside it.
int EmoteEntryIndex(uint32_t ordinal);
// The entry for an ordinal; nullptr when the library lacks it or is absent.
platform::LibraryEntry GetEmoteEntry(uint32_t ordinal);

// ---------------------------------------------------------------- calls

// Result of a zlib-style wrapper whose library or entry is missing: neither
// success, damaged data nor a short destination, so callers take their
// general failure road.
inline constexpr int32_t kZlibLibraryMissing = -2;
// Result of PngPreload when ZADOV.DLL cannot decode at all.
inline constexpr int32_t kPngLibraryMissing = 103;
// The error reported by wrappers whose callers have no failure road of their
// own: "[%s]ファイルを\n読み込めませんでした。" with the library's file name.
inline constexpr ErrorCode kHelperLibraryMissingError = kErrorFileUnreadable;

// Wrappers that only return a failure result when their entry is missing,
// because their callers report on their own (and some run on the drawing
// workers, which must not show the error dialog):
int32_t ZlibUncompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen);
int32_t SnappyUncompress(const uint8_t* compressed, size_t compressedLen, uint8_t* output, size_t* outputLen);
// 0 success; non-zero failure with *result = 0.
int32_t SnappyUncompressedLength(const uint8_t* compressed, size_t compressedLen, size_t* result);
// 0 with the size; -1 (width and height 0) when the data is not a WebP picture
// or the library lacks the entry.
int32_t WebpGetInfo(const uint8_t* data, uint32_t size, int32_t* width, int32_t* height);
// 0 decoded; -1 otherwise (never more than width x height pixels are written).
int32_t WebpDecodeInto(const uint8_t* data, uint32_t* pixels, uint32_t size, int32_t width, int32_t height);

// The largest compressed size of length bytes; without the library the
// Snappy bound itself (32 + n + n / 6), so callers can still size buffers.
size_t SnappyMaxCompressedLength(size_t length);

// Wrappers whose callers look at no result: a missing entry also reports
// kHelperLibraryMissingError (fatal) with the library's file name.
int32_t ZlibCompress(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen, int32_t level);
// The output length is 0 after a failure.
int32_t SnappyCompress(const uint8_t* input, size_t inputLen, uint8_t* output, size_t* outputLen);
// 0: width, height and the no-alpha byte are set and PngLoad then PngEnd must
// follow; 101, 102 from the library; kPngLibraryMissing after the report.
int32_t PngPreload(const char* name, const uint8_t* data, uint32_t size, int32_t* width, int32_t* height,
                   uint8_t* noAlpha);
int32_t PngLoad(uint32_t* pixels, int32_t height, int32_t stride);
void PngEnd();
// 0 written; non-zero failure.
int32_t PngWrite(void* file, const uint32_t* pixels, int32_t width, int32_t height, uint8_t hasAlpha,
                 int32_t level);
// Bytes written into output, which must hold WebpOutputCapacity(width, height)
// bytes; 0 when nothing was written.
int32_t WebpEncode(const uint32_t* pixels, uint8_t* output, int32_t width, int32_t height, int32_t method,
                   int32_t quality);
// The output buffer the WebP writer gives the encoder: the larger of
// trunc(width x height x 4 x 1.2) and 1 MB.
size_t WebpOutputCapacity(int32_t width, int32_t height);

// Whether the window procedure may hand gesture messages to vttch.dll.
bool TouchGestureAvailable();
// Non-zero: a gesture was decoded. 0 without the entry.
int32_t DecodeTouchGesture(uintptr_t wParam, intptr_t lParam);
