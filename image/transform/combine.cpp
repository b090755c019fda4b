// Pastes, two-picture mixes, comparison masks, trims and canvas changes.
#include "image/transform/combine.h"

#include <algorithm>
#include <cstring>

#include "core/errors/message_box.h"
#include "core/object_tree.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/layer_image.h"
#include "image/pixel_kernels.h"
#include "image/transform/transform_blocks.h"
#include "render/compositor/clip_blit.h"
#include "render/dirty_rect.h"

// "リサイズ後のサイズが不正です。"
extern const char kBadCanvasSizeText[] =
    "\x83\x8a\x83\x54\x83\x43\x83\x59\x8c\xe3\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73\x90\xb3\x82\xc5\x82"
    "\xb7\x81\x42";

namespace {

// Where a picture of sw x sh placed at (x, y) meets a tw x th picture.
struct Overlap {
    int32_t sourceX = 0, sourceY = 0;  // first source pixel inside
    int32_t targetX = 0, targetY = 0;  // where it lands
    int32_t width = 0, height = 0;     // below 1: no overlap
    bool empty() const { return width < 1 || height < 1; }
};

// Negative sizes count as 0 and so give an empty overlap, while x and y stay 64-bit until clipping
// is done. For example, a 10 x 10 source at (-3, 2) on an 8 x 8 target gives sourceX 3, targetX 0,
// width 7, and sourceY 0, targetY 2, height 6.
Overlap FindOverlap(int32_t sw, int32_t sh, int64_t x, int64_t y, int32_t tw, int32_t th) {
    ClipBlitRect rect{};
    rect.PlacedX = x;
    rect.PlacedY = y;
    rect.SourceWidth = std::max(sw, 0);
    rect.SourceHeight = std::max(sh, 0);
    rect.ClipWidth = std::max(tw, 0);
    rect.ClipHeight = std::max(th, 0);
    ClipBlit(&rect);
    Overlap o;
    o.width = rect.Width;
    o.height = rect.Height;
    // The offsets are narrowed to 32 bits only for a real overlap, where they lie inside the two
    // pictures; an empty result keeps its zeros.
    if (o.empty()) return o;
    o.sourceX = static_cast<int32_t>(rect.SourceOffsetX);
    o.sourceY = static_cast<int32_t>(rect.SourceOffsetY);
    o.targetX = static_cast<int32_t>(rect.DestinationX);
    o.targetY = static_cast<int32_t>(rect.DestinationY);
    return o;
}

// The factors are widened before the multiplication, so the byte offset of a large picture is not
// formed in 32 bits. No bounds are checked here: callers pass positions that FindOverlap or their
// own loops keep inside the block.
inline uint8_t* PixelAt(uint8_t* block, int32_t width, int32_t x, int32_t y) {
    return block + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}
inline const uint8_t* PixelAt(const uint8_t* block, int32_t width, int32_t x, int32_t y) {
    return block + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
}

// A picture changed in place: its adjusted copy, if it has one, is made
// again from the own pixels at the next composition.
void TouchedInPlace(LayerImage* image) { image->AdjustmentStamp = 0; }

// Runs row(dst, src, bytes) over every overlap row of the source (read
// pixels) placed on the target (own pixels).
template <typename Row>
void ForOverlapRows(const LayerImage* s, LayerImage* t, const Overlap& o, Row row) {
    const uint8_t* from = ReadablePixels(s);
    // The row callback gets its length in bytes, not pixels: an overlap 7 pixels wide passes 28.
    for (int32_t k = 0; k < o.height; ++k)
        row(PixelAt(t->OwnPixels, t->Width, o.targetX, o.targetY + k),
            PixelAt(from, s->Width, o.sourceX, o.sourceY + k), o.width * 4);
}

// Either pointer may be null, and overlap has a meaning only when both are set. A true drawable
// implies both records exist, so callers may dereference them after testing it.
struct PastePair {
    LayerImage* source;
    LayerImage* target;
    Overlap overlap;
    bool drawable;  // both have pixels and they overlap
};

// With one record missing this returns early with drawable false but still hands over the other
// record. That is why callers test target on its own before they set its HasAlpha.
PastePair Pair(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t x, int64_t y) {
    PastePair p{ImageOfNode(sourceNode), ImageOfNode(targetNode), {}, false};
    if (p.source == nullptr || p.target == nullptr) return p;
    p.overlap = FindOverlap(p.source->Width, p.source->Height, x, y, p.target->Width, p.target->Height);
    // The two sides are tested differently on purpose: the source is only read, so its readable
    // pixels will do, while the target is written and needs a block of its own.
    p.drawable = !p.overlap.empty() && ReadablePixels(p.source) != nullptr && p.target->OwnPixels != nullptr;
    return p;
}

// The comparison masks: keep(equal) says whether a pixel whose equality
// with the source is equal stays; replace says whether a differing one
// takes the source's value (else 0).
int32_t ComparePixels(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t x, int64_t y, bool keepEqual) {
    PastePair p = Pair(sourceNode, targetNode, x, y);
    if (p.target == nullptr) return 0;
    // Set before the drawable test, so the target is marked as having alpha even when there is no
    // overlap or no source.
    p.target->HasAlpha = 1;
    if (!p.drawable) return 0;
    ForOverlapRows(p.source, p.target, p.overlap, [keepEqual](uint8_t* dst, const uint8_t* src, int32_t n) {
        for (int32_t i = 0; i < n; i += 4) {
            uint32_t a, b;
            std::memcpy(&a, dst + i, 4);
            std::memcpy(&b, src + i, 4);
            // The four bytes are compared as one value, so a pixel that differs in alpha alone
            // counts as different. Where a equals b, keepEqual leaves a and the other mode writes
            // 0; where they differ, keepEqual writes 0 and the other mode writes b.
            const uint32_t value = keepEqual ? (a == b ? a : 0) : (a == b ? 0 : b);
            std::memcpy(dst + i, &value, 4);
        }
    });
    TouchedInPlace(p.target);
    return 0;
}

// The record a trim or canvas change writes: the target when the command
// named further layers, else the source itself.
ObjectNode* ResultNode(ObjectNode* source, ObjectNode* target, int64_t count) {
    return count != 0 ? target : source;
}

}  // namespace

