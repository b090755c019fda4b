// The image edit command from scripts: which operation wins, the rectangle
// and its clamping, p1 evaluated when the command runs, the further layers
// it makes, text drawing, and every error of its own.
#include "image/edit/image_edit_command.h"

#include <string>

#include "image/edit/edit_rectangle.h"
#include "image/text/font_slots.h"
#include "tests/fakes/fake_fonts.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

class ImageEditCommand : public LayerScripts {
protected:
    void SetUp() override {
        commands_.push_back(27);  // the font query, for a glyph's advance
        LayerScripts::SetUp();
        // 8 x 4, opaque: red 200, green 100, blue 10 * x + y.
        WriteBitmap("pic.bmp", 8, 4, [](int x, int y) { return 0xFF000000u | 200u << 16 | 100u << 8 | (10u * x + y); });
        ResetFakeFonts();
        FakeFonts().fonts = {{"Gothic", "Japanese", 2}};
        ReleaseFontList();
        InitFontList();
    }
    void TearDown() override {
        ReleaseFontList();
        LayerScripts::TearDown();
    }
    // A fresh scene with "bg" holding pic.bmp, then main.
    void RunOnPicture(const std::string& main) {
        ResetScene();
        Run("  @layer name=\"bg\" file=\"pic.bmp\" priority=1\n" + main);
    }
    static uint32_t At(const char* path, int x, int y) {
        const LayerImage* image = ImageAt(path);
        return PixelOf(image, x, y);
    }
};

