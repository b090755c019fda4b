/*
 * Composes window 0 from small layer trees and compares the result, pixel for pixel, with a
 * picture that the reference functions work out from the same start. The usual path is to build a
 * LayerScene, have RenderAndReference mark a dirty rectangle, take the expected picture and then
 * call RenderWindow, and pass the outcome to ExpectPicture. Other tests look at what composition
 * leaves behind: halt flag, error text, update rectangle, adjusted pixel copies and the number of
 * worker hand-overs. The engine state is global, so tests that change the frame counter, the GPU
 * switches or the worker settings put them back before they end.
 */
#include "render/compositor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/frame_loop.h"
#include "core/startup/platform_probes.h"
#include "core/startup/user_settings.h"
#include "image/worker_pool.h"
#include "render/compositor/blend_posters.h"
#include "render/compositor/clip_blit.h"
#include "render/compositor/colour_adjust.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "render/window_records.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_threads.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/render/layer_scene.h"

namespace {

// Fill colour for pixels that must stay untouched: where it survives a RenderWindow call, the
// compositor neither cleared nor drew.
constexpr uint32_t kSentinel = 0xDEADBEEF;

// The format takes six arguments: name, width and height of the layer, then the same three of its
// mask. The mask size test compares the finished text, so its expected string depends on this
// entry.
const ErrorTextEntry kCompositorErrorTexts[] = {
    {kErrorMaskSizeMismatch, "mask of [%s] %dx%d: [%s] %dx%d"},
};

// Dirty rectangles include their right and bottom edges, hence the minus one: a 64 by 48 image
// gives {0, 0, 63, 47}.
DirtyRect Whole(const LayerImage* image) {
    return DirtyRect{0, 0, static_cast<int64_t>(image->Width) - 1, static_cast<int64_t>(image->Height) - 1};
}

// Marks rect dirty in the set, composes window 0 and returns what the
// reference draws from the same start.
std::vector<uint32_t> RenderAndReference(LayerScene& scene, const DirtyRect& rect, int32_t* result = nullptr) {
    // Building the scene or an earlier frame may have left dirty areas behind; without this reset
    // more than rect could be redrawn.
    ResetDirtyRects(GraphicsRoot->FirstChild);
    // The merge takes a pointer to a changeable rectangle, so it gets a copy, and the reference
    // works with that copy as the merge leaves it.
    DirtyRect marked = rect;
    MergeDirtyRect(scene.Set(), &marked);
    // Both pictures have to be taken before RenderWindow, which draws into this same image. Taken
    // afterwards, the reference would start from pixels that are already composed.
    const std::vector<uint32_t> start = PictureOf(scene.SetImage());
    const std::vector<uint32_t> expected = ReferenceWindowPicture(scene.Set(), start, marked);
    const int32_t r = RenderWindow(&WindowRecords[0]);
    // A caller that expects a stop passes a pointer and judges the code itself; for the others a
    // nonzero code fails the test here.
    if (result != nullptr) {
        *result = r;
    } else {
        EXPECT_EQ(r, 0);
    }
    return expected;
}

// Index i runs row by row, so in an image 160 wide i = 325 is pixel (5, 2). A size mismatch
// returns from this helper alone; the calling test goes on.
void ExpectPicture(const LayerImage* image, const std::vector<uint32_t>& expected) {
    const std::vector<uint32_t> actual = PictureOf(image);
    ASSERT_EQ(actual.size(), expected.size());
    size_t wrong = 0;
    for (size_t i = 0; i < actual.size(); ++i) {
        // The short circuit raises the count for differing pixels only, and it keeps counting
        // after the fifth, so the last check reports the full number while the log holds five at
        // most.
        if (actual[i] != expected[i] && ++wrong <= 5)
            ADD_FAILURE() << "pixel (" << i % image->Width << ", " << i / image->Width << "): " << std::hex
                          << actual[i] << " instead of " << expected[i];
    }
    EXPECT_EQ(wrong, 0u);
}

// A pool of n workers that splits even small areas over every worker; the
// settings come back when it goes.
class SplitWorkerPool {
public:
    // The old settings are saved in the initialiser list, before the body overwrites them, and
    // both new values are in place when the pool starts.
    explicit SplitWorkerPool(int8_t workers) : savedWorkers_(WorkerCount), savedMinimum_(WorkerMinPixels) {
        WorkerCount = workers;
        WorkerMinPixels = 0;
        EXPECT_EQ(StartWorkerPool(), 0);
    }
    // The pool stops first, so that WorkerCount does not change while its workers are still
    // running.
    ~SplitWorkerPool() {
        StopWorkerPool();
        WorkerCount = savedWorkers_;
        WorkerMinPixels = savedMinimum_;
    }
    // A copy would stop the pool and write the saved settings back a second time.
    SplitWorkerPool(const SplitWorkerPool&) = delete;
    SplitWorkerPool& operator=(const SplitWorkerPool&) = delete;

private:
    int8_t savedWorkers_;
    int64_t savedMinimum_;
};

class CompositorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The box list outlives a test; boxes left from an earlier one would upset the check for
        // exactly one box.
        ResetRecordedBoxes();
        SetProjectErrorTexts(kCompositorErrorTexts, std::size(kCompositorErrorTexts));
    }
};

