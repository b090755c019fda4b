// The layer delete command and the layer destructor: which node a name
// deletes, shared images, window records, the dirty area left behind, and
// every global that named a deleted layer.
#include "render/layers/layer_delete.h"

#include "core/startup/helper_libraries.h"
#include "core/startup/user_settings.h"
#include "image/image_sets/image_set_table.h"
#include "render/compositor.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "render/window/window_commands.h"
#include "render/window_records.h"
#include "sound/movies/theora_movie.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

class LayerDelete : public LayerScripts {
protected:
    void SetUp() override {
        LayerScripts::SetUp();
        WriteBitmap("dot.bmp", 4, 2, [](int, int) { return 0xFF112233u; });
    }
    // A scene of a leaf "bg", a group "bg/" with a leaf and a nested group,
    // and the suffixed leaves bg.3 and bg.-1.
    void BuildScene() {
        Run("  @layer name=\"bg\" file=\"dot.bmp\" priority=1 x=30 y=40\n"
            "  @layer name=\"bg/\" width=32 height=32 priority=2\n"
            "  @layer name=\"bg/a\" file=\"dot.bmp\" priority=1\n"
            "  @layer name=\"bg/inner/\" width=8 height=8 priority=2\n"
            "  @layer name=\"bg/inner/b\" file=\"dot.bmp\" priority=1\n"
            "  @layer name=\"bg\" suffix=3 file=\"dot.bmp\"\n"
            "  @layer name=\"bg\" suffix=-1 file=\"dot.bmp\" priority=4\n");
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
        ASSERT_EQ(ChildNames(scene_->Set()), "bg bg/ bg.3 bg.-1 ");
    }
};

