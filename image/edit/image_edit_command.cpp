#include "image/edit/image_edit_command.h"

#include <algorithm>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "image/edit/cg_effects.h"
#include "image/edit/edit_operations_other.h"
#include "image/edit/edit_rectangle.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "image/text/font_slots.h"
#include "image/text/glyph_drawing.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "render/layer_order.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/script_errors.h"
#include "script/script_task.h"
#include "script/task_runner.h"

namespace {

constexpr ErrorCode kErrorSwapWithRectangle = 101281;
constexpr ErrorCode kErrorRotateWithRectangle = 101282;
constexpr ErrorCode kErrorMosaicWithRectangle = 101283;
constexpr ErrorCode kErrorShuffleWithRectangle = 101284;
constexpr ErrorCode kErrorFurtherLayerIsGroup = 101291;
constexpr ErrorCode kErrorCopyWithoutTarget = 101296;
constexpr ErrorCode kErrorSwapWithoutTarget = 101297;
constexpr ErrorCode kErrorCombineWithoutTarget = 101298;

enum Param : int {
    kName = 0, kFirstLayer = 1, kSuffix = 4, kFirstSuffix = 5, kP1 = 9, kP2 = 10, kText = 11,
    kX1 = 12, kY1 = 13, kX2 = 14, kY2 = 15, kWidth = 16, kHeight = 17,
    kX1h = 18, kY1h = 19, kX2h = 20, kY2h = 21, kWidthh = 22, kHeighth = 23,
    kScaleNearest = 24, kScaleLanczos = 28, kRotate = 29, kRotateSmooth = 30,
    kPasteAlpha = 34, kPasteOpacity = 35, kBlend = 36, kNothing = 37, kMaskDifferent = 38, kMaskEqual = 39,
    kTrim = 40, kCanvas = 41, kFontSlot = 63, kDrawText = 64, kCopyWithAttributes = 65, kCopy = 66,
    kSwap1 = 67, kSwap2 = 68, kSprite = 69, kCaptureCopy = 70,
};

// The work buffers of one run: the four names and their resolved paths.
char Names[4][kLayerNameBytes];
char Paths[4][kLayerNameBytes];

// Everything the operations receive, worked out once per run.
struct EditRun {
    ObjectNode* source = nullptr;
    ObjectNode* further[3] = {nullptr, nullptr, nullptr};
    int32_t count = 0;
    // As the combining, canvas and scaling routines take it: clamped unless
    // one of their own ids is present.
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Always inside the image: what the effects and the text work on.
    int32_t ex1 = 0, ey1 = 0, ex2 = 0, ey2 = 0;
    int32_t x1h = 0, y1h = 0, x2h = 0, y2h = 0;  // 1/100 pixel, for scaling
    int64_t newWidth = 0, newHeight = 0;          // 1/100 pixel
    int64_t shownWidth = 0, shownHeight = 0;      // the sizes as a range report shows them
    int64_t p1 = 0;
    int32_t p2 = 0;