// At 256 the layer without alpha hides everything beneath it, so drawing can start there. At 255
// it still lets a little through, so the area must be cleared and the layer under it drawn as
// well. Both ways have to give the reference picture and leave pixels outside the rectangle alone.
TEST_F(CompositorTest, OpaqueCoverStartsDrawingWhereOpacity255ClearsFirst) {
    for (int16_t opacity : {256, 255}) {
        SCOPED_TRACE(opacity);
        LayerScene scene(160, 120);
        scene.AddLayer("W0/under", 0, 0, 160, 120, 0, 0, 9, 1);
        ObjectNode* background = scene.AddLayer("W0/bg", 0, 1, 160, 120, 0, 0, 1, 0);
        ImageOf(background)->Opacity = opacity;
        scene.AddLayer("W0/a", 0, 2, 40, 30, 20, 20, 2);
        scene.AddLayer("W0/b", 0, 3, 50, 50, 60, 40, 3);
        scene.FillSet(kSentinel);
        scene.SetImage()->FullUpdate = 0;
        const DirtyRect rect{10, 10, 119, 99};
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, rect));
        EXPECT_EQ(PixelOf(scene.SetImage(), 5, 5), kSentinel) << "outside the dirty rectangle";
        EXPECT_EQ(PixelOf(scene.SetImage(), 130, 110), kSentinel);
        // The update rectangle ends up with the edges of the dirty one: 10 on the left and 99,
        // inclusive, at the bottom.
        const DirtyRect& update = scene.SetImage()->UpdateRectangle;
        EXPECT_EQ(update.Left, 10);
        EXPECT_EQ(update.Bottom, 99);
        EXPECT_EQ(WindowRecords[0].Drawn, 1);
    }
}

TEST_F(CompositorTest, MaskThresholdsAndMissingMasks) {
    struct Case {
        const char* what;
        int16_t threshold;
        int16_t vagueness;
        const char* maskPath;
        uint8_t hasAlpha;
    } cases[] = {
        {"threshold 0 never draws", 0, 256, ":W0/m", 1},
        {"threshold 256 ignores the mask", 256, 256, ":W0/m", 1},
        {"hard edge, layer alpha", 100, 256, ":W0/m", 1},
        {"hard edge, alpha ignored", 100, 256, ":W0/m", 0},
        {"soft edge, layer alpha", 180, 40, ":W0/m", 1},
        {"soft edge, alpha ignored", 30, 90, ":W0/m", 0},
        {"relative path against the folder", 100, 256, "m", 1},
        {"missing mask layer draws unmasked", 100, 256, ":W0/none", 1},
    };
    // The steps of RenderAndReference are written out in this loop because a second, unmasked
    // reference has to be taken before the render.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerScene scene(96, 64);
        // This is the folder that the relative path "m" is resolved against, giving W0/m; the
        // paths with a leading colon name the layer in full.
        std::snprintf(GraphicsFolder, kObjectFolderBytes, "W0");
        scene.AddLayer("W0/bg", 0, 1, 96, 64, 0, 0, 4, 1);
        ObjectNode* mask = scene.AddLayer("W0/m", 0, 0, 50, 40, 0, 0, 5);
        // Hidden, the mask layer still supplies its values but adds no pixels of its own to the
        // picture.
        ImageOf(mask)->Visible = 0;
        ObjectNode* layer = scene.AddLayer("W0/l", 0, 2, 50, 40, 30, 10, 6, c.hasAlpha);
        LayerImage* image = ImageOf(layer);
        std::snprintf(image->MaskPath, kLayerPathBytes, "%s", c.maskPath);
        image->MaskThreshold = c.threshold;
        image->MaskVagueness = c.vagueness;
        image->Opacity = 200;
        ResetDirtyRects(GraphicsRoot->FirstChild);
        DirtyRect whole = Whole(scene.SetImage());
        MergeDirtyRect(scene.Set(), &whole);
        const std::vector<uint32_t> expected =
            ReferenceWindowPicture(scene.Set(), PictureOf(scene.SetImage()), whole);
        // Works out the same picture with the mask switched off by threshold 256. The real
        // threshold must be back before RenderWindow runs, or the render would be unmasked too.
        const std::vector<uint32_t> unmasked = [&] {
            const int16_t threshold = image->MaskThreshold;
            image->MaskThreshold = 256;
            std::vector<uint32_t> picture = ReferenceWindowPicture(scene.Set(), PictureOf(scene.SetImage()), whole);
            image->MaskThreshold = threshold;
            return picture;
        }();
        // Keeps the cases honest: the mask must change the picture unless the threshold is 256 or
        // the path names no layer. A case whose mask had no effect would otherwise pass without
        // testing anything.
        EXPECT_EQ(expected == unmasked, c.threshold == 256 || std::string(c.maskPath) == ":W0/none");
        EXPECT_EQ(RenderWindow(&WindowRecords[0]), 0);
        ExpectPicture(scene.SetImage(), expected);
    }
}

