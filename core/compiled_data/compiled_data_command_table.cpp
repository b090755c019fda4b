/*
 * Binds each command number to the engine function that runs it. The position of a row in
 * EngineCommandHandlers is the command number, and FillCommandHandlerTable copies the functions of
 * the rows into the shared CommandHandlerTable. LoadCommandDefinitions runs that fill after the
 * command list has been parsed and published, so a list that cannot be read or does not fit leaves
 * the handler table as it was. Nothing but the number joins a row here to a definition in the
 * list. A handler such as RunCommandOptionCommand fetches its arguments under its own fixed
 * number, 14, so its row has to stay at that position.
 */
#include "core/compiled_data/compiled_data_command_table.h"

#include "core/compiled_data/compiled_data_commands.h"
#include "core/frame_rate_command.h"
#include "image/edit/image_edit_command.h"
#include "image/layer_commands/layer_image_command.h"
#include "image/image_sets/image_set_commands.h"
#include "image/text/font_commands.h"
#include "render/layers/layer_delete.h"
#include "render/layers/layer_info_command.h"
#include "render/cursor/mouse_commands.h"
#include "render/menus/menu_commands.h"
#include "render/emote/emote_command.h"
#include "render/window/window_commands.h"
#include "script/assign_command.h"
#include "script/commands/layer_geometry_command.h"
#include "script/commands/math_command.h"
#include "script/commands/task_commands.h"
#include "script/commands/variable_commands.h"
#include "script/dialogs/dialog_commands.h"
#include "script/file_commands/file_commands.h"
#include "script/flow_commands.h"
#include "script/text/message_text.h"
#include "script/text_files/text_file_commands.h"
#include "script/save_data/save_command.h"
#include "script/save_data/save_loader.h"
#include "script/settings/settings_commands.h"
#include "script/system_functions/system_functions.h"
#include "script/variables.h"
#include "sound/commands/sound_commands.h"
#include "sound/movies/flash_host.h"
#include "sound/movies/theora_movie.h"
#include "sound/movies/window_movie.h"

