/*
 * Builds compiled script images and command tables in memory, and gives each test a script machine
 * in a known state. Tests put expressions into instructions, and the builder packs these into four
 * blocks scrambled with the global ScriptKey. SetUp sets that key and clears the command tables,
 * so images and command lists have to be made after it. It also replaces the error texts with ones
 * that start with the code, which is how ReportedCode can read a number back from the dialog's
 * text.
 */
#include "tests/script/script_test_support.h"

#include <cstdlib>
#include <map>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/files/pack_archive.h"
#include "script/arguments.h"
#include "script/command_handler.h"
#include "script/expression.h"
#include "script/game_timers.h"
#include "script/script_errors.h"
#include "script/task_runner.h"
#include "script/variables.h"
#include "tests/fakes/fake_cursor.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/recording_message_box.h"

namespace {

// Writes the low byte first on any host: 555, which is 0x22B, becomes 2B 02 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The definitions behind the installed command list.
struct InstalledCommand {
    // These strings and vectors own the memory that the global command tables point into, so an
    // entry has to outlive every use of those tables.
    std::string name;
    std::vector<std::string> names;
    std::vector<const char*> namePtrs;
    std::vector<uint8_t> kinds;
    std::vector<uint8_t> ranges;
};
std::map<uint8_t, InstalledCommand> installed;

const uint32_t kCodes[] = {101000, 101010, 101150, 108230, 101300, 101600, 108120, 108180, 101020, 101030, 101100, 101110, 101140, 101210, 101220, 107010,
                           107020, 108010, 108210, 160010, 900030, 900050, 900060, 900070, 900080, 101293, 101400,
                           101420, 101450, 108200, 108220, 120010, 120020, 120100, 120110, 900000, 102130, 104060,
                           104010, 901040, 101240, 102000, 102030, 102040, 100030, 101292};
std::vector<std::string> codeTexts;

}  // namespace

// The blocks hold four bytes per instruction, twelve per argument, the joined expression bytes and
// one line number per instruction. The count and size overrides change the header alone, so a test
// can make it disagree with the blocks that follow.
std::vector<uint8_t> BuildScriptFileRaw(const std::vector<TestInstruction>& instructions, int32_t countOverride,
                                        int32_t sizeDelta[4]) {
    std::vector<uint8_t> b1, b2, b3, b4;
    for (size_t i = 0; i < instructions.size(); ++i) {
        const TestInstruction& ins = instructions[i];
        b1.push_back(ins.command);
        b1.push_back(static_cast<uint8_t>(ins.args.size()));
        b1.push_back(static_cast<uint8_t>(ins.extra & 0xFF));
        b1.push_back(static_cast<uint8_t>(ins.extra >> 8));
        for (const TestArgument& a : ins.args) {
            b2.push_back(a.id);
            b2.push_back(0);
            b2.push_back(a.valueType);
            b2.push_back(a.op);
            Put32(b2, a.expression.size());
            // The offset is taken before the expression is appended, so it marks this argument's
            // first byte. After a first expression of 4 bytes, the second gets offset 4.
            Put32(b2, static_cast<uint32_t>(b3.size()));
            b3.insert(b3.end(), a.expression.bytes().begin(), a.expression.bytes().end());
        }
        Put32(b4, ins.line != 0 ? ins.line : static_cast<uint32_t>(i + 1));
    }
    std::vector<uint8_t> out;
    Put32(out, 0x54425456);
    Put32(out, 555);
    Put32(out, static_cast<uint32_t>(countOverride));
    const std::vector<uint8_t>* blocks[4] = {&b1, &b2, &b3, &b4};
    // The sum is signed, so a negative delta announces a block shorter than it is; a null
    // sizeDelta leaves the true sizes.
    for (int k = 0; k < 4; ++k)
        Put32(out, static_cast<uint32_t>(static_cast<int32_t>(blocks[k]->size()) + (sizeDelta ? sizeDelta[k] : 0)));
    Put32(out, 0);
    // The key position starts again at 0 for each block, whatever the length of the block before
    // it. The header stays unscrambled.
    for (const auto* block : blocks)
        for (size_t i = 0; i < block->size(); ++i) out.push_back((*block)[i] ^ ScriptKey[i & 3]);
    return out;
}

std::vector<uint8_t> BuildScriptFile(const std::vector<TestInstruction>& instructions) {
    return BuildScriptFileRaw(instructions, static_cast<int32_t>(instructions.size()), nullptr);
}

