/*
 * Checks how layers are reordered and exchanged inside a live layer tree. The tests build a
 * LayerScene, call the engine's priority or swap functions on nodes under window 0, and then read
 * back sibling order, path lookups, image fields or rendered pixels. Sibling order matters because
 * the reference renderer draws children from first to last, so a later sibling covers an earlier
 * one. The scene works on global engine state, so only one may be alive at a time, and the looped
 * tests build a fresh one for each mode.
 */
#include "render/layer_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/compositor.h"
#include "render/dirty_rect.h"
#include "render/window_records.h"
#include "tests/render/layer_scene.h"

namespace {

// Walks the sibling links rather than sorting, so the result shows the order the tree really
// holds, such as "b(3)" before "a(5)".
std::vector<std::string> Order(const ObjectNode* parent) {
    std::vector<std::string> names;
    for (const ObjectNode* child = parent->FirstChild; child != nullptr; child = child->NextSibling)
        names.push_back(std::string(child->Name) + "(" + std::to_string(child->Priority) + ")");
    return names;
}

TEST(LayerOrderTest, PrioritiesOrderChildrenAndEqualsQueueBehind) {
    LayerScene scene(64, 64);
    ObjectNode* first5 = scene.AddLayer("W0/a", 0, 5, 1, 1, 0, 0, 1);
    scene.AddLayer("W0/b", 0, 3, 1, 1, 0, 0, 1);
    scene.AddLayer("W0/c", 0, 5, 1, 1, 0, 0, 1);
    scene.AddLayer("W0/d", 0, 1, 1, 1, 0, 0, 1);
    EXPECT_EQ(Order(scene.Set()), (std::vector<std::string>{"d(1)", "b(3)", "a(5)", "c(5)"}));
    // Setting the priority a layer already has is not a no-op: the node is taken out and queued
    // behind its equals, so a(5) moves from before c(5) to after it.
    EXPECT_EQ(SetLayerPriority(first5, 5), 1u);
    EXPECT_EQ(Order(scene.Set()), (std::vector<std::string>{"d(1)", "b(3)", "c(5)", "a(5)"}));
}

TEST(LayerOrderTest, SwapLayerOrderMovesEachBehindItsNewEquals) {
    LayerScene scene(64, 64);
    ObjectNode* a = scene.AddLayer("W0/a", 0, 2, 1, 1, 0, 0, 1);
    ObjectNode* b = scene.AddLayer("W0/b", 0, 7, 1, 1, 0, 0, 1);
    scene.AddLayer("W0/c", 0, 7, 1, 1, 0, 0, 1);
    // The priorities 2 and 7 change hands. Node a takes 7 and lands behind c, which already had 7,
    // instead of taking over b's old place in front of c.
    EXPECT_EQ(SwapLayerOrder(a, b), 1u);
    EXPECT_EQ(Order(scene.Set()), (std::vector<std::string>{"b(2)", "c(7)", "a(7)"}));
    EXPECT_EQ(SwapLayerOrder(a, nullptr), 0u);
    EXPECT_EQ(SwapLayerOrder(nullptr, b), 0u);
}

TEST(LayerOrderTest, SwapLayersExchangesNamesPlacesAndByModeAttributes) {
    // Mode 7 is expected to behave like kSwapNamesOnly, so an unlisted mode still exchanges names
    // and priorities.
    struct Case {
        int8_t mode;
        bool positionsMove;   // each name keeps its node's old position
        bool attributesMove;
    } cases[] = {{kSwapNamesOnly, false, false}, {kSwapWithPositions, true, false}, {kSwapWithAttributes, true, true},
                 {7, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        LayerScene scene(320, 240);
        // Different parents: both indexes must follow the new names.
        ObjectNode* group = scene.AddLayer("W0/g", 1, 9, 200, 200, 0, 0, 0);
        ObjectNode* a = scene.AddLayer("W0/a", 0, 1, 10, 10, 5, 6, 1);
        ObjectNode* b = scene.AddLayer("W0/g/b", 0, 4, 20, 20, 50, 60, 2);
        // Forty siblings of priority 3 crowd the parent, so the lookups below must find the
        // renamed node among many names.
        for (int i = 0; i < 40; ++i) scene.AddLayer("W0/filler" + std::to_string(i), 0, 3, 1, 1, 0, 0, 1);
        LayerImage* imageA = ImageOf(a);
        LayerImage* imageB = ImageOf(b);
        imageA->Opacity = 100;
        imageA->BlendMode = 3;
        imageA->MaskThreshold = 50;
        imageA->MaskVagueness = 20;
        // Only b is hidden, so the Visible check below can tell whether the attribute moved to a.
        imageB->Visible = 0;
        // Cleared after the setup, so the rectangle checked below holds only what SwapLayers
        // itself marks.
        ResetDirtyRects(GraphicsRoot->FirstChild);

        EXPECT_EQ(SwapLayers(a, b, c.mode), 0);
        EXPECT_STREQ(a->Name, "b");
        EXPECT_STREQ(b->Name, "a");
        // The nodes stay under their own parents and only the names cross over: node a is now W0/b
        // and node b is W0/g/a. The old paths must stop resolving, or a stale index entry would go
        // unnoticed.
        EXPECT_EQ(FindObjectByPath(GraphicsRoot, "W0/b", kLookupLeaf), a);
        EXPECT_EQ(FindObjectByPath(GraphicsRoot, "W0/g/a", kLookupLeaf), b);
        EXPECT_EQ(FindObjectByPath(GraphicsRoot, "W0/a", kLookupLeaf), nullptr);
        EXPECT_EQ(FindObjectByPath(GraphicsRoot, "W0/g/b", kLookupLeaf), nullptr);
        EXPECT_EQ(a->Priority, 4);
        EXPECT_EQ(b->Priority, 1);
        // Both old areas were marked.
        EXPECT_EQ(scene.SetImage()->DirtyRectangle.Left, 5);
        // Edges are inclusive: b starts at row 60 and is 20 high, so its last row is 60 + 20 - 1 =
        // 79. It counts although b is hidden.
        EXPECT_EQ(scene.SetImage()->DirtyRectangle.Bottom, 79);

        // The pictures never move; positions and attributes by mode.
        EXPECT_EQ(ImageOf(a), imageA);
        EXPECT_EQ(imageA->X, c.positionsMove ? 50 : 5);
        EXPECT_EQ(imageB->Y, c.positionsMove ? 6 : 60);
        EXPECT_EQ(imageA->Opacity, c.attributesMove ? 256 : 100);
        EXPECT_EQ(imageB->BlendMode, c.attributesMove ? 3 : 0);
        EXPECT_EQ(imageB->MaskThreshold, c.attributesMove ? 50 : 256);
        EXPECT_EQ(imageB->MaskVagueness, c.attributesMove ? 20 : 0);
        EXPECT_EQ(imageA->Visible, c.attributesMove ? 0 : 1);
        (void)group;
    }
}

// Two pictures of different sizes exchange their places: the next frame
// draws the larger one where the smaller stood, well outside both old
// areas, and clears what it covered before.
TEST(LayerOrderTest, SwapLayersRedrawsThePlacesThePicturesMoveTo) {
    for (int8_t mode : {kSwapNamesOnly, kSwapWithPositions, kSwapWithAttributes}) {
        SCOPED_TRACE(static_cast<int>(mode));
        LayerScene scene(200, 160);
        ObjectNode* small = scene.AddLayer("W0/small", 0, 1, 10, 10, 100, 100, 1);
        ObjectNode* large = scene.AddLayer("W0/large", 0, 2, 50, 40, 0, 0, 2);
        const DirtyRect whole{0, 0, 199, 159};
        MarkWholeImage(scene.SetImage());
        // The first frame puts the old places into the set's picture. Without it the second frame
        // would have nothing stale to clear.
        ASSERT_EQ(RenderWindow(&WindowRecords[0]), 0);
        ResetDirtyRects(GraphicsRoot->FirstChild);

        // When positions move, the large picture goes to columns 100 to 149 and rows 100 to 139,
        // while the small one had covered only 100 to 109 both ways. Marking the old areas alone
        // would leave most of it undrawn.
        EXPECT_EQ(SwapLayers(small, large, mode), 0);
        ASSERT_EQ(RenderWindow(&WindowRecords[0]), 0);
        const std::vector<uint32_t> empty(size_t{200} * 160, 0);
        // The reference repaints the whole window from nothing, so a pixel the engine failed to
        // mark shows up as a difference.
        const std::vector<uint32_t> expected = ReferenceWindowPicture(scene.Set(), empty, whole);
        const std::vector<uint32_t> actual = PictureOf(scene.SetImage());
        size_t wrong = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            if (actual[i] != expected[i] && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << i % 200 << ", " << i / 200 << "): " << std::hex << actual[i]
                              << " instead of " << expected[i];
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(ImageOf(large)->X, mode == kSwapNamesOnly ? 0 : 100);
    }
}

TEST(LayerOrderTest, SwapLayersRefusesAMissingNode) {
    LayerScene scene(64, 64);
    ObjectNode* a = scene.AddLayer("W0/a", 0, 2, 1, 1, 0, 0, 1);
    EXPECT_EQ(SwapLayers(a, nullptr, 0), -1);
    EXPECT_EQ(SwapLayers(nullptr, a, 0), -1);
    // Swapping a node with itself succeeds, and the lookup after it proves that the name was not
    // lost from the index on the way.
    EXPECT_EQ(SwapLayers(a, a, 2), 0);
    EXPECT_EQ(FindObjectByPath(GraphicsRoot, "W0/a", kLookupLeaf), a);
}

}  // namespace