TEST_F(LayerDelete, NamesChooseLeafGroupAndSuffix) {
    struct Case {
        const char* script;
        const char* left;
    };
    const Case cases[] = {
        {"@layerdelete name=\"bg\"", "bg/ bg.3 bg.-1 "},
        {"@layerdelete name=\"bg/\"", "bg bg.3 bg.-1 "},
        {"@layerdelete name=\"bg\" suffix=3", "bg bg/ bg.-1 "},
        {"@layerdelete name=\"bg\" suffix=-1", "bg bg/ bg.3 "},
        {"@layerdelete name=\"nothing\"", "bg bg/ bg.3 bg.-1 "},
        {"@layerdelete name=\"nothing/\"", "bg bg/ bg.3 bg.-1 "},
        {"@layerdelete name=\"bg/a/\"", "bg bg/ bg.3 bg.-1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetScene();
        BuildScene();
        Run(std::string("  ") + c.script + "\n  $r[0] = 7\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(R(0), 7) << "a missing layer is no error";
        EXPECT_EQ(ChildNames(scene_->Set()), c.left);
    }
}

TEST_F(LayerDelete, AGroupGoesWithEveryDescendantAndItsAreaIsDirty) {
    BuildScene();
    ResetDirtyRects(GraphicsRoot->FirstChild);
    Run("  @layerdelete name=\"bg/\"\n"
        "  @layerinfo name=\"bg/a\" exists result=$r[0]\n"
        "  @layerinfo name=\"bg/inner/b\" exists result=$r[1]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(R(1), 0);
    EXPECT_EQ(Layer("W0/bg", 1), nullptr);
    const LayerImage* set = scene_->SetImage();
    EXPECT_EQ(set->Redraw, 1);
    EXPECT_EQ(set->DirtyRectangle.Left, 0);
    EXPECT_EQ(set->DirtyRectangle.Right, 31);
}

TEST_F(LayerDelete, ALeafsAreaIsDirtyInItsAncestors) {
    BuildScene();
    ResetDirtyRects(GraphicsRoot->FirstChild);
    Run("  @layerdelete name=\"bg\"\n");
    const LayerImage* set = scene_->SetImage();
    EXPECT_EQ(set->Redraw, 1);
    EXPECT_EQ(set->DirtyRectangle.Left, 30);
    EXPECT_EQ(set->DirtyRectangle.Top, 40);
    EXPECT_EQ(set->DirtyRectangle.Right, 33);
    EXPECT_EQ(set->DirtyRectangle.Bottom, 41);
}

// A group of size 0 has no picture of its own: its children, and those of
// a like group inside it, are drawn straight into the window's picture. When
// it goes, the next frame clears where they stood; a group with a picture
// clips what is under it, and its own area is marked.
TEST_F(LayerDelete, APassThroughGroupTakesItsChildrenOffTheScreen) {
    Run("  @layer name=\"pt/\" width=0 height=0 priority=1 x=10 y=20\n"
        "  @layer name=\"pt/a\" file=\"dot.bmp\" priority=1 x=50 y=60\n"
        "  @layer name=\"pt/inner/\" width=0 height=0 priority=2 x=100 y=100\n"
        "  @layer name=\"pt/inner/b\" file=\"dot.bmp\" priority=1 x=5 y=7\n"
        "  @layer name=\"pt/box/\" width=8 height=8 priority=3 x=200 y=0\n"
        "  @layer name=\"pt/box/c\" file=\"dot.bmp\" priority=1 x=2 y=3\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    ASSERT_EQ(ImageAt("W0/pt", 1)->Width, 0);
    LayerImage* set = scene_->SetImage();
    MarkWholeImage(set);
    HaltFlag = 0;  // the script's stop
    ASSERT_EQ(RenderWindow(&WindowRecords[0]), 0);
    ResetDirtyRects(GraphicsRoot->FirstChild);
    const struct {
        int x, y;
    } places[] = {{60, 80}, {63, 81}, {115, 127}, {118, 128}, {212, 23}, {215, 24}};
    for (const auto& p : places) ASSERT_EQ(PixelOf(set, p.x, p.y), 0xFF112233u) << p.x << "," << p.y;

    Run("  @layerdelete name=\"pt/\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(scene_->Set()->ChildCount, 0u);
    HaltFlag = 0;
    ASSERT_EQ(RenderWindow(&WindowRecords[0]), 0);
    for (const auto& p : places) EXPECT_EQ(PixelOf(set, p.x, p.y), 0u) << p.x << "," << p.y;
}

TEST_F(LayerDelete, ASharedImageOutlivesItsFirstLayer) {
    Run("  @layer name=\"bg\" file=\"dot.bmp\" priority=1\n"
        "  @layer name=\"twin\" share=\"bg\" priority=2\n"
        "  @layerdelete name=\"bg\"\n"
        "  @layerinfo name=\"twin\" color a=1 b=1 result=$r[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0x112233);
    LayerImage* twin = ImageAt("W0/twin");
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->ReferenceCount, 1u);
    // The last one frees it, with an image set hanging on it (the sanitizer
    // sees every block go).
    twin->ImageSet = static_cast<ImageSetRecord*>(std::calloc(1, sizeof(ImageSetRecord)));
    twin->ImageSet->FileData = static_cast<uint8_t*>(std::malloc(64));
    Run("  @layerdelete name=\"twin\"\n");
    EXPECT_EQ(scene_->Set()->ChildCount, 0u);
}

TEST_F(LayerDelete, DeletingTheShownSetLeavesItsWindowsWithoutOne) {
    // Window 2 shows the set too, though its shown flag was cleared since.
    WindowRecords[2].ShownLayerSet = scene_->Set();
    scene_->SetImage()->WindowShown = 0;
    Run("  @layerdelete name=\":W0/\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(WindowRecords[0].ShownLayerSet, nullptr);
    EXPECT_EQ(WindowRecords[2].ShownLayerSet, nullptr);
    EXPECT_EQ(GraphicsRoot->ChildCount, 0u);
}

TEST_F(LayerDelete, NoGlobalKeepsADeletedLayer) {
    Run("  @layer name=\"cap\" file=\"dot.bmp\" priority=1 capture=1\n"
        "  @layer name=\"drag\" file=\"dot.bmp\" priority=2\n"
        "  @layer name=\"movie\" file=\"dot.bmp\" priority=3\n"
        "  @layer name=\"keep\" file=\"dot.bmp\" priority=4\n");
    ASSERT_EQ(CaptureLayer, Layer("W0/cap"));
    DragLayerNode = Layer("W0/drag");
    DragLayerImage = ImageAt("W0/drag");
    DragLayerSet = 1;
    OgvLayer = Layer("W0/movie");
    Run("  @layerdelete name=\"cap\"\n"
        "  @layerdelete name=\"drag\"\n"
        "  @layerdelete name=\"movie\"\n");
    EXPECT_EQ(CaptureLayer, nullptr);
    EXPECT_EQ(DragLayerNode, nullptr);
    EXPECT_EQ(DragLayerImage, nullptr);
    EXPECT_EQ(DragLayerSet, 0);
    EXPECT_EQ(OgvLayer, nullptr);
    // A Direct3D pass asked for afterwards finds no capture layer to fill.
    GpuDrawingEnabled = 1;
    Run("  @layer name=\"keep\" d3dframe=1\n");
    GpuDrawingEnabled = 0;
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(ChildNames(scene_->Set()), "keep ");
}

TEST_F(LayerDelete, AnOverlongNameIsRefusedWithoutOverflow) {
    const std::string longName(1030, 'q');
    Run("  @layerdelete name=\"" + longName + "\" suffix=12345\n");
    EXPECT_EQ(ReportedCode(), 100244u);
}

}  // namespace

namespace {

// With the E-mote library present the last release of an image also asks
// the Direct3D layers to be drawn again; a shared image's first delete does not.
TEST_F(LayerDelete, TheLastReleaseAsksForAGpuRedrawWithEmote) {
    Run("  @layer name=\"bg\" file=\"dot.bmp\" priority=1\n"
        "  @layer name=\"twin\" share=\"bg\" priority=2\n");
    EmoteAvailable = 1;
    GpuRedrawRequest = 0;
    Run("  @layerdelete name=\"bg\"\n");
    EXPECT_EQ(GpuRedrawRequest, 0);
    Run("  @layerdelete name=\"twin\"\n");
    EmoteAvailable = 0;
    EXPECT_EQ(GpuRedrawRequest, 1);
}

}  // namespace
