// The message text on scripts assembled from source: what the append
// commands collect, their limits, the text-end command's hand-over between
// tasks, and built-ins 122 and 123.
#include "script/text/message_text.h"

#include <cstring>
#include <string>

#include "core/errors/error_report.h"
#include "tests/script/assembled_scripts.h"

namespace {

// Variable numbers of $_text and $_textmarks, as passed to GetStringElement.
constexpr uint32_t kTextBuiltIn = 122;
constexpr uint32_t kMarksBuiltIn = 123;

class MessageText : public AssembledScripts {
protected:
    void SetUp() override {
        AssembledScripts::SetUp();
        // The state is a single global record, so whatever exists is released before a fresh one
        // is made.
        ReleaseTextState();
        ASSERT_EQ(CreateTextState(), 0);
        // Adds the three commands to the assembler's list. The numbers must match the handler
        // slots filled in BootWith, or the assembled scripts would call something else.
        sources["proj/cmds.txt"] += "81 textend\n108 append 0:text:r\n112 appendv 0:value:r\n";
    }
    void TearDown() override {
        ReleaseTextState();
        AssembledScripts::TearDown();
    }
    // Boots a game whose main file is the given source.
    void BootWith(const std::string& main) {
        sources["proj/main.vts"] = main;
        // The other two sources shrink to an unused label and a stop, so only the main file
        // matters to a test.
        sources["proj/sub.vts"] = "label SUB_UNUSED\n  stop\n";
        sources["proj/ranges.vts"] = "label RANGES_UNUSED\n  stop\n";
        Boot();
        CommandHandlerTable[81] = RunTextEndCommand;
        CommandHandlerTable[108] = RunAppendTextCommand;
        CommandHandlerTable[112] = RunAppendValueTextCommand;
    }
    // One pass over every task.
    void Pass() {
        // A single pass without the frame's rerun loop, so a test can look at the state between
        // two turns of a task.
        ++TaskPassCounter;
        RunScriptTasks();
    }
    static std::string Built(uint32_t variable) {
        const char* t = GetStringElement(variable, 0);
        return t != nullptr ? t : "";
    }
    // Built from the stored length, not up to the first zero byte, so it shows all that was
    // collected.
    static std::string Marks() { return std::string(TextState->TextMarks, TextState->MarkLength); }
    // The text grown to the given length without going through a command.
    static void FillText(uint32_t length) {
        // Keeps text, marks, both lengths and both terminators in step, as appends of single-byte
        // characters would. The length must leave room for the terminator.
        std::memset(TextState->Text, 'x', length);
        TextState->Text[length] = '\0';
        TextState->TextLength = length;
        std::memset(TextState->TextMarks, '1', length);
        TextState->TextMarks[length] = '\0';
        TextState->MarkLength = length;
    }
};

TEST_F(MessageText, CreationGivesTheDefaultsAndEmptyTexts) {
    const TextStateRecord& t = *TextState;
    EXPECT_EQ(t.CharSize, 20u);
    EXPECT_EQ(t.CharHeight, 20u);
    EXPECT_EQ(t.TextColor, 0xFFFFFFu);
    EXPECT_EQ(t.GradientColor, -1);
    EXPECT_EQ(t.GradientDirection, 1);
    EXPECT_EQ(t.GlyphOrientation, 0);
    EXPECT_EQ(t.Bold, 0);
    EXPECT_EQ(t.BlendOnto, 0);
    EXPECT_EQ(t.Smooth, 1);
    EXPECT_EQ(t.ResetPending, 0) << "the creation's own reset has run";
    EXPECT_EQ(t.TextLength, 0u);
    EXPECT_EQ(t.MarkLength, 0u);
    // The OR is 0 only if both bytes are; the check stops at the first bad one, whose index it
    // prints.
    for (uint32_t i = 0; i < kMessageTextBytes; ++i) ASSERT_EQ(t.Text[i] | t.TextMarks[i], 0) << i;
}

// Appends of text and of values share one buffer. Integers, decimals, expressions and strings are
// all written out as text, the decimal 1.5 with six places as 1.500000.
TEST_F(MessageText, AppendsCollectTextAndOneMarkACharacter) {
    BootWith("global str $s\n"
             "label SYSTEM_START\n"
             "  append \"a\"\n"
             "  append \"b\"\n"
             "  append \"\xe3\x81\x93\"\n"  // こ: 82 B1
             "  append \"\"\n"              // nothing, and no false report at length 4
             "  appendv -5\n"
             "  appendv 1.5\n"
             "  appendv 3 * 4 + 1\n"
             "  $s = \"x\" + $s\n"
             "  appendv $s\n"
             "  stop\n");
    // A tab and a half-width katakana byte become spaces.
    ASSERT_EQ(SetStringElementChecked(1000, 0, "\t\xB1", 2), 0);
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(std::string(TextState->Text, TextState->TextLength), "ab\x82\xB1-51.50000013x  ");
    // One digit a character, giving its width in bytes: 1, 1 and 2 for the first three. The other
    // 15 are 2 for -5, 8 for 1.500000, 2 for 13 and 3 for x and two spaces. So 18 marks stand for
    // 19 bytes.
    EXPECT_EQ(Marks(), "112" + std::string(15, '1'));
    EXPECT_EQ(Built(kTextBuiltIn), "ab\x82\xB1-51.50000013x  ");
    EXPECT_EQ(Built(kMarksBuiltIn), Marks());
}

// An append that does not fit is refused whole: two bytes at 8189 would make 8191, and the length
// stays 8189 instead of taking the one byte that fits. The value append already refuses to reach
// 8190.
TEST_F(MessageText, LimitsOfBothAppends) {
    struct Case {
        const char* name;
        const char* label;
        uint32_t startLength;
        uint32_t code;
        uint32_t lengthAfter;
    };
    BootWith("label ONE\n  append \"y\"\n  stop\n"
             "label TWO\n  append \"yz\"\n  stop\n"
             "label VALUE\n  appendv \"y\"\n  stop\n");
    const Case cases[] = {
        {"append-text to 8190 bytes", "ONE", 8189, 0, 8190},
        {"append-text past 8190 bytes", "ONE", 8190, 102000, 8190},
        {"append-text of two bytes past 8190", "TWO", 8189, 102000, 8189},
        {"append-value-text stops one byte earlier", "VALUE", 8189, 102000, 8189},
        {"append-value-text to 8189 bytes", "VALUE", 8188, 0, 8189},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearReport();
        // Starts just below the limit at once; getting there by appends would take thousands of
        // commands.
        FillText(c.startLength);
        ASSERT_NE(StartAt(c.label), nullptr);
        RunUntilHalt();
        EXPECT_EQ(ReportedCode(), c.code) << ReportedText();
        EXPECT_EQ(TextState->TextLength, c.lengthAfter);
        EXPECT_EQ(TextState->Text[TextState->TextLength], '\0');
        // Each start adds a task below the root. Removing it leaves only the next case's task to
        // run.
        Free(root_->FirstChild);
    }
}

// A value has a limit of its own, with its own error code, apart from the room left in the
// message. At 1025 bytes it is refused and nothing is stored.
TEST_F(MessageText, AValueTextOverOneKilobyteIsRefusedEvenWhenTheTextIsEmpty) {
    BootWith("global str $s\nlabel SYSTEM_START\n  appendv $s\n  stop\n");
    const std::string long1025(1025, 'k');
    ASSERT_EQ(SetStringElementChecked(1000, 0, long1025.c_str(), long1025.size()), 0);
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 102030u);
    EXPECT_EQ(TextState->TextLength, 0u);
    EXPECT_EQ(TextState->MarkLength, 0u);
}

