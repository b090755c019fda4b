// Commands 73 to 75 and the frame step: a Theora movie decoded into a layer
// on the 30-frames-per-second clock, the library loaded at the start and
// unloaded at the end, and the guards for missing libraries, layers that
// go away or do not fit, and movies replaced while they play.
#include <algorithm>

#include "core/errors/error_report.h"
#include "image/layer_image.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"
#include "tests/core/cp932_text.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/fake_library.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/sound/movies/movie_script_fixture.h"

namespace {

// Frame k of a movie written with this list takes colour k modulo 5, so neighbouring frames differ
// and a step that lands one frame off shows up as a wrong pixel.
const std::vector<uint32_t> kColours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080};

// Plays movies into W0/m.2, a 16 x 16 layer whose starting pixel 0x11223344 marks what the decoder
// has not written. Scripts issue the commands, while the tests move the fake clock and call the
// frame step themselves, then look at the engine's Ogv globals, the layer's pixels and the
// recorded library loads and frees.
class TheoraCommands : public MovieScripts {
protected:
    void SetUp() override {
        MovieScripts::SetUp();
        Fake().clockMs = 10000;
        AddFilledLayer("W0/m.2", 1, 16, 16, 0x11223344);
    }
    // The frame step with the clock at ms since the movie's start.
    static void StepAt(uint32_t ms) {
        // The clock is set from OgvStartTime and not advanced, so steps do not add up: StepAt(100)
        // and then StepAt(110) are 10 ms apart.
        Fake().clockMs = OgvStartTime + ms;
        StepTheoraMovie();
    }
    static int Loads() {
        return static_cast<int>(std::count(FakeLibs().loads.begin(), FakeLibs().loads.end(), "TheoraLib.dll"));
    }
    static int Frees() { return static_cast<int>(FakeLibs().frees.size()); }
    // Compares the four bytes one by one and allows each to be off by 2, so 0xFD passes for 0xFF
    // and 0xFC does not. The bytes become int before the subtraction, as an unsigned difference
    // could never be below -2.
    static bool Near(uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16, 24}) {
            const int d = static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF);
            if (d < -2 || d > 2) return false;
        }
        return true;
    }
    static uint32_t FrameColour(int k) { return DecodedColour(kColours[static_cast<size_t>(k) % kColours.size()]); }
};

TEST_F(TheoraCommands, AMoviePlaysIntoTheLayerAtThirtyFramesASecondAndEndsAtItsLastFrame) {
    OfferTheoraLib();
    WriteMovie("a.ogv", 16, 16, 45, kColours);
    Run("  @ogvplay layer=\"m\" suffix=2 file=\"a.ogv\"\n  @ogvquery playing result=$r[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 1);
    EXPECT_EQ(OgvLayer, Layer("W0/m.2")) << "id 1 = 2 names the layer m.2";
    EXPECT_EQ(OgvTotalFrames, 45);
    EXPECT_EQ(Loads(), 1);
    EXPECT_TRUE(Near(Pixel("W0/m.2", 5, 5), FrameColour(0))) << std::hex << Pixel("W0/m.2", 5, 5);
    // Two frame buffers: 1 x 1 before the load, then the picture's size.
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], Cp932("メモリ確保します. OGV_SX = 1, OGV_SY = 1"));
    EXPECT_EQ(boxes[1], Cp932("メモリ確保します. OGV_SX = 16, OGV_SY = 16"));

    struct Step {
        uint32_t ms;
        int frame;
    };
    // Frame trunc(ms x 30 / 1000); a repeated frame changes nothing.
    for (const Step& s : {Step{33, 0}, Step{34, 1}, Step{100, 3}, Step{110, 3}, Step{1000, 30}, Step{1499, 44}}) {
        StepAt(s.ms);
        EXPECT_EQ(OgvFrame, s.frame) << s.ms << " ms";
        EXPECT_EQ(OgvPlaying, 1) << s.ms << " ms";
        EXPECT_TRUE(Near(Pixel("W0/m.2", 15, 15), FrameColour(s.frame))) << s.ms << " ms";
    }
    EXPECT_EQ(Frees(), 0);
    // 1500 x 30 / 1000 = 45 equals the frame count, one past the last index 44, so this step ends
    // the movie.
    StepAt(1500);
    EXPECT_EQ(OgvPlaying, 0) << "45 frames end at the first step at or after 1500 ms";
    EXPECT_EQ(OgvLayer, nullptr);
    EXPECT_EQ(Frees(), 1) << "the library is unloaded at the end";
    EXPECT_EQ(TheoraLibTable.module, 0u);
    EXPECT_TRUE(Near(Pixel("W0/m.2", 0, 0), FrameColour(44))) << "the last frame stays";
    Run("  @ogvquery playing result=$r[1]\n  @ogvquery sample result=$r[2]\n  @ogvstop\n");
    EXPECT_EQ(R(1), 0);
    EXPECT_EQ(R(2), 0) << "no movie: no sound position, and no call into an unloaded library";
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
}