// The layer is one row taller than its mask, and the threshold of 255 is just below the value that
// ignores masks. The render has to return -1, raise the halt flag and name both layers by the last
// part of their paths.
TEST_F(CompositorTest, MaskOfAnotherSizeStopsWithItsSixArguments) {
    LayerScene scene(200, 200);
    scene.AddLayer("W0/m", 0, 0, 100, 100, 0, 0, 5);
    ObjectNode* layer = scene.AddLayer("W0/l", 0, 2, 100, 101, 0, 0, 6);
    std::snprintf(ImageOf(layer)->MaskPath, kLayerPathBytes, ":W0/m");
    ImageOf(layer)->MaskThreshold = 255;
    ImageOf(layer)->Tone = 0x204060;
    int32_t result = 0;
    RenderAndReference(scene, Whole(scene.SetImage()), &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(std::string(ErrorText), "mask of [l] 100x101: [m] 100x100");
    // The layer's toned pixels are whole although it was not drawn.
    std::vector<uint8_t> toned(static_cast<size_t>(PixelBlockBytes(100, 101)));
    // The edges are inclusive, so 99 and 100 cover all 100 columns and 101 rows; the two values of
    // 100 after them are the row lengths of target and source in pixels.
    ApplyToneRgb(toned.data(), ImageOf(layer)->OwnPixels, 0, 0, 99, 100, 100, 100, 0x204060);
    EXPECT_EQ(std::memcmp(ImageOf(layer)->CurrentPixels, toned.data(), size_t{100} * 101 * 4), 0);
}

TEST_F(CompositorTest, OverWideAdjustedCopyShowsTheBoxThenOutOfMemory) {
    LayerScene scene(64, 64);
    ObjectNode* layer = scene.AddLayer("W0/wide", 0, 1, 4, 1, 0, 0, 3);
    ImageOf(layer)->Tone = 0x404040;
    // The layer was made with four pixels and owns no more than that. Raising the width afterwards
    // makes the request for a toned copy too large without needing a real picture of that size.
    ImageOf(layer)->Width = 8193;
    ResetDirtyRects(GraphicsRoot->FirstChild);
    MarkWholeImage(scene.SetImage());
    EXPECT_EQ(RenderWindow(&WindowRecords[0]), -1);
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(RecordedBoxes()[0].text, Cp932("ＣＧサイズが大きすぎます。X=8193, Y=1"));
    EXPECT_STREQ(MessageText, GetErrorText(kErrorOutOfMemory));
    EXPECT_EQ(HaltFlag, 1);
    // After the refusal the layer must be as before: no copy, and current pixels that still point
    // at its own, so nothing is left pointing at a block that was never made.
    EXPECT_EQ(ImageOf(layer)->AdjustedCopy, nullptr);
    EXPECT_EQ(ImageOf(layer)->CurrentPixels, ImageOf(layer)->OwnPixels);
}

// Composing a window walks through the groups and draws their sprites straight into the set, even
// those of a hidden group. Recomposing a group draws its children into the group's own pixels, and
// there a hidden child group adds nothing until it is made visible.
TEST_F(CompositorTest, HiddenGroupIsFlattenedInWindowModeButNotBlendedInGroupMode) {
    LayerScene scene(120, 90);
    ObjectNode* parent = scene.AddLayer("W0/p", 1, 1, 100, 80, 10, 5, 0);
    scene.AddLayer("W0/p/a", 0, 1, 60, 50, 5, 5, 1);
    ObjectNode* hidden = scene.AddLayer("W0/p/h", 1, 2, 70, 60, 20, 15, 0);
    scene.AddLayer("W0/p/h/s", 0, 1, 30, 30, 10, 10, 2);
    ImageOf(hidden)->Visible = 0;
    ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
    // Window mode drew the hidden group's sprite.
    EXPECT_NE(PixelOf(scene.SetImage(), 10 + 20 + 10 + 15, 5 + 15 + 10 + 15), 0u);

    // Both groups are marked, since the inner one has a picture of its own that goes into the
    // outer one's.
    MarkWholeImage(ImageOf(parent));
    MarkWholeImage(ImageOf(hidden));
    EXPECT_EQ(RecomposeLayer(parent), 0);
    ExpectPicture(ImageOf(parent), ReferenceGroupPicture(parent));
    // Now the inner group counts, and at opacity 128 it is blended as one picture at half
    // strength.
    ImageOf(hidden)->Visible = 1;
    ImageOf(hidden)->Opacity = 128;
    MarkWholeImage(ImageOf(parent));
    MarkWholeImage(ImageOf(hidden));
    EXPECT_EQ(RecomposeLayer(parent), 0);
    ExpectPicture(ImageOf(parent), ReferenceGroupPicture(parent));
    // A null layer is accepted and counts as success.
    EXPECT_EQ(RecomposeLayer(nullptr), 0);
}

TEST_F(CompositorTest, TextureLayersAreLeftToDirect3D) {
    LayerScene scene(80, 60);
    scene.AddLayer("W0/below", 0, 1, 80, 60, 0, 0, 1);
    ObjectNode* small = scene.AddLayer("W0/tile", 0, 2, 20, 20, 5, 5, 2);
    ImageOf(small)->TextureKind = 1;
    ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));

    // An opaque texture layer over the whole dirty area is where drawing
    // starts: below it nothing is cleared or drawn, above it layers are.
    ObjectNode* cover = scene.AddLayer("W0/cover", 0, 3, 80, 60, 0, 0, 3, 0);
    ImageOf(cover)->TextureKind = 2;
    scene.AddLayer("W0/top", 0, 4, 10, 10, 50, 40, 4);
    scene.FillSet(kSentinel);
    ResetDirtyRects(GraphicsRoot->FirstChild);
    MarkWholeImage(scene.SetImage());
    EXPECT_EQ(RenderWindow(&WindowRecords[0]), 0);
    // The lower layers cover this pixel too, so the sentinel survives only if they are skipped and
    // the area is not cleared. Pixel (50, 40) is the first one of the layer above the cover.
    EXPECT_EQ(PixelOf(scene.SetImage(), 1, 1), kSentinel);
    EXPECT_NE(PixelOf(scene.SetImage(), 50, 40), kSentinel);
}

