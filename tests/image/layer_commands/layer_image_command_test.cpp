// The layer image command from scripts: how layers are named, made, shared
// and refused; priorities; the attribute arithmetic; group buffers and
// canvases; the mask copy; and what is marked dirty.
#include "image/layer_commands/layer_image_command.h"

#include <cstring>

#include "image/layer_commands/layer_name.h"
#include "core/startup/user_settings.h"
#include "render/compositor.h"
#include "render/direct3d/direct3d_frame.h"
#include "render/dirty_rect.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

// Scripts are run as text against a fresh scene, and the tests then look at the reported code, the
// recorded message boxes, the node tree and the image records. The three bitmaps written here are
// shared by the tests, so changing a size or a pixel formula shifts expected values further down.
class LayerImageCommand : public LayerScripts {
protected:
    void SetUp() override {
        LayerScripts::SetUp();
        // 4 x 2, red rising to the right, opaque but for pixel (3, 1).
        WriteBitmap("red.bmp", 4, 2, [](int x, int y) {
            // Red is 0x3F, 0x7F, 0xBF, 0xFF for x 0 to 3 and blue holds y. The shift binds tighter
            // than the or, so pixel (3, 1) is 0x00FF0001: its colour stays although its alpha is
            // 0.
            return (x == 3 && y == 1 ? 0x00000000u : 0xFF000000u) | (0x40u * (x + 1) - 1) << 16 | y;
        });
        // 100 x 50, each pixel naming its place.
        WriteBitmap("wide.bmp", 100, 50, [](int x, int y) { return 0xFF000000u | x << 8 | y; });
        // 4 x 2 mask: blue 10, 20, ... by place.
        WriteBitmap("mask.bmp", 4, 2, [](int x, int y) { return 0xFF000000u | (10u * (y * 4 + x + 1)); });
        // A bitmap signature with no usable header after it, for the case of a file that exists
        // but cannot be read.
        WriteFakeDiskFile(std::string(kGame) + "bad.bmp", "BM\x10\x00");
    }
};

// A table of single commands, each on its own scene, checked for the first report and for what is
// left in the tree.
TEST_F(LayerImageCommand, LayersAreMadeOnlyWhereTheyCanStand) {
    struct Case {
        const char* script;
        uint32_t code;        // first report, 0 none
        const char* layer;    // resolved path looked up afterwards
        int32_t group;
        bool exists;
        int64_t priority;
    };
    // A suffix without a priority also serves as the priority, even -1, while a file with neither
    // is refused with 100240. A new group needs width, height and priority together; with one of
    // them absent it is not made, yet nothing is reported. A file or a share on a group is refused
    // with 101280.
    const Case cases[] = {
        {"@layer name=\"bg\" file=\"red.bmp\" priority=5", 0, "W0/bg", 0, true, 5},
        {"@layer name=\"s\" suffix=3 file=\"red.bmp\"", 0, "W0/s.3", 0, true, 3},
        {"@layer name=\"s\" suffix=-1 file=\"red.bmp\"", 0, "W0/s.-1", 0, true, -1},
        {"@layer name=\"s\" file=\"red.bmp\"", 100240, "W0/s", 0, false, 0},
        {"@layer name=\"ghost\" x=5", 101230, "W0/ghost", 0, false, 0},
        {"@layer name=\"ui/\" file=\"red.bmp\" priority=2", 101280, "W0/ui", 1, false, 0},
        {"@layer name=\"ui/\" share=\"bg\" priority=2", 101280, "W0/ui", 1, false, 0},
        {"@layer name=\"copy\" share=\"nothing\" priority=2", 101250, "W0/copy", 0, false, 0},
        // An empty share path ends the command without a report, and the
        // node it had made goes again.
        {"@layer name=\"copy\" share=\"\" priority=2", 0, "W0/copy", 0, false, 0},
        {"@layer name=\"ui/\" width=64 height=32", 0, "W0/ui", 1, false, 0},
        {"@layer name=\"ui/\" width=64 height=32 priority=10", 0, "W0/ui", 1, true, 10},
        {"@layer name=\"ui/\" width=64 priority=10", 0, "W0/ui", 1, false, 0},
        // A file that cannot be read leaves no layer behind.
        {"@layer name=\"broken\" file=\"bad.bmp\" priority=3", 100070, "W0/broken", 0, false, 0},
        // A missing file gives the blank picture, no error.
        {"@layer name=\"none\" file=\"missing.bmp\" priority=3", 0, "W0/none", 0, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The share cases rely on this: no layer from an earlier case may be there to be found, so
        // \"bg\" from the first one must be gone.
        ResetScene();
        Run(std::string("  ") + c.script + "\n");
        const uint32_t code = ReportedCode();
        // For the damaged file the table value only selects this branch. The check asks for some
        // report, not for 100070 itself.
        if (c.code == 100070) {
            EXPECT_NE(code, 0u) << "the reader reports the damaged file";
        } else {
            EXPECT_EQ(code, c.code) << ReportedText();
        }
        // The lookup takes the name without its slash and a separate group flag, so a leaf and a
        // group of one name are told apart.
        ObjectNode* node = Layer(c.layer, c.group);
        if (!c.exists) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->Payload, nullptr) << "no layer without an image record";
        EXPECT_EQ(node->Priority, c.priority);
    }
}

