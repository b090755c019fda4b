/*
 * Checks how the changed area of a layer becomes a dirty rectangle: it is clipped to the layer's
 * group, merged into that group's bounding box, then shifted by the group's position and merged
 * again one level up, until the window's set is reached. The marks live in the groups' LayerImage
 * records, as a box, a valid flag, a redraw flag and a merge count. The fixture builds a 640 x 480
 * scene and rests those marks, and tests rest them again after adding layers so that just the call
 * under test is measured.
 */
#include "render/dirty_rect.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "render/window_records.h"
#include "tests/render/layer_scene.h"

namespace {

// The edges are inclusive on all four sides: a layer 100 wide at x 10 covers columns 10 to 109, so
// Right is 109 and not 110.
void ExpectRect(const DirtyRect& r, int64_t l, int64_t t, int64_t rr, int64_t b) {
    EXPECT_EQ(r.Left, l);
    EXPECT_EQ(r.Top, t);
    EXPECT_EQ(r.Right, rr);
    EXPECT_EQ(r.Bottom, b);
}

class DirtyRectTest : public ::testing::Test {
protected:
    // The scene is built in the initializer list, before the body runs, because the reset walks
    // the tree that hangs below GraphicsRoot.
    DirtyRectTest() : scene_(640, 480) { ResetDirtyRects(GraphicsRoot->FirstChild); }
    LayerScene scene_;
};

TEST_F(DirtyRectTest, LayerMarksItsClippedAreaInTheGroup) {
    struct Case {
        const char* what;
        int64_t x, y;
        bool marked;
        // Left empty for the misses, where the rectangle is not compared. "Just left of it" is the
        // tightest miss: -100 + 100 - 1 gives a last column of -1, one short of the picture.
        DirtyRect expected;
    } cases[] = {
        {"negative position clipped at the origin", -50, -50, true, {0, 0, 49, 49}},
        {"inside", 10, 20, true, {10, 20, 109, 119}},
        {"across the far corner", 600, 450, true, {600, 450, 639, 479}},
        {"right of the picture", 700, 0, false, {}},
        {"below the picture", 0, 480, false, {}},
        {"just left of it", -100, 0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Layers of the earlier cases stay in the scene, so the marks have to be rested here, or a
        // miss would still see the previous hit.
        ResetDirtyRects(GraphicsRoot->FirstChild);
        ObjectNode* layer = scene_.AddLayer(std::string("W0/") + c.what, 0, 1, 100, 100, c.x, c.y, 1);
        // A miss is no error: the call returns 0 whether or not something was marked.
        EXPECT_EQ(InvalidateLayerRect(layer), 0);
        LayerImage* set = scene_.SetImage();
        EXPECT_EQ(set->Redraw, c.marked ? 1 : 0) << "a miss leaves redraw as it was";
        EXPECT_EQ(set->DirtyValid, c.marked ? 1 : 0);
        if (c.marked) {
            ExpectRect(set->DirtyRectangle, c.expected.Left, c.expected.Top, c.expected.Right, c.expected.Bottom);
            EXPECT_EQ(set->CurrentMergeCount, 1u);
        }
        // The layer's own rectangle is not touched.
        EXPECT_EQ(ImageOf(layer)->DirtyValid, 0);
    }
}

TEST_F(DirtyRectTest, MergesGrowToTheBoundingBoxAndCountOnce) {
    DirtyRect a{10, 10, 20, 20};
    DirtyRect b{100, 5, 110, 8};
    EXPECT_EQ(MergeDirtyRect(scene_.Set(), &a), 0);
    EXPECT_EQ(MergeDirtyRect(scene_.Set(), &b), 0);
    // Left and top take the smaller value, right and bottom the larger: min(10, 100) = 10, min(10,
    // 5) = 5, max(20, 110) = 110, max(20, 8) = 20. The second merge enlarges the box but leaves
    // the count at 1.
    ExpectRect(scene_.SetImage()->DirtyRectangle, 10, 5, 110, 20);
    EXPECT_EQ(scene_.SetImage()->CurrentMergeCount, 1u);

    // Column 640 is the first one beyond the set, whose last is 639. The argument is also an
    // output: on a miss it is overwritten with OutsideRect, while the stored box stays as it was.
    DirtyRect outside{640, 0, 700, 10};
    EXPECT_EQ(MergeDirtyRect(scene_.Set(), &outside), -1);
    ExpectRect(outside, OutsideRect.Left, OutsideRect.Top, OutsideRect.Right, OutsideRect.Bottom);
    ExpectRect(scene_.SetImage()->DirtyRectangle, 10, 5, 110, 20);
    DirtyRect any{0, 0, 1, 1};
    EXPECT_EQ(MergeDirtyRect(nullptr, &any), -1);
}

TEST_F(DirtyRectTest, NestedGroupMarksInItsOwnCoordinatesAndShiftedInItsParent) {
    ObjectNode* group = scene_.AddLayer("W0/g", 1, 1, 200, 200, 100, 100, 0);
    ObjectNode* layer = scene_.AddLayer("W0/g/s", 0, 1, 50, 50, 180, -10, 1);
    ResetDirtyRects(GraphicsRoot->FirstChild);
    EXPECT_EQ(InvalidateLayerRect(layer), 0);
    // The layer covers 180 to 229 and -10 to 39; the 200 x 200 group cuts that to 180 to 199 and 0
    // to 39.
    ExpectRect(ImageOf(group)->DirtyRectangle, 180, 0, 199, 39);
    // Shifted by (100, 100) after the nested group's clip.
    ExpectRect(scene_.SetImage()->DirtyRectangle, 280, 100, 299, 139);

    // Once a rectangle has fallen outside one group it stays outside.
    ResetDirtyRects(GraphicsRoot->FirstChild);
    // At 300 the layer misses the 200 wide group, yet shifted by 100 it would cover 400 to 449,
    // well inside the 640 wide set. The unmarked set therefore shows that the miss itself is
    // carried upwards.
    ImageOf(layer)->X = 300;
    EXPECT_EQ(InvalidateLayerRect(layer), 0);
    EXPECT_EQ(ImageOf(group)->DirtyValid, 0);
    EXPECT_EQ(scene_.SetImage()->DirtyValid, 0);
}

TEST_F(DirtyRectTest, PassThroughGroupMergesUnclipped) {
    // A group of size 0 x 0 has no area to clip against, so negative edges survive in the group's
    // box and in the caller's rectangle.
    ObjectNode* group = scene_.AddLayer("W0/p", 1, 1, 0, 0, 30, 40, 0);
    DirtyRect r{-20, -20, 5, 5};
    EXPECT_EQ(MergeDirtyRect(group, &r), 0);
    ExpectRect(r, -20, -20, 5, 5);
    ExpectRect(ImageOf(group)->DirtyRectangle, -20, -20, 5, 5);

    ObjectNode* layer = scene_.AddLayer("W0/p/s", 0, 1, 10, 10, -15, -15, 1);
    ResetDirtyRects(GraphicsRoot->FirstChild);
    InvalidateLayerRect(layer);
    ExpectRect(ImageOf(group)->DirtyRectangle, -15, -15, -6, -6);
    // The unclipped -15 to -6 is shifted by (30, 40), giving 15 to 24 and 25 to 34, which is
    // inside the set.
    ExpectRect(scene_.SetImage()->DirtyRectangle, 15, 25, 24, 34);
}

TEST_F(DirtyRectTest, DetachedLayerEndsItsWalkWithoutAParent) {
    ObjectNode* group = scene_.AddLayer("W0/g", 1, 1, 100, 100, 0, 0, 0);
    ObjectNode* layer = scene_.AddLayer("W0/g/s", 0, 1, 10, 10, 0, 0, 1);
    DetachNode(group);
    ResetDirtyRects(GraphicsRoot->FirstChild);
    // The walk marks the detached group, finds no parent above it and ends with 0; a missing
    // parent is not a failure, unlike a null node, which gives -1.
    EXPECT_EQ(InvalidateLayerRect(layer), 0);
    EXPECT_EQ(ImageOf(group)->DirtyValid, 1);
    EXPECT_EQ(PropagateDirtyRect(layer), 0);
    EXPECT_EQ(InvalidateLayerRect(nullptr), -1);
    EXPECT_EQ(PropagateDirtyRect(nullptr), -1);
    // The pair no longer hangs in the scene's tree, so the test frees it by hand: the image
    // payloads first, then the child is unlinked before both nodes go.
    ReleaseImagePayload(ImageOf(layer));
    ReleaseImagePayload(ImageOf(group));
    DetachNode(layer);
    FreeObjectNode(layer);
    FreeObjectNode(group);
}

TEST_F(DirtyRectTest, PropagationMergesDrawableChildrenAndClimbs) {
    ObjectNode* group = scene_.AddLayer("W0/g", 1, 1, 300, 300, 50, 60, 0);
    ObjectNode* shown = scene_.AddLayer("W0/g/shown", 0, 1, 10, 10, 5, 5, 1);
    ObjectNode* hidden = scene_.AddLayer("W0/g/hidden", 0, 2, 10, 10, 200, 200, 1);
    ObjectNode* clear = scene_.AddLayer("W0/g/clear", 0, 3, 10, 10, 210, 210, 1);
    ObjectNode* masked = scene_.AddLayer("W0/g/masked", 0, 4, 10, 10, 220, 220, 1);
    ObjectNode* texture = scene_.AddLayer("W0/g/texture", 0, 5, 10, 10, 230, 230, 1);
    ObjectNode* inner = scene_.AddLayer("W0/g/inner", 1, 6, 50, 50, 100, 100, 0);
    scene_.AddLayer("W0/g/inner/s", 0, 1, 5, 5, 1, 2, 1);
    // The four layers that must be left out sit at 200 and beyond, so merging one by mistake would
    // push the group's box far past 14.
    ImageOf(hidden)->Visible = 0;
    ImageOf(clear)->Opacity = 0;
    std::snprintf(ImageOf(masked)->MaskPath, kLayerPathBytes, "W0/g/shown");
    ImageOf(masked)->MaskThreshold = 0;
    ImageOf(texture)->TextureKind = 1;
    ResetDirtyRects(GraphicsRoot->FirstChild);
    (void)shown;

    EXPECT_EQ(PropagateDirtyRect(group), 0);
    // The nested group gets a box of its own but does not widen this one; its child would lie at
    // 101 to 105 here.
    ExpectRect(ImageOf(group)->DirtyRectangle, 5, 5, 14, 14);
    ExpectRect(ImageOf(inner)->DirtyRectangle, 1, 2, 5, 6) ;
    EXPECT_EQ(ImageOf(inner)->DirtyValid, 1);
    // The group's 5 to 14 is shifted by its position (50, 60).
    ExpectRect(scene_.SetImage()->DirtyRectangle, 55, 65, 64, 74);
}

TEST_F(DirtyRectTest, ResetRestsGroupsAndScreenImagesButNotLeaves) {
    ObjectNode* group = scene_.AddLayer("W0/g", 1, 1, 100, 100, 0, 0, 0);
    ObjectNode* leaf = scene_.AddLayer("W0/g/s", 0, 1, 10, 10, 0, 0, 1);
    // Set by hand to values the reset would clear on a group, to show that it passes over leaves.
    ImageOf(leaf)->DirtyValid = 1;
    ImageOf(leaf)->Redraw = 1;
    InvalidateLayerRect(leaf);
    DirtyRect second{50, 50, 60, 60};
    MergeDirtyRect(group, &second);
    LayerImage* screen = WindowRecords[0].ScreenImage;
    screen->Redraw = 1;
    screen->DirtyValid = 1;
    screen->CurrentMergeCount = 3;
    ImageOf(group)->FullUpdate = 1;

    ResetDirtyRects(GraphicsRoot->FirstChild);
    for (LayerImage* image : {ImageOf(group), scene_.SetImage(), screen}) {
        EXPECT_EQ(image->DirtyValid, 0);
        EXPECT_EQ(image->Redraw, 0);
        EXPECT_EQ(image->CurrentMergeCount, 0u);
        // The resting box is inside out, its left and top far beyond its right and bottom, so
        // growing it by minimum and maximum takes over the first rectangle unchanged.
        ExpectRect(image->UpdateRectangle, 999999999, 999999999, -999999999, -999999999);
    }
    // The reset moves the current count here before zeroing it. The group had two merges but
    // counted one; the screen image's 3 was set by hand.
    EXPECT_EQ(ImageOf(group)->PreviousMergeCount, 1u);
    EXPECT_EQ(screen->PreviousMergeCount, 3u);
    // The rectangle and the full update flag stay.
    ExpectRect(ImageOf(group)->DirtyRectangle, 0, 0, 60, 60);
    EXPECT_EQ(ImageOf(group)->FullUpdate, 1);
    EXPECT_EQ(ImageOf(leaf)->DirtyValid, 1);
    EXPECT_EQ(ImageOf(leaf)->Redraw, 1);
}

}  // namespace