// A negative x or y crops the source's left or top, which is how TrimCgToAlpha cuts out its box.
// Rows go through memcpy, so the two blocks must not share memory.
void CopyRectClipped(uint8_t* destination, int32_t destinationWidth, int32_t destinationHeight,
                     const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, int64_t x, int64_t y) {
    if (destination == nullptr || source == nullptr) return;
    const Overlap o = FindOverlap(sourceWidth, sourceHeight, x, y, destinationWidth, destinationHeight);
    if (o.empty()) return;
    for (int32_t k = 0; k < o.height; ++k)
        std::memcpy(PixelAt(destination, destinationWidth, o.targetX, o.targetY + k),
                    PixelAt(source, sourceWidth, o.sourceX, o.sourceY + k), static_cast<size_t>(o.width) * 4);
}

int32_t PasteCgAlpha(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t x, int64_t y) {
    PastePair p = Pair(sourceNode, targetNode, x, y);
    // An opacity of 0 leaves before HasAlpha is changed, so a fully transparent source has no
    // effect on the target at all. The other pastes and masks here have no such exit.
    if (p.source == nullptr || p.target == nullptr || p.source->Opacity == 0) return 0;
    p.target->HasAlpha = 1;
    if (!p.drawable) return 0;
    const int32_t opacity = p.source->Opacity;
    ForOverlapRows(p.source, p.target, p.overlap, [opacity](uint8_t* dst, const uint8_t* src, int32_t n) {
        // Opacity 256 is the full value and takes the kernel without a scale; every other value is
        // passed on as the scale.
        if (opacity == 256) {
            PixelKernelTable.CompositeOver(dst, src, n);
        } else {
            PixelKernelTable.CompositeOverScaled(dst, src, opacity, n);
        }
    });
    TouchedInPlace(p.target);
    return 0;
}