// The same command reports 101230 in the table above. The option silences the report but does not
// create the layer.
TEST_F(LayerImageCommand, AMissingLayerIsQuietOnceTheOptionIsCleared) {
    Run("  @cmdoption 3=0\n"
        "  @layer name=\"ghost\" x=5\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Option 3 of the script command is held at index 1, not 3.
    EXPECT_EQ(CommandOptionBytes[1], 0);
    EXPECT_EQ(Layer("W0/ghost"), nullptr);
}

TEST_F(LayerImageCommand, NewGroupGetsAZeroedBufferAndAnEmptyGroupNone) {
    Run("  @layer name=\"ui/\" width=64 height=32 priority=10\n"
        "  @layer name=\"pass/\" width=0 height=0 priority=11\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* ui = ImageAt("W0/ui", 1);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->Width, 64);
    EXPECT_EQ(ui->Height, 32);
    ASSERT_NE(ui->CurrentPixels, nullptr);
    // 64 * 32 * 4 = 8192 bytes, alpha among them, so a new group starts fully transparent. A
    // canvas made for a loaded picture starts opaque black instead.
    for (int i = 0; i < 64 * 32 * 4; ++i) ASSERT_EQ(ui->CurrentPixels[i], 0) << i;
    // Zero by zero is accepted for a group: the node and its record exist, only the pixels are
    // absent, so a reader of group pixels has to expect null.
    const LayerImage* pass = ImageAt("W0/pass", 1);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->OwnPixels, nullptr) << "a group of no area has no buffer";
}

// The box must repeat the refused sizes, and a group refused while being made must leave no node.
TEST_F(LayerImageCommand, GroupSizesOutsideTheAllocatorsRuleAreRefusedWithItsBox) {
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"@layer name=\"ui/\" width=9000 height=10 priority=1", "X=9000, Y=10"},
        {"@layer name=\"ui/\" width=10 height=70000 priority=1", "X=10, Y=70000"},
        {"@layer name=\"ui/\" width=-5 height=10 priority=1", "X=-5, Y=10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetScene();
        Run(std::string("  ") + c.script + "\n");
        EXPECT_TRUE(IsOutOfMemoryReport(ReportedText())) << ReportedText();
        // Exactly one box per case also requires the reset to clear the boxes of the case before.
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_NE(RecordedBoxes()[0].text.find(c.text), std::string::npos) << RecordedBoxes()[0].text;
        EXPECT_EQ(Layer("W0/ui", 1), nullptr);
    }
    // An existing group: its height grows past the limit.
    ResetScene();
    // Here the refusal comes after the group stood. The node and its record survive, but the old
    // 16 x 16 pixels do not.
    Run("  @layer name=\"ui/\" width=16 height=16 priority=1\n"
        "  @layer name=\"ui/\" height=70000\n");
    EXPECT_TRUE(IsOutOfMemoryReport(ReportedText())) << ReportedText();
    const LayerImage* ui = ImageAt("W0/ui", 1);
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->OwnPixels, nullptr);
}

