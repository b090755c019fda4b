/*
 * Plays a Theora movie by letting an external decoder pull the file's bytes and write picture rows
 * through four callbacks, then copying each new picture into a layer. OpenOgvMovie loads the
 * library, the file and both decoders; StepTheoraMovie turns elapsed time into a frame number and
 * asks for that frame. OgvPlayer and TheoraLibTable hold all that must live between calls. The
 * decoders have to be freed while the library is still loaded, and the file image has to outlive
 * them because the read callback serves it. CloseTheoraMovie keeps that order, but its callers
 * clear OgvLayer and OgvPlaying.
 */
#include "sound/movies/theora_movie.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/errors/message_box.h"
#include "core/files/resource_locator.h"
#include "core/files/paths.h"
#include "core/object_tree.h"
#include "image/layer_image.h"
#include "platform/time_api.h"
#include "render/dirty_rect.h"

OgvPlayerState OgvPlayer;
TheoraLibTableState TheoraLibTable;
int32_t OgvFrame = 0;
int32_t OgvTotalFrames = 0;
uint32_t OgvStartTime = 0;
uint32_t OgvElapsed = 0;
ObjectNode* OgvLayer = nullptr;
uint8_t OgvPlaying = 0;

namespace {

// "メモリ確保します. OGV_SX = %d, OGV_SY = %d" and "メモリ確保失敗. ..." (Shift-JIS).
constexpr char kAllocatingText[] =
    "\x83\x81\x83\x82\x83\x8a\x8am\x95\xdb\x82\xb5\x82\xdc\x82\xb7. OGV_SX = %d, OGV_SY = %d";
constexpr char kAllocFailedText[] = "\x83\x81\x83\x82\x83\x8a\x8am\x95\xdb\x8e\xb8\x94s. OGV_SX = %d, OGV_SY = %d";
// "DLLの読み込みに失敗しました。"
constexpr char kDllMissingText[] =
    "DLL\x82\xcc\x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
    "B";

// Every entry the engine calls: a library without one of them counts as
// missing, so no call ever goes through a null entry.
constexpr int kCalledEntries[] = {kTheoraMCreate,     kTheoraMFree,      kTheoraMLoad,  kTheoraMDecodeFrame,
                                  kTheoraMSetVReverse, kTheoraMTotalFrame, kTheoraWCreate, kTheoraWFree,
                                  kTheoraWLoad,        kTheoraWNowSample};

// Nothing checks the cast: Fn must match the signature of the entry at that index. Only indices in
// kCalledEntries are sure to be non-null once LoadTheoraLibrary has answered 1.
template <typename Fn>
Fn Entry(int index) {
    return reinterpret_cast<Fn>(TheoraLibTable.entries[index]);
}

// The rows point into the frame buffer, so the table has to go whenever that block may move or be
// freed.
void FreeRowTable() {
    std::free(OgvPlayer.rowTable);
    OgvPlayer.rowTable = nullptr;
}

void FreeFrameBuffer() {
    FreeRowTable();
    std::free(OgvPlayer.frameBuffer);
    OgvPlayer.frameBuffer = nullptr;
    OgvPlayer.frameWidth = OgvPlayer.frameHeight = 0;
}

}  // namespace

// Looks up all the names but insists only on those in kCalledEntries: a library without
// theoralib_m_info still loads, one without theoralib_m_load is unloaded again.
int32_t LoadTheoraLibrary() {
    UnloadTheoraLibrary();
    uint32_t error = 0;
    const platform::LibraryHandle module = platform::LoadLibraryByName(kTheoraLibName, &error);
    if (module == 0) return 0;
    TheoraLibTable.module = module;
    for (int i = 0; i < kTheoraLibEntryCount; ++i)
        TheoraLibTable.entries[i] = platform::GetLibraryEntryByName(module, kTheoraLibEntryNames[i]);
    for (int i : kCalledEntries) {
        if (TheoraLibTable.entries[i] == nullptr) {
            UnloadTheoraLibrary();
            return 0;
        }
    }
    return 1;
}

// Clearing the whole table with the handle leaves no entry pointing into an unloaded library.
void UnloadTheoraLibrary() {
    if (TheoraLibTable.module != 0) platform::FreeLibraryHandle(TheoraLibTable.module);
    TheoraLibTable = TheoraLibTableState{};
}