// A sibling below a group changes under the group's sprite: the top level
// clears that area, and the group must redraw its sprite there although the
// group itself did not change.
TEST_F(CompositorTest, NestedGroupRedrawsWhatItsParentCleared) {
    LayerScene scene(200, 150);
    ObjectNode* below = scene.AddLayer("W0/b", 0, 1, 100, 100, 50, 30, 1);
    scene.AddLayer("W0/g", 1, 2, 120, 100, 40, 20, 0);
    scene.AddLayer("W0/g/t", 0, 1, 30, 30, 20, 20, 2);
    // The first frame draws everything; the reset after it leaves the changed sibling as the
    // single source of dirt for the second.
    ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
    ResetDirtyRects(GraphicsRoot->FirstChild);

    FillPicture(ImageOf(below), 77);
    InvalidateLayerRect(below);
    // The rectangle is read from the set as the invalidation left it, and before RenderWindow gets
    // to use it. The sibling spans (50, 30) to (149, 129), which takes in the whole sprite at (60,
    // 40) to (89, 69).
    const std::vector<uint32_t> expected =
        ReferenceWindowPicture(scene.Set(), PictureOf(scene.SetImage()), scene.SetImage()->DirtyRectangle);
    EXPECT_EQ(RenderWindow(&WindowRecords[0]), 0);
    ExpectPicture(scene.SetImage(), expected);
    // A group's child vanishes in none of these frames.
    EXPECT_NE(PixelOf(scene.SetImage(), 40 + 20 + 15, 20 + 20 + 15), 0u);
}

// A group over the whole dirty area is never where drawing starts: its own
// pixels are not what the window shows, and its has-alpha flag is 0 in its
// first frame and after every recomposition.
TEST_F(CompositorTest, GroupOverTheDirtyAreaIsNeverTheStartChild) {
    for (bool recomposedFirst : {false, true}) {
        SCOPED_TRACE(recomposedFirst);
        LayerScene scene(100, 80);
        scene.AddLayer("W0/bg", 0, 1, 100, 80, 0, 0, 1, 1);
        ObjectNode* group = scene.AddLayer("W0/g", 1, 2, 100, 80, 0, 0, 0, 0);
        scene.AddLayer("W0/g/s", 0, 1, 20, 20, 30, 30, 2);
        if (recomposedFirst) {
            MarkWholeImage(ImageOf(group));
            EXPECT_EQ(RecomposeLayer(group), 0);
            EXPECT_EQ(ImageOf(group)->HasAlpha, 0);
        }
        scene.FillSet(kSentinel);
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, DirtyRect{10, 10, 89, 69}));
        // This pixel lies in the dirty area but outside the sprite, which begins at 30. If drawing
        // started at the group, the background would be left out and the sentinel would remain.
        EXPECT_NE(PixelOf(scene.SetImage(), 12, 12), kSentinel);
    }
}

