/*
 * Loads a layer's image by name and leaves either a finished picture in its record or -1.
 * LoadLayerImage handles empty names and passes the others to LoadImageFile, which resolves the
 * name, picks a reader by file type, releases the file's bytes and finishes the picture. The
 * readers' differing failure codes all become -1 here, so a new reader just has to return nonzero
 * on failure.
 */
#include "image/readers/image_file_reader.h"

#include <cstring>

#include "core/errors/error_report.h"
#include "core/startup/helper_libraries.h"
#include "core/errors/message_box.h"
#include "image/readers/bmp_reader.h"
#include "image/readers/gif_reader.h"
#include "image/readers/jpeg_reader.h"
#include "image/readers/png_reader.h"
#include "image/readers/vcg_reader.h"
#include "image/readers/webp_reader.h"
#include "render/direct3d/emote_players.h"
#include "script/command_handler.h"

namespace {

// "E-mote 読込に失敗しました. = %s"
constexpr char kEmoteLoadFailed[] =
    "E-mote \x93\xc7\x8d\x9e\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd. = %s";

constexpr uint8_t kLayerImageCommand = 1;

using EmoteMotionEntry = int32_t(VT_CDECL*)(void* player, float time, int32_t a, int32_t b);
using EmotePlayerEntry = int32_t(VT_CDECL*)(void* player);

}  // namespace

// The file is loaded before it is refused, so one that cannot be loaded returns without the
// Photoshop report.
int32_t RejectPsd(ResourceFile* file, LayerImage*, const char* path) {
    if (LoadResourceData(file, path) != 0) return -1;
    FreeResourceData(file);
    ReportScriptError(kErrorPhotoshopFile, 1, path);
    return -1;
}

int32_t LoadEmoteData(ResourceFile* file, LayerImage* image, const char* path) {
    uint8_t* block = StartReadPicture(image, 2, 2, path);
    if (block == nullptr) return -1;
    // The character is drawn by the Direct3D pass, never from these pixels.
    std::memset(block, 0, 2 * 2 * 4);
    // Without the library the blank picture counts as success, and the file is not even loaded.
    if (EmoteAvailable == 0) return 0;
    if (LoadResourceData(file, path) != 0) return 1;
    // The record holds one player, so the previous one is released before its replacement is made.
    ReleaseEmotePlayer(image);
    image->TextureKind = 2;
    if (CreateEmotePlayer(image, file->data, file->size) != 0) {
        ShowMessageBox("", kEmoteLoadFailed, path);
        FreeResourceData(file);
        return -1;
    }
    FreeResourceData(file);
    // An entry that is not found is skipped and the load still succeeds. The cast types must match
    // the library's functions, calling convention included.
    if (auto motion = reinterpret_cast<EmoteMotionEntry>(GetEmoteEntry(222)); motion != nullptr)
        motion(image->EmotePlayer, 0.0f, 0, 0);
    if (auto start = reinterpret_cast<EmotePlayerEntry>(GetEmoteEntry(205)); start != nullptr)
        start(image->EmotePlayer);
    return 0;
}

int32_t LoadImageFile(LayerImage* image, char* name) {
    // Resolving may rewrite name, so the spelling the caller gave is kept for the error report.
    // strncpy adds no terminator to a name that fills the buffer, hence the explicit one.
    char given[kPathBytes];
    std::strncpy(given, name, sizeof given - 1);
    given[sizeof given - 1] = '\0';
    char path[kPathBytes] = {};
    ResourceFile file;
    const int32_t found = ResolveResourceName(&file, path, name, kResourceImage);
    if (found == -1) return -1;
    if (found == 1) return MakeEmptyLayerImage(image);
    // Reset before the reader runs, because DecodeGif sets this field to 1 but does not clear it.
    image->HasAlpha = 0;
    int32_t result = 0;
    switch (file.fileType) {
    case kFileTypeBmp: result = ReadBmp(&file, image, path); break;
    case kFileTypePng: result = ReadPngViaDll(&file, image, path); break;
    case kFileTypeVcg: result = ReadVcg(&file, image, path); break;
    case kFileTypePsb: result = LoadEmoteData(&file, image, path); break;
    case kFileTypeWebp: result = ReadWebpViaDll(&file, image, path); break;
    case kFileTypeJpg:
        result = ReadJpeg(&file, image, path);
        // This general report comes in addition to one the reader may already have made, such as
        // for an oversized picture.
        if (result != 0) ReportErrorPlain(kErrorJpegUnreadable, 1);
        break;
    case kFileTypeGif:
        result = ReadGif(&file, image, path);
        if (result != 0) ReportErrorPlain(kErrorGifUnreadable, 1);
        break;
    case kFileTypePsd:
        RejectPsd(&file, image, path);
        // RejectPsd has made its own report, so its result is not needed; the type always counts
        // as failed.
        result = -1;
        break;
    default: {
        const char* command = CommandNameOf(kLayerImageCommand);
        ReportError(kErrorNotAnImage, 1, command, static_cast<const char*>(given));
        result = -1;
        break;
    }
    }
    // A reader that failed may have left its bytes loaded.
    FreeResourceData(&file);
    if (result != 0) return -1;
    // Every JPEG pixel has alpha 255.
    FinishImageRead(image, file.fileType != kFileTypeJpg);
    return 0;
}

int32_t LoadLayerImage(LayerImage* image, char* name) {
    if (name == nullptr || name[0] == '\0') return MakeEmptyLayerImage(image);
    return LoadImageFile(image, name);
}
