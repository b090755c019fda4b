// The calling contract of TheoraLib.dll, the Theora movie decoder the engine
// loads by name when a movie starts. Shared by the engine and by our own
// build of the library (standins/theoralib), so both sides agree on every
// signature. Every entry point and callback takes its arguments on the
// stack, removed by the caller (cdecl), on both 32- and 64-bit builds.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define THEORALIB_CALL __cdecl
#else
#define THEORALIB_CALL
#endif

// The file image handed to the load calls is read only through these two:
// read copies up to len bytes at pos into dst and returns how many.
using TheoraReadFn = int32_t(THEORALIB_CALL*)(void* data, void* dst, int32_t pos, int32_t len);
using TheoraSizeFn = int32_t(THEORALIB_CALL*)(void* data);
// Address of picture row y (0 = top) in the caller's frame buffer, or null
// for a row that must not be written.
using TheoraRowFn = uint8_t*(THEORALIB_CALL*)(void* ctx, int32_t y);
// The picture size, told before any row is written; the caller may move
// its frame buffer, so the library never keeps the buffer address.
using TheoraResizeFn = void(THEORALIB_CALL*)(void* ctx, int32_t width, int32_t height);

using TheoraCreateFn = void*(THEORALIB_CALL*)();
using TheoraFreeFn = void(THEORALIB_CALL*)(void* handle);
using TheoraSetVReverseFn = int32_t(THEORALIB_CALL*)(void* video, int32_t topDown);
// 1 prepared, 0 not a Theora movie or damaged.
using TheoraVideoLoadFn = int32_t(THEORALIB_CALL*)(void* video, void* image, TheoraReadFn read, TheoraSizeFn size,
                                                   uint8_t* frameBuffer, TheoraRowFn row, TheoraResizeFn resize,
                                                   void* ctx);
// 1 when a new picture for the frame was written through the row callback.
using TheoraDecodeFrameFn = int32_t(THEORALIB_CALL*)(void* video, int32_t frame);
using TheoraCountFn = int32_t(THEORALIB_CALL*)(void* handle);
using TheoraAudioLoadFn = int32_t(THEORALIB_CALL*)(void* audio, void* image, TheoraReadFn read, TheoraSizeFn size);

// The 24 names, in the order the engine looks them up.
inline constexpr int kTheoraLibEntryCount = 24;
inline constexpr const char* kTheoraLibEntryNames[kTheoraLibEntryCount] = {
    "theoralib_m_create",     "theoralib_m_free",         "theoralib_m_init",        "theoralib_m_load",
    "theoralib_m_exists",     "theoralib_m_decodeframe",  "theoralib_m_setvrevers",  "theoralib_m_setdecodemode",
    "theoralib_m_nowframe",   "theoralib_m_totalframe",   "theoralib_m_totaltime",   "theoralib_m_info",
    "theoralib_m_comment",    "theoralib_w_create",       "theoralib_w_free",        "theoralib_w_init",
    "theoralib_w_load",       "theoralib_w_exists",       "theoralib_w_decodesample", "theoralib_w_nowsample",
    "theoralib_w_totalsample", "theoralib_w_totaltime",   "theoralib_w_info",        "theoralib_w_comment",
};

enum TheoraLibEntry : int {
    kTheoraMCreate = 0,
    kTheoraMFree = 1,
    kTheoraMLoad = 3,
    kTheoraMDecodeFrame = 5,
    kTheoraMSetVReverse = 6,
    kTheoraMTotalFrame = 9,
    kTheoraWCreate = 13,
    kTheoraWFree = 14,
    kTheoraWLoad = 16,
    kTheoraWNowSample = 19,
};