int32_t PasteCgBothOpacity(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t x, int64_t y) {
    PastePair p = Pair(sourceNode, targetNode, x, y);
    if (p.target == nullptr) return 0;
    p.target->HasAlpha = 1;
    if (!p.drawable) return 0;
    // Both opacities are read only after the drawable test, since the source may be null before
    // it.
    const int32_t sourceOpacity = p.source->Opacity;
    const int32_t targetOpacity = p.target->Opacity;
    ForOverlapRows(p.source, p.target, p.overlap,
                   [sourceOpacity, targetOpacity](uint8_t* dst, const uint8_t* src, int32_t n) {
                       if (sourceOpacity == 256) {
                           PixelKernelTable.CompositeOverTargetScaled(dst, src, targetOpacity, n);
                       } else {
                           PixelKernelTable.CompositeOverBothScaled(dst, src, targetOpacity, sourceOpacity, n);
                       }
                   });
    TouchedInPlace(p.target);
    return 0;
}

int32_t BlendTwoCgs(ObjectNode* sourceNode, ObjectNode* secondNode, ObjectNode* destinationNode, int64_t x,
                    int64_t y, int64_t ratio) {
    PastePair p = Pair(sourceNode, destinationNode, x, y);
    const LayerImage* second = ImageOfNode(secondNode);
    if (p.target == nullptr) return 0;
    p.target->HasAlpha = 1;
    if (!p.drawable || second == nullptr || ReadablePixels(second) == nullptr) return 0;
    // The second picture is read at the source's coordinates: only the part
    // of the overlap that lies inside it too is mixed.
    Overlap o = p.overlap;
    // The second picture shares the source's coordinates, so its limit is counted from sourceX.
    // With sourceX 5, an overlap 20 wide and a second picture 15 wide, 10 columns remain; one only
    // 4 wide gives -1.
    o.width = std::min(o.width, second->Width - o.sourceX);
    o.height = std::min(o.height, second->Height - o.sourceY);
    // The overlap is tested again because the cuts above can bring a side to 0 or below.
    if (o.empty()) return 0;
    // The ratio is clamped while still 64-bit, so a huge script value becomes 255 instead of
    // wrapping. The result runs from 1 to 256: ratio 128 gives 129, and ratio 255 gives 256, which
    // yields the second picture in full.
    const int32_t t = static_cast<int32_t>(std::clamp<int64_t>(ratio, 0, 255)) + 1;
    const uint8_t* a = ReadablePixels(p.source);
    const uint8_t* b = ReadablePixels(second);
    for (int32_t k = 0; k < o.height; ++k)
        PixelKernelTable.LerpTwoSources(PixelAt(p.target->OwnPixels, p.target->Width, o.targetX, o.targetY + k),
                                        PixelAt(a, p.source->Width, o.sourceX, o.sourceY + k),
                                        PixelAt(b, second->Width, o.sourceX, o.sourceY + k), t, o.width * 4);
    TouchedInPlace(p.target);
    return 0;
}

int32_t MaskDifferentPixels(ObjectNode* source, ObjectNode* target, int64_t x, int64_t y) {
    return ComparePixels(source, target, x, y, false);
}

int32_t MaskEqualPixels(ObjectNode* source, ObjectNode* target, int64_t x, int64_t y) {
    return ComparePixels(source, target, x, y, true);
}