// Numbers 0, 9, 77, 80, 82, 83 and 84 do nothing; the 26 numbers named
// RunUnknownCommand have no command and report an internal error. A later
// subsystem replaces nullptr by its handler.
const CommandHandlerEntry EngineCommandHandlers[kCommandCount] = {
    {"RunNoOperationCommand", RunNoOperationCommand},  // 0
    {"RunLayerImageCommand", RunLayerImageCommand},  // 1
    {"RunImageEditCommand", RunImageEditCommand},  // 2
    {"RunLayerDeleteCommand", RunLayerDeleteCommand},  // 3
    {"RunLayerInfoCommand", RunLayerInfoCommand},  // 4
    {"RunClipboardCopyCommand", RunClipboardCopyCommand},  // 5
    {"RunClipboardPasteCommand", RunClipboardPasteCommand},  // 6
    {"RunCsvReadCommand", RunCsvReadCommand},  // 7
    {"RunCsvCountCommand", RunCsvCountCommand},  // 8
    {"RunNoOperationCommand", RunNoOperationCommand},  // 9
    {"RunMessageBoxCommand", RunMessageBoxCommand},  // 10
    {"RunElseIfCommand", RunElseIfCommand},  // 11
    {"RunEmotePlayerCommand", RunEmotePlayerCommand},  // 12
    {"RunStopCommand", RunStopCommand},  // 13
    {"RunCommandOptionCommand", RunCommandOptionCommand},  // 14
    {"RunReservedCommand15", RunReservedCommand15},  // 15
    {"RunUnknownCommand", RunUnknownCommand},  // 16
    {"RunUnknownCommand", RunUnknownCommand},  // 17
    {"RunUnknownCommand", RunUnknownCommand},  // 18
    {"RunUnknownCommand", RunUnknownCommand},  // 19
    {"RunFileCommand", RunFileCommand},  // 20
    {"RunFileQueryCommand", RunFileQueryCommand},  // 21
    {"RunFlashOpenCommand", RunFlashOpenCommand},  // 22
    {"RunFlashCloseCommand", RunFlashCloseCommand},  // 23
    {"RunFlashQueryCommand", RunFlashQueryCommand},  // 24
    {"RunDeclareFloatCommand", RunDeclareFloatCommand},  // 25
    {"RunFontCommand", RunFontCommand},  // 26
    {"RunFontQueryCommand", RunFontQueryCommand},  // 27
    {"RunFrameRateCommand", RunFrameRateCommand},  // 28
    {"RunUnknownCommand", RunUnknownCommand},  // 29
    {"RunUnknownCommand", RunUnknownCommand},  // 30
    {"RunUnknownCommand", RunUnknownCommand},  // 31
    {"RunUnknownCommand", RunUnknownCommand},  // 32
    {"RunUnknownCommand", RunUnknownCommand},  // 33
    {"RunUnknownCommand", RunUnknownCommand},  // 34
    {"RunUnknownCommand", RunUnknownCommand},  // 35
    {"RunUnknownCommand", RunUnknownCommand},  // 36
    {"RunUnknownCommand", RunUnknownCommand},  // 37
    {"RunUnknownCommand", RunUnknownCommand},  // 38
    {"RunUnknownCommand", RunUnknownCommand},  // 39
    {"RunUnknownCommand", RunUnknownCommand},  // 40
    {"RunUnknownCommand", RunUnknownCommand},  // 41
    {"RunJumpCommand", RunJumpCommand},  // 42
    {"RunCallCommand", RunCallCommand},  // 43
    {"RunIfCommand", RunIfCommand},  // 44
    {"RunElseCommand", RunElseCommand},  // 45
    {"RunBlockBreakCommand", RunBlockBreakCommand},  // 46
    {"RunBlockRepeatCommand", RunBlockRepeatCommand},  // 47
    {"RunBlockEndCommand", RunBlockEndCommand},  // 48
    {"RunMouseSettingCommand", RunMouseSettingCommand},  // 49
    {"RunDeclareIntCommand", RunDeclareIntCommand},  // 50
    {"RunEmptyCommand51", RunEmptyCommand51},  // 51
    {"RunLabelExistsCommand", RunLabelExistsCommand},  // 52
    {"RunAssignCommand", RunAssignCommand},  // 53
    {"RunLoadCommand", RunLoadCommand},  // 54
    {"RunLoopCommand", RunLoopCommand},  // 55
    {"RunLoopBreakCommand", RunLoopBreakCommand},  // 56
    {"RunLoopContinueCommand", RunLoopContinueCommand},  // 57
    {"RunLoopEndCommand", RunLoopEndCommand},  // 58
    {"RunUnknownCommand", RunUnknownCommand},  // 59
    {"RunMathCommand", RunMathCommand},  // 60
    {"RunLayerGeometryCommand", RunLayerGeometryCommand},  // 61
    {"RunMenuItemCommand", RunMenuItemCommand},  // 62
    {"RunMenuShowCommand", RunMenuShowCommand},  // 63
    {"RunMenuDeleteCommand", RunMenuDeleteCommand},  // 64
    {"RunMenuQueryCommand", RunMenuQueryCommand},  // 65
    {"RunReservedCommand66", RunReservedCommand66},  // 66
    {"RunReservedCommand67", RunReservedCommand67},  // 67
    {"RunReservedCommand68", RunReservedCommand68},  // 68
    {"RunMouseCommand", RunMouseCommand},  // 69
    {"RunMovieCommand", RunMovieCommand},  // 70
    {"RunMovieStopCommand", RunMovieStopCommand},  // 71
    {"RunMovieQueryCommand", RunMovieQueryCommand},  // 72
    {"RunOgvPlayCommand", RunOgvPlayCommand},  // 73
    {"RunOgvStopCommand", RunOgvStopCommand},  // 74
    {"RunOgvQueryCommand", RunOgvQueryCommand},  // 75
    {"RunReservedCommand76", RunReservedCommand76},  // 76
    {"RunNoOperationCommand", RunNoOperationCommand},  // 77
    {"RunRegistryReadCommand", RunRegistryReadCommand},  // 78
    {"RunReturnCommand", RunReturnCommand},  // 79
    {"RunNoOperationCommand", RunNoOperationCommand},  // 80
    {"RunTextEndCommand", RunTextEndCommand},  // 81
    {"RunNoOperationCommand", RunNoOperationCommand},  // 82
    {"RunNoOperationCommand", RunNoOperationCommand},  // 83
    {"RunNoOperationCommand", RunNoOperationCommand},  // 84
    {"RunUnknownCommand", RunUnknownCommand},  // 85
    {"RunSaveCommand", RunSaveCommand},  // 86
    {"RunClearSaveCacheCommand", RunClearSaveCacheCommand},  // 87
    {"RunReservedCommand88", RunReservedCommand88},  // 88
    {"RunSoundCommand", RunSoundCommand},  // 89
    {"RunSoundDeleteCommand", RunSoundDeleteCommand},  // 90
    {"RunSoundInfoCommand", RunSoundInfoCommand},  // 91
    {"RunDeclareStringCommand", RunDeclareStringCommand},  // 92
    {"RunSystemSettingsCommand", RunSystemSettingsCommand},  // 93
    {"RunScriptFileInfoCommand", RunScriptFileInfoCommand},  // 94
    {"RunTaskSetupCommand", RunTaskSetupCommand},  // 95
    {"RunTaskDeleteCommand", RunTaskDeleteCommand},  // 96
    {"RunTaskInfoCommand", RunTaskInfoCommand},  // 97
    {"RunReadTextLinesCommand", RunReadTextLinesCommand},  // 98
    {"RunReservedCommand99", RunReservedCommand99},  // 99
    {"RunTrayIconCommand", RunTrayIconCommand},  // 100
    {"RunReservedCommand101", RunReservedCommand101},  // 101
    {"RunVarOperationCommand", RunVarOperationCommand},  // 102
    {"RunVarInfoCommand", RunVarInfoCommand},  // 103
    {"RunWaitCommand", RunWaitCommand},  // 104
    {"RunWindowSetupCommand", RunWindowSetupCommand},  // 105
    {"RunHideWindowCommand", RunHideWindowCommand},  // 106
    {"RunWindowInfoCommand", RunWindowInfoCommand},  // 107
    {"RunAppendTextCommand", RunAppendTextCommand},  // 108
    {"RunImageSetLoadCommand", RunImageSetLoadCommand},  // 109
    {"RunImageSetFreeCommand", RunImageSetFreeCommand},  // 110
    {"RunImageSetInfoCommand", RunImageSetInfoCommand},  // 111
    {"RunAppendValueTextCommand", RunAppendValueTextCommand},  // 112
    {"RunUnknownCommand", RunUnknownCommand},  // 113
    {"RunUnknownCommand", RunUnknownCommand},  // 114
    {"RunUnknownCommand", RunUnknownCommand},  // 115
    {"RunSystemFunctionCommand", RunSystemFunctionCommand},  // 116
    {"RunUnknownCommand", RunUnknownCommand},  // 117
    {"RunUnknownCommand", RunUnknownCommand},  // 118
    {"RunUnknownCommand", RunUnknownCommand},  // 119
    {"RunUnknownCommand", RunUnknownCommand},  // 120
};

