// Commands 10, 5 and 6 from scripts: the message box's style and the codes
// of its answers, the input box, the cursor shown for the first box, and the
// clipboard round trip with what a paste keeps.
#include <gtest/gtest.h>

#include "core/errors/error_texts.h"
#include "platform/dialog_api.h"
#include "render/window_records.h"
#include "script/dialogs/dialog_commands.h"
#include "tests/fakes/fake_spine.h"
#include "tests/script/files_and_dialogs/files_fixture.h"

namespace {

// These tests run script text and compare three things with it: what the box, input and clipboard
// fakes recorded, the variables read back through R, F and S, and the reported error. Input flows
// the other way through the same fakes, so answers, typed text and clipboard contents have to be
// set before Run. The window records and the cursor flag are globals shared with the commands, and
// a test that needs a special value there sets it itself.
class DialogCommands : public FileScripts {};

// The expected numbers are the Win32 message box style bits. Default button n adds (n - 1) * 256,
// so 2 gives 256 and 3 gives 512, while 1 and the out-of-range 9 add nothing. Icons go through a
// table rather than a shift: 1 to 4 give 64, 32, 48, 16, and 5 gives none. With two button sets in
// one command, okcancel loses to the other.
TEST_F(DialogCommands, StyleCombinesButtonsDefaultAndIcon) {
    const struct {
        const char* params;
        uint32_t style;
    } cases[] = {
        {"", 0},
        {" okcancel=1", 1},
        {" yesno=1", 4},
        {" yesnocancel=1", 3},
        {" okcancel=1 yesnocancel=1", 3},
        {" okcancel=1 yesno=1", 4},
        {" defbutton=2 icon=4", 256 | 16},
        {" defbutton=3 icon=1", 512 | 64},
        {" defbutton=1 icon=2", 32},
        {" defbutton=9 icon=3", 48},
        {" icon=5", 0},
    };
    // A recognisable handle in the first window record shows that the box takes its owner from
    // there.
    WindowRecords[0].Window = 0x77;
    for (const auto& c : cases) {
        ResetRecordedBoxes();
        Run(std::string("  @msgbox caption=\"Cap\" text=\"Body\"") + c.params + "\n");
        ASSERT_EQ(RecordedBoxes().size(), 1u) << c.params;
        EXPECT_EQ(RecordedBoxes()[0].style, c.style) << c.params;
        EXPECT_EQ(RecordedBoxes()[0].caption, "Cap");
        EXPECT_EQ(RecordedBoxes()[0].text, "Body");
        EXPECT_EQ(RecordedBoxes()[0].owner, 0x77u);
    }
    WindowRecords[0].Window = 0;
    // Cleared again so that the last row's box cannot be mistaken for one opened by the skipped
    // command.
    ResetRecordedBoxes();
    Run("  @msgbox text=\"never\" skip=1\n");
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(DialogCommands, EachAnswerGivesItsButtonCode) {
    // Windows' own button ids. The script gets the button's position in its set instead, so Cancel
    // is 2 beside OK but 3 after Yes and No.
    constexpr int kOk = 1, kCancel = 2, kYes = 6, kNo = 7;
    const struct {
        const char* buttons;
        int answer;
        int64_t code;
    } cases[] = {
        {"", kOk, 1},          {" okcancel=1", kOk, 1},     {" okcancel=1", kCancel, 2},
        {" yesno=1", kYes, 1}, {" yesno=1", kNo, 2},        {" yesnocancel=1", kYes, 1},
        {" yesnocancel=1", kNo, 2}, {" yesnocancel=1", kCancel, 3},
    };
    for (const auto& c : cases) {
        QueuedBoxAnswers().push_back(c.answer);
        Run(std::string("  @msgbox text=\"?\" button=$r[3]") + c.buttons + "\n");
        EXPECT_EQ(R(3), c.code) << c.buttons << " answer " << c.answer;
    }
    QueuedBoxAnswers().push_back(kNo);
    Run("  @msgbox text=\"?\" yesno=1 button=$f[1]\n");
    EXPECT_EQ(F(1), 2.0);
    // A box's answer is a number, so a string variable as its target is reported as an error.
    Run("  @msgbox text=\"?\" button=$s[0]\n");
    EXPECT_EQ(ReportedCode(), 101140u);
}

TEST_F(DialogCommands, InputBoxStoresTheTypedTextAndAlwaysCodeOne) {
    FakeUser().typedText = "abcdef";
    Run("  @msgbox caption=\"Name\" text=\"Your name?\" default=\"def\" inputbox=1 maxlength=3 input=$s[2] "
        "button=$r[1]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    ASSERT_EQ(FakeUser().inputBoxes.size(), 1u);
    EXPECT_EQ(FakeUser().inputBoxes[0].caption, "Name");
    EXPECT_EQ(FakeUser().inputBoxes[0].prompt, "Your name?");
    EXPECT_EQ(FakeUser().inputBoxes[0].defaultText, "def");
    EXPECT_EQ(FakeUser().inputBoxes[0].maxLength, 3);
    // maxlength=3 cuts the six typed characters to three.
    EXPECT_EQ(S(2), "abc");
    EXPECT_EQ(R(1), 1);

    // A dialog that cannot open stores nothing.
    FakeUser().inputBoxResult = -1;
    // Fresh variables are used here: the button code stays 0 instead of the 1 that a completed
    // input box stores.
    Run("  @msgbox inputbox=1 input=$s[3] button=$r[2]\n");
    EXPECT_EQ(S(3), "");
    EXPECT_EQ(R(2), 0);
}

TEST_F(DialogCommands, TheFirstBoxShowsAHiddenCursorOnce) {
    // The fixture starts with the cursor shown, in which case there would be nothing to show.
    CursorShown = 0;
    WindowRecords[0].CursorIdleTiming = 1;
    Spine().cursorShows.clear();
    Run("  @msgbox text=\"one\"\n  @msgbox text=\"two\"\n  @msgbox inputbox=1\n");
    // Comparing the whole list checks the count too: a second show or a later hide would make it
    // longer.
    EXPECT_EQ(Spine().cursorShows, std::vector<bool>{true}) << "shown once, never hidden";
    EXPECT_EQ(CursorShown, 1);
    EXPECT_EQ(WindowRecords[0].CursorIdleTiming, 0);
}

TEST_F(DialogCommands, ClipboardRoundTripAndWhatAPasteKeeps) {
    Run("  @clipcopy copy=1 text=\"hello, world\"\n  @clippaste paste=1 result=$s[0]\n");
    ASSERT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(FakeUser().clipboard, "hello, world");
    EXPECT_EQ(S(0), "hello, world");

    // Without parameter 0 neither command does anything.
    Run("  @clipcopy text=\"ignored\"\n  @clippaste result=$s[1]\n");
    EXPECT_EQ(FakeUser().clipboard, "hello, world");
    EXPECT_EQ(S(1), "");

    // Line ends and tabs are dropped, and the text is cut at 1024 bytes. A two-byte character that
    // begins at the last allowed byte is still kept whole: 1023 + 2 = 1025 bytes, with the
    // following "zz" lost. The last row gives its length, 8, because a plain literal would end at
    // the embedded zero.
    const struct {
        std::string clipboard;
        std::string kept;
    } cases[] = {
        {"a\r\nb\tc", "abc"},
        {std::string(2000, 'x'), std::string(1024, 'x')},
        {std::string(1023, 'y') + "\x88\x9F" + "zz", std::string(1023, 'y') + "\x88\x9F"},
        // A lead byte whose trail is the text's zero ends the paste.
        {std::string("ok\x88\0tail", 8), "ok"},
    };
    for (const auto& c : cases) {
        FakeUser().clipboard = c.clipboard;
        Run("  @clippaste paste=1 result=$s[4]\n");
        EXPECT_EQ(S(4), c.kept) << c.clipboard.substr(0, 10);
    }
    // The result can be one byte over the 1024 limit, which a buffer for it must allow for, along
    // with the closing zero.
    EXPECT_EQ(FilterPastedText(std::string(1023, 'y') + "\x88\x9F").size(), 1025u);

    // An empty clipboard changes nothing.
    FakeUser().clipboardHasText = false;
    // (A text variable given for a result is read as a number first: digits.)
    Run("  $s[5] = \"123\"\n  @clippaste paste=1 result=$s[5]\n");
    // The variable was filled first, since an empty one could not show whether the paste had
    // stored an empty string.
    EXPECT_EQ(S(5), "123");
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();

    FakeUser().clipboardOutOfMemory = true;
    Run("  @clipcopy copy=1 text=\"x\"\n");
    EXPECT_NE(ReportedText().find(GetErrorText(100010)), std::string::npos) << ReportedText();
}

}  // namespace