// Resizes the picture memory and rebuilds the row table. The old table is dropped first, since
// realloc may move the block it points into.
int32_t AllocOgvFrameBuffer(int32_t width, int32_t height) {
    FreeRowTable();
    OgvPlayer.frameWidth = width;
    OgvPlayer.frameHeight = height;
    // A height below 1 is no failure: the old block stays owned, and without a row table
    // OgvRowCallback answers null.
    if (height < 1) return 0;
    ShowMessageBox("", kAllocatingText, width, height);
    uint8_t* block = nullptr;
    // At the largest size, 8192 × 4 × 8192 is 268435456 bytes, which fits 32 bits.
    if (width >= 1 && width <= kOgvMaxSide && height <= kOgvMaxSide) {
        block = static_cast<uint8_t*>(
            std::realloc(OgvPlayer.frameBuffer, static_cast<size_t>(width) * 4u * static_cast<size_t>(height)));
    }
    auto** rows = block != nullptr ? static_cast<uint8_t**>(std::malloc(sizeof(uint8_t*) * static_cast<size_t>(height)))
                                   : nullptr;
    // Exactly one block is still owned here: the new one if realloc succeeded and only the table
    // failed, otherwise the old one, which a failed or skipped realloc leaves valid.
    if (block == nullptr || rows == nullptr) {
        ShowMessageBox("", kAllocFailedText, width, height);
        // No rows of a buffer that is gone: the row callback answers null.
        std::free(block != nullptr ? block : OgvPlayer.frameBuffer);
        OgvPlayer.frameBuffer = nullptr;
        OgvPlayer.frameWidth = OgvPlayer.frameHeight = 0;
        return -1;
    }
    OgvPlayer.frameBuffer = block;
    // Rows follow each other without padding: at width 320, row 2 starts at byte 2560.
    for (int32_t y = 0; y < height; ++y) rows[y] = block + static_cast<size_t>(y) * static_cast<size_t>(width) * 4u;
    OgvPlayer.rowTable = rows;
    return 0;
}

// Serves only the image now held by OgvPlayer and cuts the length at its end: for a 100-byte file,
// 20 bytes asked at position 90 give 10. A bad position, length or pointer gives 0.
int32_t THEORALIB_CALL OgvReadCallback(void* data, void* destination, int32_t position, int32_t length) {
    if (data == nullptr || destination == nullptr || position < 0 || length <= 0) return 0;
    const uint32_t size = OgvPlayer.fileSize;
    if (data != OgvPlayer.fileImage || static_cast<uint32_t>(position) >= size) return 0;
    const uint32_t n = std::min(static_cast<uint32_t>(length), size - static_cast<uint32_t>(position));
    std::memcpy(destination, static_cast<const uint8_t*>(data) + position, n);
    return static_cast<int32_t>(n);
}

int32_t THEORALIB_CALL OgvSizeCallback(void* data) {
    return data != nullptr && data == OgvPlayer.fileImage ? static_cast<int32_t>(OgvPlayer.fileSize) : 0;
}

uint8_t* THEORALIB_CALL OgvRowCallback(void*, int32_t y) {
    if (OgvPlayer.rowTable == nullptr || y < 0 || y >= OgvPlayer.frameHeight) return nullptr;
    return OgvPlayer.rowTable[y];
}

void THEORALIB_CALL OgvResizeCallback(void*, int32_t width, int32_t height) {
    // An unchanged size keeps the block and its rows. A failed allocation cannot be told to the
    // library from here; it shows up as null rows from OgvRowCallback.
    if (width != OgvPlayer.frameWidth || height != OgvPlayer.frameHeight || OgvPlayer.frameBuffer == nullptr)
        AllocOgvFrameBuffer(width, height);
}

int32_t OpenOgvMovie(const char* name) {
    // A movie that plays is replaced whole: its decoders never outlive the
    // library that made them.
    CloseTheoraMovie();
    if (LoadTheoraLibrary() == 0) {
        ShowMessageBox("", kDllMissingText);
        return -1;
    }
    // A 1 by 1 buffer serves until the decoder tells the real size through OgvResizeCallback.
    AllocOgvFrameBuffer(1, 1);
    // The locator rewrites the name it is given: the caller's text stays.
    char path[kPathBytes];
    char lookup[kPathBytes];
    std::strncpy(lookup, name, sizeof lookup - 1);
    lookup[sizeof lookup - 1] = '\0';
    ResourceFile record;
    const int32_t found = ResolveResourceName(&record, path, lookup, kResourceAnyFile);
    if (found != 0) {
        // The library and the small buffer are already held at this point, so each failure from
        // here on closes everything before it returns.
        ReportScriptError(found == 1 ? kErrorFileMissing : kErrorPackUnopenable, 1, name);
        CloseTheoraMovie();
        return -2;
    }
    if (LoadResourceData(&record, path) != 0) {
        FreeResourceData(&record);
        CloseTheoraMovie();
        return -1;
    }
    // OgvPlayer owns the file data from here on, and CloseTheoraMovie frees it.
    OgvPlayer.fileImage = record.data;
    OgvPlayer.fileSize = record.size;
    OgvPlayer.video = Entry<TheoraCreateFn>(kTheoraMCreate)();
    if (OgvPlayer.video != nullptr) {
        // Asks for top-down rows, the order in which the row table and the copy into the layer
        // count them.
        Entry<TheoraSetVReverseFn>(kTheoraMSetVReverse)(OgvPlayer.video, 1);
        Entry<TheoraVideoLoadFn>(kTheoraMLoad)(OgvPlayer.video, OgvPlayer.fileImage, OgvReadCallback,
                                               OgvSizeCallback, OgvPlayer.frameBuffer, OgvRowCallback,
                                               OgvResizeCallback, nullptr);
    }
    OgvPlayer.audio = Entry<TheoraCreateFn>(kTheoraWCreate)();
    if (OgvPlayer.audio != nullptr)
        Entry<TheoraAudioLoadFn>(kTheoraWLoad)(OgvPlayer.audio, OgvPlayer.fileImage, OgvReadCallback, OgvSizeCallback);
    // Without a video decoder the total is 0, so the first StepTheoraMovie ends the movie.
    OgvTotalFrames = OgvPlayer.video != nullptr ? Entry<TheoraCountFn>(kTheoraMTotalFrame)(OgvPlayer.video) : 0;
    return 0;
}