void InstallCommandDefinitions(const std::vector<TestCommand>& commands) {
    ClearCommandDefinitions();
    installed.clear();
    uint32_t highest = 0;
    for (const TestCommand& c : commands) {
        InstalledCommand& d = installed[c.number];
        d.name = c.name;
        d.kinds = c.kinds;
        d.ranges = c.ranges;
        // Parameters without a range code get 0, so the table has an entry for each kind.
        d.ranges.resize(d.kinds.size(), 0);
        for (size_t i = 0; i < d.kinds.size(); ++i) d.names.push_back(std::string("p").append(std::to_string(i)));
        // The pointers are taken only once all names are in place, because a growing vector moves
        // its strings and would leave earlier pointers dangling.
        for (const std::string& n : d.names) d.namePtrs.push_back(n.c_str());
        // The count is the highest number plus one, not the number of commands: 3 and 54 alone
        // give 55.
        if (c.number + 1u > highest) highest = c.number + 1u;
    }
    for (auto& [number, d] : installed) {
        CommandNames[number] = d.name.c_str();
        ParamCounts[number] = static_cast<uint32_t>(d.kinds.size());
        ParamNames[number] = d.namePtrs.data();
        ParamKinds[number] = d.kinds.data();
        ParamRangeCodes[number] = d.ranges.data();
    }
    CommandDefinitionCount = highest;
}

void ScriptMachineTest::SetUp() {
    ResetFake();
    ResetFakeCursor();
    ResetRecordedBoxes();
    ResetEngineState();
    ResetErrorReportState();
    ResetExpressionState();
    InitEvaluatorTables();
    ResetArgumentSlots();
    ResetTaskRunnerState();
    ResetGameTimers();
    ResetCommandHandlerTable();
    ClearCommandDefinitions();
    DebugMode = 0;
    // The four bytes are 90, 107, 124 and 141. As they all differ, unscrambling from a wrong
    // position gives wrong data.
    for (int i = 0; i < 4; ++i) ScriptKey[i] = static_cast<uint8_t>(0x5A + 17 * i);
    // Every code of the script machine shows as "#code|args".
    codeTexts.clear();
    // Each placeholder has to match the type of the argument the report passes, which is why
    // 101100, with a single integer, has its own form.
    for (uint32_t code : kCodes)
        codeTexts.push_back(std::string("#").append(std::to_string(code)).append(code == 101100 ? "|%I64d|" : "|%s|%s|%I64d|%I64d|%I64d"));
    std::vector<ErrorTextEntry> entries;
    // A second loop takes the pointers, since codeTexts may still move its strings while it grows.
    for (size_t i = 0; i < std::size(kCodes); ++i) entries.push_back({kCodes[i], codeTexts[i].c_str()});
    SetProjectErrorTexts(entries.data(), entries.size());
    // The Declare helpers look up existing records, so the table has to be there before a test
    // calls them.
    ASSERT_EQ(AllocVariableTable(1100), 0);
}

void ScriptMachineTest::TearDown() {
    ReleaseScriptCodeTable();
    ReleaseVariableTable();
    VariableDefinitionData = nullptr;
    VariableDefinitionSize = 0;
    ClearProjectErrorTexts();
    ClearCommandDefinitions();
    ResetArgumentSlots();
    ResetTaskRunnerState();
}

uint32_t ScriptMachineTest::ReportedCode() {
    if (ErrorDialogShown.load() == 0) return 0;
    const char* hash = std::strchr(ErrorText, '#');
    // A report without a marker returns 1, which keeps it apart from 0 for no report. Otherwise
    // strtoul stops at the bar, so "#108090|" gives 108090.
    if (hash == nullptr) {
        // Built-in texts: recognise them by their own words.
        return 1;
    }
    return static_cast<uint32_t>(std::strtoul(hash + 1, nullptr, 10));
}

std::string ScriptMachineTest::ReportedText() { return ErrorDialogShown.load() ? std::string(ErrorText) : ""; }

void ScriptMachineTest::ClearReport() {
    ResetErrorReportState();
    // The halt flag is cleared together with the report, so neither carries over into what the
    // test runs next.
    HaltFlag = 0;
}

namespace {

void SetShape(VariableRecord* v, const std::vector<uint32_t>& sizes) {
    v->DimensionCount = static_cast<int8_t>(sizes.size());
    // Sizes beyond the given ones become 0, so nothing of an earlier shape remains in the record.
    std::memset(v->Sizes, 0, sizeof v->Sizes);
    for (size_t i = 0; i < sizes.size() && i < 8; ++i) v->Sizes[i] = sizes[i];
}

}  // namespace

void ScriptMachineTest::DeclareInt(uint32_t number, std::vector<uint32_t> sizes, int64_t value) {
    VariableRecord* v = FindVariable(number);
    ASSERT_NE(v, nullptr);
    // The shape has to be set first: the allocation receives only the record and the value, and so
    // takes the sizes from the record.
    SetShape(v, sizes);
    ASSERT_EQ(AllocIntElements(v, value), 0);
}

void ScriptMachineTest::DeclareFloat(uint32_t number, std::vector<uint32_t> sizes, double value) {
    VariableRecord* v = FindVariable(number);
    ASSERT_NE(v, nullptr);
    SetShape(v, sizes);
    ASSERT_EQ(AllocFloatElements(v, value), 0);
}

void ScriptMachineTest::DeclareString(uint32_t number, std::vector<uint32_t> sizes, const std::string& value) {
    VariableRecord* v = FindVariable(number);
    ASSERT_NE(v, nullptr);
    SetShape(v, sizes);
    // The length is passed along with the pointer, so a text may contain zero bytes.
    ASSERT_EQ(AllocStringElements(v, value.data(), value.size()), 0);
}
