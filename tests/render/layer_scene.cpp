/*
 * Builds a small layer tree on the engine's global state and computes the pictures the compositor
 * is expected to produce from it. LayerScene sets up window 0 and its layer set, and AddLayer
 * hangs layers with repeatable random pixels into the tree. Two reference renderers then walk that
 * tree: ReferenceWindowPicture draws nested groups straight into the window's picture, while
 * ReferenceGroupPicture renders each nested group on its own before blending it. Both go through
 * BlendLayer, which uses the engine's own blend kernels, so a comparison tests order, placement,
 * clipping and choice of kernel, not the kernels' arithmetic.
 */
#include "tests/render/layer_scene.h"

#include <cstring>
#include <random>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "image/blend_kernels.h"
#include "image/pixel_kernels.h"
#include "image/processor_level.h"
#include "render/compositor/colour_adjust.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "sound/movies/theora_movie.h"

// The order matters: the records must exist before window 0 is filled in, and the shown layer set
// is read only after CreateSystemObjects. The kernels are installed at a fixed level, so results
// do not follow the machine's processor.
LayerScene::LayerScene(int32_t width, int32_t height) {
    ResetEngineState();
    ResetErrorReportState();
    InstallPixelKernels(kLevelPlain);
    BuildBlendTables();
    CreateWindowRecords();
    WindowRecords[0].LogicalWidth = width;
    WindowRecords[0].LogicalHeight = height;
    WindowRecords[0].Visible = 1;
    CreateSystemObjects();
    set_ = WindowRecords[0].ShownLayerSet;
    // The record points at a member of this scene, so the window must not be rendered once the
    // scene is gone.
    WindowRecords[0].ScreenImage = &screen_;
    // MaskOf resolves mask paths against this folder, so it starts out empty for each scene.
    GraphicsFolder[0] = '\0';
}

LayerScene::~LayerScene() {
    ReleaseSystemObjects();
    CreateWindowRecords();
    // Nothing may go on naming a layer of the freed trees.
    CaptureLayer = nullptr;
    DragLayerNode = nullptr;
    DragLayerImage = nullptr;
    DragLayerSet = 0;
    OgvLayer = nullptr;
}

// Returns a node that belongs to the tree, not to the caller. A width or height of zero or less
// allocates no pixels, which is how a pass-through group is made.
ObjectNode* LayerScene::AddLayer(const std::string& path, uint8_t group, int64_t priority, int32_t width,
                                 int32_t height, int64_t x, int64_t y, uint32_t seed, uint8_t hasAlpha) {
    ObjectNode* node = CreateNamedNode(GraphicsRoot, path.c_str(), group, priority);
    LayerImage* image = AttachNewImagePayload(node);
    image->Width = image->AllocatedWidth = width;
    image->Height = image->AllocatedHeight = height;
    image->X = x;
    image->Y = y;
    image->HasAlpha = hasAlpha;
    if (width > 0 && height > 0) {
        image->OwnPixels = AllocImagePixels(nullptr, width, height, "test");
        // Both pointers name one buffer, so filling OwnPixels also sets what PixelOf and PictureOf
        // read through CurrentPixels.
        image->CurrentPixels = image->OwnPixels;
        FillPicture(image, seed);
    }
    return node;
}

// Overwrites the set's composed picture, not a layer, which gives a known background for seeing
// what a later frame leaves alone.
void LayerScene::FillSet(uint32_t pixel) {
    LayerImage* image = SetImage();
    for (int64_t i = 0; i < static_cast<int64_t>(image->Width) * image->Height; ++i)
        std::memcpy(image->CurrentPixels + i * 4, &pixel, 4);
}

uint32_t PixelOf(const LayerImage* image, int64_t x, int64_t y) {
    uint32_t v;
    std::memcpy(&v, image->CurrentPixels + (y * image->Width + x) * 4, 4);
    return v;
}

// The same seed gives the same picture on every platform, as the standard fixes the output of
// mt19937. Seed 0 gives fully transparent black. OwnPixels must already be allocated.
void FillPicture(LayerImage* image, uint32_t seed) {
    std::mt19937 random(seed);
    const int64_t count = static_cast<int64_t>(image->Width) * image->Height;
    for (int64_t i = 0; i < count; ++i) {
        // Alpha leans to the ends, where the kernels take their short cuts.
        uint32_t v = seed == 0 ? 0 : static_cast<uint32_t>(random());
        // The two lowest bits choose the alpha: a quarter of the pixels become transparent, a
        // quarter opaque, and the rest keep a random alpha.
        const uint32_t pick = v % 4;
        if (pick == 0) v &= 0x00FFFFFF;
        if (pick == 1) v |= 0xFF000000;
        std::memcpy(image->OwnPixels + i * 4, &v, 4);
    }
}

