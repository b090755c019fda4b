#include "image/layer_commands/layer_image_command.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "core/startup/user_settings.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "image/readers/image_file_reader.h"
#include "render/compositor.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/direct3d/direct3d_textures.h"
#include "render/dirty_rect.h"
#include "render/layer_order.h"
#include "render/layers/layer_delete.h"
#include "script/arguments.h"
#include "script/command_handler.h"

extern const char kMaskSizeMismatchText[] =
    "\x83\x8c\x83\x43\x83\x84\x89\xe6\x91\x9c\x82\xc6\x83\x7d\x83\x58\x83\x4e\x83\x8c\x83\x43\x83\x84\x89\xe6\x91\x9c"
    "\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x88\xd9\x82\xc8\x82\xe8\x82\xdc\x82\xb7\x81\x42";

namespace {

// "CG_TEX エラー."
constexpr char kTextureRequestFailed[] = "CG_TEX\x20\x83\x47\x83\x89\x81\x5b\x2e";

constexpr ErrorCode kErrorGroupWithImage = 101280;
constexpr ErrorCode kErrorLayerMissing = 101230;
constexpr ErrorCode kErrorNoPriority = 100240;
constexpr ErrorCode kErrorShareSourceMissing = 101250;
constexpr ErrorCode kErrorCanvasNeedsBothSides = 100243;

enum Param : int {
    kName = 0, kSuffix = 1, kVisible = 2, kOpacity = 3, kX = 4, kY = 5, kPriority = 6, kSaturation = 7,
    kTone = 8, kWidth = 9, kHeight = 10, kUploadMode = 24, kTexture = 25, kCapture = 26, kD3dFrame = 27,
    kX100 = 28, kY100 = 29, kScaleX = 30, kScaleY = 31, kFirstFactor = 32, kFirstTextureParam = 35,
    kSaturation2 = 40, kTone2 = 41, kStoredByte = 42, kCrossFadePath = 43, kCrossFade = 44, kKeepBlock = 45,
    kFile = 46, kShare = 47, kMaskSource = 48, kMaskThreshold = 50, kMaskPath = 51, kMaskSuffix = 52,
    kMaskVagueness = 53, kBlend = 54, kStoredA = 56, kStoredB = 57,
};

constexpr int64_t kToneLimit = 16777216;  // one above 0xFFFFFF

// The four work buffers of one run.
char LayerPath[kLayerNameBytes];
char MaskSourcePath[kLayerNameBytes];
char SharePath[kLayerNameBytes];
char NameWork[kLayerNameBytes];

uint32_t OperatorOf(int id) { return ArgumentSlots.Operator[ArgumentSlotById[id]]; }
int64_t ValueOf(int id) { return ArgumentSlots.Value[ArgumentSlotById[id]]; }

int64_t Plain(int id, int64_t current) { return ApplyArgOperator(OperatorOf(id), current, ValueOf(id)); }
int64_t Clamped(int id, int64_t current, int64_t lo, int64_t hi) {
    return ApplyArgOperatorClamped(OperatorOf(id), current, ValueOf(id), lo, hi);
}

int32_t Saturate32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A group's area climbs through its own buffer, any other layer's through
// its ancestors.
void MarkDirty(ObjectNode* node) {
    if (node->Group != 0) {
        PropagateDirtyRect(node);
    } else {
        InvalidateLayerRect(node);
    }
}

const char* CommandName() { return CommandNameOf(kLayerImageCommand); }

// The adjusted copy goes before the own block is replaced, so no second
// pointer to the old block survives.
void DropAdjustedCopy(LayerImage* image) {
    if (image->AdjustedCopy != image->OwnPixels) std::free(image->AdjustedCopy);
    image->AdjustedCopy = nullptr;
    image->AdjustmentStamp = 0;
}

// A new group buffer of the record's width and height, zeroed and wholly
// dirty. 0, or -1 when the block cannot be made (reported).
int32_t MakeGroupBuffer(ObjectNode* node, LayerImage* image) {
    const int32_t w = image->Width;
    const int32_t h = image->Height;
    image->FullUpdate = 1;
    image->DirtyValid = 1;
    image->DirtyRectangle = DirtyRect{0, 0, int64_t{w} - 1, int64_t{h} - 1};
    DropAdjustedCopy(image);
    image->OwnPixels = AllocCommandPixels(image->OwnPixels, w, h);
    image->CurrentPixels = image->OwnPixels;
    if (image->OwnPixels == nullptr) return -1;
    std::memset(image->OwnPixels, 0, static_cast<size_t>(w) * 4 * static_cast<size_t>(h));
    PropagateDirtyRect(node);
    return 0;
}

// Copies the mask source's blue bytes into the image's alpha. Written into
// the own pixels, which the compositor's tone pass starts from; a record
// without a block on either side gives nothing to copy.
void CopyMaskAlpha(LayerImage* image, const LayerImage* mask) {
    const uint8_t* from = mask->CurrentPixels != nullptr ? mask->CurrentPixels : mask->OwnPixels;
    uint8_t* to = image->OwnPixels;
    if (from == nullptr || to == nullptr) return;
    const size_t count = static_cast<size_t>(std::max(image->Width, 0)) * static_cast<size_t>(std::max(image->Height, 0));
    for (size_t i = 0; i < count; ++i) to[i * 4 + 3] = from[i * 4];
    image->HasAlpha = 1;
    // A toned image rebuilds its adjusted copy from the new alpha.
    image->AdjustmentStamp = 0;
}

// Places the just loaded picture at the top left of a w x h canvas of
// opaque black. 0, or -1 when the block cannot be made.
int32_t PlaceOnCanvas(LayerImage* image, int64_t width, int64_t height) {
    uint8_t* block = AllocCommandPixels(nullptr, width, height);
    if (block == nullptr) return -1;
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    const uint32_t black = 0xFF000000u;
    for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); ++i) std::memcpy(block + i * 4, &black, 4);
    const uint8_t* old = image->OwnPixels;
    if (old != nullptr) {
        const int32_t columns = std::min(w, image->Width);
        const int32_t rows = std::min(h, image->Height);
        for (int32_t row = 0; row < rows; ++row)
            std::memcpy(block + static_cast<size_t>(row) * w * 4, old + static_cast<size_t>(row) * image->Width * 4,
                        static_cast<size_t>(std::max(columns, 0)) * 4);
    }
    return InstallCgPixels(image, block, w, h);
}

