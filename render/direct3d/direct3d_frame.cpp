/*
 * Draws a tree of layer images with Direct3D and reads the rendered pixels back into system
 * memory. A frame checks the device, clears the back buffer, walks the tree from the shown layer
 * set and turns each drawable layer into textured quads, one per tile, with a shader pass when a
 * mask or cross-fade picture applies. RendererState supplies the device, effect and surfaces to
 * every step, while GpuTargetMode and CaptureLayer decide whether a frame is drawn and where it
 * ends up. The effect has to be begun before a quad can open one of its passes, and it is ended
 * before the scene is.
 */
#include "render/direct3d/direct3d_frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "render/direct3d/blend_states.h"
#include "render/direct3d/direct3d_device.h"
#include "render/direct3d/emote_players.h"
#include "render/direct3d/quad_geometry.h"
#include "render/dirty_rect.h"
#include "render/window_records.h"

uint8_t GpuRedrawRequest = 0;
// 0 draws through the effect and only while CaptureLayer is set; other values draw without
// beginning the effect and skip the read-back.
uint8_t GpuTargetMode = 0;
// The layer whose own pixels receive the finished frame in target mode 0.
ObjectNode* CaptureLayer = nullptr;

namespace {

using platform::D3dHandle;

constexpr size_t kPathWorkBytes = 1024;

D3dHandle Device() { return RendererState.Direct3DDevice; }
D3dHandle TextureOf(const LayerImage* image, int slot) { return reinterpret_cast<D3dHandle>(image->Textures[slot]); }
// While EmoteAvailable is 0, an image of kind 2 is placed and drawn like an ordinary layer.
bool IsEmotePicture(const LayerImage* image) { return image->TextureKind == 2 && EmoteAvailable != 0; }
int32_t LogicalWidth() { return WindowRecords[0].LogicalWidth; }
int32_t LogicalHeight() { return WindowRecords[0].LogicalHeight; }

// Clears to black with alpha 0, so parts that no layer covers read back as transparent.
void ClearTarget() {
    if (!platform::D3dClear(Device(), 0x00000000u)) Trace("d3d", "D3D Clear Error.");
}

void EndEffect() {
    if (RendererState.ShaderEffect != 0) platform::D3dEffectEnd(RendererState.ShaderEffect);
}

void EndSceneAndEffect() {
    EndEffect();
    if (!platform::D3dEndScene(Device())) Trace("d3d", "D3D EndScene Error.");
}

// Stage 0 holds the layer's picture and stage 1 the mask or cross-fade picture, so both get the
// same filters. The &= form still makes the later calls after one has failed.
void SetSamplerFilters() {
    for (uint32_t s = 0; s < 2; ++s) {
        bool ok = platform::D3dSetSamplerState(Device(), s, d3d::kSampMagFilter, d3d::kTexFilterLinear);
        ok &= platform::D3dSetSamplerState(Device(), s, d3d::kSampMinFilter, d3d::kTexFilterLinear);
        ok &= platform::D3dSetSamplerState(Device(), s, d3d::kSampMipFilter, d3d::kTexFilterPoint);
        if (!ok) Trace("d3d", "SetSamplerState Error.");
    }
}

void BeginEffectAndFilters() {
    if (RendererState.ShaderEffect != 0 && !platform::D3dEffectBegin(RendererState.ShaderEffect))
        Trace("d3d", "HLSL Begin Error.");
    SetSamplerFilters();
}

// The image of the layer a mask or cross-fade path names: 0 with none when
// no such layer exists, -1 when the path is refused.
int32_t FindPathImage(const char* path, LayerImage** out) {
    *out = nullptr;
    // A missing path is no error: the layer is simply drawn without a second picture.
    if (path == nullptr || path[0] == '\0') return 0;
    char resolved[kPathWorkBytes];
    // The -1 makes DrawSpriteTree stop at this layer, unlike a path that merely finds nothing.
    if (ResolveObjectPath(resolved, sizeof resolved, path, GraphicsFolder, 0) < 0) return -1;
    if (ObjectNode* node = FindObjectByPath(GraphicsRoot, resolved, 0); node != nullptr)
        *out = static_cast<LayerImage*>(node->Payload);
    return 0;
}

// The character is drawn by its player into the image's first texture.
void DrawEmoteCharacter(LayerImage* image) {
    const D3dHandle level = platform::D3dGetTextureSurface(TextureOf(image, 0), 0);
    // Static, so a failure that repeats every frame is traced once per run.
    static bool reported = false;
    if (level == 0 || !platform::D3dSetRenderTarget(Device(), level)) {
        if (!reported) Trace("d3d", "SetRenderTarget Error.");
        reported = true;
    }
    // Alpha 0 keeps the area around the character transparent when the texture is later drawn as a
    // quad.
    if (!platform::D3dClear(Device(), 0x00808080u)) Trace("d3d", "D3D Clear Error.");
    // Half of a value stored in hundredths: 40000 gives 400, then 200.
    const double x = static_cast<double>(image->TextureParameters[2]) / 100 * 0.5;
    const double y = static_cast<double>(image->TextureParameters[3]) / 100 * 0.5;
    EmoteSetPosition(image, static_cast<float>(-x), static_cast<float>(y));
    // 10000 stands for full size and becomes 1.0; only ScaleX is used, for both directions.
    EmoteSetScale(image, static_cast<float>(static_cast<double>(image->ScaleX) / 10000));
    // Hundredths of a degree become radians with the sign reversed: 9000 gives about -1.571.
    EmoteSetRotation(image, static_cast<float>(-(image->TextureFactors[2] * 3.1415927410125732 / 180 / 100)));
    const double w = RendererState.SurfaceSize[0], h = RendererState.SurfaceSize[1];
    // Moves the origin from the top left corner to the centre of the surface. With a surface 1280
    // wide, XHundredths 64000 and x 200, the result is 640 - 200 - 640 = -200.
    SetEmoteTransforms(RendererState.SurfaceSize[0], RendererState.SurfaceSize[1],
                       static_cast<float>(static_cast<double>(image->XHundredths) / 100 - x - w * 0.5),
                       static_cast<float>(static_cast<double>(image->YHundredths) / 100 - y - h * 0.5), 0.0f);
    // The time gathered since the last draw is spent here and set back to zero, so drawing again
    // does not advance the player twice by the same amount.
    for (EmotePlayerSlot& slot : EmotePlayerSlots) {
        if (slot.Image != image || slot.AccumulatedMs == 0.0f) continue;
        AdvanceEmotePlayer(image, slot.AccumulatedMs);
        slot.AccumulatedMs = 0.0f;
    }
    DrawEmotePlayer(image);
    // The rest of the tree is drawn to the back buffer, so it must be the target again before the
    // walk goes on.
    platform::D3dSetRenderTarget(Device(), RendererState.BackBufferSurface);
    platform::D3dRelease(level);
}

// The read-back reaches the capture layer's own pixels: a toned copy is
// made again from them by the compositor.
void CaptureIntoLayer(ObjectNode* node) {
    auto* image = static_cast<LayerImage*>(node->Payload);
    if (image == nullptr || image->OwnPixels == nullptr) return;
    // Only a layer of exactly the logical size is filled; another size keeps its old pixels.
    if (image->Width != LogicalWidth() || image->Height != LogicalHeight()) return;
    CaptureBackBuffer(RendererState.BackBufferSurface, image->OwnPixels, image->Width, image->Height);
    // The adjusted copy may be the same block as OwnPixels, which must survive because
    // CurrentPixels is pointed at it below.
    if (image->AdjustedCopy != nullptr && image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    image->AdjustedCopy = nullptr;
    image->AdjustmentStamp = 0;
    image->CurrentPixels = image->OwnPixels;
}

}  // namespace

int32_t RenderFrameD3D() {
    if (GpuTargetMode == 0 && CaptureLayer == nullptr) return 0;
    // Comes before any surface handle is used, because a rebuild can replace the handles in
    // RendererState.
    if (!CheckDeviceLoss()) return 0;
    // With target mode 1 there is no offscreen target of its own: the back
    // buffer stays the target and nothing is read back.
    platform::D3dSetRenderTarget(Device(), RendererState.BackBufferSurface);
    ClearTarget();
    if (!platform::D3dBeginScene(Device())) Trace("d3d", "D3D BeginScene Error.");
    if (GpuTargetMode == 0) BeginEffectAndFilters();
    // The result is ignored, so a walk that stops early still reaches the matching end calls.
    DrawSpriteTree(WindowRecords[0].ShownLayerSet);
    if (GpuTargetMode == 0) EndEffect();
    if (!platform::D3dEndScene(Device())) Trace("d3d", "D3D EndScene Error.");
    if (GpuTargetMode != 0) return 0;
    // Read back after EndScene, when all of the frame's drawing has been submitted.
    if (CaptureLayer != nullptr) CaptureIntoLayer(CaptureLayer);
    return 0;
}

// Draws the children of a node, not the node's own picture, which must still have pixels or
// nothing below it is drawn. Returns -1 when a mask or cross-fade path at this level is refused.
int32_t DrawSpriteTree(ObjectNode* node) {
    if (node == nullptr) return 0;
    const auto* own = static_cast<const LayerImage*>(node->Payload);
    if (own == nullptr || own->CurrentPixels == nullptr) return 0;
    ObjectNode* child = node->FirstChild;
    for (uint32_t i = 0; child != nullptr && i < node->ChildCount; ++i, child = child->NextSibling) {
        // A child's own subtree is drawn first and so lies beneath the child's picture. This
        // happens before the visibility test, so hiding a child does not by itself hide its
        // subtree.
        if (child->Group != 0) DrawSpriteTree(child);
        auto* image = static_cast<LayerImage*>(child->Payload);
        if (image == nullptr) return 0;
        // A hidden or fully transparent layer is skipped and its siblings go on, whereas a missing
        // payload or missing pixels ends this level.
        if (image->TextureKind == 0 || image->Visible == 0 || image->Opacity == 0) continue;
        if (image->CurrentPixels == nullptr) return 0;
        if (IsEmotePicture(image)) {
            // Without its player or its texture there is nothing to draw with.
            if (image->EmotePlayer == nullptr || image->Textures[0] == nullptr) continue;
            // The player fills the image's first texture, which the quad call below then draws
            // like any other.
            DrawEmoteCharacter(image);
        }
        LayerImage* mask = nullptr;
        LayerImage* fade = nullptr;
        if (FindPathImage(image->MaskPath, &mask) < 0) return -1;
        if (FindPathImage(image->CrossFadePath, &fade) < 0) return -1;
        DrawLayerQuadD3D(image, mask, fade, 1, image->BlendMode);
    }
    return 0;
}

// Draws one image tile by tile, with at most one second picture. Returns 0 when there is nothing
// to draw and -1 when setting up or drawing a tile fails.
int32_t DrawLayerQuadD3D(LayerImage* image, LayerImage* mask, LayerImage* fade, int32_t useOpacity, int32_t mode) {
    if (image == nullptr || image->Textures[0] == nullptr || Device() == 0) return 0;
    // Positions, scales and angles are stored in hundredths: XHundredths 12345 is 123.45 pixels,
    // and ScaleX 10000 is 100 percent.
    double x = static_cast<double>(image->XHundredths) / 100;
    double y = static_cast<double>(image->YHundredths) / 100;
    double sx = static_cast<double>(image->ScaleX) / 100;
    double sy = static_cast<double>(image->ScaleY) / 100;
    double yaw = image->TextureFactors[0] / 100.0, pitch = image->TextureFactors[1] / 100.0,
           roll = image->TextureFactors[2] / 100.0;
    const double cx = static_cast<double>(image->TextureParameters[0]) / 100;
    const double cy = static_cast<double>(image->TextureParameters[1]) / 100;
    // DrawEmoteCharacter has already put position, scale and rotation into the texture, so
    // applying them here would count them twice.
    if (IsEmotePicture(image)) {
        x = y = 0;
        sx = sy = 100;
        yaw = pitch = roll = 0;
    }
    const uint32_t o = useOpacity != 0 ? static_cast<uint32_t>(std::clamp<int32_t>(image->Opacity, 0, 255)) : 0;
    const uint32_t colour = BlendVertexColour(mode, o);
    const D3dHandle device = Device();
    const D3dHandle effect = RendererState.ShaderEffect;
    if (!platform::D3dSetPixelShaderNone(device)) Trace("d3d", "SetPixelShader Error.");

    // Pass1 masks, Pass0 cross-fades; the other picture must have a tile in
    // every slot this image draws, or the pass would sample nothing.
    const int tiles = image->TileColumns * image->TileRows;
    // Tiles are compared by slot number over this image's own count, because the loop below pairs
    // slot with slot.
    auto hasTiles = [&](const LayerImage* other) {
        if (other == nullptr) return false;
        for (int i = 0; i < tiles; ++i)
            if (other->Textures[i] == nullptr) return false;
        return true;
    };
    // A mask wins over a cross-fade. Requiring a vagueness above 0 also keeps the division by it
    // below valid; with 0, the cross-fade picture gets its chance instead.
    const bool maskPass = hasTiles(mask) && image->MaskVagueness > 0;
    const bool fadePass = !maskPass && hasTiles(fade);
    const LayerImage* second = maskPass ? mask : fadePass ? fade : nullptr;
    // Without an effect no pass runs, but the second picture is still bound to stage 1 and
    // ApplyBlendState is told of it.
    const bool passOn = second != nullptr && effect != 0;
    if (passOn && !platform::D3dEffectBeginPass(effect, maskPass ? 1 : 0)) Trace("d3d", "BeginPass Error.");

    int32_t result = 0;
    // Direct3D 9 puts pixel centres on whole coordinates, so the quad moves back by half a pixel
    // to line texels up with pixels: an unscaled 256-pixel tile at 0 spans -0.5 to 255.5.
    double top = y - 0.5;
    for (int row = 0; row < image->TileRows && result == 0; ++row) {
        double left = x - 0.5;
        const uint32_t h = image->TileHeights[row];
        const double dh = sy * h / 100;
        for (int column = 0; column < image->TileColumns; ++column) {
            const uint32_t w = image->TileWidths[column];
            // Slots run row by row: with 3 columns, row 1 and column 2 give slot 5.
            const int slot = row * image->TileColumns + column;
            // At 50 percent, a tile 256 wide covers 128 pixels.
            const double dw = sx * w / 100;
            QuadPlacement p{left, top, dw, dh, w, h, colour, yaw, pitch, roll, cx, cy};
            QuadVertex quad[4];
            BuildQuad(p, quad);
            const D3dHandle stage1 = second != nullptr ? TextureOf(second, slot) : 0;
            if (!platform::D3dSetTexture(device, 2, 0) || !platform::D3dSetTexture(device, 0, TextureOf(image, slot)) ||
                !platform::D3dSetTexture(device, 1, stage1)) {
                Trace("d3d", "SetTexture Error.");
                result = -1;
                // Leaves the columns; the non-zero result then stops the rows, and the pass is
                // still closed after the loops.
                break;
            }
            if (!ApplyBlendState(device, mode, o, stage1 != 0)) {
                Trace("d3d", "SetRenderState Error.");
                result = -1;
                break;
            }
            if (passOn) {
                platform::D3dEffectSetTexture(effect, "VT_Texture1", TextureOf(image, slot));
                platform::D3dEffectSetTexture(effect, "VT_Texture2", stage1);
                // Opacity 128 gives 0.5, and 255 gives just under 1.
                platform::D3dEffectSetFloat(effect, "VT_AlphaVal", static_cast<float>(image->Opacity / 256.0));
                if (maskPass) {
                    const double v = image->MaskVagueness;
                    // The threshold is scaled by the vagueness: threshold 128 with vagueness 64
                    // gives 128 * (4 + 128) / 65536, about 0.258.
                    platform::D3dEffectSetFloat(effect, "VT_FadeVal",
                                                static_cast<float>(image->MaskThreshold * (256.0 / v + 128) / 65536));
                    platform::D3dEffectSetFloat(effect, "VT_FadeVal2", static_cast<float>(v));
                } else {
                    platform::D3dEffectSetFloat(effect, "VT_FadeVal", static_cast<float>(image->CrossFadeAmount / 256.0));
                }
                // Values set inside an open pass reach the device only through this call, so it
                // must come before the draw, for each tile.
                if (!platform::D3dEffectCommitChanges(effect)) Trace("d3d", "CommitChanges Error.");
            }
            if (!platform::D3dDrawQuad(device, quad, sizeof(QuadVertex))) {
                Trace("d3d", "DrawPrimitiveUP E2.");
                result = -1;
                break;
            }
            left += dw;
        }
        top += dh;
    }
    if (passOn) platform::D3dEffectEndPass(effect);
    return result;
}

// Copies a render target into a tightly packed block of 32-bit pixels, which must hold width *
// height * 4 bytes. Returns 0 even on failure; a failure up to the lock is traced and leaves the
// block untouched.
int32_t CaptureBackBuffer(uintptr_t surface, uint8_t* pixels, int32_t width, int32_t height) {
    if (Device() == 0) {
        Trace("d3d", "VT_D3DDevice Error.");
        return 0;
    }
    if (surface == 0 || pixels == nullptr) {
        Trace("d3d", "VT_BACKBUFFER Error.");
        return 0;
    }
    if (RendererState.ReadbackSurface == 0) {
        Trace("d3d", "VT_OffSuf_LAYER Error.");
        return 0;
    }
    // The render targets and the read-back surface have the device's size
    // from set-up, which the logical size may have left since (a rebuild
    // follows at the next pass): a picture of another size gets the part
    // both cover, and transparent black where the device drew nothing.
    const int32_t surfaceWidth = RendererState.SurfaceSize[0];
    const int32_t surfaceHeight = RendererState.SurfaceSize[1];
    // A render target in another format than the read-back surface (16-bit
    // textures) is read through a surface of its own format and converted.
    const uint32_t format = platform::D3dSurfaceFormat(surface);
    bool read = false;
    // A format of 0 also takes the direct read.
    if (format == BackBufferFormat || format == 0) {
        read = platform::D3dGetRenderTargetData(Device(), surface, RendererState.ReadbackSurface);
    } else if (const D3dHandle matching = platform::D3dCreateSystemSurface(
                   Device(), static_cast<uint32_t>(surfaceWidth), static_cast<uint32_t>(surfaceHeight), format);
               matching != 0) {
        // The conversion runs only after a successful read, and the temporary surface is released
        // either way.
        read = platform::D3dGetRenderTargetData(Device(), surface, matching) &&
               platform::D3dLoadSurfaceFromSurface(RendererState.ReadbackSurface, matching, d3d::kFilterBox);
        platform::D3dRelease(matching);
    }
    if (!read) {
        Trace("d3d", "GetRenderTargetData Error.");
        return 0;
    }
    platform::D3dLockedRect locked{};
    if (!platform::D3dLockSurface(RendererState.ReadbackSurface, platform::kD3dLockReadOnly, &locked)) {
        Trace("d3d", "LockRect Error.");
        return 0;
    }
    const int32_t w = std::max(width, 0), h = std::max(height, 0);
    // For a 1280 x 720 surface and a 1600 x 900 picture, 720 rows copy 5120 bytes and clear the
    // other 1280, and the last 180 rows are cleared whole.
    const int32_t rows = std::clamp(surfaceHeight, 0, h);
    const size_t stride = static_cast<size_t>(w) * 4;
    const size_t copied = static_cast<size_t>(std::clamp(surfaceWidth, 0, w)) * 4;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        const size_t from = y < rows ? copied : 0;
        // Source rows are Pitch bytes apart, which may be more than the visible width, while rows
        // in the block follow each other directly.
        if (from != 0) std::memcpy(row, locked.Bits + static_cast<size_t>(y) * locked.Pitch, from);
        std::memset(row + from, 0, stride - from);
    }
    if (!platform::D3dUnlockSurface(RendererState.ReadbackSurface)) Trace("d3d", "UnlockRect Error.");
    return 0;
}