std::vector<uint32_t> PictureOf(const LayerImage* image) {
    std::vector<uint32_t> pixels(static_cast<size_t>(image->Width) * image->Height);
    // An empty picture may have no buffer, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (!pixels.empty()) std::memcpy(pixels.data(), image->CurrentPixels, pixels.size() * 4);
    return pixels;
}

namespace {

// All four edges are inclusive, so the width is right - left + 1 and an area with right < left is
// empty.
struct Area {
    int64_t left, top, right, bottom;
};

// Areas that do not meet give an inverted result: columns 0 to 9 and 20 to 29 become 20 to 9.
// Further intersections keep it inverted, so callers need to test only at the end.
Area Intersect(const Area& a, const Area& b) {
    return Area{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// The pixel a layer shows at (x, y) of its own picture: its own pixel with
// tone, then saturation.
uint32_t AdjustedPixel(const LayerImage* k, int64_t x, int64_t y) {
    uint32_t v;
    std::memcpy(&v, k->OwnPixels + (y * k->Width + x) * 4, 4);
    uint8_t block[8] = {};
    std::memcpy(block, &v, 4);
    // The engine's routines run in place on a picture of one pixel. Tone must come first, since
    // saturation works on the toned colour.
    if (k->Tone != kNeutralTone) ApplyToneRgb(block, block, 0, 0, 0, 0, 1, 1, k->Tone);
    if (k->Saturation != kNeutralSaturation) ApplySaturation(block, block, 0, 0, 0, 0, 1, 1, k->Saturation);
    std::memcpy(&v, block, 4);
    return v;
}

// Returns null when the layer is to be drawn unmasked: no path, a threshold of 256 or more, or a
// path that names no node.
const LayerImage* MaskOf(const LayerImage* k) {
    if (k->MaskPath == nullptr || k->MaskPath[0] == '\0' || k->MaskThreshold >= 256) return nullptr;
    char path[kObjectFolderBytes * 2];
    ResolveObjectPath(path, sizeof path, k->MaskPath, GraphicsFolder, 0);
    const ObjectNode* node = FindObjectByPath(GraphicsRoot, path, kLookupLeaf);
    return node != nullptr ? ImageOf(node) : nullptr;
}

// A mask path with threshold 0 hides the layer completely, even if the mask itself cannot be
// found. Pixels are not checked here, so callers test OwnPixels themselves.
bool Drawable(const LayerImage* k) {
    if (k->Visible == 0 || k->Opacity == 0 || k->TextureKind != 0) return false;
    return !(k->MaskPath != nullptr && k->MaskPath[0] != '\0' && k->MaskThreshold == 0);
}

// Blends layer k, placed at (px, py) of the target, over the area, row by
// row as the engine's bands split it (kernels count their pixel pairs from
// the row's start and address, so a row goes in one call, from a buffer at
// the target row's own alignment). sourcePixel gives k's pixel at its own
// coordinates.
template <typename SourcePixel>
void BlendLayer(std::vector<uint32_t>& target, int32_t width, const LayerImage* k, bool layerAlpha, int64_t px,
                int64_t py, const Area& area, SourcePixel sourcePixel) {
    // A layer 10 wide at px = -5 covers columns -5 to 4. Clipped to a window starting at 0, that
    // leaves n = 5 pixels, read from the layer's own columns 5 to 9.
    const Area placed{px, py, px + k->Width - 1, py + k->Height - 1};
    const Area a = Intersect(area, placed);
    if (a.right < a.left || a.bottom < a.top) return;
    const LayerImage* mask = MaskOf(k);
    if (mask != nullptr) BuildMaskAlphaTable(k);
    const int64_t n = a.right - a.left + 1;
    std::vector<uint64_t> dstRow(static_cast<size_t>(n / 2 + 4));
    std::vector<uint32_t> srcRow(static_cast<size_t>(n + 2));
    std::vector<uint32_t> maskRow(static_cast<size_t>(n + 2));
    for (int64_t y = a.top; y <= a.bottom; ++y) {
        const size_t first = static_cast<size_t>(y * width + a.left);
        // The uint64_t buffer starts on an 8-byte boundary, so an odd pixel index needs 4 bytes of
        // offset to match the target: index 203 starts at byte 4, index 204 at byte 0.
        uint8_t* dst = reinterpret_cast<uint8_t*>(dstRow.data()) + (first % 2) * 4;
        std::memcpy(dst, &target[first], static_cast<size_t>(n) * 4);
        for (int64_t x = a.left; x <= a.right; ++x) {
            srcRow[static_cast<size_t>(x - a.left)] = sourcePixel(x - px, y - py);
            // The mask lies with its top left corner on the layer's and is read at the layer's
            // coordinates, so it has to cover the part being drawn.
            if (mask != nullptr)
                std::memcpy(&maskRow[static_cast<size_t>(x - a.left)],
                            mask->CurrentPixels + ((y - py) * mask->Width + (x - px)) * 4, 4);
        }
        const auto* src = reinterpret_cast<const uint8_t*>(srcRow.data());
        const int32_t bytes = static_cast<int32_t>(n * 4);
        if (mask != nullptr) {
            SelectMaskBlendKernel(layerAlpha, k->BlendMode, k->Opacity)(
                dst, src, reinterpret_cast<const uint8_t*>(maskRow.data()), k->MaskThreshold, k->MaskVagueness, bytes);
        } else {
            SelectOpacityBlendKernel(layerAlpha, k->BlendMode, k->Opacity)(dst, src, k->Opacity, bytes);
        }
        // Only the n blended pixels go back, so the spare room at the ends of the buffer never
        // reaches the target.
        std::memcpy(&target[first], dst, static_cast<size_t>(n) * 4);
    }
}

// A group with pixels limits its children to its area; a pass-through group
// has none, so its children are limited by the dirty area alone.
void DrawFlattened(const ObjectNode* group, int64_t ox, int64_t oy, const Area& clip, const Area& dirty,
                   std::vector<uint32_t>& target, int32_t width) {
    for (const ObjectNode* child = group->FirstChild; child != nullptr; child = child->NextSibling) {
        const LayerImage* k = ImageOf(child);
        // Groups are handled before the Drawable test, so a group's own visibility, opacity and
        // pixels play no part here; only its position and size do.
        if (child->Group != 0) {
            Area inner = dirty;
            if (k->Width > 0 && k->Height > 0)
                inner = Intersect(clip, Area{ox + k->X, oy + k->Y, ox + k->X + k->Width - 1, oy + k->Y + k->Height - 1});
            // Offsets add up on the way down: a group at X = 30 inside one at X = 10 places its
            // children from column 40.
            DrawFlattened(child, ox + k->X, oy + k->Y, inner, dirty, target, width);
            continue;
        }
        if (!Drawable(k) || k->OwnPixels == nullptr) continue;
        BlendLayer(target, width, k, k->HasAlpha == 1, ox + k->X, oy + k->Y, clip,
                   [k](int64_t x, int64_t y) { return AdjustedPixel(k, x, y); });
    }
}

}  // namespace

// Pixels outside rect keep their values from start, as in a partial redraw. start must hold the
// full picture of the set, Width * Height pixels.
std::vector<uint32_t> ReferenceWindowPicture(const ObjectNode* set, const std::vector<uint32_t>& start,
                                             const DirtyRect& rect) {
    const LayerImage* image = ImageOf(set);
    std::vector<uint32_t> target = start;
    const Area area = Intersect(Area{rect.Left, rect.Top, rect.Right, rect.Bottom},
                                Area{0, 0, image->Width - 1, image->Height - 1});
    // The area is cleared first because the layers blend with what lies below them, and old pixels
    // would show through.
    for (int64_t y = area.top; y <= area.bottom; ++y)
        for (int64_t x = area.left; x <= area.right; ++x) target[static_cast<size_t>(y * image->Width + x)] = 0;
    DrawFlattened(set, 0, 0, area, area, target, image->Width);
    return target;
}

// Coordinates are relative to the group, whose own edges cut off its children.
std::vector<uint32_t> ReferenceGroupPicture(const ObjectNode* group) {
    const LayerImage* image = ImageOf(group);
    std::vector<uint32_t> target(static_cast<size_t>(image->Width) * image->Height, 0);
    const Area whole{0, 0, image->Width - 1, image->Height - 1};
    for (const ObjectNode* child = group->FirstChild; child != nullptr; child = child->NextSibling) {
        const LayerImage* k = ImageOf(child);
        // Unlike in DrawFlattened, this test comes before the group branch, so a hidden group, or
        // one without pixels, drops out with all its children.
        if (!Drawable(k) || k->OwnPixels == nullptr) continue;
        if (child->Group != 0) {
            const std::vector<uint32_t> inner = ReferenceGroupPicture(child);
            const int32_t w = k->Width;
            // The finished inner picture is blended as one layer without alpha, using the group's
            // own opacity, blend mode and mask. Its tone and saturation are not applied, as the
            // pixels bypass AdjustedPixel.
            BlendLayer(target, image->Width, k, false, k->X, k->Y, whole,
                       [&inner, w](int64_t x, int64_t y) { return inner[static_cast<size_t>(y * w + x)]; });
            continue;
        }
        BlendLayer(target, image->Width, k, k->HasAlpha == 1, k->X, k->Y, whole,
                   [k](int64_t x, int64_t y) { return AdjustedPixel(k, x, y); });
    }
    return target;
}