// Steps 8 to 24 of a run, on a found or just made node.
struct LayerImageRun {
    ObjectNode* node = nullptr;
    LayerImage* image = nullptr;
    bool created = false;  // the node was made by this run
    bool changed = false;

    // A node made by this run that could not get its image goes again, so
    // no layer is ever left without a record.
    int32_t Fail() {
        if (created && node != nullptr) DestroyLayer(node);
        node = nullptr;
        image = nullptr;
        return -1;
    }
};

// Step 8: a missing layer. 1 when the run goes on with a new node, 0 or -1
// when the command ends here.
int32_t CreateMissingLayer(LayerImageRun& run, bool groupPath, bool hasPriority, int64_t priority) {
    const bool file = ArgGiven(kFile);
    const bool share = ArgGiven(kShare);
    if (groupPath) {
        if (file || share) {
            ReportScriptError(kErrorGroupWithImage, 1, CommandName());
            return -1;
        }
        if (!ArgGiven(kWidth) || !ArgGiven(kHeight) || !hasPriority) return 0;
        run.image = CreateBlankLayerImage(LayerPath, Saturate32(ValueOf(kWidth)), Saturate32(ValueOf(kHeight)), priority);
        if (run.image == nullptr) return -1;
        run.node = FindObjectByPath(GraphicsRoot, LayerPath, kLookupGroup);
        return run.node != nullptr ? 1 : -1;
    }
    if (!file && !share) {
        if (CommandOptionBytes[kLayerImageCommand] == 0) return 0;
        ReportScriptError(kErrorLayerMissing, 1, CommandName(), LayerPath);
        return -1;
    }
    if (!hasPriority) {
        ReportScriptError(kErrorNoPriority, 1, CommandName());
        return -1;
    }
    run.node = CreateNamedNode(GraphicsRoot, LayerPath, 0, priority);
    if (run.node == nullptr) return -1;
    run.created = true;
    if (file) {
        run.image = AttachNewImagePayload(run.node);
        return run.image != nullptr ? 1 : run.Fail();
    }
    CopyLayerPath(NameWork, sizeof NameWork, ArgText(kShare));
    if (NameWork[0] == '\0') return run.Fail();
    const int32_t shareGroup = ResolveObjectPath(SharePath, sizeof SharePath, NameWork, GraphicsFolder, 0);
    if (shareGroup < 0) return run.Fail();
    const ObjectNode* source = FindObjectByPath(GraphicsRoot, SharePath, shareGroup);
    auto* shared = source != nullptr ? static_cast<LayerImage*>(source->Payload) : nullptr;
    if (shared == nullptr) {
        ReportScriptError(kErrorShareSourceMissing, 1, CommandName(), SharePath);
        return run.Fail();
    }
    run.image = ShareNodePayload(run.node, shared);
    return 1;
}

