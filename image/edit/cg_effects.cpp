/*
 * Runs one image effect on a layer's picture and puts the outcome in that layer or in a target
 * layer. ApplyCgEffect checks the request, then RunKernel picks the kernel for the code.
 * Threshold, fill and alpha ramp without a target change the source's pixels directly; in the
 * other cases the kernel fills a new block, which is installed only after it has succeeded. A
 * refused request returns 0 just as a finished one does, while a failed allocation or kernel
 * returns -1.
 */
#include "image/edit/cg_effects.h"

#include <cstdlib>
#include <cstring>

#include "core/object_tree.h"
#include "image/edit/cg_effect_kernels.h"
#include "image/edit/edit_operations_other.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "image/readers/gif_reader.h"
#include "render/compositor/colour_adjust.h"
#include "render/dirty_rect.h"
#include "render/direct3d/emote_players.h"

namespace {

// The payload is cast without a check of its kind, so the node must be one that carries a
// LayerImage.
LayerImage* ImageOf(ObjectNode* node) { return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr; }

// The effects that change the picture where it stands and keep its size.
bool WorksInPlace(int32_t code) {
    // These are the codes whose kernels accept a null result and otherwise write a full-size
    // block. ApplyCgEffect relies on both, so a code belongs here only if its kernel does the
    // same.
    return code == kEffectThreshold || code == kEffectFill || code == kEffectAlphaRamp;
}

bool IsEffectCode(int32_t code) {
    // Keep in step with the switch in RunKernel: a code listed only here would reach the default
    // there, return 0, and have a block installed that no kernel wrote.
    switch (code) {
    case kEffectBrightness: case kEffectWeightedBlur: case kEffectBoxBlurHorizontal: case kEffectBoxBlurVertical:
    case kEffectBoxBlur2D: case kEffectSoftShadowWeighted: case kEffectSoftShadowBox: case kEffectCopyWithAttributes:
    case kEffectCopy: case kEffectShuffle: case kEffectMirror: case kEffectTone: case kEffectThreshold:
    case kEffectMosaic: case kEffectWaveRows: case kEffectWaveColumns: case kEffectWaveBoth: case kEffectFill:
    case kEffectAlphaRamp: case kEffectNegative: case kEffectSaturation: case kEffectFlipVertical: case kEffectSepia:
    case kEffectSwirl:
        return true;
    default:
        return false;
    }
}

// Runs the kernel of code from source into result (none: in place).
int32_t RunKernel(int32_t code, uint8_t* result, LayerImage* image, const EffectRect& r, int32_t p1, int32_t p2,
                  uint8_t fillMode) {
    uint8_t* source = image->OwnPixels;
    switch (code) {
    case kEffectBrightness: AdjustBrightness(result, source, r, p1); return 0;
    case kEffectWeightedBlur: case kEffectBoxBlurHorizontal: case kEffectBoxBlurVertical: case kEffectBoxBlur2D:
    case kEffectSoftShadowWeighted: case kEffectSoftShadowBox:
        // The one branch that can return something other than 0; it passes on the blur's own
        // status.
        return RunBlurKernel(code, result, source, r, p1, image->HasAlpha);
    case kEffectCopyWithAttributes: case kEffectCopy: CopyCgRect(result, source, r); return 0;
    case kEffectShuffle: ShufflePixels2x2(result, source, r, p1); return 0;
    case kEffectMirror: MirrorHorizontal(result, source, r); return 0;
    case kEffectTone:
        ApplyToneRgb(result, source, r.X1, r.Y1, r.X2, r.Y2, r.Width, r.RectWidth, static_cast<uint32_t>(p1));
        return 0;
    case kEffectThreshold: ThresholdCg(result, source, r, p1); return 0;
    case kEffectMosaic: MosaicCg(result, source, r, p1); return 0;
    case kEffectWaveRows: WaveDistort(result, source, r, p1, p2, 1); return 0;
    case kEffectWaveColumns: WaveDistort(result, source, r, p1, p2, 2); return 0;
    case kEffectWaveBoth: WaveDistort(result, source, r, p1, p2, 3); return 0;
    case kEffectFill: FillCgRect(result, source, r, image, static_cast<uint32_t>(p1), fillMode); return 0;
    case kEffectAlphaRamp: ApplyAlphaRamp(result, source, r, image, p1, p2); return 0;
    case kEffectNegative: NegateColours(result, source, r); return 0;
    case kEffectSaturation:
        ApplySaturation(result, source, r.X1, r.Y1, r.X2, r.Y2, r.Width, r.RectWidth, p1);
        return 0;
    case kEffectFlipVertical: FlipVertical(result, source, r); return 0;
    case kEffectSepia: SepiaTone(result, source, r); return 0;
    case kEffectSwirl: SwirlCg(result, source, r, p1); return 0;
    default: return 0;
    }
}

// The source's E-mote player goes over to the target with the copy: the
// target's own player is released first, and every slot that named the
// source's image names the target's.
void MoveEmotePlayer(LayerImage* from, LayerImage* to) {
    if (from->TextureKind != 2 || from->EmotePlayer == nullptr || from == to) return;
    // Must come before the pointer is overwritten, or the target's old player could no longer be
    // reached from it.
    if (to->TextureKind == 2) ReleaseEmotePlayer(to);
    to->TextureKind = 2;
    to->EmotePlayer = from->EmotePlayer;
    for (EmotePlayerSlot& slot : EmotePlayerSlots)
        if (slot.Image == from) slot.Image = to;
    // The source gives up the player, so the two layers do not both hold it.
    from->TextureKind = 1;
    from->EmotePlayer = nullptr;
}

void CopyPath(char* to, const char* from) {
    if (to == nullptr) return;
    // A missing source path empties the target's path instead of leaving the old one.
    if (from == nullptr) from = "";
    std::strncpy(to, from, kLayerPathBytes - 1);
    // strncpy writes no terminator when the path fills the space, so a longer path is cut and
    // ended here.
    to[kLayerPathBytes - 1] = '\0';
}

}  // namespace

