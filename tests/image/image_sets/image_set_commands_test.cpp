// The image-set commands from scripts: a set loaded onto a layer and stepped
// frame by frame with its alpha, released, and asked about; damaged and
// missing files refused with the shown set kept.
#include "image/image_sets/image_set_commands.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "image/image_sets/image_set_file.h"
#include "image/image_sets/image_set_table.h"
#include "render/dirty_rect.h"
#include "tests/fakes/fake_files.h"
#include "tests/fakes/recording_message_box.h"
#include "tests/image/layer_commands/layer_script_fixture.h"
#include "tools/imgsettool/image_set_writer.h"

namespace {

// A flat w x h JPEG of one colour (components 1: grey r).
std::vector<uint8_t> Flat(int w, int h, int components, uint8_t r, uint8_t g = 0, uint8_t b = 0) {
    // One entry per sample in row order, so a pixel takes one byte when grey and three when
    // coloured; g and b go unused for grey.
    std::vector<uint8_t> samples;
    for (int i = 0; i < w * h; ++i) {
        if (components == 1) {
            samples.push_back(r);
        } else {
            samples.insert(samples.end(), {r, g, b});
        }
    }
    return EncodeJpegSamples(samples.data(), w, h, components, 100);
}

// Equal within JPEG rounding, byte by byte.
bool Near(uint32_t pixel, uint32_t expected) {
    // Compares channel by channel because a rounding step in red or alpha moves the whole 32-bit
    // number by thousands or more. The casts to int keep the difference signed, so 0x10 against
    // 0x12 gives -2 and not a huge unsigned value.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > 3)
            return false;
    return true;
}

// Overwrites four bytes in place, low byte first, which is the byte order of the set file's header
// and tables. The index is unchecked, so at + 4 must not exceed the file's size.
void Put32(std::vector<uint8_t>* file, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) (*file)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Words of the built-in texts of 104010 ("読み込めません") and 104060
// ("存在しません").
constexpr const char* kUnreadable = "\x93\xc7\x82\xdd\x8d\x9e\x82\xdf";
// Byte escapes keep the search independent of the encoding this source file is saved in.
constexpr const char* kMissing = "\x91\xb6\x8d\xdd";

// Frame k of the three-frame set: 4 x 2, colour kColours[k], alpha kAlphas[k].
constexpr uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF};
// The values lie far more than 3 apart, so Near cannot take one frame for another. Shifted by 24
// and joined with the colour they give the expected pixel: frame 1 is 0x80 << 24 | 0x00FF00 =
// 0x8000FF00.
constexpr uint8_t kAlphas[] = {0x40, 0x80, 0xC0};

// Each test starts with base.bmp and anim.set on the fake disk and drives the commands through
// script text, then looks at the layer's image directly.
class ImageSetCommands : public LayerScripts {
protected:
    // The bitmap has the same 4 x 2 size as the frames of anim.set. Its dark grey matches none of
    // the frame colours, so a picture that was left alone is easy to tell from a decoded one.
    void SetUp() override {
        LayerScripts::SetUp();
        WriteBitmap("base.bmp", 4, 2, [](int, int) { return 0xFF101010u; });
        Write("anim.set", ThreeFrames(1));
    }
    // The decoder's state belongs to no set or layer, so taking down the scene does not free it
    // and it needs its own release, after the base class is done.
    void TearDown() override {
        LayerScripts::TearDown();
        ReleaseImageSetDecoder();
    }

