// The layer information command: the order in which questions are tried,
// the children's search and names, pixels under window points through
// nested offsets, image points, the visible box, and the answers for
// missing layers and records without pixels.
#include "render/layers/layer_info_command.h"

#include "render/window_records.h"
#include "tests/image/layer_commands/layer_script_fixture.h"

namespace {

// Each test runs a short script that builds layers in the window's set, asks about them with
// @layerinfo and stores the answers in script variables, which are then read back through R, F and
// S. One command can carry several questions but gives a single answer, so many scripts pair
// questions to show which one wins. A search without a match and a point without a pixel are
// expected to give -1. Two tests also go below the script level: one calls ReadLayerPixelAt
// directly, the other builds an image record by hand.
class LayerInfo : public LayerScripts {
protected:
    void SetUp() override {
        LayerScripts::SetUp();
        // 4 x 2, transparent but for (1, 1): alpha 200, colour 0x102030.
        WriteBitmap("spot.bmp", 4, 2, [](int x, int y) { return x == 1 && y == 1 ? 0xC8102030u : 0u; });
        // Opaque everywhere, with the position in the low byte: the pixel at (2, 1) is 0xFF000021.
        WriteBitmap("dot.bmp", 3, 3, [](int x, int y) { return 0xFF000000u | (x << 4 | y); });
    }
};

// Positions count from 1 at the highest priority downwards, so top/ is 1, mid is 2 and low is 3. A
// search starts at the given position, or at 1 without one, and answers with the position of the
// first child that matches every value given. Searching for storeda=5 therefore finds top/ at 1,
// but from position 2 it passes mid (7) and finds low at 3.
TEST_F(LayerInfo, ChildrenAreSearchedAndNamedFromTheTop) {
    Run("  @layer name=\"g/\" width=16 height=16 priority=1\n"
        "  @layer name=\"g/low\" file=\"dot.bmp\" priority=1 storeda=5 storedb=1\n"
        "  @layer name=\"g/mid\" file=\"dot.bmp\" priority=2 storeda=7 storedb=2\n"
        "  @layer name=\"g/top/\" width=4 height=4 priority=3\n"
        "  @layer name=\"g/top/\" storeda=5 storedb=3\n"
        "  @layerinfo name=\"g/\" search storeda=5 result=$r[0]\n"
        "  @layerinfo name=\"g/\" search storeda=5 position=2 result=$r[1]\n"
        "  @layerinfo name=\"g/\" search storeda=5 position=4 result=$r[2]\n"
        "  @layerinfo name=\"g/\" search result=$r[3]\n"
        "  @layerinfo name=\"g/\" search storedb=2 result=$r[4]\n"
        "  @layerinfo name=\"g/\" search storeda=5 storedb=1 result=$r[5]\n"
        "  @layerinfo name=\"g/\" search storeda=5 storedb=2 result=$r[6]\n"
        "  @layerinfo name=\"g/\" childcount result=$r[7]\n"
        "  @layerinfo name=\"g/\" childname position=1 result=$s[0]\n"
        "  @layerinfo name=\"g/\" childname position=3 result=$s[1]\n"
        "  @layerinfo name=\"g/\" childgroup position=1 result=$r[8]\n"
        "  @layerinfo name=\"g/\" childgroup position=2 result=$r[9]\n"
        // Position 0 or past the count: the next present question answers.
        "  @layerinfo name=\"g/\" childgroup position=0 width result=$r[10]\n"
        "  @layerinfo name=\"g/\" childname position=4 bbox a=1 result=$r[11]\n"
        // On a leaf the group questions are passed over.
        "  @layerinfo name=\"g/low\" search childcount storeda=9 result=$r[12]\n"
        "  @layerinfo name=\"g/low\" childcount result=$r[13]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1) << "the topmost child";
    EXPECT_EQ(R(1), 3);
    // The search would start at a fourth child where there are only three, which counts as not
    // found and raises no error.
    EXPECT_EQ(R(2), -1);
    EXPECT_EQ(R(3), 0) << "neither value given";
    EXPECT_EQ(R(4), 2);
    EXPECT_EQ(R(5), 3);
    // mid has storedb 2 but storeda 7, so it fails the pair; one matching value is not enough.
    EXPECT_EQ(R(6), -1);
    EXPECT_EQ(R(7), 3);
    // The group's name comes back without its trailing slash; childgroup is what tells a group
    // from a leaf.
    EXPECT_EQ(S(0), "top");
    EXPECT_EQ(S(1), "low");
    EXPECT_EQ(R(8), 1);
    EXPECT_EQ(R(9), 0);
    EXPECT_EQ(R(10), 16);
    EXPECT_EQ(R(11), -1) << "a group buffer of zeros has no visible pixel";
    // The script writes storeda=9 in the query, yet the answer is the 5 kept in the layer: here
    // the word is a question and its number is not compared.
    EXPECT_EQ(R(12), 5) << "stored parameter A of the leaf";
    EXPECT_EQ(R(13), 0) << "no question applies";
}

// When several attributes are asked at once, a fixed order decides and not the order in the
// script. Most pairs here are therefore written with the loser first: "x visible" must give the
// visible flag, 1, and not -4. The second @layer changes the same layer and leaves out what it
// does not change.
TEST_F(LayerInfo, AttributesAnswerInTheTablesOrder) {
    Run("  @layer name=\"a\" file=\"dot.bmp\" priority=9 x=-4 y=6 opacity=100 maskthreshold=20\n"
        "  @layer name=\"a\" mask=\"m\" maskvague=3 blend=2 scalex=5000 texparam5=77\n"
        "  @layerinfo name=\"a\" exists opacity result=$r[0]\n"
        "  @layerinfo name=\"a\" x visible result=$r[1]\n"
        "  @layerinfo name=\"a\" priority maskvague result=$r[2]\n"
        "  @layerinfo name=\"a\" y priority result=$r[3]\n"
        "  @layerinfo name=\"a\" texkind texparam5 scalex result=$r[4]\n"
        "  @layerinfo name=\"a\" mask result=$s[0]\n"
        "  @layerinfo name=\"a\" height scaley result=$r[5]\n"
        "  @layerinfo name=\"a\" maskthreshold x result=$r[6]\n"
        "  @layerinfo name=\"a\" priority result=$r[7]\n"
        "  @layerinfo name=\"a\" x result=$r[8]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(R(1), 1) << "visible comes before x";
    EXPECT_EQ(R(2), 3) << "mask vagueness comes before the priority";
    EXPECT_EQ(R(3), 6);
    // scalex is written last of the three and still wins over texkind and texparam5.
    EXPECT_EQ(R(4), 5000);
    EXPECT_EQ(S(0), "m");
    EXPECT_EQ(R(5), 3);
    EXPECT_EQ(R(6), 20);
    // Asked alone, the priority is still 9 although the second @layer did not mention it.
    EXPECT_EQ(R(7), 9);
    EXPECT_EQ(R(8), -4);
}

// The layer's corner in the window is the sum of the offsets on its path: 10 + 100 = 110 across
// and 10 + 50 = 60 down. Window point (111, 61) is thus the layer's pixel (1, 1), the one visible
// spot. pixel1 asks for the colour, pixel2 for the alpha and pixel3 for both in one value; the
// number given to them is the window's index plus one.
TEST_F(LayerInfo, PixelsUnderWindowPointsAddEveryAncestorsOffset) {
    // Used by the first query, which gives no a and b and so falls back on the mouse position.
    WindowRecords[0].MouseX = 110;
    WindowRecords[0].MouseY = 60;
    Run("  @layer name=\"g/\" width=200 height=100 priority=1 x=10 y=10\n"
        "  @layer name=\"g/s\" file=\"spot.bmp\" priority=1 x=100 y=50\n"
        "  @layerinfo name=\"g/s\" pixel1=1 result=$r[0]\n"
        "  @layerinfo name=\"g/s\" pixel1=1 a=109 b=60 result=$r[1]\n"
        "  @layerinfo name=\"g/s\" pixel1=1 a=111 b=61 result=$r[2]\n"
        "  @layerinfo name=\"g/s\" pixel2=1 a=111 b=61 result=$r[3]\n"
        "  @layerinfo name=\"g/s\" pixel3=1 a=111 b=61 result=$r[4]\n"
        "  @layerinfo name=\"g/s\" pixel3=1 a=110 b=60 result=$r[5]\n"
        "  @layerinfo name=\"g/s\" pixel1=0 a=111 b=61 result=$r[6]\n"
        "  @layerinfo name=\"g/s\" pixel1=-3 a=111 b=61 result=$r[7]\n"
        "  @layerinfo name=\"g/s\" pixel1=1 a=320 b=61 result=$r[8]\n"
        "  @layerinfo name=\"g/s\" pixel1=2 a=111 b=61 result=$r[9]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0x808080) << "the mouse over the layer's (0, 0), a transparent pixel";
    EXPECT_EQ(R(1), -1) << "one left of the layer";
    EXPECT_EQ(R(2), 0x102030);
    EXPECT_EQ(R(3), 200);
    EXPECT_EQ(R(4), static_cast<int32_t>(0xC8102030u)) << "alpha 200 reads negative";
    // 0xC8102030 has its top bit set, so as a signed 32-bit number it is below zero; a script
    // cannot take every negative answer for a miss.
    EXPECT_EQ(R(5), 0x00808080);
    EXPECT_EQ(R(6), -1) << "window 0 selects no record";
    EXPECT_EQ(R(7), -1);
    EXPECT_EQ(R(8), -1) << "outside the window's logical width";
    EXPECT_EQ(R(9), -1) << "window 1 has no logical size";
    // The operation itself, with an opaque white pixel reading like a point outside.
    const ObjectNode* spot = Layer("W0/g/s");
    EXPECT_EQ(ReadLayerPixelAt(spot, 111, 61, 1), 0x102030);
    EXPECT_EQ(ReadLayerPixelAt(nullptr, 0, 0, 1), -1);
    LayerImage* image = ImageAt("W0/g/s");
    const uint32_t white = 0xFFFFFFFFu;
    // Overwrites the first pixel in the buffer, (0, 0), which window point (110, 60) reaches.
    std::memcpy(image->CurrentPixels, &white, 4);
    // All 32 bits set read as -1, the same value a miss gives. Only the colour question, which
    // drops the alpha, tells the two apart, as the next line shows.
    EXPECT_EQ(ReadLayerPixelAt(spot, 110, 60, 3), -1);
    EXPECT_EQ(ReadLayerPixelAt(spot, 110, 60, 1), 0xFFFFFF);
}

// color reads a pixel by the image's own coordinates, with no window or offset involved. For bbox,
// a picks one of the four edges and b is the alpha threshold. The edges are inclusive: a single
// visible pixel at (1, 1) gives 1 for each of them.
TEST_F(LayerInfo, ImagePointsAndTheVisibleBox) {
    Run("  @layer name=\"s\" file=\"spot.bmp\" priority=1\n"
        "  @layerinfo name=\"s\" color a=1 b=1 result=$r[0]\n"
        "  @layerinfo name=\"s\" color a=4 b=1 result=$r[1]\n"
        "  @layerinfo name=\"s\" color a=0 b=-1 result=$r[2]\n"
        "  @layerinfo name=\"s\" bbox a=1 b=100 result=$r[3]\n"
        "  @layerinfo name=\"s\" bbox a=2 b=100 result=$r[4]\n"
        "  @layerinfo name=\"s\" bbox a=3 b=100 result=$r[5]\n"
        "  @layerinfo name=\"s\" bbox a=4 b=100 result=$r[6]\n"
        "  @layerinfo name=\"s\" bbox a=1 b=200 result=$r[7]\n"
        "  @layerinfo name=\"s\" bbox a=5 b=100 result=$r[8]\n"
        "  @layerinfo name=\"s\" bbox a=4 result=$r[9]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0x102030);
    // The image is 4 wide, so x runs from 0 to 3 and 4 is the first column outside.
    EXPECT_EQ(R(1), -1);
    EXPECT_EQ(R(2), -1);
    EXPECT_EQ(R(3), 1);
    EXPECT_EQ(R(4), 1);
    EXPECT_EQ(R(5), 1);
    EXPECT_EQ(R(6), 1);
    // The spot's alpha is exactly 200, so a threshold of 200 leaves no visible pixel and the box
    // is empty.
    EXPECT_EQ(R(7), -1) << "alpha must be above the threshold";
    // There is no fifth edge, and the answer is 0 and not the -1 of an empty box.
    EXPECT_EQ(R(8), 0);
    EXPECT_EQ(R(9), 1) << "threshold 0 when absent";
}

TEST_F(LayerInfo, AnImagePointNeedsBothCoordinates) {
    Run("  @layer name=\"s\" file=\"spot.bmp\" priority=1\n"
        "  @layerinfo name=\"s\" color a=1 result=$r[0]\n"
        "  $r[1] = 5\n");
    EXPECT_EQ(ReportedCode(), 101295u);
    EXPECT_NE(ReportedText().find("layerinfo"), std::string::npos) << ReportedText();
    EXPECT_NE(ReportedText().find("color"), std::string::npos) << ReportedText();
    // The assignment after the failing command did not run: the error ends the script.
    EXPECT_EQ(R(1), 0);
}

// The variables start with other values so that the expected 0, 0.0 and empty text prove that the
// command wrote its answer and did not just skip the missing layer.
TEST_F(LayerInfo, MissingLayersAnswerByTheVariablesType) {
    Run("  $r[0] = 9\n"
        "  $f[0] = 9.5\n"
        "  $s[0] = \"12\"\n"  // a text a number parameter can name
        "  @layerinfo name=\"nothing\" exists result=$r[0]\n"
        "  @layerinfo name=\"nothing\" exists result=$f[0]\n"
        "  @layerinfo name=\"nothing/\" childname position=1 result=$s[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(F(0), 0.0);
    EXPECT_EQ(S(0), "");
}

TEST_F(LayerInfo, ARecordWithoutPixelsAnswersMinusOne) {
    // The node is made straight in the tree, so its image has a record but no pixel buffer. The
    // script finds it as "bare" because names are taken below W0.
    ObjectNode* node = CreateNamedNode(GraphicsRoot, "W0/bare", 0, 3);
    LayerImage* image = AttachNewImagePayload(node);
    // With a size of 4 x 4 the image point (1, 1) is inside the bounds, so the -1 for color must
    // come from the absent buffer. The width is still answered, since it needs the record alone.
    image->Width = 4;
    image->Height = 4;
    Run("  @layerinfo name=\"bare\" pixel1=1 a=1 b=1 result=$r[0]\n"
        "  @layerinfo name=\"bare\" pixel3=1 a=1 b=1 result=$r[1]\n"
        "  @layerinfo name=\"bare\" color a=1 b=1 result=$r[2]\n"
        "  @layerinfo name=\"bare\" bbox a=1 result=$r[3]\n"
        "  @layerinfo name=\"bare\" width result=$r[4]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), -1);
    EXPECT_EQ(R(1), -1);
    EXPECT_EQ(R(2), -1);
    EXPECT_EQ(R(3), -1);
    EXPECT_EQ(R(4), 4);
}

}  // namespace