// Renders the source layer alone, without children, mask or cross-fade, into the capture texture
// and makes the result the target's picture. Returns 0 on every path.
int32_t CaptureLayerToCg(ObjectNode* source, ObjectNode* target) {
    if (Device() == 0 || RendererState.BackBufferSurface == 0 || RendererState.CaptureTexture == 0) {
        Trace("d3d", "GETSS no device.");
        return 0;
    }
    auto* s = source != nullptr ? static_cast<LayerImage*>(source->Payload) : nullptr;
    auto* t = target != nullptr ? static_cast<LayerImage*>(target->Payload) : nullptr;
    if (s == nullptr || t == nullptr) return 0;
    const D3dHandle level = platform::D3dGetTextureSurface(RendererState.CaptureTexture, 0);
    if (level == 0 || !platform::D3dSetRenderTarget(Device(), level)) {
        Trace("d3d", "GETSS SetRenderTarget Error 1.");
        platform::D3dRelease(level);
        return 0;
    }
    ClearTarget();
    if (!platform::D3dBeginScene(Device())) Trace("d3d", "D3D BeginScene Error.");
    BeginEffectAndFilters();
    DrawLayerQuadD3D(s, nullptr, nullptr, 1, s->BlendMode);
    EndSceneAndEffect();
    const int32_t w = LogicalWidth(), h = LogicalHeight();
    // Checked before anything is allocated or installed, so the target keeps its present picture.
    if (w > kMaxImageSide) {
        ShowMessageBox("", kImageTooLargeText, w, h);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        platform::D3dRelease(level);
        return 0;
    }
    // Zeroed: a failing read-back leaves a transparent picture, not garbage.
    uint8_t* block = AllocZeroed(PixelBlockBytes(w, h));
    if (block == nullptr) {
        ReportError(kErrorFileOutOfMemory, 1);
        platform::D3dRelease(level);
        return 0;
    }
    // The new block goes in first because the read-back writes through t->OwnPixels, which must
    // already have the size w x h.
    InstallCgPixels(t, block, w, h);
    InvalidateLayerRect(target);
    // The capture surface is the source here, so its reference is held until the read is done.
    CaptureBackBuffer(level, t->OwnPixels, w, h);
    platform::D3dRelease(level);
    return 0;
}