TEST_F(ImageEditCommand, TheFirstOperationInTheTablesOrderRuns) {
    // Saturation 0 makes a pixel grey; brightness 0 would darken it by 128.
    RunOnPicture("  @imageedit name=\"bg\" brightness=1 saturation=1 p1=0\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const uint32_t p = At("W0/bg", 1, 0);
    EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF) << std::hex << p << ": saturation came first";
    EXPECT_EQ(p >> 8 & 0xFF, p & 0xFF) << std::hex << p;

    // Brightness before threshold, threshold before the copy.
    RunOnPicture("  @imageedit name=\"bg\" layer1=\"t\" copy=1 threshold=1 brightness=1 p1=0\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(At("W0/t", 0, 0), 0xFF480000u) << std::hex << At("W0/t", 0, 0);
}

TEST_F(ImageEditCommand, P1IsEvaluatedWhenTheCommandRuns) {
    RunOnPicture("  $r[0] = 120\n"
                 "  @imageedit name=\"bg\" brightness=1 p1=$r[0] + 8\n"
                 "  $r[0] = 0\n"
                 "  @imageedit name=\"bg\" brightness=1 p1=$r[0] + 128 + 10\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(At("W0/bg", 2, 1), 0xFF000000u | 210u << 16 | 110u << 8 | 31u) << std::hex << At("W0/bg", 2, 1);
}

TEST_F(ImageEditCommand, TheRectangleIsClampedForEffectsButNotForTheCanvas) {
    struct Case {
        const char* edit;
        int32_t width;
        int32_t height;
        uint32_t firstPixel;
    };
    const Case cases[] = {
        // An effect crops the layer to its rectangle, clamped to the picture.
        {"brightness=1 p1=128 x1=2 x2=5000 y1=-4 y2=1", 6, 2, 0xFFC86414u},
        // The canvas id takes its values as given, yet the effect found
        // first still gets a rectangle inside the picture.
        {"brightness=1 canvas=1 p1=128 x1=2 x2=5000 y1=-4 y2=1", 6, 2, 0xFFC86414u},
        {"mirror=1 x1=6 y1=2", 2, 2, 0xFFC8640Cu},
        // Threshold, fill and the alpha ramp keep the size.
        {"threshold=1 p1=0 x1=1 y1=1 x2=2 y2=2", 8, 4, 0xFFC86400u},
        {"fill1=1 p1=0x123456 x1=1 y1=1 x2=2 y2=2", 8, 4, 0xFFC86400u},
        // An inverted rectangle changes nothing.
        {"brightness=1 p1=0 x1=5 x2=2", 8, 4, 0xFFC86400u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        RunOnPicture(std::string("  @imageedit name=\"bg\" ") + c.edit + "\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        const LayerImage* bg = ImageAt("W0/bg");
        ASSERT_NE(bg, nullptr);
        EXPECT_EQ(bg->Width, c.width);
        EXPECT_EQ(bg->Height, c.height);
        EXPECT_EQ(PixelOf(bg, 0, 0), c.firstPixel) << std::hex << PixelOf(bg, 0, 0);
    }
    RunOnPicture("  @imageedit name=\"bg\" threshold=1 p1=0 x1=1 y1=1 x2=2 y2=2\n");
    EXPECT_EQ(At("W0/bg", 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At("W0/bg", 3, 1), 0xFFC8641Fu);
}

// The rectangle on a 640 x 480 picture: defaults, the clamp, the ids that
// keep given values, and the 1/100 pixel rectangle of scaling.
TEST(EditRectangleTest, DefaultsClampAndKeptValues) {
    struct Case {
        const char* what;
        EditRectangleArgs args;
        bool keepGiven;
        EditRectangle expected;
    };
    const auto given = [](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        EditRectangleArgs a{};
        const int64_t v[4] = {x1, y1, x2, y2};
        for (int k = 0; k < 4; ++k) {
            a.Given[k] = v[k] != INT64_MIN;
            a.Pixels[k] = a.Given[k] ? v[k] : 0;
        }
        return a;
    };
    constexpr int64_t none = INT64_MIN;
    EditRectangleArgs hundredths = given(none, none, none, none);
    hundredths.HundredthsGiven[0] = hundredths.HundredthsGiven[3] = true;
    hundredths.Hundredths[0] = -50;
    hundredths.Hundredths[3] = 99999;
    const Case cases[] = {
        {"nothing given", given(none, none, none, none), false,
         {{0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 63900, 47900}}},
        // The canvas change gets the default rectangle as margins, not zeros.
        {"nothing given, kept", given(none, none, none, none), true,
         {{0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 63900, 47900}}},
        {"x2 = 5000", given(none, none, 5000, none), false,
         {{0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 63900, 47900}}},
        {"x2 = 5000, kept", given(none, none, 5000, none), true,
         {{0, 0, 5000, 479}, {0, 0, 639, 479}, {0, 0, 500000, 47900}}},
        {"negative", given(-3, -9, 10, 20), false, {{0, 0, 10, 20}, {0, 0, 10, 20}, {0, 0, 1000, 2000}}},
        {"negative, kept", given(-3, -9, 10, 20), true, {{-3, -9, 10, 20}, {0, 0, 10, 20}, {-300, -900, 1000, 2000}}},
        // Used as 32 bits: 2^32 + 7 is 7.
        {"low 32 bits", given(4294967303, none, none, none), false,
         {{7, 0, 639, 479}, {7, 0, 639, 479}, {700, 0, 63900, 47900}}},
        {"hundredths", hundredths, false, {{0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 63900, 47900}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditRectangle r = ComputeEditRectangle(640, 480, c.args, c.keepGiven);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(r.Pixels[k], c.expected.Pixels[k]) << k;
            EXPECT_EQ(r.Effect[k], c.expected.Effect[k]) << k;
            EXPECT_EQ(r.Hundredths[k], c.expected.Hundredths[k]) << k;
        }
    }
    EditRectangleArgs keptHundredths = hundredths;
    const EditRectangle kept = ComputeEditRectangle(640, 480, keptHundredths, true);
    EXPECT_EQ(kept.Hundredths[0], -50);
    EXPECT_EQ(kept.Hundredths[3], 99999);
    // A picture of no pixels leaves the effects an inverted rectangle.
    const EditRectangle empty = ComputeEditRectangle(0, 0, given(none, none, none, none), false);
    EXPECT_GT(empty.Effect[0], empty.Effect[2]);
}

TEST_F(ImageEditCommand, RangeAndCombinationErrors) {
    struct Case {
        const char* edit;
        const char* text;  // the report, "" none
    };
    const Case cases[] = {
        {"saturation=1 p1=257", "#101000|imageedit|p1|257|0|256"},
        {"saturation=1 p1=-1", "#101000|imageedit|p1|-1|0|256"},
        {"tone=1 p1=0x1000000", "#101000|imageedit|p1|16777216|0|16777215"},
        {"flip=1 p1=2", "#101000|imageedit|p1|2|0|1"},
        {"trim=1 p1=16", "#101000|imageedit|p1|16|0|15"},
        {"scalenearest=1 height=10", "#101000|imageedit|width|0|1|8192"},
        {"scalenearest=1 width=10 height=8193", "#101000|imageedit|height|8193|1|8192"},
        {"scalebicubic=1 widthh=5000 heighth=99", "#101000|imageedit|height|0|1|8192"},
        // Sizes whose hundredths leave 64 bits: the report shows them as given.
        {"scalenearest=1 width=92233720368547759 height=4", "#101000|imageedit|width|92233720368547759|1|8192"},
        {"scalenearest=1 width=4 height=-9223372036854775807", "#101000|imageedit|height|-9223372036854775807|1|8192"},
        {"swap1=1 layer1=\"o\" x1=0", "#101281|imageedit|swap1"},
        {"swap2=1 layer1=\"o\" y2=0", "#101281|imageedit|swap2"},
        {"rotate=1 x2=3", "#101282|imageedit|rotate"},
        {"rotatesmooth=1 y1=3", "#101282|imageedit|rotatesmooth"},
        {"mosaic=1 p1=2 x1=0", "#101283|imageedit|mosaic"},
        {"shuffle=1 p1=2 y2=1", "#101284|imageedit|shuffle"},
        {"layer1=\"grp/\" copy=1", "#101291|imageedit|W0/grp"},
        {"copyattr=1", "#101296|imageedit|copyattr"},
        {"copy=1", "#101296|imageedit|copy"},
        {"swap1=1", "#101297|imageedit|swap1"},
        {"swap2=1", "#101297|imageedit|swap2"},
        {"sprite=1", "#101297|imageedit|sprite"},
        {"capturecopy=1", "#101297|imageedit|capturecopy"},
        {"pastealpha=1", "#101298|imageedit|pastealpha"},
        {"pasteopacity=1", "#101298|imageedit|pasteopacity"},
        {"blend=1 layer1=\"o\"", "#101298|imageedit|blend"},
        {"nothing=1", "#101298|imageedit|nothing"},
        {"maskdiff=1", "#101298|imageedit|maskdiff"},
        {"maskequal=1", "#101298|imageedit|maskequal"},
        // What stays quiet.
        {"nothing=1 layer1=\"o\"", ""},
        {"blend=1 layer1=\"o\" layer2=\"q\" p1=300", ""},
        {"scalebilinear=2 width=4 height=4", ""},  // method 42: no such scaler
        {"rotate=5", ""},                           // method 15: no such rotation
        {"sprite=1 layer1=\"o\"", ""},
        {"wave=1 p1=2147483647 p2=-2147483647", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        RunOnPicture(std::string("  @layer name=\"grp/\" width=4 height=4 priority=2\n") + "  @imageedit name=\"bg\" " +
                     c.edit + "\n");
        const std::string text = ReportedText();
        EXPECT_EQ(text.substr(text.find('#') == std::string::npos ? text.size() : text.find('#')), c.text);
    }
}

TEST_F(ImageEditCommand, FurtherLayersAreMadeBlankBeforeAnyCheck) {
    RunOnPicture("  @imageedit name=\"bg\" layer1=\"made\" layer3=\"third\" suffix3=2 saturation=1 p1=300\n");
    EXPECT_EQ(ReportedCode(), 101000u) << ReportedText();
    // The second further layer, left out, is the nameless one.
    for (const char* path : {"W0/made", "W0/", "W0/third.2"}) {
        SCOPED_TRACE(path);
        const ObjectNode* node = Layer(path);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->Priority, 1);
        const LayerImage* image = ImageAt(path);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(image->OwnPixels, nullptr) << "a made layer has the blank picture";
        EXPECT_EQ(image->Width, 1);
        EXPECT_EQ(PixelOf(image, 0, 0), kBlankPixel);
    }
    EXPECT_EQ(Layer("W0/third"), nullptr);
}

TEST_F(ImageEditCommand, AMissingEditedLayerIsNoError) {
    RunOnPicture("  @imageedit name=\"ghost\" layer1=\"t\" copy=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Layer("W0/t"), nullptr) << "nothing is made for a missing layer";
}

TEST_F(ImageEditCommand, CopiesGoToTheFirstFurtherLayer) {
    RunOnPicture("  @layer name=\"bg\" opacity=100 x=7\n"
                 "  @imageedit name=\"bg\" layer1=\"plain\" copy=1 x1=1 y1=1 x2=3 y2=2\n"
                 "  @imageedit name=\"bg\" layer1=\"attr\" copyattr=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* bg = ImageAt("W0/bg");
    const LayerImage* plain = ImageAt("W0/plain");
    const LayerImage* attr = ImageAt("W0/attr");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(bg->Width, 8) << "the source stays";
    EXPECT_EQ(plain->Width, 3);
    EXPECT_EQ(plain->Height, 2);
    EXPECT_EQ(PixelOf(plain, 0, 0), At("W0/bg", 1, 1));
    EXPECT_EQ(plain->Opacity, 256);
    EXPECT_EQ(attr->Width, 8);
    EXPECT_EQ(attr->Opacity, 100);
    EXPECT_EQ(attr->X, 7);
}

TEST_F(ImageEditCommand, AGroupIsRecomposedBeforeItIsEdited) {
    RunOnPicture("  @layer name=\"ui/\" width=4 height=4 priority=2\n"
                 "  @layer name=\"ui/dot\" file=\"pic.bmp\" priority=1\n"
                 "  @imageedit name=\"ui/\" layer1=\"snap\" copy=1\n"
                 "  @layer name=\"pass/\" width=0 height=0 priority=3\n"
                 "  @imageedit name=\"pass/\" negative=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* snap = ImageAt("W0/snap");
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->Width, 4);
    EXPECT_EQ(PixelOf(snap, 1, 1), 0xFFC8640Bu) << std::hex << PixelOf(snap, 1, 1) << ": the child as composed";
}

TEST_F(ImageEditCommand, FontSlotAndTextLetTheSearchGoOn) {
    RunOnPicture("  @font slot=3 size=16\n"
                 "  @imageedit name=\"bg\" fontslot=3 drawtext=1 text=\"Ab\" x1=1 y1=0 layer1=\"o\" pastealpha=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(CurrentFontSlot, 3) << "an operation after the slot keeps it";
    EXPECT_EQ(FakeFonts().drawnTexts.size(), 2u);

    RunOnPicture("  @imageedit name=\"bg\" fontslot=3\n");
    EXPECT_EQ(CurrentFontSlot, 0) << "without an operation the slot goes back";
    RunOnPicture("  @imageedit name=\"bg\" fontslot=9 layer1=\"o\" nothing=1\n");
    EXPECT_EQ(CurrentFontSlot, 0) << "no such slot";
}

// The text's pen starts at (x1, y1) of the command's rectangle: clamped into
// the picture, or as given when an operation that takes the rectangle as
// given follows (here the paste, id 34). A glyph whose cell leaves the
// picture is not drawn, but still advances the pen: "AA" from one advance
// left of the picture shows only its second glyph, at the left edge.
TEST_F(ImageEditCommand, TextStartsAtTheRectanglesCornerAsTheCommandTakesIt) {
    WriteBitmap("plain.bmp", 24, 16, [](int, int) { return 0xFF000000u; });
    const auto picture = [&](const char* text, const char* corner, const char* after) {
        ResetScene();
        Run(std::string("  @layer name=\"bg\" file=\"plain.bmp\" priority=1\n"
                        "  @font size=8 height=8\n"
                        "  @fontquery width text=\"A\" result=$r[0]\n"
                        "  $r[1] = 0 - $r[0]\n"
                        "  @imageedit name=\"bg\" drawtext=1 text=\"") +
            text + "\" " + corner + " " + after + "\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_GT(R(0), 0);
        return PictureOf(ImageAt("W0/bg"));
    };
    const std::vector<uint32_t> blank(24 * 16, 0xFF000000u);
    const std::vector<uint32_t> one = picture("A", "x1=0 y1=0", "layer1=\"o\" pastealpha=1");
    ASSERT_NE(one, blank) << "the glyph was drawn";
    EXPECT_EQ(picture("AA", "x1=$r[1] y1=0", "layer1=\"o\" pastealpha=1"), one);
    EXPECT_EQ(picture("A", "x1=0 y1=-2", "layer1=\"o\" pastealpha=1"), blank) << "the cell leaves the picture";
    // Without the paste the corner is clamped to (0, 0).
    EXPECT_EQ(picture("A", "x1=0 y1=-2", ""), one);
    const std::vector<uint32_t> two = picture("AA", "x1=$r[1] y1=0", "");
    EXPECT_NE(two, one) << "both glyphs, from the left edge";
    EXPECT_EQ(picture("AA", "x1=0 y1=0", ""), two);
}

}  // namespace