// The byte 82 opens a two-byte character, so the zero after it is taken as its second half. The
// value adds 3 bytes and z makes 4, while the marks count three characters: 1, 2, 1.
TEST_F(MessageText, AValueEndingInALoneLeadByteTakesTheTerminatorAsItsTrail) {
    BootWith("global str $s\nlabel SYSTEM_START\n  appendv $s\n  append \"z\"\n  stop\n");
    ASSERT_EQ(SetStringElementChecked(1000, 0, "a\x82", 2), 0);
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(TextState->TextLength, 4u);
    EXPECT_EQ(std::string(TextState->Text, 4), std::string("a\x82\0z", 4));
    EXPECT_EQ(Marks(), "121");
}

// The text-end command sets a flag on its own task and leaves the message in place. The message is
// emptied only when that task gets its next turn, so tasks later in the same pass can still read
// it.
TEST_F(MessageText, TextEndKeepsTheMessageForOtherTasksUntilItsOwnTaskRunsAgain) {
    BootWith("label SYSTEM_START\n"
             "  append \"hello\"\n"
             "  textend 0x04030201 0x08070605\n"
             "  @probe t=$_text\n"          // the ending task's next turn: empty
             "  @probe t=$_textmarks\n"
             "  stop\n"
             "label READER\n"
             "  @probe t=$_text\n"          // after the text-end, same pass
             "  @probe t=$_textmarks\n"
             "  append \"!\"\n"
             "  wait frames=1\n"
             "  wait frames=1\n");
    ScriptTask* writer = StartAt("SYSTEM_START");
    ASSERT_NE(writer, nullptr);
    // The reader runs after the writer: lower priority.
    const int32_t index = FindLabel("READER", 6);
    // The priority of 50 puts the reader after the writer, which the hand-over depends on.
    ObjectNode* node = CreateNamedNode(root_, "READER", 0, 50);
    ScriptTask* reader = AttachScriptPayload(node);
    ASSERT_EQ(PrimeTaskAt(reader, LabelTable[index].Script, LabelTable[index].Instruction, 0, 0), 0);

    Pass();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(writer->TextEnd, 1);
    EXPECT_EQ(writer->MessageWords[0], 0x04030201u);
    EXPECT_EQ(writer->MessageWords[1], 0x08070605u);
    ASSERT_EQ(probes.size(), 2u);
    EXPECT_EQ(probes[0].text, "hello");
    // Five single-byte characters, then the E that the text-end command adds. The mark has no byte
    // in the text, so the marks can be longer than the text.
    EXPECT_EQ(probes[1].text, "11111E");
    EXPECT_EQ(std::string(TextState->Text), "hello!") << "an append after the end joins the finished text";

    Pass();
    ASSERT_EQ(probes.size(), 4u);
    // These come from the writer, whose turn comes first. The message was emptied before its first
    // instruction, and the reader's exclamation mark went with it.
    EXPECT_EQ(probes[2].text, "");
    EXPECT_EQ(probes[3].text, "");
    EXPECT_EQ(writer->TextEnd, 0);
    EXPECT_EQ(TextState->TextLength, 0u);
    EXPECT_EQ(TextState->MarkLength, 0u);
}