    // The stored values come back through imagesetinfo as value1 to value3. The middle one has its
    // top bit set, so reading it as a signed number would show as -1.
    static std::vector<uint8_t> ThreeFrames(uint32_t alphaFlag) {
        ImageSetContents set;
        set.AlphaFlag = alphaFlag;
        set.StoredValues[0] = 7;
        set.StoredValues[1] = 0xFFFFFFFFu;
        set.StoredValues[2] = 300;
        for (int k = 0; k < 3; ++k) {
            const uint32_t c = kColours[k];
            // Splits 0xRRGGBB into its channels and pairs the colour stream with a grey JPEG of
            // the same size, whose grey level serves as the alpha.
            set.Frames.push_back({Flat(4, 2, 3, c >> 16, (c >> 8) & 0xFF, c & 0xFF), Flat(4, 2, 1, kAlphas[k])});
        }
        return BuildImageSetFile(set);
    }
    // Scripts name files relative to the game folder, so the folder is put in front here and the
    // tests pass bare names.
    static void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteFakeDiskFile(std::string(kGame) + name, std::string(bytes.begin(), bytes.end()));
    }
    // The shown report is the built-in text with these words about the file.
    static bool Shows(const char* words, const std::string& file) {
        // Both parts are needed: the words tell which report it is, and the bracketed name ties it
        // to the file just tried.
        const std::string text = ReportedText();
        return text.find(words) != std::string::npos && text.find("[" + file + "]") != std::string::npos;
    }
    // Rows follow each other without padding, so pixel (3, 1) of a 4-wide image is number 7, at
    // byte 28. The layer must exist and hold an image, since the pointer is used unchecked.
    static uint32_t Pixel(const char* path, int x, int y) {
        const LayerImage* image = ImageAt(path);
        uint32_t pixel = 0;
        std::memcpy(&pixel, image->OwnPixels + (static_cast<size_t>(y) * image->Width + x) * 4, 4);
        return pixel;
    }
    // Every pixel of the layer is near the expected one.
    static bool AllNear(const char* path, uint32_t expected) {
        // The bounds come from the layer as it is now, so the size itself is not tested here;
        // tests that care compare Width and Height too.
        const LayerImage* image = ImageAt(path);
        for (int y = 0; y < image->Height; ++y)
            for (int x = 0; x < image->Width; ++x)
                if (!Near(Pixel(path, x, y), expected)) return false;
        return true;
    }
    // A failed ASSERT leaves only this helper, not the test that called it.
    void MakeLayer() {
        Run("  @layer name=\"bg\" file=\"base.bmp\" priority=1\n");
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    }
};