// Works in two passes, the filler first and the rows second, so no slot keeps a value from an
// earlier fill and a repeated call gives the same table again. The size of the loaded list plays
// no part: a number the list does not define still gets its function. The name string of a row is
// not read here, so changing it alone does not change what runs. Edit a row in place: inserting
// one before row 52 and dropping a later one to keep the count would make number 53 run
// RunLabelExistsCommand and 54 run RunAssignCommand.
void FillCommandHandlerTable() {
    // The loop runs over the whole array instead of the first kCommandCount entries, so a slot
    // past the last row, such as 121 if the table has one, also holds a function that can be
    // called. Such slots are written by this pass alone. It has to come first: run after the other
    // pass, it would replace every engine handler by RunUnknownCommand. The loop variable is a
    // reference because a copy would leave the table itself unchanged.
    for (CommandHandler& slot : CommandHandlerTable) slot = RunUnknownCommand;
    // The number indexes both arrays, so CommandHandlerTable needs at least kCommandCount slots. A
    // row with a null handler is skipped, and its slot keeps RunUnknownCommand from the pass above
    // instead of becoming null. The same covers a raised kCommandCount without new rows: the
    // language fills the rest of EngineCommandHandlers with null names and null handlers, while
    // more rows than kCommandCount do not compile. For example, slot 53 changes to
    // RunAssignCommand, slot 9 to RunNoOperationCommand, and slot 59 is written with the value it
    // already has, because its row names RunUnknownCommand itself.
    for (uint32_t number = 0; number < kCommandCount; ++number)
        if (EngineCommandHandlers[number].handler != nullptr)
            CommandHandlerTable[number] = EngineCommandHandlers[number].handler;
}