TEST_F(CompositorTest, NestedGroupsAtOffsetsClipInTheirOwnCoordinates) {
    LayerScene scene(240, 180);
    scene.AddLayer("W0/bg", 0, 0, 240, 180, 0, 0, 1);
    scene.AddLayer("W0/g1", 1, 1, 150, 100, 50, 40, 0);
    // A group of size 0 by 0 has no pixels to clip against; it passes its children through and
    // adds its offset of (10, 10).
    scene.AddLayer("W0/g1/p", 1, 1, 0, 0, 10, 10, 0);
    scene.AddLayer("W0/g1/p/g3", 1, 1, 60, 60, 30, 20, 0);
    // The offsets of g1, p and g3 add up to (90, 70) in the window. The sprite at -10 therefore
    // loses its first ten columns and rows, and s2, starting at column 35 of a group 60 wide,
    // keeps 25 of its 40 columns.
    scene.AddLayer("W0/g1/p/g3/s", 0, 1, 40, 40, -10, -10, 2);
    scene.AddLayer("W0/g1/p/g3/s2", 0, 2, 40, 40, 35, 30, 3);
    scene.AddLayer("W0/g1/p/t", 0, 2, 60, 30, 100, 50, 4);
    scene.AddLayer("W0/g1/edge", 0, 3, 40, 40, 130, 80, 5);
    // After the full picture come a rectangle cutting through several groups, a tiny one inside
    // the visible part of s, and one starting at column 150, just right of g3, whose last column
    // is 149.
    for (const DirtyRect& rect : {DirtyRect{0, 0, 239, 179}, DirtyRect{60, 50, 140, 120},
                                  DirtyRect{95, 75, 100, 80}, DirtyRect{150, 100, 239, 179}}) {
        SCOPED_TRACE(rect.Left);
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, rect));
    }
}

TEST_F(CompositorTest, ToneIsRebuiltFromTheOwnPixelsEachTimeALayerIsDrawn) {
    LayerScene scene(64, 48);
    ObjectNode* layer = scene.AddLayer("W0/l", 0, 1, 40, 30, 4, 4, 1);
    ImageOf(layer)->Tone = 0x405080;
    ImageOf(layer)->Saturation = 40;
    FrameCounter = 12;
    ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
    // The stamp takes the frame number, yet it must not stop a rebuild: the renders below run with
    // the same counter value and still have to show the new own pixels.
    EXPECT_EQ(ImageOf(layer)->AdjustmentStamp, 12);
    // Drawn again in the same frame (a second window, or a recomposition
    // before the frame), after its own pixels changed.
    ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
    FillPicture(ImageOf(layer), 5);
    ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
    // The counter is global, so it goes back to 0 for the tests that follow.
    FrameCounter = 0;
}

// A tone or saturation set back to neutral: the next frame shows the own
// pixels again, and they are the layer's current pixels (what the layer
// information command reads and a save stores), with the copy gone. A value
// still set keeps a copy made from the own pixels alone.
TEST_F(CompositorTest, NeutralAdjustmentsBringBackTheOwnPixels) {
    // Each case holds the values of the first frame and those set afterwards. Neutral is 0x808080
    // for tone and 128 for saturation.
    struct Case {
        const char* what;
        uint32_t tone;
        int32_t saturation;
        uint32_t laterTone;
        int32_t laterSaturation;
        uint8_t laterVisible;
        bool copyKept;
    } cases[] = {
        {"tone", 0x404040, 128, 0x808080, 128, 1, false},
        {"saturation", 0x808080, 40, 0x808080, 128, 1, false},
        {"both", 0x405080, 200, 0x808080, 128, 1, false},
        {"hidden as well", 0x404040, 128, 0x808080, 128, 0, false},
        {"saturation stays", 0x405080, 40, 0x808080, 40, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerScene scene(64, 48);
        scene.AddLayer("W0/bg", 0, 0, 64, 48, 0, 0, 9, 0);
        LayerImage* layer = ImageOf(scene.AddLayer("W0/l", 0, 1, 40, 30, 4, 4, 1));
        layer->Tone = c.tone;
        layer->Saturation = c.saturation;
        FrameCounter = 1;
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
        // The layer must really be showing its copy at this point; otherwise the later check that
        // its own pixels are back would prove nothing.
        ASSERT_NE(layer->CurrentPixels, layer->OwnPixels);

        layer->Tone = c.laterTone;
        layer->Saturation = c.laterSaturation;
        layer->Visible = c.laterVisible;
        // The second of the two frames shows that the state reached in the first one holds when
        // nothing changes any more.
        for (int64_t frame : {2, 3}) {
            FrameCounter = frame;
            ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
        }
        if (c.copyKept) {
            ASSERT_NE(layer->AdjustedCopy, nullptr);
            EXPECT_EQ(layer->CurrentPixels, layer->AdjustedCopy);
            std::vector<uint8_t> saturated(static_cast<size_t>(PixelBlockBytes(40, 30)));
            // The tone is neutral by now, so the kept copy must equal saturation applied to the
            // own pixels. Any tone left over from the first frame would show as a difference.
            ApplySaturation(saturated.data(), layer->OwnPixels, 0, 0, 39, 29, 40, 40, c.laterSaturation);
            EXPECT_EQ(std::memcmp(layer->CurrentPixels, saturated.data(), size_t{40} * 30 * 4), 0);
        } else {
            EXPECT_EQ(layer->CurrentPixels, layer->OwnPixels);
            EXPECT_EQ(layer->AdjustedCopy, nullptr);
        }
    }
    FrameCounter = 0;
}

// The workers rebuild a toned layer's rows as they blend them; rows no band
// blends (outside the dirty area or the picture) are rebuilt as well, so the
// layer's current pixels are whole.
TEST_F(CompositorTest, WorkersRebuildEveryRowOfAnAdjustedLayer) {
    SplitWorkerPool pool(4);
    LayerScene scene(120, 100);
    scene.AddLayer("W0/bg", 0, 0, 120, 100, 0, 0, 1, 0);
    // The layer starts 50 rows above a picture 100 high, so its rows 50 to 149 can be seen. The
    // first rectangle reaches rows 70 to 90 and the last one rows 140 to 149; all 200 must still
    // be rebuilt.
    LayerImage* layer = ImageOf(scene.AddLayer("W0/l", 0, 1, 60, 200, 10, -50, 2));
    layer->Tone = 0x406080;
    layer->Saturation = 200;
    uint32_t seed = 3;
    for (const DirtyRect& rect : {DirtyRect{0, 20, 119, 40}, DirtyRect{0, 0, 119, 99}, DirtyRect{65, 90, 119, 99}}) {
        SCOPED_TRACE(rect.Top);
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, rect));
        std::vector<uint8_t> whole(static_cast<size_t>(PixelBlockBytes(60, 200)));
        // Tone comes first and saturation then works in place on the toned pixels. The order
        // matters, as the two steps do not in general give the same bytes the other way round.
        ApplyToneRgb(whole.data(), layer->OwnPixels, 0, 0, 59, 199, 60, 60, layer->Tone);
        ApplySaturation(whole.data(), whole.data(), 0, 0, 59, 199, 60, 60, layer->Saturation);
        ASSERT_NE(layer->CurrentPixels, layer->OwnPixels);
        EXPECT_EQ(std::memcmp(layer->CurrentPixels, whole.data(), size_t{60} * 200 * 4), 0);
        FillPicture(layer, ++seed);  // new own pixels for the next frame
    }
}

