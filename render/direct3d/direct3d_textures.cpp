/*
 * Cuts layer images into grids of texture tiles and fills the tiles from pixels in memory. An
 * upload and a paste both describe their job in a TextureUploadBlock and pass it to
 * CreateImageTextures, which makes new textures in mode 0 and writes into the existing ones in
 * mode 1. For an ordinary picture a tile travels from the source image to TileStagingBuffer, then
 * to a system-memory surface, then to the texture. The staging buffer is one shared global, so two
 * uploads must not overlap. The grid is recomputed from the stored size and limits, so these must
 * stay as they were when the tiles were made.
 */
#include "render/direct3d/direct3d_textures.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "image/layer_image.h"
#include "render/direct3d/direct3d_device.h"

namespace {

// "エラー"
constexpr char kErrorCaption[] = "\x83G\x83\x89\x81[";
// "テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n一度ゲームを終了してから[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。"
constexpr char kTextureFailedText[] = "\x83" "e\x83N\x83X\x83`\x83\x83\x82\xf0\x90\xb6\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B\r\nVRAM\x97" "e\x97\xca\x95s\x91\xab\x82\xcc\x89\xc2\x94\x5c\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\r\n\r\n\x81\xa6\x89\xf0\x8c\x88\x95\xfb\x96@\r\n\x88\xea\x93x\x83Q\x81[\x83\x80\x82\xf0\x8fI\x97\xb9\x82\xb5\x82\xc4\x82\xa9\x82\xe7[\x83G\x83\x93\x83W\x83\x93\x90\xdd\x92\xe8.exe]\x82\xf0\x8bN\x93\xae\x82\xb5\x82\xc4\x92\xb8\x82\xab\x81" "A\x83Q\x81[\x83\x80\x89\xe6\x96\xca\x82\xcc\x95`\x89\xe6\x95\xfb\x96@\x82\xcc\x8d\x80\x96\xda\x82\xf0\x81y CPU(\x83o\x83" "C\x83\x8a\x83j\x83" "A) \x81z\x82\xc9\x83Z\x83" "b\x83g\x82\xb5\x82\xc4\r\n\x8bN\x93\xae\x82\xb5\x92\xbc\x82\xb5\x82\xc4\x82\xa2\x82\xbd\x82\xbe\x82\xaf\x82\xea\x82\xce\x93\xae\x8d\xec\x82\xa2\x82\xbd\x82\xb5\x82\xdc\x82\xb7\x81" "B";
// "メモリ不足エラー."
constexpr char kStagingMemoryText[] = "\x83\x81\x83\x82\x83\x8a\x95s\x91\xab\x83G\x83\x89\x81[.";
// "サーフェス転送失敗。"
constexpr char kTransferFailedText[] = "\x83T\x81[\x83t\x83" "F\x83X\x93]\x91\x97\x8e\xb8\x94s\x81" "B";

// Exactly one tile of 1024 x 1024 at four bytes a pixel (4,194,304 bytes), so the buffer is
// allocated once and grows again only for a larger tile, such as 2048 x 1024 with 8 MiB.
constexpr size_t kInitialStagingBytes = 4u << 20;

using platform::D3dHandle;

// Filled by the caller, read by CreateImageTextures.
struct TextureUploadBlock {
    float HalfWidth;
    float HalfHeight;
    // Size of the target, from which the grid is computed. In a paste the source may be smaller or
    // larger than this.
    int32_t Width;
    int32_t Height;
    uint8_t Carried;
    // 0 means no limit from the image itself; the device maximum and the settings' limits still
    // apply.
    uint32_t TileWidthLimit;
    uint32_t TileHeightLimit;
    // The same image as Target for an upload, another one for a paste. Its pixels are not read for
    // an E-mote picture.
    const LayerImage* Source;
    LayerImage* Target;
};

// One tile's pixels before the upload; only grows, kept for the run.
std::vector<uint8_t> TileStagingBuffer;

// False means the memory could not be had; the buffer then keeps its former size and contents, so
// a later, smaller tile can still use it.
bool GrowStagingBuffer(size_t bytes) {
    if (TileStagingBuffer.size() >= bytes) return true;
    try {
        TileStagingBuffer.resize(std::max(bytes, kInitialStagingBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Doubles from 16 until the size covers what remains, then lowers it to each limit in force. With
// 300 left and no limits this gives 512; with a limit of 256 it gives 256, and the caller comes
// back for the other 44, which get a tile of 64. A limit that is not a power of two passes through
// as it is.
uint32_t TileSide(int32_t remaining, int32_t deviceMax, int32_t settingsLimit, uint32_t blockLimit) {
    uint32_t size = 16;
    while (size < static_cast<uint32_t>(remaining) && size < 8192) size <<= 1;
    if (deviceMax > 0) size = std::min(size, static_cast<uint32_t>(deviceMax));
    if (settingsLimit > 0) size = std::min(size, static_cast<uint32_t>(settingsLimit));
    if (blockLimit > 0) size = std::min(size, blockLimit);
    return std::max(size, 1u);
}

// A picture of kind 2 counts as E-mote only while the library is available; otherwise it is
// handled as an ordinary picture and needs pixels of its own.
bool IsEmotePicture(const LayerImage* image) { return image->TextureKind == 2 && EmoteAvailable != 0; }

// Records the size and limits that ReloadTreeTextures and PasteSpriteToTexture later rebuild the
// same grid from. The halves lose their fraction: a width of 801 gives 400.5 and is stored as 400.
void FinishUpload(const TextureUploadBlock& block) {
    LayerImage* t = block.Target;
    t->TextureParameters[0] = static_cast<int64_t>(block.HalfWidth);
    t->TextureParameters[1] = static_cast<int64_t>(block.HalfHeight);
    t->Width = block.Width;
    t->Height = block.Height;
    t->AllocatedWidth = block.Width;
    t->AllocatedHeight = block.Height;
    t->UploadCarried = 0;
    t->TileWidthLimit = block.TileWidthLimit;
    t->TileHeightLimit = block.TileHeightLimit;
}

// The tile at (x0, y0) of w x h into the staging buffer: the source's
// pixels where the source and the target both reach, transparent black
// elsewhere (the margins of the last column and row).
void GatherTile(const TextureUploadBlock& block, int32_t x0, int32_t y0, uint32_t w, uint32_t h) {
    const LayerImage* s = block.Source;
    const int64_t reachX = std::min<int64_t>(block.Width, s->Width);
    const int64_t reachY = std::min<int64_t>(block.Height, s->Height);
    // Pixels per row that exist for this tile. A 700 wide image under a limit of 512 has columns
    // of 512 and 256; the second starts at 512, so 188 pixels are copied and 68 stay transparent.
    // A tile wholly to the right of the source gets 0.
    const int64_t copy = std::clamp<int64_t>(reachX - x0, 0, w);
    // The buffer still holds the previous tile, so without this clearing its pixels would show in
    // the margins.
    std::memset(TileStagingBuffer.data(), 0, static_cast<size_t>(w) * 4 * h);
    for (uint32_t y = 0; y < h && y0 + static_cast<int64_t>(y) < reachY; ++y) {
        const uint8_t* from = s->CurrentPixels + ((y0 + static_cast<int64_t>(y)) * s->Width + x0) * 4;
        std::memcpy(TileStagingBuffer.data() + static_cast<size_t>(y) * w * 4, from, static_cast<size_t>(copy) * 4);
    }
}

// The staging buffer into level 0 of the texture through a system-memory
// surface. false: the tile was skipped.
bool TransferTile(D3dHandle texture, uint32_t w, uint32_t h) {
    const D3dHandle device = RendererState.Direct3DDevice;
    const D3dHandle level = platform::D3dGetTextureSurface(texture, 0);
    if (level == 0) {
        Trace("d3d", "Err.%d texture level %d surface", 2, 0);
        return false;
    }
    // The detour is needed because a render target texture cannot be locked and written directly.
    const D3dHandle staging = platform::D3dCreateSystemSurface(device, w, h, BackBufferFormat);
    if (staging == 0) {
        Trace("d3d", "SYSTEMMEM allocation failed.");
        platform::D3dRelease(level);
        return false;
    }
    bool ok = false;
    platform::D3dLockedRect locked{};
    if (!platform::D3dLockSurface(staging, 0, &locked)) {
        Trace("d3d", "CTG LockRect Error.");
        ShowMessageBoxText(kErrorCaption, kTransferFailedText);
    } else {
        // Row by row, because the surface's pitch may be larger than the w * 4 bytes of a staging
        // row.
        for (uint32_t y = 0; y < h; ++y)
            std::memcpy(locked.Bits + static_cast<size_t>(y) * locked.Pitch,
                        TileStagingBuffer.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
        if (!platform::D3dUnlockSurface(staging)) {
            Trace("d3d", "CTG UnlockRect Error.");
            ShowMessageBoxText(kErrorCaption, kTransferFailedText);
        } else if (SixteenBitTextures != 0) {
            // With 16-bit textures the formats of staging surface and texture differ.
            // UpdateSurface copies without converting, so this path uses the filtering load, with
            // dithering if the option is set.
            const uint32_t filter = d3d::kFilterBox | (TextureDitherOption != 0 ? d3d::kFilterDitherDiffusion : 0);
            ok = platform::D3dLoadSurfaceFromSurface(level, staging, filter);
        } else {
            ok = platform::D3dUpdateSurface(device, staging, level);
            if (!ok) Trace("d3d", "UpdateSurface failed.");
        }
    }
    // Reached after a failed lock, unlock or copy as well, so both surfaces are given back on each
    // path from here.
    platform::D3dRelease(staging);
    platform::D3dRelease(level);
    return ok;
}

// Mode 0 drops the old textures before the grid is checked, so a refused grid leaves the image
// with none. A tile that cannot be filled makes the result -1 but the remaining tiles are still
// tried, whereas a texture that cannot be created ends the work at once.
int32_t CreateImageTextures(const TextureUploadBlock& block, int mode) {
    LayerImage* t = block.Target;
    if (mode == 0) ReleaseImageTextures(t);
    TileGrid grid;
    int32_t rest = 0;
    switch (ComputeTileGrid(block.Width, block.Height, block.TileWidthLimit, block.TileHeightLimit, &grid, &rest)) {
        case TileGridResult::Ok: break;
        case TileGridResult::TooManyColumns:
            ShowMessageBoxText(nullptr, "TXNUM Overflow Error.");
            return -1;
        case TileGridResult::TooManyRows:
        case TileGridResult::TooManyTiles:
            // More tiles than the image has texture slots are refused like
            // too many rows: the image keeps no textures.
            ShowMessageBox("", "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d", block.Width, block.Height, rest);
            return -1;
    }
    const bool emote = IsEmotePicture(t);
    // An E-mote picture is drawn into rather than uploaded, so it gets a single tile of the
    // surface's size, whatever its own size is.
    if (emote) {
        grid.Columns = grid.Rows = 1;
        grid.Widths[0] = static_cast<uint32_t>(RendererState.SurfaceSize[0]);
        grid.Heights[0] = static_cast<uint32_t>(RendererState.SurfaceSize[1]);
    }
    // Both counts fit a byte, since an accepted grid has at most 31 of each.
    t->TileColumns = static_cast<uint8_t>(grid.Columns);
    t->TileRows = static_cast<uint8_t>(grid.Rows);
    std::copy(std::begin(grid.Widths), std::end(grid.Widths), t->TileWidths);
    std::copy(std::begin(grid.Heights), std::end(grid.Heights), t->TileHeights);

    int32_t result = 0;
    int32_t y0 = 0;
    for (int32_t row = 0; row < grid.Rows; ++row) {
        int32_t x0 = 0;
        const uint32_t h = grid.Heights[row];
        for (int32_t column = 0; column < grid.Columns; ++column) {
            const uint32_t w = grid.Widths[column];
            // Slots run row by row: in a grid of 3 columns, row 1, column 2 is slot 5. Anything
            // that reads Textures has to use the same column count.
            const int slot = row * grid.Columns + column;
            const bool staged = GrowStagingBuffer(static_cast<size_t>(w) * 4 * h);
            if (!staged) ShowMessageBoxText("", kStagingMemoryText);
            if (staged && !emote) GatherTile(block, x0, y0, w, h);
            if (mode == 0) {
                const D3dHandle texture =
                    platform::D3dCreateRenderTargetTexture(RendererState.Direct3DDevice, w, h, TextureFormat);
                if (texture == 0) {
                    ShowMessageBoxText("", kTextureFailedText);
                    // The slots from here on stay null from the release above.
                    // PasteSpriteToTexture looks for such gaps before it writes.
                    return -1;
                }
                t->Textures[slot] = reinterpret_cast<void*>(texture);
            }
            if (!emote) {
                const auto texture = reinterpret_cast<D3dHandle>(t->Textures[slot]);
                if (!staged || texture == 0 || !TransferTile(texture, w, h)) result = -1;
            }
            // Advances even when the tile failed, so that the next one still takes its pixels from
            // the right place.
            x0 += static_cast<int32_t>(w);
        }
        y0 += static_cast<int32_t>(h);
    }
    FinishUpload(block);
    return result;
}

}  // namespace

TileGridResult ComputeTileGrid(int32_t width, int32_t height, uint32_t tileWidthLimit, uint32_t tileHeightLimit,
                               TileGrid* grid, int32_t* restHeight) {
    *grid = TileGrid{};
    *restHeight = 0;
    // The last tile may overshoot, which makes the rest negative and ends the loop: 5000 under a
    // limit of 2048 gives 2048, 2048 and 1024. A width of 0 gives no columns and still counts as
    // Ok.
    for (int32_t remaining = width; remaining > 0;) {
        uint32_t size = TileSide(remaining, MaxTextureWidth, TileLimitWidth, tileWidthLimit);
        // Replaces the size from TileSide, limits included. As 512 exceeds the whole width, the
        // loop ends with this one column.
        if (width < 512 && grid->Columns == 0) size = 512;
        grid->Widths[grid->Columns++] = size;
        remaining -= static_cast<int32_t>(size);
        // Tested after the entry is stored, so the index stays within the 32 entries, and an image
        // that needs exactly 32 columns is refused too.
        if (grid->Columns == 32) return TileGridResult::TooManyColumns;
    }
    for (int32_t remaining = height; remaining > 0;) {
        const uint32_t size = TileSide(remaining, MaxTextureHeight, TileLimitHeight, tileHeightLimit);
        grid->Heights[grid->Rows++] = size;
        remaining -= static_cast<int32_t>(size);
        if (grid->Rows == 32) {
            *restHeight = remaining;
            return TileGridResult::TooManyRows;
        }
    }
    // Each side can be within its own bound and the product still too large: 20 x 20 makes 400
    // tiles.
    if (grid->Columns * grid->Rows > kTextureTileSlots) return TileGridResult::TooManyTiles;
    return TileGridResult::Ok;
}

int32_t UploadImageTextures(LayerImage* image, uint8_t carried, uint32_t tileWidthLimit, uint32_t tileHeightLimit) {
    if (image == nullptr) return -1;
    TextureUploadBlock block{};
    block.Width = image->Width;
    block.Height = image->Height;
    block.HalfWidth = static_cast<float>(image->Width) * 0.5f;
    block.HalfHeight = static_cast<float>(image->Height) * 0.5f;
    block.Carried = carried;
    block.TileWidthLimit = tileWidthLimit;
    block.TileHeightLimit = tileHeightLimit;
    block.Source = image;
    block.Target = image;
    // Without a device the size and limits are still stored, so that a later reload in mode 2 has
    // them.
    if (RendererState.Direct3DDevice == 0) {
        FinishUpload(block);
        return 0;
    }
    if (!IsEmotePicture(image) && image->CurrentPixels == nullptr) return -1;
    if (CreateImageTextures(block, 0) != 0) {
        Trace("d3d", "VT_PASTESPRITE Error.");
        return -1;
    }
    return 0;
}

int32_t PasteSpriteToTexture(ObjectNode* source, ObjectNode* target) {
    const auto* s = source != nullptr ? static_cast<const LayerImage*>(source->Payload) : nullptr;
    auto* t = target != nullptr ? static_cast<LayerImage*>(target->Payload) : nullptr;
    if (s == nullptr || t == nullptr || s->CurrentPixels == nullptr || RendererState.Direct3DDevice == 0) return -1;
    // Only an existing grid can be written into.
    if (t->TextureKind == 0 || t->TileColumns == 0 || t->TileRows == 0 || IsEmotePicture(t)) return -1;
    // A creation that broke off leaves null slots although the counts are already set.
    for (int i = 0; i < t->TileColumns * t->TileRows; ++i)
        if (t->Textures[i] == nullptr) return -1;
    TextureUploadBlock block{};
    block.Width = t->Width;
    block.Height = t->Height;
    // Taken from the stored parameters, not from the width, so that FinishUpload writes back the
    // values the target had.
    block.HalfWidth = static_cast<float>(t->TextureParameters[0]);
    block.HalfHeight = static_cast<float>(t->TextureParameters[1]);
    block.Carried = t->UploadCarried;
    block.TileWidthLimit = t->TileWidthLimit;
    block.TileHeightLimit = t->TileHeightLimit;
    block.Source = s;
    block.Target = t;
    // The grid of the same size and limits is the one the tiles were made for.
    TileGrid grid;
    int32_t rest = 0;
    // CreateImageTextures computes this grid again and numbers the slots by its column count. If
    // the device maximum or the settings' limits have changed since the upload, the counts can
    // differ and tiles would land in the wrong slots.
    if (ComputeTileGrid(block.Width, block.Height, block.TileWidthLimit, block.TileHeightLimit, &grid, &rest) !=
            TileGridResult::Ok ||
        grid.Columns != t->TileColumns || grid.Rows != t->TileRows)
        return -1;
    if (CreateImageTextures(block, 1) != 0) {
        Trace("d3d", "VT_PASTESPRITE Error.");
        return -1;
    }
    return 0;
}

void ReleaseImageTextures(LayerImage* image) {
    if (image == nullptr) return;
    // Walks the whole array rather than the grid, so it does not depend on the counts, which it
    // leaves unchanged. Clearing a slot keeps a second call from releasing the same texture twice.
    for (void*& slot : image->Textures) {
        platform::D3dRelease(reinterpret_cast<D3dHandle>(slot));
        slot = nullptr;
    }
}

// Meant to run twice around a device rebuild: mode 1 before it, mode 2 after it. Mode 2 passes the
// limits stored in each image, so it arrives at the grid the image had before, provided the device
// and settings limits are the same.
int32_t ReloadTreeTextures(ObjectNode* group, int32_t mode) {
    if (group == nullptr) return 0;
    const auto* groupImage = static_cast<const LayerImage*>(group->Payload);
    // A group without pixels is passed over together with everything below it.
    if (groupImage == nullptr || groupImage->CurrentPixels == nullptr) return 0;
    ObjectNode* child = group->FirstChild;
    for (uint32_t i = 0; child != nullptr && i < group->ChildCount; ++i, child = child->NextSibling) {
        // Nested groups come first, then the child's own image, since a group can be
        // texture-backed itself.
        if (child->Group != 0) ReloadTreeTextures(child, mode);
        auto* image = static_cast<LayerImage*>(child->Payload);
        if (image == nullptr || image->TextureKind == 0) continue;
        if (image->CurrentPixels == nullptr) return 0;
        if (mode == 1) {
            ReleaseImageTextures(image);
        } else if (mode == 2 &&
                   UploadImageTextures(image, image->UploadCarried, image->TileWidthLimit, image->TileHeightLimit) != 0) {
            Trace("d3d", "[ID:%s] upload error", child->Name != nullptr ? child->Name : "");
            return -1;
        }
    }
    return 0;
}