TEST_F(TheoraCommands, AMissingLibraryOrEntryShowsTheBoxAndNothingPlays) {
    WriteMovie("a.ogv", 16, 16, 10, kColours);
    struct Case {
        bool offered;
        std::vector<std::string> missing;
    };
    // No library at all, then a library lacking one entry: either absence must reject the whole
    // library, not just the call that needs the entry.
    const Case cases[] = {{false, {}}, {true, {"theoralib_m_decodeframe"}}, {true, {"theoralib_w_nowsample"}}};
    for (const Case& c : cases) {
        ResetFakeLibraries();
        ResetRecordedBoxes();
        if (c.offered) OfferTheoraLib(c.missing);
        Run("  @ogvplay layer=\"m\" suffix=2 file=\"a.ogv\"\n  @ogvquery playing result=$r[0]\n"
            "  @ogvquery sample result=$r[1]\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(R(0), 0);
        // A play that works shows two allocation boxes, so a single box also tells that the
        // command gave up before making a frame buffer.
        ASSERT_EQ(BoxTexts().size(), 1u);
        EXPECT_EQ(BoxTexts()[0], Cp932("DLLの読み込みに失敗しました。"));
        EXPECT_EQ(TheoraLibTable.module, 0u) << "nothing stays loaded";
        StepAt(100);
        EXPECT_EQ(Pixel("W0/m.2", 0, 0), 0x11223344u) << "the layer is untouched";
    }
}

TEST_F(TheoraCommands, TheTargetAndTheFileAreCheckedFirst) {
    OfferTheoraLib();
    WriteMovie("a.ogv", 16, 16, 10, kColours);
    Run("  @ogvplay layer=\"m\" suffix=2 file=\"missing.ogv\"\n  @ogvquery playing result=$r[0]\n");
    EXPECT_EQ(ReportedCode(), 0u) << "a file missing in the current folder does nothing";
    EXPECT_EQ(R(0), 0);
    // No load for a missing file: the file is looked for before the library is touched.
    EXPECT_EQ(Loads(), 0);
    Run("  @ogvplay layer=\"nothere\" file=\"a.ogv\"\n");
    EXPECT_EQ(ReportedCode(), 101250u);
    EXPECT_EQ(OgvPlaying, 0);
}

TEST_F(TheoraCommands, ALayerOfAnotherSizeGetsTheCornerThatOverlaps) {
    OfferTheoraLib();
    WriteMovie("a.ogv", 16, 16, 10, kColours);
    AddFilledLayer("W0/small", 2, 8, 4, 0x11223344);
    AddFilledLayer("W0/wide", 3, 24, 20, 0x11223344);
    // The pixel checked is the last one that picture and layer share: (7, 3) in the 8 x 4 layer
    // and (15, 15) in the 24 x 20 one. Column 16 and row 16 are the first outside the picture.
    for (const char* name : {"small", "wide"}) {
        Run(std::string("  @ogvplay layer=\"") + name + "\" file=\"a.ogv\"\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        const std::string path = std::string("W0/") + name;
        LayerImage* image = ImageAt(path.c_str());
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(Near(Pixel(path.c_str(), std::min(image->Width, 16) - 1, std::min(image->Height, 16) - 1),
                         FrameColour(0)));
        if (image->Width > 16) {
            EXPECT_EQ(Pixel(path.c_str(), 16, 0), 0x11223344u) << "right of the picture";
        }
        if (image->Height > 16) {
            EXPECT_EQ(Pixel(path.c_str(), 0, 16), 0x11223344u) << "below the picture";
        }
    }
}

TEST_F(TheoraCommands, ALayerDeletedWhileTheMoviePlaysIsNoLongerWritten) {
    OfferTheoraLib();
    WriteMovie("a.ogv", 16, 16, 30, kColours);
    Run("  @ogvplay layer=\"m\" suffix=2 file=\"a.ogv\"\n  @layerdelete name=\"m\" suffix=2\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // Deleting the layer has to clear this pointer, since the frame step would otherwise write
    // through it into a layer that is gone.
    EXPECT_EQ(OgvLayer, nullptr);
    StepAt(200);
    EXPECT_EQ(OgvPlaying, 1) << "the movie plays on without a target";
    StepAt(1000);
    EXPECT_EQ(OgvPlaying, 0);
}

TEST_F(TheoraCommands, ASecondMovieReplacesTheFirstAndStopWhileIdleIsHarmless) {
    OfferTheoraLib();
    WriteMovie("a.ogv", 16, 16, 30, kColours);
    // The second movie differs in length and is blue throughout, while frame 15 of the first,
    // shown at 500 ms, is red; so both the frame count and the pixel tell which one is in the
    // layer.
    WriteMovie("b.ogv", 16, 16, 60, {0x0000FF});
    Run("  @ogvstop\n  @ogvplay layer=\"m\" suffix=2 file=\"a.ogv\"\n");
    StepAt(500);
    const uint32_t firstStart = OgvStartTime;
    Run("  @ogvplay layer=\"m\" suffix=2 file=\"b.ogv\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Loads(), 2);
    EXPECT_EQ(Frees(), 1) << "the first movie's library was released before the second loaded";
    EXPECT_EQ(OgvTotalFrames, 60);
    EXPECT_GE(OgvStartTime, firstStart + 500) << "the clock starts again";
    EXPECT_TRUE(Near(Pixel("W0/m.2", 0, 0), DecodedColour(0x0000FF)));
    Run("  @ogvstop\n  @ogvstop\n  @ogvquery playing result=$r[0]\n");
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(Frees(), 2);
}

TEST_F(TheoraCommands, PicturesLargerThanTheEngineTakesAreRefusedLikeAFailedAllocation) {
    OfferTheoraLib();
    WriteMovie("big.ogv", 8208, 16, 1, kColours);
    Run("  @ogvplay layer=\"m\" suffix=2 file=\"big.ogv\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const std::vector<std::string> boxes = BoxTexts();
    // The third box is the refusal; it follows the two that a normal play shows for the 1 x 1
    // buffer and the picture's buffer.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2], Cp932("メモリ確保失敗. OGV_SX = 8208, OGV_SY = 16"));
    EXPECT_EQ(OgvPlayer.frameBuffer, nullptr);
    EXPECT_EQ(Pixel("W0/m.2", 0, 0), 0x11223344u) << "nothing is copied";
    StepAt(10);
}

TEST_F(TheoraCommands, TheQueryAnswersSoundPositionHeightVolumeAndTheMpegTest) {
    OfferTheoraLib();
    WriteMovie("a.ogv", 16, 16, 30, kColours);
    // The length is passed because the data starts with zero bytes, at which a plain C string
    // would end.
    WriteFakeDiskFile(std::string(kGame) + "mpeg2.mpg", std::string("\x00\x00\x01\xBA\x44", 5));
    // The height given to the play command is stored in the rectangle that window movies use, so
    // 200 comes back from query2. The MPEG query finds mpeg2.mpg although the script writes the
    // name in another case.
    Run("  @ogvplay layer=\"m\" suffix=2 file=\"a.ogv\" width=320 height=200\n"
        "  @ogvquery query2 result=$r[0]\n  @ogvquery volume result=$r[1]\n"
        "  @ogvquery file=\"MPEG2.mpg\" result=$r[2]\n  @ogvquery file=\"none.mpg\" result=$r[3]\n"
        "  @ogvquery sample result=$r[4]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 200) << "id 2 answers the window movie's height";
    EXPECT_EQ(R(1), 256);
    EXPECT_EQ(R(2), 2);
    EXPECT_EQ(R(3), 0);
    EXPECT_EQ(R(4), 0);
}

}  // namespace