void CopyCgAttributes(ObjectNode* source, ObjectNode* target) {
    const LayerImage* from = ImageOf(source);
    LayerImage* to = ImageOf(target);
    // A copy onto itself stops here; going on would free the layer's own frames at the end.
    if (from == nullptr || to == nullptr || from == to) return;
    to->Visible = from->Visible;
    to->Opacity = from->Opacity;
    to->StoredA = from->StoredA;
    to->StoredB = from->StoredB;
    to->X = from->X;
    to->Y = from->Y;
    to->MaskThreshold = from->MaskThreshold;
    to->MaskVagueness = from->MaskVagueness;
    to->BlendMode = from->BlendMode;
    to->HasAlpha = from->HasAlpha;
    CopyPath(to->MaskPath, from->MaskPath);
    CopyPath(to->CrossFadePath, from->CrossFadePath);
    to->XHundredths = from->XHundredths;
    to->YHundredths = from->YHundredths;
    to->ScaleX = from->ScaleX;
    to->ScaleY = from->ScaleY;
    for (int k = 0; k < 5; ++k) to->TextureParameters[k] = from->TextureParameters[k];
    for (int k = 0; k < 3; ++k) to->TextureFactors[k] = from->TextureFactors[k];
    to->SecondSaturation = from->SecondSaturation;
    to->SecondTone = from->SecondTone;
    to->StoredByte = from->StoredByte;
    to->CrossFadeAmount = from->CrossFadeAmount;
    // The frames belonged to the target's old picture; freed, not just
    // forgotten.
    ReleaseGifFrames(to);
}

int32_t ApplyCgEffect(int32_t code, ObjectNode* source, ObjectNode* target, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2, int32_t p1, int32_t p2, int32_t count, uint8_t fillMode) {
    LayerImage* image = ImageOf(source);
    // Checked before anything is allocated or changed, so a refused request leaves both layers
    // untouched.
    if (image == nullptr || image->OwnPixels == nullptr || !IsEffectCode(code)) return 0;
    const int32_t width = image->AllocatedWidth;
    const int32_t height = image->AllocatedHeight;
    // Only a rectangle inside the picture has pixels to work on.
    if (x1 < 0 || y1 < 0 || x1 > x2 || y1 > y2 || x2 >= width || y2 >= height) return 0;
    const EffectRect rect = MakeEffectRect(x1, y1, x2, y2, width, height);
    // A count other than 0 asks for the target layer; the number itself plays no further part.
    LayerImage* into = count != 0 ? ImageOf(target) : nullptr;
    if (count != 0 && into == nullptr) return 0;

    if (into == nullptr && WorksInPlace(code)) {
        RunKernel(code, nullptr, image, rect, p1, p2, fillMode);
        // A toned picture rebuilds its adjusted copy from the changed pixels.
        image->AdjustmentStamp = 0;
        InvalidateLayerRect(source);
        return 0;
    }

    // Decides the size of the outcome. On a 640 x 480 picture with a 10 x 10 rectangle, a
    // threshold yields 640 x 480 with the change inside it, while a mosaic yields just the 10 x 10
    // piece.
    const bool full = WorksInPlace(code);
    const int32_t resultWidth = full ? width : rect.RectWidth;
    const int32_t resultHeight = full ? height : rect.RectHeight;
    uint8_t* result = AllocCommandPixels(nullptr, resultWidth, resultHeight);
    if (result == nullptr) return -1;
    if (RunKernel(code, result, image, rect, p1, p2, fillMode) != 0) {
        // The kernel has reported why (a blur's work picture); its result
        // was never written, and the layers stay as they were.
        std::free(result);
        return -1;
    }
    if (into == nullptr) {
        // Called on both sides of the install, because the new picture may be smaller than the old
        // one and the area it leaves needs redrawing too.
        InvalidateLayerRect(source);
        InstallCgPixels(image, result, resultWidth, resultHeight);
        InvalidateLayerRect(source);
        return 0;
    }
    InstallCgPixels(into, result, resultWidth, resultHeight);
    InvalidateLayerRect(target);
    // Follows the install, so the attributes are set on the layer that already has its new
    // picture.
    if (code == kEffectCopyWithAttributes) CopyCgAttributes(source, target);
    // Both copy codes move the player, but only when there is a target; a copy back into the
    // source returned above.
    if (code == kEffectCopyWithAttributes || code == kEffectCopy) MoveEmotePlayer(image, into);
    // Read after the kernel has run, since fill and alpha ramp set the flag on the source image
    // even when their pixels go to the target.
    into->HasAlpha = image->HasAlpha;
    return 0;
}
