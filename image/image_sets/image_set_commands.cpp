/*
 * Loads a multi-frame JPEG set onto a layer, shows its frames, frees it and answers questions
 * about it. Each command fetches its arguments, resolves the layer through one shared lookup and
 * works on the set hanging on that layer's LayerImage. Loading moves the file buffer into an
 * ImageSetRecord; showing decodes a frame from that buffer into the image's own pixels, with a
 * callback that swaps the pixel block when the frame size differs. A set must be loaded before a
 * frame can be shown, and it then stays for later commands until it is replaced or released.
 */
#include "image/image_sets/image_set_commands.h"

#include <cstdlib>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/files/paths.h"
#include "core/files/resource_locator.h"
#include "core/object_tree.h"
#include "core/sjis.h"
#include "image/image_sets/image_set_file.h"
#include "image/image_sets/image_set_table.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_commands/layer_name.h"
#include "image/layer_image.h"
#include "image/readers/reader_support.h"
#include "render/dirty_rect.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/variables.h"

namespace {

constexpr ErrorCode kErrorLayerMissing = 101250;
constexpr ErrorCode kErrorStringTarget = 101140;

enum Param : int { kLayer = 0, kSuffix = 1, kFile = 2, kFrame = 3 };
// Ids 0 and 1 name the layer as in Param, but 2 and 3 mean something else here than in command
// 109. The stored values are addressed as kFirstValue + i, so ids 4, 5 and 6 must stay
// consecutive.
enum InfoParam : int { kResult = 2, kFrameCount = 3, kFirstValue = 4 };

// The two work buffers of command 109, shared by the three commands.
char LayerPath[kLayerNameBytes];
char FileName[kLayerNameBytes];

// Steps 1 and 2 of each command: the layer that ids 0 and 1 name, or none
// after the report. -1 when the name is refused or the layer is missing.
int32_t FindSetLayer(uint8_t command, ObjectNode** node) {
    *node = nullptr;
    char name[kLayerNameBytes] = {};
    BuildLayerName(name, sizeof name, ArgText(kLayer), ArgGiven(kSuffix), ArgValue(kSuffix, 0));
    LayerPath[0] = '\0';
    const int32_t group = ResolveObjectPath(LayerPath, sizeof LayerPath, name, GraphicsFolder, 0);
    if (group < 0) return -1;
    *node = FindObjectByPath(GraphicsRoot, LayerPath, group);
    if (*node == nullptr) {
        ReportScriptError(kErrorLayerMissing, 1, CommandNameOf(command), static_cast<const char*>(LayerPath));
        return -1;
    }
    return 0;
}

// A frame of another size than the image: the layer's area before and after
// the new block is redrawn.
ImageSetPixels ResizeLayerBlock(void* context, int32_t width, int32_t height) {
    // ShowImageSetFrame passes its node as the context, and DecodeImageSetColour hands it back
    // here untouched.
    auto* node = static_cast<ObjectNode*>(context);
    auto* image = static_cast<LayerImage*>(node->Payload);
    InvalidateLayerRect(node);
    // The old block stays until the new one exists: a refused size leaves
    // the picture that was shown.
    uint8_t* block = AllocCommandPixels(nullptr, width, height);
    // Null pixels make DecodeImageSetColour stop with kImageSetNoPixels before it writes a row.
    if (block == nullptr) return {nullptr, 0, 0};
    InstallCgPixels(image, block, width, height);
    InvalidateLayerRect(node);
    return {block, width, height};
}

}  // namespace

int32_t LoadImageSet(ObjectNode* node, const char* fileName) {
    auto* image = node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
    if (image == nullptr || fileName == nullptr) return -1;
    ResourceFile record;
    const int32_t found = LocateResourceFile(&record, fileName, 0);
    // A positive result means the file was located. Zero is reported as missing, -2 as a pack that
    // cannot be opened and other negative values as unreadable; the script error that follows is
    // the same for these cases.
    if (found <= 0) {
        const ErrorCode code = found == 0 ? kErrorFileMissing : found == -2 ? kErrorPackUnopenable : kErrorFileUnreadable;
        ReportError(code, 1, fileName);
        ReportScriptError(kErrorFileUnreadable, 1, fileName);
        return -1;
    }
    if (LoadResourceData(&record, fileName) != 0) {
        ReportScriptError(kErrorFileUnreadable, 1, fileName);
        return -1;
    }
    // A damaged file is refused whole before any byte is unscrambled, and
    // the set shown so far stays.
    ImageSetHeader header{};
    if (OpenImageSetFile(record.data, record.size, &header) != 0) {
        FreeResourceData(&record);
        ReportScriptError(kErrorFileUnreadable, 1, fileName);
        return -1;
    }
    ReleaseImageSet(image);
    auto* set = static_cast<ImageSetRecord*>(std::calloc(1, sizeof(ImageSetRecord)));
    if (set == nullptr) {
        FreeResourceData(&record);
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return 0;
    }
    set->FrameCount = header.FrameCount;
    set->AlphaFlag = header.AlphaFlag;
    std::memcpy(set->StoredValues, header.StoredValues, sizeof set->StoredValues);
    // From here the set owns the file buffer, and ReleaseImageSet frees it together with the
    // record. The branches above that give up after a successful load have to free it themselves.
    set->FileData = record.data;
    // The three tables follow each other with one 32-bit entry per frame. With 10 frames the
    // offsets start at byte 32, the colour sizes at 72 and the alpha sizes at 112. The pointers
    // lead into FileData and die with it.
    const auto* tables = reinterpret_cast<const uint32_t*>(record.data + kImageSetHeaderBytes);
    set->FrameOffsets = tables;
    set->ColourSizes = tables + header.FrameCount;
    set->AlphaSizes = tables + 2 * static_cast<size_t>(header.FrameCount);
    image->ImageSet = set;
    return 0;
}