// Each text-end adds a mark but no text, so on a full message the marks alone could outgrow their
// buffer. They must stop one byte short of its size, leaving the last byte for the terminator.
TEST_F(MessageText, TextEndsOnAFullTextNeverWritePastTheMarks) {
    BootWith("label SYSTEM_START\n  textend\n  textend\n  textend\n  stop\n");
    FillText(kMessageTextLimit);
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    // The task's own turns would empty the text: keep its flag clear so the
    // three ends pile up as three tasks' ends would in one pass.
    ScriptTask* task = static_cast<ScriptTask*>(root_->FirstChild->Payload);
    for (int turn = 0; turn < 3; ++turn) {
        Pass();
        task->TextEnd = 0;
    }
    EXPECT_EQ(TextState->MarkLength, kMessageTextBytes - 1);
    EXPECT_EQ(TextState->TextMarks[kMessageTextBytes - 1], '\0');
    const std::string marks = Built(kMarksBuiltIn);
    EXPECT_EQ(marks.size(), 4095u) << "a built-in text holds at most 4095 bytes";
    const std::string text = Built(kTextBuiltIn);
    EXPECT_EQ(text.size(), 4095u);
}

// Assigning copies the new string and its terminator over the start and leaves the stored length
// alone. XY and a zero replace abc while the length stays 6, so g lands behind def and makes 7.
// Reading the variable stops at the zero and gives XY.
TEST_F(MessageText, AssigningTheBuiltInsOverwritesTheStartAndKeepsTheLengths) {
    BootWith("label SYSTEM_START\n"
             "  append \"abcdef\"\n"
             "  $_text = \"XY\"\n"
             "  $_textmarks = \"Q\"\n"
             "  append \"g\"\n"
             "  stop\n");
    ASSERT_NE(StartAt("SYSTEM_START"), nullptr);
    RunUntilHalt();
    EXPECT_EQ(ReportedCode(), 0u) << ReportedText();
    EXPECT_EQ(Built(kTextBuiltIn), "XY");
    EXPECT_EQ(TextState->TextLength, 7u);
    EXPECT_EQ(std::string(TextState->Text, 7), std::string("XY\0defg", 7));
    EXPECT_EQ(Built(kMarksBuiltIn), "Q");
    EXPECT_EQ(TextState->MarkLength, 7u);
}

}  // namespace