// Step 10. 0, or -1 after the box for a source of another size.
int32_t ApplyMaskSource(const LayerImageRun& run) {
    const char* text = ArgText(kMaskSource);
    if (text == nullptr || text[0] == '\0') return 0;
    CopyLayerPath(NameWork, sizeof NameWork, text);
    const int32_t group = ResolveObjectPath(MaskSourcePath, sizeof MaskSourcePath, NameWork, GraphicsFolder, 0);
    if (group < 0) return -1;
    const ObjectNode* source = FindObjectByPath(GraphicsRoot, MaskSourcePath, group);
    const auto* mask = source != nullptr ? static_cast<const LayerImage*>(source->Payload) : nullptr;
    if (mask == nullptr) return 0;
    if (mask->Width != run.image->Width || mask->Height != run.image->Height) {
        ShowMessageBox("", kMaskSizeMismatchText);
        HaltFlag = 1;
        return -1;
    }
    CopyMaskAlpha(run.image, mask);
    return 0;
}

// Step 14: one position, in pixels or in 1/100 pixel, with the other unit
// derived from it.
void ApplyPosition(LayerImageRun& run, int id, int64_t LayerImage::*field, int64_t LayerImage::*other,
                   bool hundredths) {
    if (!ArgGiven(id)) return;
    LayerImage* image = run.image;
    const int64_t limit = hundredths ? kLayerPositionLimit * 100 : kLayerPositionLimit;
    const int64_t result = std::clamp(Plain(id, image->*field), -limit, limit);
    if (result == image->*field) return;
    if (GpuTargetMode == 0 && GpuPresentEnabled == 0) MarkDirty(run.node);
    image->*field = result;
    image->*other = hundredths ? result / 100 : result * 100;
    run.changed = true;
}

// Step 16: a group's buffer follows its new width or height.
int32_t ResizeGroup(LayerImageRun& run, int id) {
    if (!ArgGiven(id)) return 0;
    LayerImage* image = run.image;
    MarkDirty(run.node);
    const int32_t value = Saturate32(ValueOf(id));
    if (id == kWidth) {
        image->Width = value;
        image->AllocatedWidth = value;
    } else {
        image->Height = value;
        image->AllocatedHeight = value;
    }
    if (image->Width <= 0 || image->Height <= 0) return 0;
    if (MakeGroupBuffer(run.node, image) != 0) return -1;
    RecomposeLayer(run.node);
    return 0;
}

// A texture factor truncated to an integer for the operator: a float
// beyond the 64-bit range (a script stored one) counts as the nearest end.
int64_t TruncatedFactor(float f) {
    constexpr float kTwoTo63 = 9223372036854775808.0f;
    if (f != f) return 0;
    if (f >= kTwoTo63) return INT64_MAX;
    if (f < -kTwoTo63) return INT64_MIN;
    return static_cast<int64_t>(f);
}

template <typename T>
void Store(LayerImageRun& run, T& field, int64_t value) {
    const T stored = static_cast<T>(value);
    if (stored != field) run.changed = true;
    field = stored;
}

// Step 21: the scales, angles, texture parameters and kept values.
void ApplyTextureAttributes(LayerImageRun& run) {
    LayerImage* image = run.image;
    if (ArgGiven(kScaleX)) Store(run, image->ScaleX, Plain(kScaleX, image->ScaleX));
    if (ArgGiven(kScaleY)) Store(run, image->ScaleY, Plain(kScaleY, image->ScaleY));
    for (int k = 0; k < 3; ++k) {
        if (!ArgGiven(kFirstFactor + k)) continue;
        const int64_t current = TruncatedFactor(image->TextureFactors[k]);
        const auto result = static_cast<float>(Plain(kFirstFactor + k, current));
        if (result != image->TextureFactors[k]) run.changed = true;
        image->TextureFactors[k] = result;
    }
    for (int k = 0; k < 5; ++k)
        if (ArgGiven(kFirstTextureParam + k))
            Store(run, image->TextureParameters[k], Plain(kFirstTextureParam + k, image->TextureParameters[k]));
    if (ArgGiven(kSaturation2))
        Store(run, image->SecondSaturation, Clamped(kSaturation2, image->SecondSaturation, 0, 256));
    if (ArgGiven(kTone2)) Store(run, image->SecondTone, Clamped(kTone2, image->SecondTone, 0, kToneLimit));
    if (ArgGiven(kStoredByte)) Store(run, image->StoredByte, ValueOf(kStoredByte));
    if (ArgGiven(kCrossFadePath)) {
        CopyLayerPath(image->CrossFadePath, kLayerPathBytes, ArgText(kCrossFadePath));
        run.changed = true;
    }
    if (ArgGiven(kCrossFade)) Store(run, image->CrossFadeAmount, Clamped(kCrossFade, image->CrossFadeAmount, 0, 256));
    if (ArgGiven(kKeepBlock)) Store(run, image->KeepLargerBlock, Clamped(kKeepBlock, image->KeepLargerBlock, 0, 1));
}