void ShowImageSetFrame(ObjectNode* node, int64_t k) {
    auto* image = node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
    if (image == nullptr || image->ImageSet == nullptr || image->ImageSet->FileData == nullptr) return;
    const ImageSetRecord& set = *image->ImageSet;
    const int64_t shown = ClampImageSetFrame(k, set.FrameCount);
    if (shown < 0) return;
    // Only flag 1 makes the image use its alpha. With a flag of 2, for example, the alpha stream
    // is still decoded below but the image counts as opaque.
    image->HasAlpha = set.AlphaFlag == 1 ? 1 : 0;
    const ImageSetFrame frame = GetImageSetFrame(set.FileData, static_cast<uint32_t>(shown));
    // Frames write the image's own pixels; a toned image rebuilds its
    // adjusted copy from them.
    ImageSetPixels target{image->OwnPixels, image->Width, image->Height};
    const int32_t result = DecodeImageSetColour(frame.Colour, frame.ColourSize, &target, ResizeLayerBlock, node);
    // A frame no pixel block can hold meets the block's own rule: the size
    // box and 100010, and the picture shown stays.
    int64_t width = 0, height = 0;
    if (result == kImageSetFrameTooLarge && ImageSetFrameSize(frame.Colour, frame.ColourSize, &width, &height))
        ResizeLayerBlock(node, static_cast<int32_t>(width), static_cast<int32_t>(height));
    // A refused resize leaves target.Pixels null, so the picture that was kept does not get the
    // alpha of a frame that was not drawn. Colour has to come first, because decoding a colour
    // frame writes the alpha bytes too.
    if (set.AlphaFlag != 0 && frame.Alpha != nullptr && target.Pixels != nullptr && target.Pixels == image->OwnPixels)
        DecodeImageSetAlpha(frame.Alpha, frame.AlphaSize, target);
    // The image is then shown from a separate copy, which the new frame has not reached; clearing
    // the stamp makes that copy out of date.
    if (image->CurrentPixels != image->OwnPixels) image->AdjustmentStamp = 0;
    InvalidateLayerRect(node);
}

int32_t RunImageSetLoadCommand() {
    if (FetchCommandArguments(kImageSetLoadCommand) != 0) return -1;
    LayerPath[0] = FileName[0] = '\0';
    ObjectNode* node = nullptr;
    if (ArgGiven(kLayer) && FindSetLayer(kImageSetLoadCommand, &node) != 0) return -1;
    // Without a layer there is nothing to load onto or show.
    if (node == nullptr) return 0;
    if (ArgGiven(kFile)) {
        CopyLayerPath(FileName, sizeof FileName, ArgText(kFile));
        // The second byte of a Shift-JIS character can have the value of an ASCII capital, so
        // plain byte-wise lowering would damage such names.
        LowerAsciiSjis(FileName);
        ReplaceByteSjis(FileName, '/', '\\');
        LoadImageSet(node, FileName);
    }
    // The result of the load is not looked at: when a new file is refused, the frame comes from
    // the set that was there before. Without a file parameter this just shows another frame of the
    // loaded set.
    if (ArgGiven(kFrame)) ShowImageSetFrame(node, ArgValue(kFrame, 0));
    return 0;
}

int32_t RunImageSetFreeCommand() {
    if (FetchCommandArguments(kImageSetFreeCommand) != 0) return -1;
    ObjectNode* node = nullptr;
    if (FindSetLayer(kImageSetFreeCommand, &node) != 0) return -1;
    // A node without an image passes null, which ReleaseImageSet ignores.
    ReleaseImageSet(static_cast<LayerImage*>(node->Payload));
    return 0;
}

int32_t RunImageSetInfoCommand() {
    if (FetchCommandArguments(kImageSetInfoCommand) != 0) return -1;
    ObjectNode* node = nullptr;
    if (FindSetLayer(kImageSetInfoCommand, &node) != 0) return -1;
    if (!ArgGiven(kResult)) return 0;
    const uint8_t slot = ArgumentSlotById[kResult];
    const uint32_t variable = ArgumentSlots.Variable[slot];
    const int64_t element = ArgumentSlots.Element[slot];
    const auto* image = static_cast<const LayerImage*>(node->Payload);
    // A layer without a set answers zero whichever fact was asked for, even if none was, and the
    // zero is stored in the form the variable's type needs.
    if (image == nullptr || image->ImageSet == nullptr) {
        const VariableRecord* v = FindVariable(variable);
        if (v == nullptr) return 0;
        if (v->Type == kVarString) {
            ReportScriptErrorPlain(kErrorStringTarget, 1);
        } else if (v->Type == kVarFloat) {
            StoreNumberElementFromFloat(variable, element, 0.0);
        } else {
            StoreNumberElement(variable, element, 0);
        }
        return 0;
    }
    const ImageSetRecord& set = *image->ImageSet;
    // The frame count wins over the stored values when several selectors are given.
    if (ArgGiven(kFrameCount)) {
        StoreNumberElement(variable, element, set.FrameCount);
        return 0;
    }
    // The lowest given id decides: with 5 and 6 both present, i = 1 matches first and
    // StoredValues[1] is stored. With no selector at all the variable keeps its value.
    for (int i = 0; i < 3; ++i) {
        if (!ArgGiven(kFirstValue + i)) continue;
        StoreNumberElement(variable, element, set.StoredValues[i]);
        return 0;
    }
    return 0;
}
