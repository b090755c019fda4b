/*
 * Carries changed areas up the layer tree. A rectangle is held in one image's coordinates with
 * inclusive edges; to climb a level it is shifted by that image's position, then MergeDirtyRect
 * clips it to the parent and unions it into the parent's dirty rectangle. The clipped rectangle is
 * what climbs on, so each level narrows what the next one sees. ResetDirtyRects closes the cycle,
 * and the first merge after it replaces a group's old rectangle instead of growing it.
 */
#include "render/dirty_rect.h"

#include <algorithm>
#include <cstdint>

#include "core/object_tree.h"
#include "render/compositor.h"
#include "render/window_records.h"

namespace {

LayerImage* ImageOf(const ObjectNode* node) {
    return node != nullptr ? static_cast<LayerImage*>(node->Payload) : nullptr;
}

// Edges are inclusive: 800 x 600 gives 0, 0, 799, 599, and a width of 0 gives Right = -1.
DirtyRect WholeRect(const LayerImage* image) {
    return DirtyRect{0, 0, static_cast<int64_t>(image->Width) - 1, static_cast<int64_t>(image->Height) - 1};
}

// Positions are bounded where scripts set them; a sum that would still
// leave 64 bits (a record restored from elsewhere) stays at the nearest end,
// which lies outside every picture all the same.
int64_t Add(int64_t a, int64_t b) {
    // The builtin returns true on overflow, which needs both terms of the same sign, so b alone
    // tells which end was passed.
    int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

void ShiftRect(DirtyRect* rect, int64_t x, int64_t y) {
    rect->Left = Add(rect->Left, x);
    rect->Right = Add(rect->Right, x);
    rect->Top = Add(rect->Top, y);
    rect->Bottom = Add(rect->Bottom, y);
}

// DirtyRectangle keeps its old numbers; with DirtyValid at 0 the next merge overwrites them.
void ResetImageMarks(LayerImage* image) {
    image->PreviousMergeCount = image->CurrentMergeCount;
    image->CurrentMergeCount = 0;
    image->Redraw = 0;
    image->DirtyValid = 0;
    image->UpdateRectangle = EmptyUpdateRect;
}

void ResetTreeMarks(ObjectNode* first) {
    for (ObjectNode* node = first; node != nullptr; node = node->NextSibling) {
        // Leaves are skipped, but a group without an image is still descended into.
        if (node->Group == 0) continue;
        if (LayerImage* image = ImageOf(node)) ResetImageMarks(image);
        ResetTreeMarks(node->FirstChild);
    }
}

}  // namespace

int32_t MergeDirtyRect(ObjectNode* group, DirtyRect* rect) {
    LayerImage* image = ImageOf(group);
    if (image == nullptr || rect == nullptr) return -1;
    const int64_t w = image->Width;
    const int64_t h = image->Height;
    if (w != 0 && h != 0) {
        // A miss leaves the group's marks as they were, Redraw included. In an image 800 wide,
        // Left = 800 misses while Left = 799 still marks one column.
        if (rect->Left >= w || rect->Top >= h || rect->Right < 0 || rect->Bottom < 0) {
            *rect = OutsideRect;
            return -1;
        }
        rect->Left = std::max<int64_t>(rect->Left, 0);
        rect->Top = std::max<int64_t>(rect->Top, 0);
        rect->Right = std::min(rect->Right, w - 1);
        rect->Bottom = std::min(rect->Bottom, h - 1);
    }
    image->Redraw = 1;
    DirtyRect& dirty = image->DirtyRectangle;
    // The count rises only when the rectangle is replaced, not on a union: three merges after a
    // reset leave it at 1.
    if (image->CurrentMergeCount == 0 || image->DirtyValid == 0) {
        dirty = *rect;
        image->DirtyValid = 1;
        image->CurrentMergeCount += 1;
    } else {
        dirty.Left = std::min(dirty.Left, rect->Left);
        dirty.Top = std::min(dirty.Top, rect->Top);
        dirty.Right = std::max(dirty.Right, rect->Right);
        dirty.Bottom = std::max(dirty.Bottom, rect->Bottom);
    }
    return 0;
}

int32_t InvalidateLayerRect(ObjectNode* node) {
    const LayerImage* image = ImageOf(node);
    if (image == nullptr) return -1;
    DirtyRect rect = WholeRect(image);
    // A detached layer has no parent: its walk ends there.
    for (ObjectNode* parent = node->Parent; parent != nullptr && parent != GraphicsRoot; parent = parent->Parent) {
        // node trails one level behind parent, so the shift uses the child's position: a 100 x 50
        // layer at (20, 30) becomes 20, 30, 119, 79 in its parent. An ancestor without an image
        // adds no shift and the walk goes on, whereas PropagateDirtyRect stops there.
        const LayerImage* own = ImageOf(node);
        if (own != nullptr) ShiftRect(&rect, own->X, own->Y);
        MergeDirtyRect(parent, &rect);
        node = parent;
    }
    return 0;
}

int32_t PropagateDirtyRect(ObjectNode* node) {
    if (node == nullptr) return -1;
    // Must come before the copy below, so that the children's areas are part of what climbs.
    InvalidateVisibleChildren(node);
    LayerImage* image = ImageOf(node);
    if (image == nullptr) return -1;
    DirtyRect rect = image->DirtyRectangle;
    for (ObjectNode* current = node; current != nullptr;) {
        LayerImage* own = ImageOf(current);
        if (own == nullptr) break;
        MergeDirtyRect(current, &rect);
        ShiftRect(&rect, own->X, own->Y);
        current = current->Parent;
        if (current == GraphicsRoot) break;
    }
    return 0;
}

int32_t InvalidateVisibleChildren(ObjectNode* group) {
    if (group == nullptr) return -1;
    if (group->ChildCount < 1) return 0;
    ObjectNode* child = group->FirstChild;
    for (uint32_t i = 0; i < group->ChildCount && child != nullptr; ++i, child = child->NextSibling) {
        if (child->Group != 0) {
            // A nested group gathers its own leaves; its area is not merged into this group here.
            InvalidateVisibleChildren(child);
            continue;
        }
        const LayerImage* image = ImageOf(child);
        if (image == nullptr || image->Visible == 0 || image->Opacity == 0) continue;
        // A mask path with threshold 0 counts as not drawable, like zero opacity.
        if (image->MaskPath != nullptr && image->MaskPath[0] != '\0' && image->MaskThreshold == 0) continue;
        if (image->TextureKind != 0) continue;
        DirtyRect rect{image->X, image->Y, Add(image->X, int64_t{image->Width} - 1),
                       Add(image->Y, int64_t{image->Height} - 1)};
        MergeDirtyRect(group, &rect);
    }
    return 0;
}

int32_t RecomposeLayer(ObjectNode* group) {
    const LayerImage* image = ImageOf(group);
    if (image == nullptr) return 0;
    return ComposeLayerTree(group, -1, 0, 0, 0, WholeRect(image));
}

void ResetDirtyRects(ObjectNode* first) {
    ResetTreeMarks(first);
    for (WindowRecord& record : WindowRecords)
        if (record.ScreenImage != nullptr) ResetImageMarks(record.ScreenImage);
}

// CurrentMergeCount is left alone, so a merge that finds it at 0 replaces this rectangle.
// FullUpdate outlasts that, and ResetDirtyRects does not clear it.
void MarkWholeImage(LayerImage* image) {
    image->FullUpdate = 1;
    image->DirtyValid = 1;
    image->DirtyRectangle = WholeRect(image);
    image->Redraw = 1;
}