// Steps 9 to 24 on the run's node and record.
int32_t ApplyLayerArguments(LayerImageRun& run) {
    ObjectNode* node = run.node;
    LayerImage* image = run.image;
    const bool group = node->Group != 0;

    if (ArgGiven(kFile)) {
        if (group) {
            ReportScriptError(kErrorGroupWithImage, 1, CommandName());
            return -1;
        }
        MarkDirty(node);
        CopyLayerPath(NameWork, sizeof NameWork, ArgText(kFile));
        if (LoadLayerImage(image, NameWork) != 0) {
            HaltFlag = 1;
            return run.Fail();
        }
        run.changed = true;
    }
    run.created = false;  // from here on the layer stands, whatever fails

    if (ApplyMaskSource(run) != 0) return -1;
    if (ArgGiven(kMaskPath)) {
        BuildLayerName(NameWork, sizeof NameWork, ArgText(kMaskPath), ArgGiven(kMaskSuffix), ArgValue(kMaskSuffix, 0));
        CopyLayerPath(image->MaskPath, kLayerPathBytes, NameWork);
    }
    if (ArgGiven(kVisible) && ValueOf(kVisible) != image->Visible) {
        MarkDirty(node);
        image->Visible = static_cast<uint8_t>(ValueOf(kVisible));
        run.changed = true;
    }
    if (ArgGiven(kOpacity)) {
        const int64_t opacity = Clamped(kOpacity, image->Opacity, 0, 256);
        if (opacity != image->Opacity) {
            MarkDirty(node);
            image->Opacity = static_cast<int16_t>(opacity);
            run.changed = true;
        }
    }
    ApplyPosition(run, kX, &LayerImage::X, &LayerImage::XHundredths, false);
    ApplyPosition(run, kX100, &LayerImage::XHundredths, &LayerImage::X, true);
    ApplyPosition(run, kY, &LayerImage::Y, &LayerImage::YHundredths, false);
    ApplyPosition(run, kY100, &LayerImage::YHundredths, &LayerImage::Y, true);
    if (ArgGiven(kTone)) Store(run, image->Tone, Clamped(kTone, image->Tone, 0, kToneLimit));
    if (ArgGiven(kSaturation)) Store(run, image->Saturation, Clamped(kSaturation, image->Saturation, 0, 256));
    // Back to neutral, the own pixels are the picture at once: the
    // information command and saves read the current pixels before any frame
    // draws the layer, and a covered layer may not be drawn for a long time.
    if ((ArgGiven(kTone) || ArgGiven(kSaturation)) && image->Tone == kNeutralTone &&
        image->Saturation == kNeutralSaturation)
        ApplyLayerAdjustments(image);

    if (group) {
        if (ResizeGroup(run, kWidth) != 0 || ResizeGroup(run, kHeight) != 0) return -1;
    } else if (ArgGiven(kWidth) || ArgGiven(kHeight)) {
        if (ArgGiven(kFile)) {
            if (!ArgGiven(kWidth) || !ArgGiven(kHeight)) {
                ReportScriptError(kErrorCanvasNeedsBothSides, 1, CommandName());
                return -1;
            }
            MarkDirty(node);
            if (PlaceOnCanvas(image, ValueOf(kWidth), ValueOf(kHeight)) != 0) return -1;
            MarkDirty(node);
        }
        run.changed = true;
    }

    if (ArgGiven(kMaskThreshold))
        Store(run, image->MaskThreshold, Clamped(kMaskThreshold, image->MaskThreshold, 0, 256));
    if (ArgGiven(kMaskVagueness)) Store(run, image->MaskVagueness, ValueOf(kMaskVagueness));
    if (ArgGiven(kBlend)) Store(run, image->BlendMode, ValueOf(kBlend));

    if (ArgGiven(kTexture) && ValueOf(kTexture) == 1 && GpuDrawingEnabled != 0) {
        if (image == nullptr) {
            ShowMessageBox("Error", kTextureRequestFailed);
            return -1;
        }
        if (image->TextureKind == 0) image->TextureKind = 1;
        const auto carried = static_cast<uint8_t>(ArgGiven(kUploadMode) ? ValueOf(kUploadMode) - 1 : 0);
        if (UploadImageTextures(image, carried, 512, 256) != 0) return -1;
        run.changed = true;
    }
    if (ArgGiven(kCapture)) {
        if (ValueOf(kCapture) == 1) CaptureLayer = node;
        if (ValueOf(kCapture) == 0) CaptureLayer = nullptr;
    }
    ApplyTextureAttributes(run);
    if (ArgGiven(kD3dFrame) && GpuDrawingEnabled != 0) {
        RenderFrameD3D();
        run.changed = true;
    }
    if (ArgGiven(kStoredA)) image->StoredA = Plain(kStoredA, image->StoredA);
    if (ArgGiven(kStoredB)) image->StoredB = Plain(kStoredB, image->StoredB);

    if (run.changed) {
        GpuRedrawRequest = 1;
        MarkDirty(node);
    }
    return 0;
}

}  // namespace