    ObjectNode* Target() const { return count != 0 ? further[0] : nullptr; }
};

const char* CommandName() { return CommandNameOf(kImageEditCommand); }
const char* NameOf(int id) { return ParamNameOf(kImageEditCommand, static_cast<uint32_t>(id)); }
int64_t ValueOf(int id) { return ArgumentSlots.Value[ArgumentSlotById[id]]; }

// A raw parameter evaluated now through the evaluator of its value type;
// 0 when absent or when its expression would pass the script's block.
int64_t EvaluateRaw(int id) {
    if (!ArgGiven(id)) return 0;
    const uint8_t slot = ArgumentSlotById[id];
    const ScriptTask* task = CurrentTask;
    if (task == nullptr ||
        static_cast<uint64_t>(ArgumentSlots.Offset[slot]) + ArgumentSlots.Length[slot] > task->Code.ExpressionBytes)
        return 0;
    return EvalNumeric(ArgumentSlots.ValueType[slot], ArgumentSlots.RawExpression[slot], ArgumentSlots.Length[slot]);
}

bool AnyGiven(int first, int last) {
    for (int id = first; id <= last; ++id)
        if (ArgGiven(id)) return true;
    return false;
}
bool RectangleGiven() { return AnyGiven(kX1, kY1) || AnyGiven(kX2, kY2); }

int32_t Fail(ErrorCode code, int id) {
    ReportScriptError(code, 1, CommandName(), NameOf(id));
    return -1;
}

// 101000 naming the parameter, unless value lies in min..max.
bool InRange(int id, int64_t value, int64_t min, int64_t max) {
    if (value >= min && value <= max) return true;
    ReportScriptError(kErrorRangeTwoSided, 1, CommandName(), NameOf(id), value, min, max);
    return false;
}

LayerImage* ImageOf(ObjectNode* node) { return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr; }

// Step 2: the edited layer, a group recomposed first so the operation sees
// its current picture. 1 found, 0 none (the command does nothing), -1
// refused.
int32_t FindEditedLayer(EditRun& run) {
    BuildLayerName(Names[0], kLayerNameBytes, ArgText(kName), ArgGiven(kSuffix), ArgValue(kSuffix, 0));
    const int32_t group = ResolveObjectPath(Paths[0], kLayerNameBytes, Names[0], GraphicsFolder, 0);
    if (group < 0) return -1;
    run.source = FindObjectByPath(GraphicsRoot, Paths[0], group);
    LayerImage* image = ImageOf(run.source);
    if (image == nullptr) return 0;
    // A group of no area has no picture of its own to recompose.
    if (run.source->Group != 0 && image->OwnPixels != nullptr) {
        image->FullUpdate = 1;
        image->DirtyValid = 1;
        image->DirtyRectangle = DirtyRect{0, 0, int64_t{image->Width} - 1, int64_t{image->Height} - 1};
        RecomposeLayer(run.source);
    }
    return 1;
}

// Step 3: further layer k (0..2), found or made as a 1 x 1 image layer of
// priority 1, and marked dirty. 0, or -1 after a report.
int32_t FindOrCreateFurtherLayer(EditRun& run, int k) {
    const int nameId = kFirstLayer + k;
    const int suffixId = kFirstSuffix + k;
    BuildLayerName(Names[k + 1], kLayerNameBytes, ArgText(nameId), ArgGiven(suffixId), ArgValue(suffixId, 0));
    char* path = Paths[k + 1];
    const int32_t group = ResolveObjectPath(path, kLayerNameBytes, Names[k + 1], GraphicsFolder, 0);
    if (group < 0) return -1;
    if (group == 1) {
        ReportScriptError(kErrorFurtherLayerIsGroup, 1, CommandName(), path);
        return -1;
    }
    // A name left out is the empty text: a layer without a name in the
    // current folder, found again by the next empty name.
    ObjectNode* node = FindObjectByPath(GraphicsRoot, path, kLookupLeaf);
    if (node == nullptr) {
        node = CreateNamedNode(GraphicsRoot, path, 0, 1);
        if (node == nullptr) return -1;
    }
    // A layer made here gets the blank picture, so every reader finds a
    // pixel block behind it.
    LayerImage* image = ImageOf(node);
    if (image == nullptr) {
        image = AttachNewImagePayload(node);
        if (image == nullptr) return -1;
    }
    if (image->OwnPixels == nullptr && MakeEmptyLayerImage(image) != 0) return -1;
    InvalidateLayerRect(node);
    run.further[k] = node;
    return 0;
}

// A new side in 1/100 pixel, from its own id or from pixels * 100, and the
// value a range report shows: the pixels as the script gave them, or the
// hundredths divided by 100. Pixels beyond what 1/100 pixel holds in 64
// bits stay at the nearest end; they fail the range test all the same.
void NewSize(int pixelsId, int hundredthsId, int64_t* hundredths, int64_t* shown) {
    if (ArgGiven(hundredthsId)) {
        *hundredths = ValueOf(hundredthsId);
        *shown = *hundredths / 100;
        return;
    }
    const int64_t pixels = ArgValue(pixelsId, 0);
    *hundredths = std::clamp<int64_t>(pixels, INT64_MIN / 100, INT64_MAX / 100) * 100;
    *shown = pixels;
}

// Step 4.
void ComputeOperands(EditRun& run) {
    const LayerImage* image = ImageOf(run.source);
    EditRectangleArgs args{};
    for (int k = 0; k < 4; ++k) {
        args.Given[k] = ArgGiven(kX1 + k);
        args.Pixels[k] = ArgValue(kX1 + k, 0);
        args.HundredthsGiven[k] = ArgGiven(kX1h + k);
        args.Hundredths[k] = ArgValue(kX1h + k, 0);
    }
    const bool keepGiven =
        AnyGiven(kScaleNearest, kScaleLanczos) || AnyGiven(kPasteAlpha, kMaskEqual) || ArgGiven(kCanvas);
    const EditRectangle r = ComputeEditRectangle(image->AllocatedWidth, image->AllocatedHeight, args, keepGiven);
    run.x1 = r.Pixels[0], run.y1 = r.Pixels[1], run.x2 = r.Pixels[2], run.y2 = r.Pixels[3];
    run.ex1 = r.Effect[0], run.ey1 = r.Effect[1], run.ex2 = r.Effect[2], run.ey2 = r.Effect[3];
    run.x1h = r.Hundredths[0], run.y1h = r.Hundredths[1], run.x2h = r.Hundredths[2], run.y2h = r.Hundredths[3];
    NewSize(kWidth, kWidthh, &run.newWidth, &run.shownWidth);
    NewSize(kHeight, kHeighth, &run.newHeight, &run.shownHeight);
    run.p1 = EvaluateRaw(kP1);
    run.p2 = static_cast<int32_t>(EvaluateRaw(kP2));
}

int32_t Result(int32_t status) { return status == 0 ? 0 : -1; }

// The effect operations: id, effect code, the range of p1 (none when min >
// max), the error for a rectangle id (0: allowed) and the fill mode.
struct EffectOperation {
    int id;
    int32_t code;
    int64_t min;
    int64_t max;
    ErrorCode rectangleError;
    uint8_t fillMode;
};
constexpr int64_t kNoLimit = 1;  // min above max: p1 is not checked
constexpr EffectOperation kEffectOperations[] = {
    {31, kEffectSaturation, 0, 256, 0, 0},
    {32, kEffectTone, 0, 0xFFFFFF, 0, 0},
    {33, kEffectSepia, 0, 0xFFFFFF, 0, 0},
    {42, kEffectBrightness, 0, 256, 0, 0},
    {43, kEffectThreshold, 0, 256, 0, 0},
    {44, kEffectFlipVertical, 0, 1, 0, 0},
    {45, kEffectMirror, 0, 1, 0, 0},
    {46, kEffectMosaic, 0, 256, kErrorMosaicWithRectangle, 0},
    {47, kEffectWeightedBlur, 0, 256, 0, 0},
    {48, kEffectBoxBlurHorizontal, 0, 256, 0, 0},
    {49, kEffectBoxBlurVertical, 0, 256, 0, 0},
    {50, kEffectBoxBlur2D, 0, 256, 0, 0},
    {51, kEffectSoftShadowWeighted, 0, 256, 0, 0},
    {52, kEffectSoftShadowBox, 0, 256, 0, 0},
    {53, kEffectShuffle, 0, 256, kErrorShuffleWithRectangle, 0},
    {54, kEffectWaveRows, kNoLimit, 0, 0, 0},
    {55, kEffectWaveColumns, kNoLimit, 0, 0, 0},
    {56, kEffectWaveBoth, kNoLimit, 0, 0, 0},
    {62, kEffectSwirl, kNoLimit, 0, 0, 0},
    {57, kEffectNegative, 0, 1, 0, 0},
    {58, kEffectFill, kNoLimit, 0, 0, kFillRgb},
    {59, kEffectFill, kNoLimit, 0, 0, kFillAlpha},
    {60, kEffectFill, kNoLimit, 0, 0, kFillArgb},
    {61, kEffectAlphaRamp, kNoLimit, 0, 0, 0},
};

int32_t RunEffect(const EditRun& run, const EffectOperation& op) {
    if (op.min <= op.max && !InRange(kP1, run.p1, op.min, op.max)) return -1;
    if (op.rectangleError != 0 && RectangleGiven()) return Fail(op.rectangleError, op.id);
    ObjectNode* target = run.Target();
    // The fills and the ramp: a value of 2 or more gives the target an alpha
    // channel before the effect hands it the source's byte.
    if ((op.code == kEffectFill || op.code == kEffectAlphaRamp) && ValueOf(op.id) >= 2 && ImageOf(target) != nullptr)
        ImageOf(target)->HasAlpha = 1;
    return Result(ApplyCgEffect(op.code, run.source, target, run.ex1, run.ey1, run.ex2, run.ey2,
                                static_cast<int32_t>(run.p1), run.p2, run.count, op.fillMode));
}

// Scaling methods 10, 21, 31, 41 and 51 exist; any other value of ids 25-28
// gives a number that no scaler knows, and nothing is done.
int32_t RunScale(const EditRun& run, int id) {
    if (!InRange(kWidth, run.shownWidth, 1, kMaxImageSide) || !InRange(kHeight, run.shownHeight, 1, kMaxImageSide))
        return -1;
    const int64_t method = id == kScaleNearest ? 10 : ValueOf(id) + (id - kScaleNearest + 1) * 10;
    if (method != 10 && method != 21 && method != 31 && method != 41 && method != 51) return 0;
    return Result(RunScaleOperation(run.source, run.Target(), run.x1h, run.y1h, run.x2h, run.y2h,
                                    static_cast<int32_t>(run.newWidth), static_cast<int32_t>(run.newHeight),
                                    static_cast<uint8_t>(run.count), static_cast<int32_t>(method)));
}

int32_t RunRotate(const EditRun& run, int id) {
    if (RectangleGiven()) return Fail(kErrorRotateWithRectangle, id);
    const auto method = static_cast<int32_t>(ValueOf(id) + 10);
    const auto angle = static_cast<int32_t>(run.p1);
    if (id == kRotateSmooth)
        return Result(RunRotateSmoothOperation(run.source, run.Target(), run.x1, run.y1, run.x2, run.y2, angle,
                                               static_cast<uint8_t>(run.count), method));
    // Rotation methods 11 and 12 exist; nothing is done for another value.
    if (method != 11 && method != 12) return 0;
    return Result(RunRotateOperation(run.source, run.Target(), run.x1, run.y1, run.x2, run.y2, angle,
                                     static_cast<uint8_t>(run.count), method));
}

// Id 64: the text from the pen at (x1, y1) of the command's rectangle (as
// given when a paste, mask or canvas operation follows), in the current
// font slot's settings; p1 is the edge. 0, or -1 without text or after a
// reported failure of the glyph drawing.
int32_t DrawText(const EditRun& run) {
    const char* text = ArgText(kText);
    if (text == nullptr) return -1;
    // A pen that would leave the 32-bit range stays at its end, beyond
    // every picture.
    int64_t pen = run.x1;
    for (const char* p = text; *p != '\0';) {
        const size_t length = SjisCharLength(p);
        char character[3] = {p[0], length == 2 ? p[1] : '\0', '\0'};
        const FontSlot& slot = FontSlots[CurrentFontSlot];
        const int32_t advance = DrawGlyphWithEdge(
            character, slot.TextColor, slot.GradientColor, slot.GradientDirection, slot.GlyphOrientation, slot.CharSize,
            slot.CharHeight, slot.Bold, slot.Smooth, static_cast<int32_t>(run.p1), static_cast<int32_t>(pen), run.y1,
            slot.BlendOnto, run.source);
        pen = std::clamp<int64_t>(pen + advance, INT32_MIN, INT32_MAX);
        // A font that could not be made has been reported: the rest of
        // the text would fail the same way.
        if (HaltFlag != 0) return -1;
        p += length;
    }
    return 0;
}

// The combining operations, ids 34-39: one further layer at least (the
// blend two).
int32_t RunCombine(const EditRun& run, int id) {
    const int32_t needed = id == kBlend ? 2 : 1;
    if (run.count < needed) return Fail(kErrorCombineWithoutTarget, id);
    ObjectNode* target = run.further[0];
    const auto low = static_cast<uint8_t>(run.p1);
    switch (id) {
    case kPasteAlpha:
        return Result(RunPasteAlphaOperation(run.source, target, run.x1, run.y1, run.x2, run.y2, run.count));
    case kPasteOpacity:
        return Result(RunPasteBothOpacityOperation(run.source, target, run.x1, run.y1, run.x2, run.y2, run.count));
    case kBlend:
        return Result(RunBlendTwoOperation(run.source, target, run.further[1], run.x1, run.y1, run.x2, run.y2,
                                           static_cast<int32_t>(run.p1), run.count));
    case kMaskDifferent:
        return Result(RunMaskDifferentOperation(run.source, target, run.x1, run.y1, run.x2, run.y2, low, run.count));
    case kMaskEqual:
        return Result(RunMaskEqualOperation(run.source, target, run.x1, run.y1, run.x2, run.y2, low, run.count));
    default:
        return 0;  // id 37 does nothing
    }
}

int32_t RunSwap(const EditRun& run, int id) {
    if (RectangleGiven()) return Fail(kErrorSwapWithRectangle, id);
    if (run.count == 0) return Fail(kErrorSwapWithoutTarget, id);
    return Result(SwapLayers(run.source, run.further[0], id == kSwap1 ? 1 : 2));
}

// Step 5 for an id that is present: the operation's result, or 1 when the
// id only selects (63) or draws (64) and the search goes on.
constexpr int kGoOn = 1;
int32_t RunOperation(EditRun& run, int id) {
    for (const EffectOperation& op : kEffectOperations)
        if (op.id == id) return RunEffect(run, op);
    if (id >= kScaleNearest && id <= kScaleLanczos) return RunScale(run, id);
    if (id == kRotate || id == kRotateSmooth) return RunRotate(run, id);
    if (id == kFontSlot) {
        SetFontSlot(static_cast<int32_t>(ValueOf(id)));
        return kGoOn;
    }
    if (id == kDrawText) return DrawText(run) == 0 ? kGoOn : -1;
    if (id >= kPasteAlpha && id <= kMaskEqual) return RunCombine(run, id);
    if (id == kTrim) {
        if (!InRange(kP1, run.p1, 0, 15)) return -1;
        return Result(RunTrimOperation(run.source, run.Target(), run.count, static_cast<uint8_t>(run.p1),
                                       static_cast<uint8_t>(run.p2)));
    }
    if (id == kCanvas)
        return Result(RunResizeCanvasOperation(run.source, run.Target(), run.count, run.x1, run.x2, run.y1, run.y2));
    if (id == kCopyWithAttributes || id == kCopy) {
        if (run.count == 0) return Fail(kErrorCopyWithoutTarget, id);
        return RunEffect(run, EffectOperation{id, id == kCopy ? kEffectCopy : kEffectCopyWithAttributes, kNoLimit,
                                              0, 0, 0});
    }
    if (id == kSwap1 || id == kSwap2) return RunSwap(run, id);
    // The texture paste and the capture both need the layer they write.
    if (run.count == 0) return Fail(kErrorSwapWithoutTarget, id);
    if (id == kSprite) {
        RunPasteSpriteOperation(run.source, run.further[0]);
        GpuRedrawRequest = 1;
    } else {
        RunCaptureOperation(run.source, run.further[0]);
    }
    return 0;
}

// The operation ids in the order they are tried.
constexpr uint8_t kOperationOrder[] = {
    24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55,
    56, 62, 57, 58, 59, 60, 61, 63, 64, 34, 35, 36, 37, 38, 39, 40, 41, 65, 66, 67, 68, 69, 70,
};

}  // namespace

int32_t RunImageEditCommand() {
    if (FetchCommandArguments(kImageEditCommand) != 0) return -1;
    for (int k = 0; k < 4; ++k) Names[k][0] = Paths[k][0] = '\0';

    EditRun run;
    const int32_t found = FindEditedLayer(run);
    if (found <= 0) return found;
    run.count = ArgGiven(kFirstLayer + 2) ? 3 : ArgGiven(kFirstLayer + 1) ? 2 : ArgGiven(kFirstLayer) ? 1 : 0;
    for (int k = 0; k < run.count; ++k)
        if (FindOrCreateFurtherLayer(run, k) != 0) return -1;
    ComputeOperands(run);
    if (HaltFlag != 0) return -1;

    for (const uint8_t id : kOperationOrder) {
        if (!ArgGiven(id)) continue;
        const int32_t result = RunOperation(run, id);
        if (result != kGoOn) return result;
    }
    // No operation: the font slot goes back to the first.
    SetFontSlot(0);
    return 0;
}