TEST_F(LayerImageCommand, PriorityReinsertsBehindEqualsAndNeverGoesBelowOne) {
    // After the four creations the order is d, b, a, c. Setting a to its own value 5 takes it out
    // and puts it behind c, the other 5. For d, 1 - 10 would be -9 and is held at 1.
    Run("  @layer name=\"a\" file=\"red.bmp\" priority=5\n"
        "  @layer name=\"b\" file=\"red.bmp\" priority=3\n"
        "  @layer name=\"c\" file=\"red.bmp\" priority=5\n"
        "  @layer name=\"d\" file=\"red.bmp\" priority=1\n"
        "  @layerinfo name=\"a\" priority result=$r[0]\n"
        "  @layer name=\"a\" priority=5\n"
        "  @layer name=\"d\" priority-=10\n"
        "  @layerinfo name=\"d\" priority result=$r[1]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Children are listed from the lowest priority to the highest, with equals in the order in
    // which they were inserted.
    EXPECT_EQ(ChildNames(scene_->Set()), "d b c a ") << "a moved behind c although its value stayed";
    EXPECT_EQ(R(0), 5);
    EXPECT_EQ(R(1), 1);
}

// One layer goes through set, add, subtract and multiply in sequence, so each expected value
// builds on the commands before it. Values that a later command overwrites are saved into result
// variables first.
TEST_F(LayerImageCommand, AttributeArithmetic) {
    Run("  @layer name=\"bg\" file=\"red.bmp\" priority=1 opacity=200\n"
        "  @layer name=\"bg\" opacity+=100\n"
        "  @layerinfo name=\"bg\" opacity result=$r[0]\n"
        "  @layer name=\"bg\" opacity=300\n"
        "  @layerinfo name=\"bg\" opacity result=$r[1]\n"
        "  @layer name=\"bg\" opacity=200\n"
        "  @layer name=\"bg\" opacity-=300\n"
        "  @layerinfo name=\"bg\" opacity result=$r[2]\n"
        "  @layer name=\"bg\" x=5\n"
        "  @layerinfo name=\"bg\" x result=$r[3]\n"
        "  @layer name=\"bg\" x100=-250 y=7\n"
        "  @layerinfo name=\"bg\" x result=$r[4]\n"
        "  @layer name=\"bg\" tone+=0xFFFFFF saturation=100\n"
        "  @layer name=\"bg\" saturation*=3 maskthreshold=-7 maskvague=0x12345 blend=0x103\n"
        "  @layer name=\"bg\" yaw=1050 storedbyte=0x1FF keepblock=5 storeda=40 storedb=-9\n"
        "  @layer name=\"bg\" yaw+=1 keepblock+=5 storeda*=3\n"
        "  @layerinfo name=\"bg\" maskvague result=$r[5]\n"
        "  @layerinfo name=\"bg\" blend result=$r[6]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 256) << "add clamps at 256";
    EXPECT_EQ(R(1), 300) << "set is not clamped";
    EXPECT_EQ(R(2), 0) << "subtract clamps at 0";
    EXPECT_EQ(R(3), 5);
    EXPECT_EQ(R(4), -2) << "-250 hundredths truncate toward zero";
    const LayerImage* bg = ImageAt("W0/bg");
    ASSERT_NE(bg, nullptr);
    // Positions are kept twice, in whole pixels and in hundredths. x100 sets the finer one to -250
    // and y=7 gives 700; the whole x drops the fraction and reads -2.
    EXPECT_EQ(bg->XHundredths, -250);
    EXPECT_EQ(bg->YHundredths, 700);
    // This is 0x1000000, one more than the amount added and one more than three colour bytes can
    // hold.
    EXPECT_EQ(bg->Tone, 16777216u);
    // 100 * 3 = 300 is held at 256, so multiplication has the same ceiling as addition.
    EXPECT_EQ(bg->Saturation, 256);
    EXPECT_EQ(bg->MaskThreshold, -7) << "set stores the value, the decoder checks ranges";
    EXPECT_EQ(R(5), 0x2345) << "low 16 bits";
    EXPECT_EQ(R(6), 3) << "low byte";
    // Yaw lives in a float factor: 1050 set, then 1 added.
    EXPECT_EQ(bg->TextureFactors[0], 1051.0f);
    EXPECT_EQ(bg->StoredByte, 0xFF);
    // 5 was set and 5 added, yet 1 is kept: the attribute behaves as a flag, not as a sum.
    EXPECT_EQ(bg->KeepLargerBlock, 1);
    EXPECT_EQ(bg->StoredA, 120);
    EXPECT_EQ(bg->StoredB, -9);
}

// Positions and angles at the ends of the 64-bit range: the position stays
// within kLayerPositionLimit pixels (its hundredths within 100 times that),
// far outside every picture, and the layer is still marked and composed;
// an angle stored as a float beyond the integer range is read back as the
// nearest end before the operator.
TEST_F(LayerImageCommand, ExtremePositionsAndAnglesStayInRange) {
    const int64_t limit = kLayerPositionLimit;
    struct Case {
        const char* attributes;
        int64_t x, xHundredths, y, yHundredths;
    };
    // The limit is 2^40 = 1099511627776 pixels. The last two cases stand on either side of it:
    // 109951162777601 hundredths is one too many and is pulled back, while 109951162777599 is kept
    // and its whole part, cut toward zero, is limit - 1.
    const Case cases[] = {
        {"x=9223372036854775807 y=-9223372036854775807", limit, limit * 100, -limit, -limit * 100},
        {"x100=9223372036854775807 y100=-9223372036854775807", limit, limit * 100, -limit, -limit * 100},
        {"x=3 y=-3", 3, 300, -3, -300},
        {"x=-9223372036854775807 y=9223372036854775807", -limit, -limit * 100, limit, limit * 100},
        {"x=1099511627776 y100=-109951162777601", limit, limit * 100, -limit, -limit * 100},
        {"x=1099511627775 y100=-109951162777599", limit - 1, (limit - 1) * 100, -(limit - 1), -109951162777599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        ResetScene();
        // The enclosing group is sent to the far right as well, so parent and child are at extreme
        // positions together.
        Run(std::string("  @layer name=\"ui/\" width=16 height=16 priority=1 x=9223372036854775807\n"
                        "  @layer name=\"ui/bg\" file=\"red.bmp\" priority=1 ") +
            c.attributes + "\n  @layerinfo name=\"ui/bg\" x result=$r[0]\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        const LayerImage* bg = ImageAt("W0/ui/bg");
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->X, c.x);
        EXPECT_EQ(bg->XHundredths, c.xHundredths);
        EXPECT_EQ(bg->Y, c.y);
        EXPECT_EQ(bg->YHundredths, c.yHundredths);
        EXPECT_EQ(R(0), c.x);
    }
    ResetScene();
    // The first command stores the angles, the second reads them back and steps past the end of
    // the range, and the third multiplies small positions by the largest integer.
    Run("  @layer name=\"bg\" file=\"red.bmp\" priority=1 yaw=9223372036854775807 pitch=-9223372036854775807\n"
        "  @layer name=\"bg\" yaw+=1 pitch-=1 x=3 y100=-7\n"
        "  @layer name=\"bg\" x*=9223372036854775807 y100*=9223372036854775807\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* bg = ImageAt("W0/bg");
    ASSERT_NE(bg, nullptr);
    // 3 * (2^63 - 1) wraps to 2^63 - 3, still positive, so x stops at the upper limit.
    EXPECT_EQ(bg->X, limit) << "the product wraps, then stays within the limit";
    // -7 * (2^63 - 1) wraps to -2^63 + 7, which is negative, so the hundredths stop at the lower
    // limit.
    EXPECT_EQ(bg->YHundredths, -limit * 100);
    // 2^63 read back as the largest integer, plus 1, wraps to the smallest.
    EXPECT_EQ(bg->TextureFactors[0], -9223372036854775808.0f);
    // The mirror case: pitch is read back as the smallest integer, minus 1 wraps to 2^63 - 1, and
    // as a float that rounds up to 2^63.
    EXPECT_EQ(bg->TextureFactors[1], 9223372036854775808.0f);
}

TEST_F(LayerImageCommand, CanvasPlacesTheLoadedPictureTopLeftOnOpaqueBlack) {
    // The picture is 100 x 50 and the canvas 80 x 80, so it is cut on the right and padded below
    // in one go.
    Run("  @layer name=\"bg\" file=\"wide.bmp\" priority=1 width=80 height=80\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* bg = ImageAt("W0/bg");
    ASSERT_NE(bg, nullptr);
    ASSERT_EQ(bg->Width, 80);
    ASSERT_EQ(bg->Height, 80);
    EXPECT_EQ(bg->AllocatedWidth, 80);
    const auto pixel = [bg](int x, int y) { return PixelOf(bg, x, y); };
    EXPECT_EQ(pixel(0, 0), 0xFF000000u);
    // The last pixel that still comes from the file. Columns 80 to 99 are dropped and rows 50 to
    // 79 have no source.
    EXPECT_EQ(pixel(79, 49), 0xFF000000u | 79 << 8 | 49);
    EXPECT_EQ(pixel(12, 34), 0xFF000000u | 12 << 8 | 34);
    for (int y = 50; y < 80; ++y)
        for (int x = 0; x < 80; ++x) ASSERT_EQ(pixel(x, y), 0xFF000000u) << x << "," << y;
    EXPECT_EQ(bg->AdjustedCopy, nullptr);
}

// A leaf canvas is stricter than a group: it needs both sizes, and an area of zero is refused here
// although an empty group is allowed.
TEST_F(LayerImageCommand, CanvasSizesThatCannotStand) {
    struct Case {
        const char* script;
        uint32_t code;  // 0: the allocator's refusal, its box and 100010
    };
    const Case cases[] = {
        {"@layer name=\"bg\" file=\"wide.bmp\" priority=1 width=80", 100243},
        {"@layer name=\"bg\" file=\"wide.bmp\" priority=1 width=0 height=10", 0},
        {"@layer name=\"bg\" file=\"wide.bmp\" priority=1 width=10 height=-3", 0},
        {"@layer name=\"bg\" file=\"wide.bmp\" priority=1 width=10 height=9000", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetScene();
        // The file is loaded before the canvas is tried, which is why a refused size still leaves
        // a layer 100 pixels wide.
        Run(std::string("  ") + c.script + "\n");
        if (c.code != 0) {
            EXPECT_EQ(ReportedCode(), c.code);
        } else {
            EXPECT_TRUE(IsOutOfMemoryReport(ReportedText())) << ReportedText();
            EXPECT_EQ(RecordedBoxes().size(), 1u);
        }
        // What was done before stays done: the picture as loaded.
        const LayerImage* bg = ImageAt("W0/bg");
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->Width, 100);
        EXPECT_NE(bg->CurrentPixels, nullptr);
    }
    // Without a file a size on a leaf only counts as a change.
    ResetScene();
    // The missing height is no error this time, because the command names no file and so no canvas
    // is asked for.
    Run("  @layer name=\"bg\" file=\"wide.bmp\" priority=1\n  @layer name=\"bg\" width=10\n");
    EXPECT_EQ(ReportedCode(), 0u);
    EXPECT_EQ(ImageAt("W0/bg")->Width, 100);
}

TEST_F(LayerImageCommand, MaskCopiesBlueIntoTheOwnPixelsAlpha) {
    // The source layer is hidden, which does not keep it from serving as a mask. The tone on bg
    // gives it an adjustment, so the check below reads the own pixels rather than the current
    // ones. The last command only records a mask path.
    Run("  @layer name=\"m\" file=\"mask.bmp\" priority=1 visible=0\n"
        "  @layer name=\"bg\" file=\"red.bmp\" priority=2 tone=0x404040\n"
        "  @layer name=\"bg\" masksource=\"m\"\n"
        "  @layer name=\"other\" file=\"red.bmp\" priority=3 masksource=\"nothing\"\n"
        "  @layer name=\"other\" mask=\"m\" masksuffix=2\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* bg = ImageAt("W0/bg");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->HasAlpha, 1);
    // Both pictures are 4 x 2, so the eight alphas are the mask's blue values in order, 10 to 80.
    for (int i = 0; i < 8; ++i) {
        uint32_t own;
        // Copied out so that the byte buffer is not read through a pointer to another type.
        std::memcpy(&own, bg->OwnPixels + i * 4, 4);
        EXPECT_EQ(own >> 24, 10u * (i + 1)) << i;
    }
    const LayerImage* other = ImageAt("W0/other");
    EXPECT_EQ(PixelOf(other, 0, 0) >> 24, 0xFFu) << "a missing mask source changes nothing";
    // The suffix is joined to the stored path. No layer \"m.2\" was ever made, and that is not
    // reported.
    EXPECT_STREQ(other->MaskPath, "m.2");
}

TEST_F(LayerImageCommand, MaskOfAnotherSizeStopsWithItsBoxAndARecordWithoutPixelsIsSkipped) {
    // Built by hand to get a record that has a size but no pixels. 4 x 2 matches red.bmp, so the
    // sizes agree and the absent block is the only thing in the way.
    ObjectNode* empty = CreateNamedNode(GraphicsRoot, "W0/empty", 0, 9);
    LayerImage* record = AttachNewImagePayload(empty);
    record->Width = 4;
    record->Height = 2;
    // The order matters: both commands that involve the empty layer must pass quietly, as the
    // mismatch with the 100 x 50 picture ends the script. The final assignment shows whether it
    // went on.
    Run("  @layer name=\"bg\" file=\"red.bmp\" priority=2\n"
        "  @layer name=\"bg\" masksource=\"empty\"\n"
        "  @layer name=\"empty\" masksource=\"bg\"\n"
        "  @layer name=\"w\" file=\"wide.bmp\" priority=3\n"
        "  @layer name=\"bg\" masksource=\"w\"\n"
        "  $r[0] = 1\n");
    // One box in all, so neither of the earlier mask commands raised one.
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, kMaskSizeMismatchText);
    EXPECT_EQ(RecordedBoxes()[0].caption, "");
    EXPECT_EQ(HaltFlag, 1);
    EXPECT_EQ(R(0), 0) << "the script stopped";
    EXPECT_EQ(PixelOf(ImageAt("W0/bg"), 0, 0) >> 24, 0xFFu) << "no block to copy from";
    EXPECT_EQ(record->OwnPixels, nullptr);
}

// Sharing works only at creation. On a new layer a share of \"nothing\" is reported as 101250; on
// the existing twin it is ignored.
TEST_F(LayerImageCommand, ShareMakesOneRecordForTwoLayers) {
    Run("  @layer name=\"bg\" file=\"red.bmp\" priority=1\n"
        "  @layer name=\"twin\" share=\"bg\" priority=2 x=40\n"
        "  @layer name=\"twin\" share=\"nothing\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << "a share on an existing layer does nothing";
    ASSERT_NE(Layer("W0/twin"), nullptr);
    EXPECT_EQ(ImageAt("W0/twin"), ImageAt("W0/bg"));
    // Each of the two nodes counts once, and the record must outlive the deletion of either.
    EXPECT_EQ(ImageAt("W0/bg")->ReferenceCount, 2u);
    EXPECT_EQ(ImageAt("W0/bg")->X, 40) << "the attributes live in the shared record";
}

TEST_F(LayerImageCommand, OnlyChangesAreMarkedDirty) {
    Run("  @layer name=\"bg\" file=\"red.bmp\" priority=1 x=10 y=20\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    LayerImage* set = scene_->SetImage();
    struct Case {
        const char* script;
        bool marked;
    };
    // Setting a value it already has marks nothing, nor does a stored number that does not show.
    // Priority is the exception: the same value still moves the node among its equals, so it
    // marks. The cases share one scene, so the last two run on a layer that is already hidden.
    const Case cases[] = {
        {"@layer name=\"bg\" visible=1", false},
        {"@layer name=\"bg\" opacity=256 x=10", false},
        {"@layer name=\"bg\" storeda=5", false},
        {"@layer name=\"bg\" visible=0", true},
        {"@layer name=\"bg\" priority=1", true},
        {"@layer name=\"bg\" tone=0x102030", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // All three marks are cleared before each command; otherwise the mark of one case would
        // count for the next.
        ResetDirtyRects(GraphicsRoot->FirstChild);
        set->Redraw = 0;
        GpuRedrawRequest = 0;
        Run(std::string("  ") + c.script + "\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(set->Redraw, c.marked ? 1 : 0);
        EXPECT_EQ(GpuRedrawRequest, c.marked ? 1 : 0);
        if (c.marked) {
            // The layer stands at (10, 20) and is 4 x 2. Right and bottom are inclusive: 10 + 4 -
            // 1 = 13 and 20 + 2 - 1 = 21.
            EXPECT_EQ(set->DirtyRectangle.Left, 10);
            EXPECT_EQ(set->DirtyRectangle.Top, 20);
            EXPECT_EQ(set->DirtyRectangle.Right, 13);
            EXPECT_EQ(set->DirtyRectangle.Bottom, 21);
        }
    }
}

TEST_F(LayerImageCommand, CaptureLayerFollowsItsFlag) {
    Run("  @layer name=\"bg\" file=\"red.bmp\" priority=1 capture=1\n");
    EXPECT_EQ(CaptureLayer, Layer("W0/bg"));
    // Run while the layer is the captured one, so a 2 treated as \"not 1\" would show up as a
    // cleared pointer.
    Run("  @layer name=\"bg\" capture=2\n");
    EXPECT_EQ(CaptureLayer, Layer("W0/bg")) << "other values change nothing";
    Run("  @layer name=\"bg\" capture=0\n");
    EXPECT_EQ(CaptureLayer, nullptr);
}

TEST_F(LayerImageCommand, GroupResizeRecomposesItsChildrenIntoTheNewBuffer) {
    // Widening changes the row length from 8 to 16 pixels, so the child has to be drawn again at
    // its place in the new buffer.
    Run("  @layer name=\"ui/\" width=8 height=8 priority=1\n"
        "  @layer name=\"ui/dot\" file=\"red.bmp\" priority=1 x=2 y=3\n"
        "  @layer name=\"ui/\" width=16\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* ui = ImageAt("W0/ui", 1);
    ASSERT_EQ(ui->Width, 16);
    // Only the colour is compared, with alpha masked off. The child's top left pixel lands at its
    // own position (2, 3).
    EXPECT_EQ(PixelOf(ui, 2, 3) & 0xFFFFFF, PixelOf(ImageAt("W0/ui/dot"), 0, 0) & 0xFFFFFF);
    EXPECT_EQ(PixelOf(ui, 0, 0), 0u) << "outside the child the buffer stays clear";
}

// Commands and saves read a layer's current pixels before any frame draws
// it: set back to neutral, the layer shows its own pixels at once, even
// where the compositor never reaches it (covered, or in no window's set).
TEST_F(LayerImageCommand, ToneAndSaturationBackToNeutralShowTheOwnPixelsAtOnce) {
    // The first entry restores both settings. The other two restore one and leave the other off
    // neutral, so for them the adjusted copy must stay.
    for (const char* back : {"tone=0x808080 saturation=128", "tone=0x808080", "saturation=128"}) {
        SCOPED_TRACE(back);
        ResetScene();
        Run("  @layer name=\"bg\" file=\"red.bmp\" priority=1 tone=0x404040 saturation=100\n");
        LayerImage* bg = ImageAt("W0/bg");
        ASSERT_NE(bg, nullptr);
        // Called directly to build the adjusted copy, so that there is something to drop. The next
        // check makes sure current and own pixels really differ beforehand.
        ASSERT_EQ(ApplyLayerAdjustments(bg), 0);
        ASSERT_NE(bg->CurrentPixels, bg->OwnPixels);
        Run(std::string("  @layer name=\"bg\" ") + back + "\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        // Worked out from the record, so one pair of checks covers the neutral and the
        // half-restored cases.
        const bool neutral = bg->Tone == kNeutralTone && bg->Saturation == kNeutralSaturation;
        EXPECT_EQ(bg->CurrentPixels == bg->OwnPixels, neutral);
        EXPECT_EQ(bg->AdjustedCopy == nullptr, neutral);
    }
}

TEST(LayerName, SuffixesAndLongNamesAreCutOnAWholeCharacter) {
    char out[kLayerNameBytes];
    BuildLayerName(out, sizeof out, "bg", true, -1);
    EXPECT_STREQ(out, "bg.-1");
    // A null name counts as empty: only the dot and the suffix remain.
    BuildLayerName(out, sizeof out, nullptr, true, 3);
    EXPECT_STREQ(out, ".3");
    // 'あ' is two bytes: 1023 bytes would split the 512th.
    std::string wide;
    // 1200 bytes in all, more than the buffer takes. The cut keeps 511 whole characters, 1022
    // bytes, and gives up the odd byte that is left.
    for (int i = 0; i < 600; ++i) wide += "\x82\xa0";
    BuildLayerName(out, sizeof out, wide.c_str(), false, 0);
    EXPECT_EQ(std::strlen(out), 1022u);
    // Four bytes and the terminator. After \"abc\" one byte is free, too little for the next
    // character.
    char small[5];
    CopyLayerPath(small, sizeof small, "abc\x82\xa0");
    EXPECT_STREQ(small, "abc") << "the two-byte character does not fit whole";
}

// The name is first cut to the name buffer, and the path made from it is then refused, so no node
// may remain under the set.
TEST_F(LayerImageCommand, OverlongNamesAreRefusedWithoutOverflow) {
    const std::string longName(1100, 'a');
    Run("  @layer name=\"" + longName + "\" file=\"red.bmp\" priority=1\n");
    EXPECT_EQ(ReportedCode(), 100244u) << "the cut name with its folder no longer fits a path";
    EXPECT_EQ(scene_->Set()->ChildCount, 0u);
}

}  // namespace

namespace {

// With Direct3D drawing on, a texture request makes a processor layer a
// texture layer and records the upload (no device here: no tile is made);
// without it the request changes nothing.
TEST_F(LayerImageCommand, TextureRequestsNeedDirect3DDrawing) {
    Run("  @layer name=\"bg\" file=\"wide.bmp\" priority=1 texture=1 uploadmode=3\n");
    EXPECT_EQ(ImageAt("W0/bg")->TextureKind, 0);
    // The switch is global, so it is turned off again straight after the run, before any check.
    GpuDrawingEnabled = 1;
    Run("  @layer name=\"bg\" texture=1 uploadmode=3 centerx+=7\n");
    GpuDrawingEnabled = 0;
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* bg = ImageAt("W0/bg");
    EXPECT_EQ(bg->TextureKind, 1);
    EXPECT_EQ(bg->TileWidthLimit, 512u);
    EXPECT_EQ(bg->TileHeightLimit, 256u);
    // wide.bmp is 100 x 50, so the centre starts at (50, 25). The add in the same command works on
    // that fresh value: 50 + 7 = 57.
    EXPECT_EQ(bg->TextureParameters[0], 57) << "half the width, then the command's own += 7";
    EXPECT_EQ(bg->TextureParameters[1], 25);
    EXPECT_EQ(GpuRedrawRequest, 1);
}

}  // namespace

namespace {

// Random runs of the three layer commands over a small set of names, with
// sizes, shares, masks and deletes mixed: whatever they report, no run may
// touch freed or missing memory (the sanitizers watch), and every layer left
// in the tree has its image record.
TEST_F(LayerImageCommand, RandomCommandRunsLeaveASoundTree) {
    // A trailing slash names a group. The set mixes nesting with suffixed names, so deletes can
    // hit a parent whose child a later line uses.
    const char* names[] = {"a", "b", "g/", "g/a", "g/h/", "g/h/c", "a.1", "b.2"};
    // The order counts: the first five entries give a layer its picture and are left out for
    // groups by index below. A new file or share entry has to go before \"priority=2\", and the 5
    // has to follow.
    const char* params[] = {
        "file=\"red.bmp\"", "file=\"wide.bmp\"", "file=\"\"", "share=\"a\"", "share=\"g/a\"", "priority=2",
        "priority+=1", "suffix=1", "width=12", "height=6", "width=0", "x=3", "y100=-150", "opacity-=40",
        "masksource=\"a\"", "masksource=\"g/a\"", "mask=\"b\" masksuffix=2", "tone=0x404040", "visible=0",
        "capture=1", "storeda=5",
    };
    const char* questions[] = {"exists", "childcount", "bbox a=1", "color a=1 b=1", "pixel3=1 a=3 b=4",
                               "search storeda=5", "childname position=1", "width"};
    // The seed is fixed, so a failure can be repeated. The generator is a linear congruential one
    // whose low bits repeat quickly, hence the shift by 16 before the remainder.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    // The scene is not reset between runs, so leftovers of one script are the starting point of
    // the next.
    for (int run = 0; run < 40; ++run) {
        // Missing layers are quiet, and each run starts from a scene made
        // again where an earlier run deleted it.
        std::string script =
            "  @cmdoption 3=0\n"
            "  @layer name=\"a\" file=\"red.bmp\" priority=1\n"
            "  @layer name=\"g/\" width=32 height=16 priority=2\n"
            "  @layer name=\"g/a\" file=\"wide.bmp\" priority=1\n"
            "  @layer name=\"g/h/\" width=16 height=8 priority=2\n"
            "  @layer name=\"g/h/c\" share=\"a\" priority=1\n";
        for (int line = 0; line < 8; ++line) {
            const std::string name = names[next(std::size(names))];
            const bool group = name.back() == '/';
            // Of four outcomes one deletes, one asks and two change a layer, so layers are made
            // about twice as often as they are deleted.
            switch (next(4)) {
                case 0:
                    script += "  @layerdelete name=\"" + name + "\"\n";
                    break;
                case 1: {
                    const std::string question = questions[next(std::size(questions))];
                    // Only childname answers with text and needs a string variable for its result;
                    // the other questions go to a number.
                    const bool text = question.rfind("childname", 0) == 0;
                    script += "  $s[0] = \"\"\n  @layerinfo name=\"" + name + "\" " + question +
                              (text ? " result=$s[0]\n" : " result=$r[0]\n");
                    break;
                }
                default: {
                    // Groups take no picture: their sizes and attributes only.
                    const size_t first = group ? 5 : 0;
                    // Two attributes picked at random may contradict or repeat each other. A
                    // priority of 1 to 4 comes last, so that a deleted layer can be made again by
                    // the same line.
                    script += "  @layer name=\"" + name + "\" " + params[first + next(std::size(params) - first)] + " " +
                              params[first + next(std::size(params) - first)] + " priority=" +
                              std::to_string(1 + next(4)) + "\n";
                    break;
                }
            }
        }
        SCOPED_TRACE(script);
        // Reports and boxes are cleared rather than checked, since a random script may well be
        // refused.
        ClearReport();
        ResetRecordedBoxes();
        Run(script);
        // Every node below the set stands with its record.
        std::vector<const ObjectNode*> pending{scene_->Set()};
        while (!pending.empty()) {
            const ObjectNode* node = pending.back();
            pending.pop_back();
            for (const ObjectNode* child = node->FirstChild; child != nullptr; child = child->NextSibling) {
                ASSERT_NE(child->Payload, nullptr) << child->Name;
                pending.push_back(child);
            }
        }
    }
}

}  // namespace