TEST_F(CompositorTest, RenderWindowSkipsWhatItCannotShow) {
    LayerScene scene(32, 32);
    scene.AddLayer("W0/l", 0, 1, 32, 32, 0, 0, 1);
    scene.FillSet(kSentinel);
    WindowRecord& window = WindowRecords[0];
    LayerImage* set = scene.SetImage();
    // Each case switches off one condition for drawing. Only the last one, where there is simply
    // nothing new to draw, counts the window as drawn.
    struct Case {
        const char* what;
        uint8_t windowVisible, setVisible, redraw;
        bool screen;
        uint8_t drawn;
    } cases[] = {
        {"hidden window", 0, 1, 1, true, 0},
        {"no screen image", 1, 1, 1, false, 0},
        {"hidden layer set", 1, 0, 1, true, 0},
        {"nothing to redraw", 1, 1, 0, true, 1},
    };
    LayerImage* screen = window.ScreenImage;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every field is set again on each pass, since a case must not inherit what the one before
        // it switched off.
        window.Visible = c.windowVisible;
        window.ScreenImage = c.screen ? screen : nullptr;
        window.Drawn = 0;
        set->Visible = c.setVisible;
        set->Redraw = c.redraw;
        set->DirtyValid = 1;
        set->DirtyRectangle = Whole(set);
        // With the flag at 1 its return can be told apart from the 0 of a normal frame.
        HaltFlag = 1;
        EXPECT_EQ(RenderWindow(&window), 1) << "the halt flag comes back";
        HaltFlag = 0;
        EXPECT_EQ(window.Drawn, c.drawn);
        EXPECT_EQ(PixelOf(set, 0, 0), kSentinel);
    }
    window.Visible = 1;
    window.ScreenImage = screen;
    set->Visible = 1;
    // With the halt flag at 0 again, a window without a layer set and a null window both return 0.
    window.ShownLayerSet = nullptr;
    EXPECT_EQ(RenderWindow(&window), 0);
    EXPECT_EQ(RenderWindow(nullptr), 0);
}

TEST_F(CompositorTest, GpuRedrawMarksTheWholeSetAndMaySkipSoftwareComposition) {
    for (uint8_t targetMode : {0, 1}) {
        LayerScene scene(32, 32);
        scene.AddLayer("W0/l", 0, 1, 32, 32, 0, 0, 1, 0);
        scene.FillSet(kSentinel);
        ResetDirtyRects(GraphicsRoot->FirstChild);
        // Two by two pixels are marked. In mode 0 the request has to widen that to the whole set,
        // so the right edge becomes 31 and pixel (20, 20) is drawn; in mode 1 that pixel keeps the
        // sentinel. The request is used up either way.
        DirtyRect small{0, 0, 1, 1};
        MergeDirtyRect(scene.Set(), &small);
        GpuDrawingEnabled = 1;
        GpuRedrawRequest = 1;
        GpuTargetMode = targetMode;
        EXPECT_EQ(RenderWindow(&WindowRecords[0]), 0);
        EXPECT_EQ(GpuRedrawRequest, 0);
        EXPECT_EQ(scene.SetImage()->UpdateRectangle.Right, targetMode == 0 ? 31 : -999999999);
        EXPECT_EQ(PixelOf(scene.SetImage(), 20, 20) == kSentinel, targetMode != 0);
        GpuDrawingEnabled = 0;
        GpuTargetMode = 0;
    }
}

