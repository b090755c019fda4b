// A task's position as text: the deepest position round trip, and texts
// that are cut short, damaged or too deep, as an edited save file gives them.
#include <cstring>

#include "script/commands/call_stack_text.h"
#include "tests/script/commands/command_scripts.h"

namespace {

// Builds tasks by hand, turns their position into text with EncodeCallStackText and reads it back
// into another task with DecodeCallStackText. The fixture boots scripts first, because a text ends
// with a script's name and decoding looks that name up in the loaded list. One test compares the
// fields after a full round trip, one damages or cuts a short text and expects an untouched
// target, and one asks for the deep text through a running script's taskinfo command.
class CallStackText : public CommandScripts {
protected:
    void SetUp() override {
        CommandScripts::SetUp();
        Sources("label SYSTEM_START\n  stop\n", "label SUB\n  stop\n");
        Boot();
    }
    ScriptTask* NewTask(const char* name) { return AttachScriptPayload(CreateNamedNode(root_, name, 0, 1)); }

    // The deepest position the frame tables hold, with loop counters past 2^31.
    static void MakeDeep(ScriptTask* t) {
        // The tables must be grown before the depths are set and the frames written, since the
        // loops below write through the frame pointers. An ASSERT that fails here returns from
        // this helper only; the calling test goes on.
        ASSERT_EQ(EnsureTaskFrames(t, 127, 63), 0);
        ASSERT_EQ(EnsureTaskCallFrames(t, 63), 0);
        t->IfDepth = 127;
        t->CallDepth = 63;
        t->LoopDepth = 63;
        // The remainder keeps each recorded loop depth within 0 to 63, the deepest the loop table
        // gets here: frame 126 records 62 and ends at instruction 2126.
        for (int i = 0; i < 127; ++i) *t->IfFrames[i] = IfFrame{static_cast<uint8_t>(i % 64), 1000u + i, 2000u + i};
        for (int i = 0; i < 63; ++i) {
            t->CallFrames[i]->IfDepthAtCall = static_cast<uint8_t>(i);
            t->CallFrames[i]->LoopDepthAtCall = static_cast<uint8_t>(63 - i);
            t->CallFrames[i]->ReturnInstruction = 0xABCDEF00u + i;
            t->CallFrames[i]->ReturnScript = static_cast<uint16_t>(i % 3);
        }
        for (int i = 0; i < 63; ++i)
            *t->LoopFrames[i] = LoopFrame{static_cast<uint8_t>(i), 10u + i, 20u + i, 0x80000000LL + i, -1};
        t->MessageWords[0] = 0xFEEDBEEF;
        t->NextInstruction = 77;
        t->ScriptNumber = 1;
    }
};

TEST_F(CallStackText, TheDeepestPositionComesBackWhole) {
    ScriptTask* from = NewTask("from");
    MakeDeep(from);
    static char text[kCallStackTextBytes];
    const int32_t length = EncodeCallStackText(text, from);
    // The sum follows the layout: signature, then three depths of two letters, each followed by
    // its frames, then 24 letters and the name. Two letters make one byte, so an IF frame of 18
    // letters is 9 bytes. The total is 5733.
    EXPECT_EQ(length, 8 + 2 + 127 * 18 + 2 + 63 * 20 + 2 + 63 * 34 + 24 + 7);
    EXPECT_EQ(std::string(text + length - 7, 7), "sub.vts");

    ScriptTask* to = NewTask("to");
    EXPECT_EQ(DecodeCallStackText(text, static_cast<uint32_t>(length), to), length);
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(to->IfDepth, 127);
    EXPECT_EQ(to->CallDepth, 63);
    EXPECT_EQ(to->LoopDepth, 63);
    EXPECT_EQ(to->IfFrames[126]->EndInstruction, 2126u);
    EXPECT_EQ(to->IfFrames[126]->LoopDepth, 126 % 64);
    EXPECT_EQ(to->CallFrames[62]->ReturnInstruction, 0xABCDEF00u + 62);
    EXPECT_EQ(to->CallFrames[62]->ReturnScript, 62 % 3);
    EXPECT_EQ(to->CallFrames[5]->LoopDepthAtCall, 58);
    // The frame was given 2147483651, but the text keeps 32 bits of the counter, so it returns as
    // -2147483645.
    EXPECT_EQ(to->LoopFrames[3]->Counter, static_cast<int32_t>(0x80000003u)) << "counters above 2^31 come back negative";
    EXPECT_LT(to->LoopFrames[3]->Counter, 0);
    EXPECT_EQ(to->LoopFrames[3]->Count, -1);
    EXPECT_EQ(to->MessageWords[0], 0xFEEDBEEFu);
    EXPECT_EQ(to->NextInstruction, 77u);
    EXPECT_EQ(to->ScriptNumber, 1);
    // A null buffer gives -1, which tells it apart from the 0 returned for a text that is refused.
    EXPECT_EQ(EncodeCallStackText(nullptr, from), -1);
    EXPECT_EQ(DecodeCallStackText(nullptr, 0, to), -1);
}

TEST_F(CallStackText, HostileTextsRestoreNothing) {
    ScriptTask* from = NewTask("from");
    ASSERT_EQ(EnsureTaskFrames(from, 2, 1), 0);
    from->IfDepth = 2;
    from->LoopDepth = 1;
    from->NextInstruction = 5;
    char good[kCallStackTextBytes];
    const int32_t length = EncodeCallStackText(good, from);
    const std::string text(good, static_cast<size_t>(length));
    // Offsets: IF depth at 8, the two IF blocks at 10, the call depth at 46.
    auto with = [&](size_t at, const std::string& bytes) {
        // Replaces bytes without changing the length, so each case damages one place and the
        // offsets after it still hold.
        std::string t = text;
        t.replace(at, bytes.size(), bytes);
        return t;
    };
    // Letters a to p stand for 0 to 15, high half first: "mi" is 12 * 16 + 8 = 200. In the same
    // way "ia" below is 128 and "ea" is 64, each one past the deepest depth allowed.
    std::string ifDepth200 = with(8, "miaa");
    struct Case {
        const char* what;
        std::string text;
        uint32_t code;
    } cases[] = {
        {"signature", with(0, "\1\2\3\4\5\6\7\7"), 900000},
        {"IF depth 128", with(8, "ia"), 900000},
        {"IF depth 200", ifDepth200, 900000},
        {"call depth 64", with(46, "ea"), 900000},
        {"a letter beyond p", with(12, "z"), 900000},
        {"a name of another script", with(length - 8, "ranges.x"), 102130},
        {"a name of a script in other case", with(length - 8, "MAIN.VTS"), 0},
    };
    for (const Case& c : cases) {
        ClearReport();
        ScriptTask* to = NewTask(c.what);
        // A marker unlike the 5 in the text: if it is still 123 afterwards, the refused text did
        // not reach this field.
        to->NextInstruction = 123;
        const int32_t read = DecodeCallStackText(c.text.data(), static_cast<uint32_t>(c.text.size()), to);
        EXPECT_EQ(ReportedCode(), c.code) << c.what << " " << ReportedText();
        if (c.code == 0) {
            EXPECT_EQ(read, length) << c.what;
            EXPECT_EQ(to->ScriptNumber, 0) << c.what;
        } else {
            EXPECT_EQ(read, 0) << c.what;
            EXPECT_EQ(to->NextInstruction, 123u) << c.what << ": nothing restored";
            EXPECT_EQ(to->IfDepth, 0) << c.what;
        }
    }
    // Every text cut short is refused, up to the last byte of the name.
    for (int32_t cut = 0; cut < length; ++cut) {
        ClearReport();
        ScriptTask* to = NewTask(("cut" + std::to_string(cut)).c_str());
        EXPECT_EQ(DecodeCallStackText(text.data(), static_cast<uint32_t>(cut), to), 0) << cut;
        // The name main.vts fills the last 8 bytes. A cut before it damages the position itself
        // and must give 900000, while a cut inside it may also give the unknown-name code 102130.
        const uint32_t code = ReportedCode();
        // A name cut short is a name that is not in the list.
        EXPECT_TRUE(code == 900000 || (code == 102130 && cut >= length - 8)) << cut << " " << code;
        EXPECT_EQ(to->IfDepth, 0) << cut;
    }
}

TEST_F(CallStackText, ATextTooLongForATextParameterIsNotStored) {
    TearDown();
    SetUp();
    Sources("global str $s @1000 = \"unchanged\"\n"
            "label SYSTEM_START\n"
            "  @taskinfo name=\"deep\" result=&$s stack\n"
            "  stop\n");
    Boot();
    // Set before StartAt, because a script copies its handlers when it loads.
    CommandHandlerTable[kCommandTaskInfo] = RunTaskInfoCommand;
    MakeDeep(NewTask("deep"));
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 900080u) << ReportedText();
    // The old value shows that the refusal comes before anything is written to the variable.
    EXPECT_EQ(TextAt(1000), "unchanged");
}

}  // namespace