void DecodeMovieFrameToLayer(ObjectNode* layer) {
    if (layer == nullptr || OgvPlayer.video == nullptr || OgvPlayer.frameBuffer == nullptr ||
        TheoraLibTable.module == 0)
        return;
    // Any answer but 1 means no new picture was written, so the layer keeps what it shows.
    if (Entry<TheoraDecodeFrameFn>(kTheoraMDecodeFrame)(OgvPlayer.video, OgvFrame) != 1) return;
    auto* image = static_cast<LayerImage*>(layer->Payload);
    if (image == nullptr || image->CurrentPixels == nullptr) return;
    // The layer is meant to have the movie's size; any other size gets the
    // overlapping corner, row by row, and never a byte outside its block.
    const int32_t rows = std::min(OgvPlayer.frameHeight, image->Height);
    const int32_t width = std::min(OgvPlayer.frameWidth, image->Width);
    if (rows <= 0 || width <= 0) return;
    // Source and target step by their own widths. A 640×480 picture in a 320×240 layer copies 240
    // rows of 1280 bytes, moving 2560 bytes per row in the source and 1280 in the target.
    const size_t source = static_cast<size_t>(OgvPlayer.frameWidth) * 4u;
    const size_t target = static_cast<size_t>(image->Width) * 4u;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(image->CurrentPixels + target * static_cast<size_t>(y),
                    OgvPlayer.frameBuffer + source * static_cast<size_t>(y), static_cast<size_t>(width) * 4u);
    InvalidateLayerRect(layer);
}

// Frees the decoders through the library's own entries first, then the memory they read and wrote,
// and the library last.
void CloseTheoraMovie() {
    if (TheoraLibTable.module != 0) {
        if (OgvPlayer.video != nullptr) Entry<TheoraFreeFn>(kTheoraMFree)(OgvPlayer.video);
        if (OgvPlayer.audio != nullptr) Entry<TheoraFreeFn>(kTheoraWFree)(OgvPlayer.audio);
    }
    OgvPlayer.video = OgvPlayer.audio = nullptr;
    FreeFrameBuffer();
    std::free(OgvPlayer.fileImage);
    OgvPlayer.fileImage = nullptr;
    OgvPlayer.fileSize = 0;
    OgvTotalFrames = 0;
    UnloadTheoraLibrary();
}

void StepTheoraMovie() {
    if (OgvPlaying == 0) return;
    // Unsigned subtraction keeps the elapsed time right even when the millisecond counter wraps
    // past zero.
    OgvElapsed = platform::QueryTimeMs() - OgvStartTime;
    // 30 frames per second, rounded down: 33 ms gives 990 / 1000, frame 0; 34 ms gives frame 1;
    // 1000 ms gives frame 30. Frames are skipped when the engine runs slower than that.
    OgvFrame = static_cast<int32_t>(static_cast<double>(static_cast<uint32_t>(OgvElapsed * 30u)) / 1000.0);
    // Frames count from 0, so reaching the total means the last one is over. The layer keeps the
    // last picture copied into it.
    if (OgvFrame >= OgvTotalFrames) {
        CloseTheoraMovie();
        OgvLayer = nullptr;
        OgvPlaying = 0;
        return;
    }
    DecodeMovieFrameToLayer(OgvLayer);
}

int32_t OgvNowSample() {
    if (TheoraLibTable.module == 0 || OgvPlayer.audio == nullptr) return 0;
    return Entry<TheoraCountFn>(kTheoraWNowSample)(OgvPlayer.audio);
}

void ResetTheoraMovieState() {
    CloseTheoraMovie();
    OgvFrame = 0;
    OgvStartTime = OgvElapsed = 0;
    OgvLayer = nullptr;
    OgvPlaying = 0;
}