// Each single-blend poster draws its kind of blend as the compositor's own
// list does, split over four workers.
TEST_F(CompositorTest, PostersDrawOneBlendAsTheCompositorDoes) {
    SplitWorkerPool pool(4);
    // The four kinds combine a layer with or without alpha and a mask that counts or not; the path
    // is always set, and the threshold of 256 is what turns the mask off.
    struct Case {
        uint32_t kind;
        uint8_t hasAlpha;
        int16_t threshold;
    } cases[] = {{101, 0, 256}, {102, 0, 120}, {103, 1, 256}, {104, 1, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        LayerScene scene(90, 70);
        ObjectNode* mask = scene.AddLayer("W0/m", 0, 0, 50, 40, 0, 0, 7);
        ImageOf(mask)->Visible = 0;
        LayerImage* layer = ImageOf(scene.AddLayer("W0/l", 0, 1, 50, 40, 60, 45, 8, c.hasAlpha));
        std::snprintf(layer->MaskPath, kLayerPathBytes, ":W0/m");
        layer->MaskThreshold = c.threshold;
        layer->MaskVagueness = 30;
        layer->Opacity = 190;
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
        const std::vector<uint32_t> composed = PictureOf(scene.SetImage());

        // The posters blend into what is already there, so the composed picture has to be wiped
        // before the same layer is drawn again.
        scene.FillSet(0);
        ClipBlitRect rect{};
        rect.PlacedX = 60;
        rect.PlacedY = 45;
        rect.SourceWidth = 50;
        rect.SourceHeight = 40;
        rect.ClipWidth = 90;
        rect.ClipHeight = 70;
        // Cuts the blit to the target before a poster uses it: 50 by 40 pixels placed at (60, 45)
        // in a 90 by 70 picture leave 30 by 25.
        ClipBlit(&rect);
        LayerImage* target = scene.SetImage();
        // The masked posters take their weights from the shared table, which must match this
        // layer's threshold and vagueness before they start.
        BuildMaskAlphaTable(layer);
        switch (c.kind) {
        case 101: ComposeOnWorkers(target, layer, &rect); break;
        case 102: ComposeMaskedOnWorkers(target, layer, ImageOf(mask), &rect); break;
        case 103: ComposeAlphaOnWorkers(target, layer, &rect); break;
        default: ComposeAlphaMaskedOnWorkers(target, layer, ImageOf(mask), &rect); break;
        }
        ExpectPicture(target, composed);
    }
}

// A frame's picture goes to the workers in one hand-over, however many
// layers it has; only a second masked layer (one weight table serves the
// engine) waits for a hand-over of its own.
TEST_F(CompositorTest, FrameIsHandedToTheWorkersOnce) {
    LayerScene scene(256, 128);
    SplitWorkerPool pool(4);
    for (int i = 0; i < 12; ++i) scene.AddLayer("W0/l" + std::to_string(i), 0, i, 256, 128, 0, 0, 1 + i);
    auto handOvers = [&] {
        // The counter counts bands, not posts. With four workers a post adds 3, so a rise of 3
        // means one hand-over and a rise of 6 means two.
        const uint64_t before = WorkerHandOvers;
        ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
        // Each post hands a band to every worker but the last band's, which
        // the poster draws itself.
        return static_cast<int>((WorkerHandOvers - before) / static_cast<uint64_t>(RunningWorkerCount - 1));
    };
    EXPECT_EQ(handOvers(), 1);
    scene.AddLayer("W0/m", 0, -1, 256, 128, 0, 0, 50);
    // Two masked layers are needed to see the wait: the first can share the frame's hand-over, the
    // second needs the weight table for itself.
    for (const char* name : {"W0/l3", "W0/l7"}) {
        LayerImage* image = ImageOf(FindObjectByPath(GraphicsRoot, name, kLookupLeaf));
        std::snprintf(image->MaskPath, kLayerPathBytes, ":W0/m");
        image->MaskThreshold = 128;
        image->MaskVagueness = 256;
    }
    EXPECT_EQ(handOvers(), 2);
}

// Random trees of groups (with pixels, pass-through, hidden) and layers with
// random attributes, composed over random dirty rectangles, on one and on
// four workers.
class RandomScene {
public:
    // The seed fixes the whole tree, so within one build both worker counts compose the same
    // scenes. The generator is declared before the scene and the name counter has its initial
    // value, so the body can use all three.
    explicit RandomScene(uint32_t seed) : random_(seed), scene_(173, 131) {
        scene_.FillSet(kSentinel);
        AddChildren("W0", 0, 10);
    }
    LayerScene& Scene() { return scene_; }
    // May reach past the picture or miss it: a left edge of -20 with a width step of 0 lies wholly
    // outside, while one of 172 can extend to 292.
    DirtyRect RandomRect() {
        const int64_t l = Pick(-20, 172);
        const int64_t t = Pick(-20, 130);
        return DirtyRect{l, t, l + Pick(0, 120), t + Pick(0, 120)};
    }

private:
    int64_t Pick(int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random_); }

    void AddChildren(const std::string& parent, int depth, int count) {
        for (int i = 0; i < count; ++i) {
            const std::string path = parent + "/n" + std::to_string(next_++);
            // Five possible values for ten top level children make equal priorities certain, so
            // the order among equals is tested too.
            const int64_t priority = Pick(0, 4);
            // One child in five becomes a group, but none below the second level, which ends the
            // recursion.
            if (depth < 2 && Pick(0, 4) == 0) {
                const bool pass = Pick(0, 2) == 0;
                ObjectNode* g = scene_.AddLayer(path, 1, priority, pass ? 0 : static_cast<int32_t>(Pick(20, 140)),
                                                pass ? 0 : static_cast<int32_t>(Pick(20, 110)), Pick(-30, 120),
                                                Pick(-30, 100), 0);
                ImageOf(g)->Visible = static_cast<uint8_t>(Pick(0, 3) != 0);
                AddChildren(path, depth + 1, static_cast<int>(Pick(1, 5)));
                continue;
            }
            const int32_t w = static_cast<int32_t>(Pick(1, 90));
            const int32_t h = static_cast<int32_t>(Pick(1, 80));
            ObjectNode* node = scene_.AddLayer(path, 0, priority, w, h, Pick(-40, 150), Pick(-40, 120),
                                               static_cast<uint32_t>(Pick(1, 1 << 30)),
                                               static_cast<uint8_t>(Pick(0, 1)));
            LayerImage* k = ImageOf(node);
            // The repeated 256 makes fully opaque layers common, as those may become the place
            // where drawing starts.
            const int16_t opacities[] = {0, 1, 128, 255, 256, 256, 256};
            k->Opacity = opacities[Pick(0, 6)];
            k->BlendMode = Pick(0, 2) == 0 ? static_cast<uint8_t>(Pick(0, 18)) : 0;
            k->Visible = static_cast<uint8_t>(Pick(0, 5) != 0);
            if (Pick(0, 5) == 0) k->Tone = static_cast<uint32_t>(Pick(0, 0xFFFFFF));
            if (Pick(0, 5) == 0) k->Saturation = static_cast<int32_t>(Pick(0, 256));
            // A texture layer never covers here: the reference does not
            // model the rows it leaves undrawn.
            if (Pick(0, 8) == 0) {
                k->TextureKind = 1;
                k->HasAlpha = 1;
            }
            if (Pick(0, 4) == 0) {
                // The mask gets the size of its layer, because any other size would stop the
                // render with an error.
                ObjectNode* mask = scene_.AddLayer(path + "m", 0, -1, w, h, 0, 0,
                                                   static_cast<uint32_t>(Pick(1, 1 << 30)));
                ImageOf(mask)->Visible = 0;
                std::snprintf(k->MaskPath, kLayerPathBytes, "%sm", path.c_str());
                const int16_t thresholds[] = {0, 1, 100, 255, 256};
                k->MaskThreshold = thresholds[Pick(0, 4)];
                // Half of the masks get the hard edge of 256, the rest a soft one of random width.
                k->MaskVagueness = Pick(0, 1) == 0 ? 256 : static_cast<int16_t>(Pick(0, 255));
            }
        }
    }

    std::mt19937 random_;
    LayerScene scene_;
    int next_ = 0;
};

TEST_F(CompositorTest, RandomScenesMatchTheReferenceOnOneAndFourWorkers) {
    for (int8_t workers : {1, 4}) {
        SplitWorkerPool pool(workers);
        for (uint32_t seed = 1; seed <= 25; ++seed) {
            SCOPED_TRACE(seed);
            RandomScene random(seed);
            LayerScene& scene = random.Scene();
            // The first frame covers the whole set and replaces the sentinel; the three after it
            // redraw a random part of the picture left by the frame before.
            ExpectPicture(scene.SetImage(), RenderAndReference(scene, Whole(scene.SetImage())));
            for (int frame = 0; frame < 3; ++frame) {
                ++FrameCounter;
                ExpectPicture(scene.SetImage(), RenderAndReference(scene, random.RandomRect()));
            }
            // Stops at the first seed that fails, so the log is not flooded by later ones.
            if (HasFailure()) break;
        }
    }
    FrameCounter = 0;
}

}  // namespace
