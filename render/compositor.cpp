#include "render/compositor.h"

#include <algorithm>
#include <cstdlib>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/user_settings.h"
#include "render/compositor/blend_posters.h"
#include "render/compositor/clip_blit.h"
#include "render/compositor/colour_adjust.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "render/window_records.h"

namespace {

LayerImage* ImageOf(const ObjectNode* node) {
    return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
}

bool HasMaskPath(const LayerImage* image) { return image->MaskPath != nullptr && image->MaskPath[0] != '\0'; }

int64_t RectWidth(const DirtyRect& r) { return r.Right - r.Left + 1; }
int64_t RectHeight(const DirtyRect& r) { return r.Bottom - r.Top + 1; }

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The overlap of a width x height picture placed at (x, y) with a clip
// rectangle.
ClipBlitRect ClipAgainst(int64_t x, int64_t y, int32_t width, int32_t height, const DirtyRect& clip) {
    ClipBlitRect rect{};
    rect.PlacedX = x;
    rect.PlacedY = y;
    rect.SourceWidth = width;
    rect.SourceHeight = height;
    rect.ClipX = clip.Left;
    rect.ClipY = clip.Top;
    rect.ClipWidth = ClampToInt32(RectWidth(clip));
    rect.ClipHeight = ClampToInt32(RectHeight(clip));
    ClipBlit(&rect);
    return rect;
}

// A child that hides everything below it inside the dirty rectangle: drawing
// starts there and nothing is cleared. A group never qualifies: its own
// pixels are not what a window shows, and its has-alpha flag says nothing
// until a pass has set it.
bool CoversDirtyRect(const ObjectNode* child, const DirtyRect& dirty) {
    const LayerImage* k = ImageOf(child);
    if (k == nullptr || child->Group != 0) return false;
    if (k->Visible != 1 || k->BlendMode != 0 || k->Opacity != 256 || k->HasAlpha != 0) return false;
    if (HasMaskPath(k) && k->MaskThreshold != 256) return false;
    return k->X <= dirty.Left && k->Y <= dirty.Top && k->X + k->Width - 1 >= dirty.Right &&
           k->Y + k->Height - 1 >= dirty.Bottom;
}

bool SkippedLayer(const LayerImage* k) {
    if (k->Visible == 0 || k->Opacity == 0) return true;
    if (HasMaskPath(k) && k->MaskThreshold == 0) return true;
    return k->TextureKind != 0;  // drawn by Direct3D
}

bool MissesRect(const LayerImage* k, const DirtyRect& dirty) {
    return k->X > dirty.Right || k->Y > dirty.Bottom || k->X + k->Width <= dirty.Left ||
           k->Y + k->Height <= dirty.Top;
}

// Frees the adjusted copy after a failure; the layer falls back to its own
// pixels so nothing points at the freed block.
void DropAdjustedCopy(LayerImage* image) {
    if (image->CurrentPixels == image->AdjustedCopy) image->CurrentPixels = image->OwnPixels;
    if (image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    image->AdjustedCopy = nullptr;
}

// A layer whose tone and saturation are both back to neutral shows its own
// pixels again: the adjusted copy would otherwise stay its current pixels,
// on screen, in the information command's answers and in saves.
void RestoreOwnPixelsWhenNeutral(LayerImage* image) {
    if (image->AdjustedCopy == nullptr) return;
    if (image->Tone != kNeutralTone || image->Saturation != kNeutralSaturation) return;
    // Blends still waiting for the copy are drawn before it goes.
    if (ComposeStepsTouch(image)) FlushComposeSteps();
    DropAdjustedCopy(image);
}

// The mask of a layer, or none. -1 when the path cannot be resolved (the
// resolver has reported).
int32_t FindMaskImage(const LayerImage* k, LayerImage** mask, const ObjectNode** maskNode) {
    *mask = nullptr;
    *maskNode = nullptr;
    if (!HasMaskPath(k)) return 0;
    char path[kPathBytes];
    if (ResolveObjectPath(path, sizeof path, k->MaskPath, GraphicsFolder, 0) < 0) return -1;
    const ObjectNode* node = FindObjectByPath(GraphicsRoot, path, kLookupLeaf);
    if (node != nullptr) {
        *maskNode = node;
        *mask = ImageOf(node);
    }
    return 0;
}

// Records the blend of child k at the placement the rectangle gives.
int32_t AddChildBlend(ObjectNode* child, LayerImage* k, LayerImage* target, const ClipBlitRect& placement) {
    LayerImage* mask = nullptr;
    const ObjectNode* maskNode = nullptr;
    if (FindMaskImage(k, &mask, &maskNode) < 0) return -1;
    if (k->CurrentPixels == nullptr) return 0;
    // The adjusted rows are rebuilt by the workers, each those it blends.
    const int32_t adjusted = PrepareAdjustedCopy(k);
    if (adjusted < 0) return -1;

    const bool masked = mask != nullptr && k->MaskThreshold < 256;
    uint32_t kind = k->HasAlpha == 1 ? kJobBlendAlpha : kJobBlend;
    if (masked) {
        if (mask->Width != k->Width || mask->Height != k->Height) {
            if (adjusted == 1) AdjustLayerRows(k, 0, k->Height);  // its current pixels stay whole
            ReportScriptError(kErrorMaskSizeMismatch, 1, child->Name != nullptr ? child->Name : "", k->Width,
                              k->Height, maskNode->Name != nullptr ? maskNode->Name : "", mask->Width,
                              mask->Height);
            return -1;
        }
        // One weight table serves the engine: a second masked layer waits
        // until the first is drawn; so does a mask whose pixels a pending
        // step still writes.
        if (ComposeStepsMasked() || ComposeStepsWrite(mask)) FlushComposeSteps();
        BuildMaskAlphaTable(k);
        kind = k->HasAlpha == 1 ? kJobBlendAlphaMasked : kJobBlendMasked;
    }
    ComposeStep step = MakeBlendStep(kind, target, k, masked ? mask : nullptr, &placement);
    if (adjusted == 1) step.AdjustSource = AdjustLayerRows;
    AddComposeStep(step);
    return 0;
}

int32_t ComposeChildren(ObjectNode* group, int32_t window, int32_t depth, int64_t ox, int64_t oy, DirtyRect clip) {
    if (group == nullptr) return 0;
    const bool windowMode = window >= 0;
    LayerImage* target = nullptr;
    if (windowMode) {
        if (window >= kWindowCount) return 0;
        target = ImageOf(WindowRecords[window].ShownLayerSet);
        if (target == nullptr) return 0;
    }
    LayerImage* image = ImageOf(group);
    if (image == nullptr) return 0;
    const bool passThrough = windowMode && (image->Width == 0 || image->Height == 0);
    if (!passThrough && image->CurrentPixels == nullptr) return 0;
    image->HasAlpha = windowMode ? 1 : 0;
    const bool nestedInWindow = windowMode && depth > 0;
    if (!passThrough && !nestedInWindow && image->DirtyValid == 0) return 0;

    DirtyRect& dirty = image->DirtyRectangle;
    if (!passThrough) {
        if (nestedInWindow) {
            // The parent may have cleared or redrawn more than this group's
            // own changes (a sibling below it changed): the group redraws the
            // whole area handed down, which holds its own changes too.
            dirty = clip;
        } else {
            dirty.Left = std::max(dirty.Left, clip.Left);
            dirty.Top = std::max(dirty.Top, clip.Top);
            dirty.Right = std::min(dirty.Right, clip.Right);
            dirty.Bottom = std::min(dirty.Bottom, clip.Bottom);
        }
    }
    AccumulateUpdateRect(image);

    ObjectNode* start = nullptr;
    if (!passThrough) {
        for (ObjectNode* child = group->LastChild; child != nullptr; child = child->PrevSibling) {
            if (CoversDirtyRect(child, dirty)) {
                start = child;
                break;
            }
        }
    }
    if (start == nullptr) {
        start = group->FirstChild;
        if (!nestedInWindow && dirty.Top <= dirty.Bottom)
            AddComposeStep(MakeClearStep(image, dirty.Left, dirty.Top, dirty.Right, dirty.Bottom));
    }

    const DirtyRect* targetDirty = windowMode ? &target->DirtyRectangle : nullptr;
    for (ObjectNode* child = start; child != nullptr; child = child->NextSibling) {
        LayerImage* k = ImageOf(child);
        if (k == nullptr) continue;
        if (child->Group != 0) {
            // The child's clip in its own coordinates.
            DirtyRect childClip{0, 0, static_cast<int64_t>(k->Width) - 1, static_cast<int64_t>(k->Height) - 1};
            if (!passThrough) {
                const ClipBlitRect r = ClipAgainst(k->X, k->Y, k->Width, k->Height, dirty);
                childClip = DirtyRect{r.SourceOffsetX, r.SourceOffsetY,
                                      static_cast<int64_t>(r.SourceOffsetX) + r.Width - 1,
                                      static_cast<int64_t>(r.SourceOffsetY) + r.Height - 1};
            }
            ComposeChildren(child, window, depth + 1, k->X + ox, k->Y + oy, childClip);
            if (windowMode) continue;
        }
        // Also for a layer that is not drawn now (hidden, or outside the
        // area): its current pixels are read by commands as well.
        RestoreOwnPixelsWhenNeutral(k);
        if (SkippedLayer(k)) continue;
        if (!passThrough && MissesRect(k, dirty)) continue;

        ClipBlitRect placement{};
        LayerImage* drawTarget = image;
        if (windowMode && !passThrough) {
            const ClipBlitRect first = ClipAgainst(k->X, k->Y, k->Width, k->Height, dirty);
            if (first.Width < 1 || first.Height < 1) continue;
            placement = ClipAgainst(ox + k->X + first.SourceOffsetX, oy + k->Y + first.SourceOffsetY, first.Width,
                                    first.Height, *targetDirty);
            placement.SourceOffsetX += first.SourceOffsetX;
            placement.SourceOffsetY += first.SourceOffsetY;
            drawTarget = target;
        } else if (windowMode) {
            placement = ClipAgainst(ox + k->X, oy + k->Y, k->Width, k->Height, *targetDirty);
            drawTarget = target;
        } else {
            placement = ClipAgainst(k->X, k->Y, k->Width, k->Height, dirty);
        }
        if (placement.Width < 1 || placement.Height < 1) continue;
        if (AddChildBlend(child, k, drawTarget, placement) != 0) return -1;
    }
    return 0;
}

}  // namespace

int32_t ComposeLayerTree(ObjectNode* group, int32_t window, int32_t depth, int64_t offsetX, int64_t offsetY,
                         DirtyRect clip) {
    // Every blend of the picture is collected first and drawn with one
    // hand-over to the workers, band by band.
    const int32_t result = ComposeChildren(group, window, depth, offsetX, offsetY, clip);
    FlushComposeSteps();
    return result;
}

void AccumulateUpdateRect(LayerImage* image) {
    DirtyRect& update = image->UpdateRectangle;
    const DirtyRect& dirty = image->DirtyRectangle;
    update.Left = std::min(update.Left, dirty.Left);
    update.Top = std::min(update.Top, dirty.Top);
    update.Right = std::max(update.Right, dirty.Right);
    update.Bottom = std::max(update.Bottom, dirty.Bottom);
    if (image->FullUpdate == 1) {
        image->FullUpdate = 0;
        update = DirtyRect{0, 0, static_cast<int64_t>(image->Width) - 1, static_cast<int64_t>(image->Height) - 1};
    }
}

int32_t PrepareAdjustedCopy(LayerImage* image) {
    const bool toned = image->Tone != kNeutralTone;
    const bool saturated = image->Saturation != kNeutralSaturation;
    if (!toned && !saturated) {
        RestoreOwnPixelsWhenNeutral(image);
        return 0;
    }
    if (image->OwnPixels == nullptr) return 0;
    if (image->Width > kMaxImageSide) {
        ShowMessageBox("", kImageTooLargeText, image->Width, image->Height);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        DropAdjustedCopy(image);
        return -1;
    }
    // The copy may move: blends still waiting for it are drawn first.
    if (image->AdjustedCopy != nullptr && ComposeStepsTouch(image)) FlushComposeSteps();
    const size_t bytes = static_cast<size_t>(PixelBlockBytes(image->Width, image->Height));
    uint8_t* old = image->AdjustedCopy == image->OwnPixels ? nullptr : image->AdjustedCopy;
    auto* copy = static_cast<uint8_t*>(std::realloc(old, bytes));
    if (copy == nullptr) {
        ReportError(kErrorFileOutOfMemory, 1, "");
        image->AdjustedCopy = old;
        DropAdjustedCopy(image);
        return -1;
    }
    image->AdjustedCopy = copy;
    image->CurrentPixels = copy;
    image->AdjustmentStamp = FrameCounter;
    return 1;
}

void AdjustLayerRows(LayerImage* image, int32_t firstRow, int32_t endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, image->Height);
    if (firstRow >= endRow || image->AdjustedCopy == nullptr || image->OwnPixels == nullptr) return;
    // Always from the own pixels, tone first, then saturation on the toned
    // rows: a layer drawn twice in a frame (two windows, or a recomposition
    // and then the frame) is not adjusted twice.
    const int32_t w = image->Width;
    uint8_t* rows = image->AdjustedCopy + static_cast<size_t>(firstRow) * static_cast<size_t>(w) * 4;
    const uint8_t* from = image->OwnPixels;
    if (image->Tone != kNeutralTone) {
        ApplyToneRgb(rows, from, 0, firstRow, w - 1, endRow - 1, w, w, image->Tone);
        from = image->AdjustedCopy;
    }
    if (image->Saturation != kNeutralSaturation)
        ApplySaturation(rows, from, 0, firstRow, w - 1, endRow - 1, w, w, image->Saturation);
}

int32_t ApplyLayerAdjustments(LayerImage* image) {
    const int32_t prepared = PrepareAdjustedCopy(image);
    if (prepared == 1) AdjustLayerRows(image, 0, image->Height);
    return prepared < 0 ? -1 : 0;
}

int32_t RenderWindow(WindowRecord* window) {
    if (window == nullptr) return HaltFlag;
    ObjectNode* set = window->ShownLayerSet;
    LayerImage* image = ImageOf(set);
    if (window->Visible == 0 || image == nullptr || window->ScreenImage == nullptr || image->Visible == 0)
        return HaltFlag;
    window->Drawn = 1;
    if (image->Redraw == 0) return HaltFlag;
    if (window->Number == 0 && GpuDrawingEnabled == 1 && GpuRedrawRequest == 1) {
        GpuRedrawRequest = 0;
        MarkWholeImage(image);
        RenderFrameD3D();
        if (GpuTargetMode != 0) return HaltFlag;
    }
    const DirtyRect whole{0, 0, static_cast<int64_t>(image->Width) - 1, static_cast<int64_t>(image->Height) - 1};
    if (ComposeLayerTree(set, window->Number, 0, 0, 0, whole) != 0) return -1;
    return HaltFlag;
}
