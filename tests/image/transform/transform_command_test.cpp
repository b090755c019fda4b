// The blurs, combining, scaling and rotation reached from scripts through
// the image edit command, with the parameters as the command hands them on.
#include <gtest/gtest.h>

#include <string>

#include "image/layer_image.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

class TransformCommand : public LayerScripts {
protected:
    void SetUp() override {
        LayerScripts::SetUp();
        // 8 x 4, opaque: red 200, green 100, blue 10 * x + y.
        WriteBitmap("pic.bmp", 8, 4, [](int x, int y) { return 0xFF000000u | 200u << 16 | 100u << 8 | (10u * x + y); });
        // 4 x 4: an opaque 2 x 2 square at (1, 1) on transparent.
        WriteBitmap("dot.bmp", 4, 4, [](int x, int y) { return (x >= 1 && x <= 2 && y >= 1 && y <= 2) ? 0xFF0000FFu : 0u; });
    }
    void RunOnPicture(const std::string& main) {
        ResetScene();
        Run("  @layer name=\"bg\" file=\"pic.bmp\" priority=1\n"
            "  @layer name=\"dot\" file=\"dot.bmp\" priority=2\n" + main);
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    }
    static uint32_t At(const char* path, int x, int y) { return PixelOf(ImageAt(path), x, y); }
    static std::pair<int32_t, int32_t> Size(const char* path) {
        const LayerImage* image = ImageAt(path);
        return {image->Width, image->Height};
    }
};

TEST_F(TransformCommand, ScalingByEachMethodReachesItsSize) {
    for (const char* method : {"scalenearest=1", "scalebilinear=1", "scalebicubic=1", "scaleworkers=1",
                               "scalelanczos=1"}) {
        SCOPED_TRACE(method);
        RunOnPicture(std::string("  @imageedit name=\"bg\" ") + method + " width=16 height=12\n");
        EXPECT_EQ(Size("W0/bg"), (std::pair<int32_t, int32_t>{16, 12}));
    }
    // Into a further layer, from a rectangle: the source stays.
    RunOnPicture("  @imageedit name=\"bg\" layer1=\"big\" scalenearest=1 x1=2 y1=1 x2=3 y2=1 width=4 height=2\n");
    EXPECT_EQ(Size("W0/bg"), (std::pair<int32_t, int32_t>{8, 4}));
    EXPECT_EQ(Size("W0/big"), (std::pair<int32_t, int32_t>{4, 2}));
    EXPECT_EQ(At("W0/big", 0, 1), 0xFFC86415u);
    EXPECT_EQ(At("W0/big", 3, 0), 0xFFC8641Fu);
}

TEST_F(TransformCommand, RotationTurnsTheWholePicture) {
    RunOnPicture("  @imageedit name=\"bg\" rotate=1 p1=180\n");
    EXPECT_EQ(At("W0/bg", 0, 0), 0xFFC86400u | 73u);
    RunOnPicture("  @imageedit name=\"bg\" layer1=\"r\" rotatesmooth=1 p1=-360\n");
    EXPECT_EQ(At("W0/r", 5, 2), At("W0/bg", 5, 2));
    EXPECT_EQ(ImageAt("W0/r")->HasAlpha, ImageAt("W0/bg")->HasAlpha);
    RunOnPicture("  @imageedit name=\"bg\" rotate=2 p1=45\n");
    EXPECT_EQ(ImageAt("W0/bg")->HasAlpha, 1);
}

TEST_F(TransformCommand, BlursAndShadows) {
    // Radius 1 over the rectangle's row: (10 * x + y) averaged with its
    // neighbours, two at the rectangle's ends.
    RunOnPicture("  @imageedit name=\"bg\" hblur=1 p1=1 x1=2 x2=6 y1=1 y2=1\n");
    EXPECT_EQ(Size("W0/bg"), (std::pair<int32_t, int32_t>{5, 1}));
    EXPECT_EQ(At("W0/bg", 0, 0), 0xFFC86400u | 26u);  // (21 + 31) / 2
    EXPECT_EQ(At("W0/bg", 1, 0), 0xFFC86400u | 31u);  // (21 + 31 + 41) / 3
    // The dot's shadow: black, alpha spread around the square.
    RunOnPicture("  @imageedit name=\"dot\" layer1=\"shadow\" boxshadow=1 p1=1\n");
    EXPECT_EQ(At("W0/shadow", 0, 0), 0x3F000000u);  // (0 + 255) / 2 along the row, (0 + 127) / 2 down
    EXPECT_EQ(At("W0/shadow", 1, 1), 0x71000000u);  // 510 / 3 = 170, then 340 / 3
}

TEST_F(TransformCommand, PastesTrimsAndCanvas) {
    // The dot pasted onto the picture at (4, 0): its opaque square lands on
    // (5..6, 1..2).
    RunOnPicture("  @imageedit name=\"dot\" layer1=\"bg\" pastealpha=1 x1=4 y1=0\n");
    EXPECT_EQ(At("W0/bg", 5, 1), 0xFF0000FFu);
    EXPECT_EQ(At("W0/bg", 4, 0), 0xFFC86428u);
    EXPECT_EQ(ImageAt("W0/bg")->HasAlpha, 1);
    RunOnPicture("  @imageedit name=\"dot\" trim=1 p1=15\n");
    EXPECT_EQ(Size("W0/dot"), (std::pair<int32_t, int32_t>{2, 2}));
    EXPECT_EQ(At("W0/dot", 0, 0), 0xFF0000FFu);
    // Margins are the rectangle as given: 1 left, 2 right, none on top, 1
    // cropped at the bottom.
    RunOnPicture("  @imageedit name=\"bg\" canvas=1 x1=1 x2=2 y1=0 y2=-1\n");
    EXPECT_EQ(Size("W0/bg"), (std::pair<int32_t, int32_t>{11, 3}));
    EXPECT_EQ(At("W0/bg", 0, 0), kBlankPixel);
    EXPECT_EQ(At("W0/bg", 1, 2), 0xFFC86402u);
    EXPECT_EQ(At("W0/bg", 10, 2), kBlankPixel);
}

TEST_F(TransformCommand, SizeFailuresStopTheTask) {
    ResetScene();
    Run("  @layer name=\"bg\" file=\"pic.bmp\" priority=1\n"
        "  @imageedit name=\"bg\" canvas=1 x1=-4 x2=-4\n");
    EXPECT_EQ(ImageAt("W0/bg")->Width, 8);
}

}  // namespace
