// The font command and the font query on scripts assembled from source:
// the operators on slot 0's values, the slot chosen for one instruction,
// font numbers and their errors, and every answer of the query.
#include "image/text/font_commands.h"

#include <string>

#include "core/errors/error_report.h"
#include "image/text/font_slots.h"
#include "script/text/message_text.h"
#include "tests/fakes/fake_fonts.h"
#include "tests/script/assembled_scripts.h"

namespace {

// Each test assembles script source into a booted program, runs it from a label until it halts,
// and then compares the script variables, the font slots and the text state with what the commands
// should have left there. SetUp installs three fonts and rebuilds the font list before it creates
// the text state. Prepare writes the sources and boots, RunAt runs one label, and Run does both
// for a script with a single label. Slots, current slot and report are global, so a test that runs
// several labels has to reset what it checks between them.
class FontCommands : public AssembledScripts {
protected:
    void SetUp() override {
        AssembledScripts::SetUp();
        ResetFakeFonts();
        // Only B carries the Japanese script name, which is why its script query answers 0 where
        // C's answers 1.
        FakeFonts().fonts = {{"A", "Western", 2}, {"B", "\x93\xFA\x96\x7B\x8C\xEA", 1}, {"C", "Western", 2}};
        ReleaseFontList();
        InitFontList();
        ReleaseTextState();
        ASSERT_EQ(CreateTextState(), 0);
        // Each entry is id:name:type, with n for numbers and t for text. The ids matter to the
        // query: of several requests in one command the lowest id is answered, so color (3) wins
        // over size (8).
        sources["proj/cmds.txt"] +=
            "26 font 0:slot:n 1:font:n 2:face:t 3:smooth:n 4:color:n 5:gradient:n 6:direction:n 7:orientation:n "
            "8:blendonto:n 9:size:n 10:height:n 11:bold:n\n"
            "27 fontquery 0:font:n 1:face:n 2:smooth:n 3:color:n 4:gradient:n 5:direction:n 6:orientation:n "
            "7:blendonto:n 8:size:n 9:height:n 10:bold:n 11:count:n 12:zero:n 13:script:n 14:width:n "
            "15:cellheight:n 17:text:t 18:result:n\n";
    }
    void TearDown() override {
        ReleaseTextState();
        ReleaseFontList();
        AssembledScripts::TearDown();
    }
    // The body goes between the label and a closing stop, so each of its lines has to end in a
    // newline.
    void Run(const std::string& main) {
        Prepare("label SYSTEM_START\n" + main + "  stop\n");
        RunAt("SYSTEM_START");
    }
    // Each label must bring its own stop. R and S read the two globals by the numbers 1000 and
    // 1001, so these declarations and the two readers have to be changed together.
    void Prepare(const std::string& labels) {
        sources["proj/main.vts"] = "global int $r[32]\nglobal str $s[4]\n" + labels;
        sources["proj/sub.vts"] = "label SUB_UNUSED\n  stop\n";
        sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
        Boot();
        // The indices are the command numbers given to font and fontquery in cmds.txt, and the
        // handlers must be in place before RunAt starts a label.
        CommandHandlerTable[26] = RunFontCommand;
        CommandHandlerTable[27] = RunFontQueryCommand;
    }
    // Freeing the root's first child after the halt lets the next label start on the same boot. A
    // failed assertion leaves only this helper; the calling test goes on.
    void RunAt(const char* label) {
        ASSERT_NE(StartAt(label), nullptr);
        RunUntilHalt();
        Free(root_->FirstChild);
    }
    static int64_t R(int64_t k) { return GetIntElement(1000, k); }
    // A null text becomes an empty string, because std::string cannot be built from a null
    // pointer.
    static std::string S(int64_t k) {
        const char* t = GetStringElement(1001, k);
        return t != nullptr ? t : "";
    }
};

// The whole script runs before the first check, so each intermediate size is saved in $r at once:
// 20, then 300, 300 + 300 held to 256, 256 - 500 held to 0, and after the reset to 20 finally 20 *
// 100 held to 256.
TEST_F(FontCommands, OperatorsTakeSlotZerosValueAndTheSlotReturnsToZero) {
    Run("  @font slot=3 size+=4\n"
        "  @fontquery size result=$r[0]\n"
        "  @font size=300\n"         // set: no bound
        "  @fontquery size result=$r[1]\n"
        "  @font size+=300\n"        // at most 256
        "  @fontquery size result=$r[2]\n"
        "  @font size-=500\n"        // at least 0
        "  @fontquery size result=$r[3]\n"
        "  @font size=20\n"
        "  @font size/=0\n"          // keeps the value
        "  @fontquery size result=$r[4]\n"
        "  @font size|=5\n"          // operator 7 keeps the value
        "  @fontquery size result=$r[5]\n"
        "  @font size*=100\n"        // between 0 and 256
        "  @fontquery size result=$r[6]\n"
        "  @font gradient+=1\n"      // -1 + 1
        "  @fontquery gradient result=$r[7]\n"
        "  @font slot=1 color=0x123456 bold=1\n"
        "  @fontquery color result=$r[8]\n"
        "  @font smooth=0x102 direction=7 orientation=2 blendonto=1 height=30\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(FontSlots[3].CharSize, 24u) << "slot 0's 20 plus 4, whatever slot 3 had";
    EXPECT_EQ(R(0), 20) << "the text state keeps slot 0's size";
    EXPECT_EQ(R(1), 300);
    EXPECT_EQ(R(2), 256);
    EXPECT_EQ(R(3), 0);
    EXPECT_EQ(R(4), 20);
    EXPECT_EQ(R(5), 20);
    EXPECT_EQ(R(6), 256);
    EXPECT_EQ(R(7), 0);
    EXPECT_EQ(FontSlots[0].GradientColor, 0u);
    EXPECT_EQ(FontSlots[1].TextColor, 0x123456u);
    EXPECT_EQ(FontSlots[1].Bold, 1u);
    EXPECT_EQ(R(8), 0xFFFFFF) << "slot 1's colour is not mirrored";
    EXPECT_EQ(CurrentFontSlot, 0);
    const TextStateRecord& t = *TextState;
    EXPECT_EQ(t.Smooth, 2) << "the value's low byte";
    EXPECT_EQ(FontSlots[0].Smooth, 2);
    EXPECT_EQ(t.GradientDirection, 7);
    EXPECT_EQ(t.GlyphOrientation, 2);
    EXPECT_EQ(t.BlendOnto, 1);
    EXPECT_EQ(t.CharHeight, 30u);
    EXPECT_EQ(FontSlots[0].CharHeight, 30u);
    // bold=1 was given to slot 1 only, and the text state follows slot 0.
    EXPECT_EQ(t.Bold, 0);
}

// Script font numbers count from 1 and FontEntry from 0, so font=3 stores 2 and font=1 stores 0.
// The last command shows that its font=2 still takes effect, on slot 0, although slot 9 is
// refused.
TEST_F(FontCommands, FontNumbersAndFaces) {
    Run("  @font slot=2 font=3\n"
        "  @font slot=4 font=1\n"
        "  @font slot=5 face=\"B\"\n"
        "  @font slot=6 face=\"Missing\"\n"
        "  @font slot=9 font=2\n");  // a slot outside 0..7 leaves slot 0 current
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(FontSlots[2].FontEntry, 2u) << "the count selects the last";
    EXPECT_EQ(FontSlots[4].FontEntry, 0u);
    EXPECT_EQ(FontSlots[5].FontEntry, 1u);
    EXPECT_EQ(FontSlots[6].FontEntry, 0u) << "an unknown face changes nothing";
    EXPECT_EQ(FontSlots[0].FontEntry, 1u);
}

// With three fonts, number 0 is reported as 101010 and number 4 as 101240. An error ends @font
// before it returns to slot 0, so slot 3 stays current; the query chooses no slot and leaves 0.
TEST_F(FontCommands, BadFontNumbersReportAndKeepTheChosenSlot) {
    Prepare("label ZERO\n  @font slot=3 font=0\n  stop\n"
            "label OVER\n  @font slot=3 font=4\n  stop\n"
            "label QUERY_ZERO\n  @fontquery font=0 face result=$s[0]\n  stop\n"
            "label QUERY_OVER\n  @fontquery font=4 script result=$r[0]\n  stop\n");
    struct Case {
        const char* label;
        uint32_t code;
        int32_t slotAfter;
    };
    for (const Case& c : {Case{"ZERO", 101010, 3}, Case{"OVER", 101240, 3}, Case{"QUERY_ZERO", 101010, 0},
                          Case{"QUERY_OVER", 101240, 0}}) {
        SCOPED_TRACE(c.label);
        ClearReport();
        // Needed for each case, since the @font cases leave slot 3 current and the query cases
        // expect 0.
        SetFontSlot(0);
        RunAt(c.label);
        EXPECT_EQ(ReportedCode(), c.code) << ReportedText();
        EXPECT_EQ(CurrentFontSlot, c.slotAfter);
    }
    EXPECT_EQ(FontSlots[3].FontEntry, 0u);
}

// Slot 1 gets face C first, so the later answer "A" to the face query can only come from slot 0.
// The gradient was not set and answers -1, which as an unsigned colour is 0xFFFFFFFF, the value
// for no second colour.
TEST_F(FontCommands, QueryAnswers) {
    Run("  @font slot=1 face=\"C\"\n"
        "  @font smooth=1 color=0x010203 direction=4 orientation=3 blendonto=1 size=24 height=22 bold=1\n"
        "  @fontquery smooth result=$r[0]\n"
        "  @fontquery color result=$r[1]\n"
        "  @fontquery gradient result=$r[2]\n"
        "  @fontquery direction result=$r[3]\n"
        "  @fontquery orientation result=$r[4]\n"
        "  @fontquery blendonto result=$r[5]\n"
        "  @fontquery size result=$r[6]\n"
        "  @fontquery height result=$r[7]\n"
        "  @fontquery bold result=$r[8]\n"
        "  @fontquery count result=$r[9]\n"
        "  @fontquery count=0 result=$r[10]\n"   // count answers only to 1
        "  @fontquery zero result=$r[11]\n"
        "  @fontquery font=2 script result=$r[12]\n"
        "  @fontquery font=3 script result=$r[13]\n"
        "  @fontquery width text=\"A\" result=$r[14]\n"
        "  @fontquery cellheight text=\"A\" result=$r[15]\n"
        "  @fontquery width result=$r[16]\n"      // nothing to measure
        "  @fontquery result=$r[17]\n"
        "  @fontquery size color result=$r[18]\n" // the first present id decides
        "  @fontquery face result=$s[0]\n"        // slot 0's font
        "  @fontquery font=3 face result=$s[1]\n"
        "  @fontquery font=2 face script result=$s[2]\n");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    // The values stand in the order of $r. For the width, the last inked column is 47, and 47 / 4
    // + 4 gives 15.
    const int64_t expected[] = {1, 0x010203, -1, 4, 3, 1, 24, 22, 1, 3, 0, 0, 0, 1,
                                // The fake's glyph: a box 48 wide in the 96-pixel font.
                                47 / 4 + 4, 22, 0, 0, 0x010203};
    for (size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(R(static_cast<int64_t>(k)), expected[k]) << k;
    EXPECT_EQ(S(0), "A");
    EXPECT_EQ(S(1), "C");
    EXPECT_EQ(S(2), "B") << "the face name comes before the script flag";
}

}  // namespace