uint8_t* AllocCommandPixels(uint8_t* old, int64_t width, int64_t height) {
    // A side of 0 or below never reaches the allocation: it would give a
    // block smaller than the rows written into it.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) {
        ShowMessageBox("", kImageTooLargeText, Saturate32(width), Saturate32(height));
        ReportErrorPlain(kErrorOutOfMemory, 1);
        std::free(old);
        return nullptr;
    }
    return AllocImagePixels(old, static_cast<int32_t>(width), static_cast<int32_t>(height), nullptr);
}

int32_t InstallCgPixels(LayerImage* image, uint8_t* pixels, int32_t width, int32_t height) {
    DropAdjustedCopy(image);
    if (image->OwnPixels != pixels) std::free(image->OwnPixels);
    image->OwnPixels = pixels;
    image->CurrentPixels = pixels;
    image->Width = width;
    image->Height = height;
    image->AllocatedWidth = width;
    image->AllocatedHeight = height;
    return 0;
}

LayerImage* CreateBlankLayerImage(const char* path, int32_t width, int32_t height, int64_t priority) {
    ObjectNode* node = CreateNamedNode(GraphicsRoot, path, 1, priority);
    if (node == nullptr) return nullptr;
    auto* image = static_cast<LayerImage*>(node->Payload);
    if (image == nullptr) image = AttachNewImagePayload(node);
    if (image == nullptr) {
        DestroyLayer(node);
        return nullptr;
    }
    image->Width = width;
    image->Height = height;
    image->AllocatedWidth = width;
    image->AllocatedHeight = height;
    // A group of no area draws its children straight into its parent and
    // needs no buffer.
    if (width == 0 || height == 0) {
        MarkWholeImage(image);
        PropagateDirtyRect(node);
        return image;
    }
    if (MakeGroupBuffer(node, image) != 0) {
        DestroyLayer(node);
        return nullptr;
    }
    return image;
}

int32_t RunLayerImageCommand() {
    if (FetchCommandArguments(kLayerImageCommand) != 0) return -1;
    LayerPath[0] = MaskSourcePath[0] = SharePath[0] = NameWork[0] = '\0';

    const bool suffix = ArgGiven(kSuffix);
    bool hasPriority = suffix;
    int64_t priority = suffix ? ValueOf(kSuffix) : -1;
    BuildLayerName(NameWork, sizeof NameWork, ArgText(kName), suffix, ArgValue(kSuffix, 0));
    const int32_t resolved = ResolveObjectPath(LayerPath, sizeof LayerPath, NameWork, GraphicsFolder, 0);
    if (resolved < 0) return -1;
    const bool groupPath = resolved == 1 && !suffix;

    LayerImageRun run;
    run.node = FindObjectByPath(GraphicsRoot, LayerPath, groupPath ? kLookupGroup : kLookupLeaf);
    if (run.node != nullptr) {
        run.image = static_cast<LayerImage*>(run.node->Payload);
        if (run.image == nullptr) return 0;
    }
    if (ArgGiven(kPriority)) {
        priority = ApplyArgOperatorMin(OperatorOf(kPriority), run.node != nullptr ? run.node->Priority : 1,
                                       ValueOf(kPriority), 1);
        hasPriority = true;
        if (run.node != nullptr) {
            SetLayerPriority(run.node, priority);
            run.changed = true;
        }
    }
    if (run.node == nullptr) {
        const int32_t created = CreateMissingLayer(run, groupPath, hasPriority, priority);
        if (created <= 0) return created;
    }
    return ApplyLayerArguments(run);
}