TEST_F(ImageSetCommands, FramesAreSteppedOneByOneWithTheirAlphaAndNumbersClamped) {
    MakeLayer();
    // Loading alone shows nothing.
    Run("  @imageset layer=\"bg\" file=\"anim.set\"\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // The set is attached to the layer's image at load time, while the pixels wait for a frame
    // number.
    ASSERT_NE(ImageAt("W0/bg")->ImageSet, nullptr);
    EXPECT_EQ(Pixel("W0/bg", 0, 0), 0xFF101010u);

    struct Step {
        const char* frame;
        int shown;
    };
    // Numbers below 0 clamp to the first frame and numbers past 2 to the last. 99999 follows 3, so
    // frame 2 is asked for while already shown and must still mark the layer. The final 1 shows
    // that a clamped number does not stick.
    const Step steps[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"-5", 0}, {"3", 2}, {"99999", 2}, {"1", 1}};
    for (const Step& s : steps) {
        // The compositor's work done, so the frame's own marking shows.
        ResetDirtyRects(GraphicsRoot->FirstChild);
        // Without this reset a mark left by the previous step would satisfy the checks below.
        scene_->SetImage()->Redraw = 0;
        Run(std::string("  @imageset layer=\"bg\" frame=") + s.frame + "\n");
        ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(scene_->SetImage()->Redraw, 1);
        // The rectangle's edges are inclusive: a picture 4 wide and 2 high ends at 3 and 1.
        EXPECT_EQ(scene_->SetImage()->DirtyRectangle.Right, 3);
        EXPECT_EQ(scene_->SetImage()->DirtyRectangle.Bottom, 1);
        const uint32_t expected = static_cast<uint32_t>(kAlphas[s.shown]) << 24 | kColours[s.shown];
        EXPECT_TRUE(AllNear("W0/bg", expected)) << "frame " << s.frame << ": " << std::hex << Pixel("W0/bg", 0, 0);
        EXPECT_EQ(ImageAt("W0/bg")->HasAlpha, 1);
        // The frame is decoded into the layer's own block, and that block is what is displayed.
        EXPECT_EQ(ImageAt("W0/bg")->CurrentPixels, ImageAt("W0/bg")->OwnPixels);
    }
    // Load and show in one command: the new set's frame appears.
    Write("other.set", ThreeFrames(1));
    // The file was written in lower case, so this also shows that the lookup ignores case. Frame 1
    // was on display before, so red at alpha 0x40 means frame 0 was drawn after the load.
    Run("  @imageset layer=\"bg\" file=\"OTHER.SET\" frame=0\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_TRUE(AllNear("W0/bg", 0x40FF0000u));
}

TEST_F(ImageSetCommands, TheAlphaFlagDecidesWhetherAlphaIsReadAndUsed) {
    struct Case {
        uint32_t flag;
        uint8_t hasAlpha;
        uint32_t alpha;  // the alpha byte of frame 1's pixels
    };
    // Flag 0 leaves the alpha streams unread: the decoded colour is opaque.
    // Another value reads them but the image counts as opaque.
    const Case cases[] = {{0, 0, 0xFF}, {1, 1, 0x80}, {2, 0, 0x80}};
    for (const Case& c : cases) {
        // A fresh scene lets the layer be made again under the same name, with no set or alpha
        // state carried over.
        ResetScene();
        MakeLayer();
        Write("flag.set", ThreeFrames(c.flag));
        Run("  @imageset layer=\"bg\" file=\"flag.set\" frame=1\n");
        EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
        EXPECT_EQ(ImageAt("W0/bg")->HasAlpha, c.hasAlpha) << "flag " << c.flag;
        // For flag 2 the pixels hold 0x8000FF00 although HasAlpha is 0, so the stream's bytes and
        // the image's flag have to be checked apart.
        EXPECT_TRUE(AllNear("W0/bg", c.alpha << 24 | 0x00FF00u)) << "flag " << c.flag;
    }
}

TEST_F(ImageSetCommands, AFrameOfAnotherSizeReplacesTheBlockAndALargerAlphaIsCut) {
    ImageSetContents set;
    set.AlphaFlag = 1;
    // The alpha picture is larger than the colour picture in both directions. The colour stream
    // alone sets the layer's size, and the three extra columns and two extra rows of alpha are
    // dropped.
    set.Frames.push_back({Flat(6, 3, 3, 0x20, 0x40, 0x60), Flat(9, 5, 1, 0x33)});
    set.Frames.push_back({Flat(2, 1, 1, 0x90), {}});
    Write("sizes.set", BuildImageSetFile(set));
    MakeLayer();
    Run("  @imageset layer=\"bg\" file=\"sizes.set\" frame=0\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    const LayerImage* image = ImageAt("W0/bg");
    EXPECT_EQ(image->Width, 6);
    EXPECT_EQ(image->Height, 3);
    // The allocated width follows the frame as well, so the 4 x 2 block of the bitmap was replaced
    // and not merely relabelled.
    EXPECT_EQ(image->AllocatedWidth, 6);
    EXPECT_TRUE(AllNear("W0/bg", 0x33204060u));
    // A grey frame without alpha stream: grey pixels, opaque.
    Run("  @imageset layer=\"bg\" frame=1\n");
    EXPECT_EQ(ImageAt("W0/bg")->Width, 2);
    EXPECT_EQ(ImageAt("W0/bg")->Height, 1);
    EXPECT_TRUE(AllNear("W0/bg", 0xFF909090u));
}

// A frame larger than any pixel block meets the block's rule: the size box
// with the frame's size, then 100010; the picture shown stays.
TEST_F(ImageSetCommands, AFrameAbove8192IsRefusedAndThePictureKept) {
    struct Case {
        int32_t width, height;
        const char* box;
    };
    // One side is a single pixel over 8192 while the other is tiny, so the refusal depends on the
    // side and not on the pixel count.
    for (const Case& c : {Case{8193, 1, "X=8193, Y=1"}, Case{2, 8193, "X=2, Y=8193"}}) {
        SCOPED_TRACE(c.box);
        ResetScene();
        // Boxes are recorded across cases; clearing them lets the count of one below speak for
        // this case alone.
        ResetRecordedBoxes();
        ImageSetContents set;
        set.Frames.push_back({Flat(c.width, c.height, 1, 0x50), {}});
        Write("huge.set", BuildImageSetFile(set));
        MakeLayer();
        Run("  @imageset layer=\"bg\" file=\"huge.set\" frame=0\n");
        EXPECT_TRUE(IsOutOfMemoryReport(ReportedText())) << ReportedText();
        // An assertion that stops the test, because the next lines index the first box.
        ASSERT_EQ(RecordedBoxes().size(), 1u);
        EXPECT_EQ(RecordedBoxes()[0].caption, "");
        EXPECT_NE(RecordedBoxes()[0].text.find(c.box), std::string::npos) << RecordedBoxes()[0].text;
        EXPECT_EQ(ImageAt("W0/bg")->Width, 4);
        // The last pixel of the 4 x 2 bitmap, which a partly overwritten or replaced block would
        // not preserve.
        EXPECT_EQ(Pixel("W0/bg", 3, 1), 0xFF101010u);
    }
}

TEST_F(ImageSetCommands, DamagedFilesAreRefusedWholeAndTheShownSetStays) {
    const std::vector<uint8_t> good = ThreeFrames(1);
    // With three frames the tables of four-byte entries start at 32 for offsets, 44 for colour
    // sizes and 56 for alpha sizes, and the streams may begin at 68. The patches below are
    // computed from this layout.
    const size_t n = 3;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"shorter than its header", std::vector<uint8_t>(good.begin(), good.begin() + 20)});
    {
        auto b = good;
        // 12 times 0x40000000 is 3 times 2^32, which is 0 in 32 bits: a narrow check would see no
        // tables at all and accept the count.
        Put32(&b, 8, 0x40000000u);  // tables far past the end, 12 n wrapping in 32 bits
        cases.push_back({"count past the file", b});
    }
    {
        auto b = good;
        Put32(&b, 32 + 4 * 2, 0xFFFFFFF0u);  // offset of frame 2
        cases.push_back({"offset past the file", b});
    }
    {
        auto b = good;
        // Added to an offset in 32 bits this gives offset - 1, which looks like an end inside the
        // file.
        Put32(&b, 32 + 4 * n + 4, 0xFFFFFFFFu);  // colour size of frame 1 wraps
        cases.push_back({"colour size wrapping", b});
    }
    {
        auto b = good;
        // A stream starts behind the tables, so a size equal to the whole file must run over the
        // end.
        Put32(&b, 32 + 8 * n + 8, static_cast<uint32_t>(b.size()));  // alpha of frame 2
        cases.push_back({"alpha past the file", b});
    }
    {
        auto b = good;
        // Streams are unscrambled in place, so one starting at byte 8 would rewrite the frame
        // count and the tables.
        Put32(&b, 32, 8);  // frame 0 inside the tables
        cases.push_back({"stream over the tables", b});
    }

    MakeLayer();
    Run("  @imageset layer=\"bg\" file=\"anim.set\" frame=2\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    // Kept as a pointer, so the checks below ask for the very same record and not for an equal one
    // loaded again.
    const ImageSetRecord* shown = ImageAt("W0/bg")->ImageSet;
    for (const Case& c : cases) {
        Write("bad.set", c.bytes);
        // Otherwise the report of the previous case, which names the same file, would pass for
        // this one.
        ClearReport();
        Run("  @imageset layer=\"bg\" file=\"bad.set\" frame=0\n");
        EXPECT_TRUE(Shows(kUnreadable, "bad.set")) << c.what << ": " << ReportedText();
        // The previous set is still whole: its frames decode as before.
        EXPECT_EQ(ImageAt("W0/bg")->ImageSet, shown) << c.what;
        ClearReport();
        Run("  @imageset layer=\"bg\" frame=0\n");
        EXPECT_TRUE(AllNear("W0/bg", 0x40FF0000u)) << c.what;
    }

    // A missing file: 104060 first, the set kept.
    ClearReport();
    Run("  @imageset layer=\"bg\" file=\"none.set\"\n");
    EXPECT_TRUE(Shows(kMissing, "none.set")) << ReportedText();
    EXPECT_EQ(ImageAt("W0/bg")->ImageSet, shown);
}

TEST_F(ImageSetCommands, ABrokenFrameLeavesTheDecoderReadyAndEmptySetsShowNothing) {
    ImageSetContents set;
    set.AlphaFlag = 1;
    auto broken = Flat(4, 2, 3, 0, 0, 0xFF);
    broken.resize(broken.size() / 3);  // cut in its scan
    // A JPEG start marker followed by bytes that form no marker, so decoding fails before any size
    // is known.
    set.Frames.push_back({std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x01}, {}});
    set.Frames.push_back({broken, Flat(4, 2, 1, 0x22)});
    set.Frames.push_back({Flat(4, 2, 3, 0x10, 0x80, 0x10), Flat(4, 2, 1, 0xEE)});
    Write("broken.set", BuildImageSetFile(set));
    MakeLayer();
    // Each command loads the file again and shows one frame. The first two results are left open;
    // what counts is that frame 2 decodes correctly after them.
    for (const char* frame : {"0", "1", "2"}) Run(std::string("  @imageset layer=\"bg\" file=\"broken.set\" frame=") + frame + "\n");
    EXPECT_TRUE(AllNear("W0/bg", 0xEE108010u)) << std::hex << Pixel("W0/bg", 0, 0);

    Write("empty.set", BuildImageSetFile(ImageSetContents{}));
    Run("  @imageset layer=\"bg\" file=\"empty.set\" frame=0\n"
        "  @imagesetinfo layer=\"bg\" result=$r[0] frames\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0);
    // The empty set has replaced the broken one, but with no frame to draw the earlier picture
    // stays on the layer.
    EXPECT_TRUE(AllNear("W0/bg", 0xEE108010u));
}

TEST_F(ImageSetCommands, InfoAnswersFromTheSetAndZeroWithoutOne) {
    MakeLayer();
    // The registers start out non-zero, so a 0 in them must have been written by the command, in
    // the integer as well as in the float register.
    Run("  $r[0] = 5\n  $r[1] = 5\n  $f[0] = 2.5\n"
        "  @imagesetinfo layer=\"bg\" result=$r[0] value2\n"
        "  @imagesetinfo layer=\"bg\" result=$f[0] frames\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 0);
    EXPECT_EQ(F(0), 0.0);

    Run("  @imageset layer=\"bg\" file=\"anim.set\"\n"
        "  @imagesetinfo layer=\"bg\" result=$r[0] frames\n"
        "  @imagesetinfo layer=\"bg\" result=$r[1] value1\n"
        "  @imagesetinfo layer=\"bg\" result=$r[2] value2\n"
        "  @imagesetinfo layer=\"bg\" result=$r[3] value3\n"
        "  @imagesetinfo layer=\"bg\" result=$r[4] frames value3\n"
        "  $r[5] = 9\n"
        "  @imagesetinfo layer=\"bg\" result=$r[5]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(R(0), 3);
    EXPECT_EQ(R(1), 7);
    // Widened without sign: 4294967295, not -1.
    EXPECT_EQ(R(2), 0xFFFFFFFFll);
    EXPECT_EQ(R(3), 300);
    // When two questions are asked at once, frames wins over value3: the answer is 3 and not 300.
    EXPECT_EQ(R(4), 3);
    // With no question asked the result register keeps what it held.
    EXPECT_EQ(R(5), 9);

    // Released: the answers go back to 0 and frames show nothing.
    Run("  @imagesetfree layer=\"bg\"\n"
        "  @imagesetinfo layer=\"bg\" result=$r[0] frames\n"
        "  @imageset layer=\"bg\" frame=1\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(ImageAt("W0/bg")->ImageSet, nullptr);
    EXPECT_EQ(R(0), 0);
    // No frame was shown while the set was loaded, so the bitmap is still there, and asking for a
    // frame after the release is no error.
    EXPECT_EQ(Pixel("W0/bg", 0, 0), 0xFF101010u);

    Run("  @imagesetinfo layer=\"bg\" result=$s[0] frames\n");
    // A string register is refused as a result with a report of its own.
    EXPECT_EQ(ReportedCode(), 101140u) << ReportedText();
}

TEST_F(ImageSetCommands, AMissingLayerIsReportedWithItsPathAndNeverMade) {
    const char* const scripts[] = {
        "  @imageset layer=\"ghost\" file=\"anim.set\" frame=0\n",
        "  @imagesetfree layer=\"ghost\" suffix=2\n",
        "  @imagesetinfo layer=\"ghost\" result=$r[0] frames\n",
    };
    for (const char* script : scripts) {
        // Each script has to raise the report itself, so none may be left over from the one
        // before.
        ClearReport();
        Run(script);
        EXPECT_EQ(ReportedCode(), 101250u) << script;
        EXPECT_NE(ReportedText().find("W0/ghost"), std::string::npos) << ReportedText();
        EXPECT_EQ(Layer("W0/ghost"), nullptr);
        // A suffix becomes part of the layer's name behind a dot, so the second script could only
        // have made this path.
        EXPECT_EQ(Layer("W0/ghost.2"), nullptr);
    }
}

TEST_F(ImageSetCommands, ASetGoesWithItsLayer) {
    MakeLayer();
    // The layer is deleted while its set is attached and a frame is on display, with no
    // imagesetfree before it.
    Run("  @imageset layer=\"bg\" file=\"anim.set\" frame=0\n  @layerdelete name=\"bg\"\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Layer("W0/bg"), nullptr);  // the sanitizer finds the set if it leaked
}

}  // namespace