int32_t TrimCgToAlpha(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t count, int64_t sideMask, int64_t p2) {
    TransformPair pair;
    if (!OpenTransformPair(sourceNode, ResultNode(sourceNode, targetNode, count), &pair)) return 0;
    ObjectNode* resultNode = pair.resultNode;
    LayerImage* source = pair.source;
    LayerImage* result = pair.result;
    const uint8_t* pixels = pair.pixels;
    const int32_t w = source->Width;
    const int32_t h = source->Height;

    // As a signed byte, 0 keeps pixels with alpha 1 and up, and 127 keeps those from 128. Values
    // 128 to 255 turn negative (255 becomes -1), so even alpha 0 passes and the box is the whole
    // picture.
    const int32_t threshold = static_cast<int8_t>(static_cast<uint8_t>(p2 & 0xFF));
    // The limits start inverted, so the first pixel found sets all four; maxX still at -1 after
    // the scan means that none was found.
    int32_t minX = w, minY = h, maxX = -1, maxY = -1;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = PixelAt(pixels, w, 0, y);
        for (int32_t x = 0; x < w; ++x) {
            if (row[x * 4 + 3] <= threshold) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    const int64_t mask = sideMask & 15;
    // Nothing visible leaves no edge to trim to: the picture stays as it is.
    if (maxX < 0 && mask != 0) return 0;
    // A side whose bit is clear stays at the picture's edge. For a 100 x 80 picture with content
    // in x 10..59 and y 20..39, mask 10 (top and left) gives rows 20..79 and columns 10..99, a
    // result of 90 x 60.
    const int32_t top = (mask & 8) ? minY : 0;
    const int32_t bottom = (mask & 4) ? maxY : h - 1;
    const int32_t left = (mask & 2) ? minX : 0;
    const int32_t right = (mask & 1) ? maxX : w - 1;
    const int32_t nw = right - left + 1;
    const int32_t nh = bottom - top + 1;

    // A target already of that size is overwritten, unless it shares the
    // source's block (it would be read while written) or has none.
    const bool reuse = count != 0 && result->Width == nw && result->Height == nh && result->OwnPixels != nullptr &&
                       result->OwnPixels != source->OwnPixels && result->OwnPixels != pixels;
    uint8_t* block = reuse ? result->OwnPixels : AllocFreshPicture(nw, nh);
    // A failed allocation leaves before anything in the result record is changed.
    if (block == nullptr) return -1;
    result->HasAlpha = source->HasAlpha;
    // The negated corner moves the box to (0, 0), and the size of the block cuts off the right and
    // bottom. The box lies inside the source, so every pixel of the block is written and a reused
    // one keeps nothing old.
    CopyRectClipped(block, nw, nh, pixels, w, h, -static_cast<int64_t>(left), -static_cast<int64_t>(top));
    // A reused block already belongs to the record, so only its adjusted copy has to be made
    // stale; a new block must be installed together with its size.
    if (reuse) {
        TouchedInPlace(result);
    } else {
        InstallCgPixels(result, block, nw, nh);
    }
    InvalidateLayerRect(resultNode);
    return 0;
}

int32_t ResizeCgCanvas(ObjectNode* sourceNode, ObjectNode* targetNode, int64_t count, int64_t left, int64_t right,
                       int64_t top, int64_t bottom) {
    TransformPair pair;
    if (!OpenTransformPair(sourceNode, ResultNode(sourceNode, targetNode, count), &pair)) return 0;
    ObjectNode* resultNode = pair.resultNode;
    LayerImage* source = pair.source;
    LayerImage* result = pair.result;
    const uint8_t* pixels = pair.pixels;
    // Script margins are 64-bit: the sums are formed before any narrowing.
    const int64_t nw = static_cast<int64_t>(source->Width) + left + right;
    const int64_t nh = static_cast<int64_t>(source->Height) + top + bottom;
    // Margins that remove the whole picture are refused before any allocation, so the result
    // record is left as it was. A width of 100 with left -60 and right -40 gives 0 and fails.
    if (nw < 1 || nh < 1) {
        ShowMessageBoxText("", kBadCanvasSizeText);
        return -1;
    }
    uint8_t* block = AllocFreshPicture(nw, nh);
    if (block == nullptr) return -1;
    const auto w = static_cast<int32_t>(nw);
    const auto h = static_cast<int32_t>(nh);
    // The kernel fills the first row, and the loop copies that row to the others, starting at 1.
    // The fill must come before the picture is copied in, because it covers the whole canvas.
    PixelKernelTable.FillPixels(block, w * 4, kCanvasFill);
    for (int32_t k = 1; k < h; ++k) std::memcpy(PixelAt(block, w, 0, k), block, static_cast<size_t>(w) * 4);
    // One positive margin is enough to expose fill pixels with alpha 0, so the result then needs
    // alpha even if the size is unchanged, as with left 5 and right -5. A pure crop keeps the
    // source's setting.
    result->HasAlpha = (left > 0 || right > 0 || top > 0 || bottom > 0) ? 1 : source->HasAlpha;
    // Only left and top place the picture; right and bottom act through the canvas size alone.
    // Negative values crop.
    CopyRectClipped(block, w, h, pixels, source->Width, source->Height, left, top);
    // Installed last, because source and result may be the same record, whose pixels and size are
    // still read by the copy above.
    InstallCgPixels(result, block, w, h);
    InvalidateLayerRect(resultNode);
    return 0;
}
