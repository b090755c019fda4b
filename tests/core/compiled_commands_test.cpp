/*
 * Loads command lists built in memory and checks the global tables they fill: names, parameters,
 * errno texts, the key map and the handler for each command number. The file supplies the
 * descriptions, while the handlers come from the engine's own table, indexed by the same number. A
 * list is accepted whole or not at all, so after a refused one the tables must still be as SetUp
 * left them.
 */
#include "core/compiled_data/compiled_data_commands.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/compiled_data/compiled_data_command_table.h"
#include "script/command_handler.h"
#include "tests/core/compiled_fixture.h"
#include "tests/core/cp932_text.h"

namespace {

using compiled_test::CommandDef;
using compiled_test::CommandListBytes;
using compiled_test::CompiledDataTest;

class CommandList : public CompiledDataTest {};

TEST_F(CommandList, NamesParametersTextsAndKeyMapComeFromTheFile) {
    // Each parameter is a name, a kind and a range code: "expr" must come back with kind 2 and
    // code 12. The third command has an empty name and an unnamed parameter, and both are valid.
    const std::vector<CommandDef> commands = {
        {"nop", {}},
        {"lay", {{"name", 1, 0}, {"x", 0, 2}, {"expr", 2, 12}}},
        {"", {{"", 0, 0}}},
    };
    // The -1 leaves the count at the real number of commands, and the 3 shifts the key map so that
    // entry 0 holds 3.
    Files()[kCommandDefinitionFileName] = CommandListBytes(commands, -1, 3);
    ASSERT_EQ(LoadCommandDefinitions(), 0);
    EXPECT_EQ(CommandDefinitionCount, 3u);
    EXPECT_STREQ(CommandNames[0], "nop");
    EXPECT_STREQ(CommandNames[1], "lay");
    EXPECT_STREQ(CommandNames[2], "");
    EXPECT_EQ(ParamCounts[0], 0u);
    ASSERT_EQ(ParamCounts[1], 3u);
    EXPECT_STREQ(ParamNames[1][0], "name");
    EXPECT_STREQ(ParamNames[1][2], "expr");
    EXPECT_EQ(ParamKinds[1][0], 1);
    EXPECT_EQ(ParamKinds[1][2], 2);
    EXPECT_EQ(ParamRangeCodes[1][1], 2);
    EXPECT_EQ(ParamRangeCodes[1][2], 12);
    // An empty name alone does not mark a number as undefined, since command 2 has one and still
    // owns a parameter.
    EXPECT_EQ(ParamCounts[2], 1u);
    // Numbers the list does not define have no name and no parameters.
    for (uint32_t number : {3u, 120u, 255u}) {
        // The slots past the list hold an empty string rather than null, so they can be read as
        // text.
        EXPECT_STREQ(CommandNames[number], "") << number;
        EXPECT_EQ(ParamCounts[number], 0u) << number;
    }
    EXPECT_STREQ(ErrnoTextTable[0], "errno 0");
    // The errno texts follow the command records, so finding the last one at its place shows that
    // the records were walked to their exact end.
    EXPECT_STREQ(ErrnoTextTable[36], "errno 36");
    EXPECT_EQ(KeyIndexMap[0], 3);
    EXPECT_EQ(KeyIndexMap[255], 2);  // 255 + 3, a byte
}

// Every command record, text and the key map must lie inside the file.
TEST_F(CommandList, DamagedListsAreRefusedAndChangeNothing) {
    const std::vector<CommandDef> commands = {{"first", {{"p", 0, 1}}}, {"second", {}}};
    std::vector<uint8_t> whole = CommandListBytes(commands);
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
    };
    std::vector<Row> rows;
    // Two records are announced as three, so the reader would take the texts behind them for a
    // command.
    rows.push_back({"count larger than the records", CommandListBytes(commands, 3)});
    // The largest 32-bit count shows that the reader stops at the end of the file and does not
    // rely on the count.
    rows.push_back({"huge count", CommandListBytes(commands, 0xFFFFFFFF)});
    std::vector<uint8_t> unterminated = whole;
    // The key map is the last 256 bytes of the file, so this removes exactly the map and leaves
    // the records and texts whole.
    unterminated.resize(unterminated.size() - 256);  // no key map
    rows.push_back({"no key map", unterminated});
    std::vector<uint8_t> shortMap = whole;
    shortMap.pop_back();
    rows.push_back({"key map one byte short", shortMap});
    rows.push_back({"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 12)});
    // Starts with an empty file and goes on in steps of 7 bytes, so the cuts fall at varied places
    // in the header, records, texts and map.
    for (size_t cut = 0; cut < whole.size(); cut += 7)
        rows.push_back({"cut", std::vector<uint8_t>(whole.begin(), whole.begin() + cut)});

    for (const Row& row : rows) {
        // Gives every damaged file a fresh start, so the zero count and the unfilled handler table
        // checked below cannot stem from an earlier row.
        SetUp();
        Files()[kCommandDefinitionFileName] = row.file;
        EXPECT_NE(LoadCommandDefinitions(), 0) << row.name << " " << row.file.size();
        EXPECT_EQ(Reported(), Cp932("[vtbin\\vtc.vbn]ファイルを\n読み込めませんでした。")) << row.name;
        EXPECT_EQ(CommandDefinitionCount, 0u) << row.name;
        // SetUp leaves RunUnknownCommand in slot 0, while a good list puts RunNoOperationCommand
        // there, so the slot tells whether the table was touched.
        EXPECT_EQ(CommandHandlerTable[0], RunUnknownCommand) << "the table is filled only from a good list";
    }
}

TEST_F(CommandList, MoreThan256CommandsLoadAndTheFirst256AreKept) {
    // The tables have slots 0 to 255, so records 256 to 299 must be read past without being
    // stored.
    std::vector<CommandDef> commands(300);
    for (size_t k = 0; k < commands.size(); ++k) commands[k].name = "c" + std::to_string(k);
    Files()[kCommandDefinitionFileName] = CommandListBytes(commands);
    ASSERT_EQ(LoadCommandDefinitions(), 0);
    EXPECT_STREQ(CommandNames[255], "c255");
    EXPECT_STREQ(ErrnoTextTable[5], "errno 5") << "the texts behind all 300 records are found";
}

// The engine's handler of every number, as the command table gives it.
TEST_F(CommandList, HandlerTableHoldsTheEngineHandlersByNumber) {
    // Written out by hand so that a change in the engine's table shows up here. The position is
    // the command number, four to a line: the fourth line holds 12 to 15. A name inserted or
    // dropped moves every number after it.
    const char* const expected[121] = {
        "RunNoOperationCommand", "RunLayerImageCommand", "RunImageEditCommand", "RunLayerDeleteCommand",
        "RunLayerInfoCommand", "RunClipboardCopyCommand", "RunClipboardPasteCommand", "RunCsvReadCommand",
        "RunCsvCountCommand", "RunNoOperationCommand", "RunMessageBoxCommand", "RunElseIfCommand",
        "RunEmotePlayerCommand", "RunStopCommand", "RunCommandOptionCommand", "RunReservedCommand15",
        "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand",
        "RunFileCommand", "RunFileQueryCommand", "RunFlashOpenCommand", "RunFlashCloseCommand",
        "RunFlashQueryCommand", "RunDeclareFloatCommand", "RunFontCommand", "RunFontQueryCommand",
        "RunFrameRateCommand", "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand",
        "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand",
        "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand",
        "RunUnknownCommand", "RunUnknownCommand", "RunJumpCommand", "RunCallCommand",
        "RunIfCommand", "RunElseCommand", "RunBlockBreakCommand", "RunBlockRepeatCommand",
        "RunBlockEndCommand", "RunMouseSettingCommand", "RunDeclareIntCommand", "RunEmptyCommand51",
        "RunLabelExistsCommand", "RunAssignCommand", "RunLoadCommand", "RunLoopCommand",
        "RunLoopBreakCommand", "RunLoopContinueCommand", "RunLoopEndCommand", "RunUnknownCommand",
        "RunMathCommand", "RunLayerGeometryCommand", "RunMenuItemCommand", "RunMenuShowCommand",
        "RunMenuDeleteCommand", "RunMenuQueryCommand", "RunReservedCommand66", "RunReservedCommand67",
        "RunReservedCommand68", "RunMouseCommand", "RunMovieCommand", "RunMovieStopCommand",
        "RunMovieQueryCommand", "RunOgvPlayCommand", "RunOgvStopCommand", "RunOgvQueryCommand",
        "RunReservedCommand76", "RunNoOperationCommand", "RunRegistryReadCommand", "RunReturnCommand",
        "RunNoOperationCommand", "RunTextEndCommand", "RunNoOperationCommand", "RunNoOperationCommand",
        "RunNoOperationCommand", "RunUnknownCommand", "RunSaveCommand", "RunClearSaveCacheCommand",
        "RunReservedCommand88", "RunSoundCommand", "RunSoundDeleteCommand", "RunSoundInfoCommand",
        "RunDeclareStringCommand", "RunSystemSettingsCommand", "RunScriptFileInfoCommand", "RunTaskSetupCommand",
        "RunTaskDeleteCommand", "RunTaskInfoCommand", "RunReadTextLinesCommand", "RunReservedCommand99",
        "RunTrayIconCommand", "RunReservedCommand101", "RunVarOperationCommand", "RunVarInfoCommand",
        "RunWaitCommand", "RunWindowSetupCommand", "RunHideWindowCommand", "RunWindowInfoCommand",
        "RunAppendTextCommand", "RunImageSetLoadCommand", "RunImageSetFreeCommand", "RunImageSetInfoCommand",
        "RunAppendValueTextCommand", "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand",
        "RunSystemFunctionCommand", "RunUnknownCommand", "RunUnknownCommand", "RunUnknownCommand",
        "RunUnknownCommand",
    };
    // RunNoOperationCommand counts among the engine's own handlers; only RunUnknownCommand counts
    // as unknown. The two sums, 95 and 26, make up the 121 numbers.
    int own = 0, unknown = 0;
    for (uint32_t number = 0; number < kCommandCount; ++number) {
        EXPECT_STREQ(EngineCommandHandlers[number].name, expected[number]) << number;
        (std::string(expected[number]) == "RunUnknownCommand" ? unknown : own) += 1;
    }
    EXPECT_EQ(own, 95);
    EXPECT_EQ(unknown, 26);

    // The commands have neither names nor parameters, because handlers are chosen by number alone.
    std::vector<CommandDef> commands(121);
    Files()[kCommandDefinitionFileName] = CommandListBytes(commands);
    // Clearing the slots first means that each handler found below was put there by this load and
    // not by SetUp.
    for (CommandHandler& slot : CommandHandlerTable) slot = nullptr;
    ASSERT_EQ(LoadCommandDefinitions(), 0);
    for (uint32_t number = 0; number < kCommandHandlerSlots; ++number) {
        // Numbers past the engine's table count as unknown. That keeps both `expected` and
        // EngineCommandHandlers from being read beyond their ends, since the branches that index
        // the latter are reached only with other names.
        const std::string name = number < kCommandCount ? expected[number] : "RunUnknownCommand";
        const CommandHandler handler = CommandHandlerTable[number];
        ASSERT_NE(handler, nullptr) << number;
        if (name == "RunUnknownCommand") {
            EXPECT_EQ(handler, RunUnknownCommand) << number;
        } else if (name == "RunNoOperationCommand") {
            EXPECT_EQ(handler, RunNoOperationCommand) << number;
        } else if (EngineCommandHandlers[number].handler != nullptr) {
            // A named command must get its own handler when the engine's table has one. When that
            // entry is null, the slot must hold RunUnknownCommand, so a call through the table
            // never meets a null pointer.
            EXPECT_EQ(handler, EngineCommandHandlers[number].handler) << number;
        } else {
            EXPECT_EQ(handler, RunUnknownCommand) << number << " " << name << " is not built yet";
        }
    }
    // The loop would accept RunUnknownCommand for these three if their entries were null, so they
    // are checked by name.
    EXPECT_EQ(CommandHandlerTable[13], RunStopCommand);
    EXPECT_EQ(CommandHandlerTable[14], RunCommandOptionCommand);
    EXPECT_EQ(CommandHandlerTable[15], RunReservedCommand15);
}

// A command number the list defines but the engine has no handler for
// stops the engine with the internal error.
TEST_F(CommandList, NumberWithoutHandlerReportsTheInternalError) {
    std::vector<CommandDef> commands(121);
    Files()[kCommandDefinitionFileName] = CommandListBytes(commands);
    ASSERT_EQ(LoadCommandDefinitions(), 0);
    // 30 is defined by the list but has no handler, 121 is the first number after the list, and
    // 255 is the last slot.
    for (uint32_t number : {30u, 121u, 255u}) {
        // Clears the report and HaltFlag of the previous number, so each call has to stop the
        // engine by itself.
        SetUp();
        Files()[kCommandDefinitionFileName] = CommandListBytes(commands);
        ASSERT_EQ(LoadCommandDefinitions(), 0);
        EXPECT_EQ(CommandHandlerTable[number](), -1) << number;
        EXPECT_EQ(Reported(), "#900050") << number;
        EXPECT_EQ(HaltFlag, 1);
    }
}

}  // namespace
