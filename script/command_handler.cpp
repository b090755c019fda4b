/*
 * Holds the handler table and the parameter definitions, both indexed by command number, and the
 * handlers for unknown, do-nothing and stop commands. A static object points every slot at
 * RunUnknownCommand during start-up, which overwrites anything installed earlier, so real handlers
 * must be filled in afterwards. Definition pointers are null until loaded and again after a clear.
 */
#include "script/command_handler.h"

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "script/arguments.h"
#include "script/script_errors.h"

CommandHandler CommandHandlerTable[kCommandHandlerSlots];
uint8_t CommandOptionBytes[kCommandOptionBytes];

const char* CommandNames[kCommandHandlerSlots];
uint32_t ParamCounts[kCommandHandlerSlots];
const char* const* ParamNames[kCommandHandlerSlots];
const uint8_t* ParamKinds[kCommandHandlerSlots];
const uint8_t* ParamRangeCodes[kCommandHandlerSlots];
uint32_t CommandDefinitionCount = 0;
uint32_t CommandDefinitionGeneration = 0;

namespace {

// The table is never left with an empty slot, even before start-up fills it.
struct TableInitialiser {
    TableInitialiser() { ResetCommandHandlerTable(); }
} tableInitialiser;

}  // namespace

void ResetCommandHandlerTable() {
    for (CommandHandler& slot : CommandHandlerTable) slot = RunUnknownCommand;
}

void ClearCommandDefinitions() {
    for (uint32_t i = 0; i < kCommandHandlerSlots; ++i) {
        CommandNames[i] = nullptr;
        ParamCounts[i] = 0;
        ParamNames[i] = nullptr;
        ParamKinds[i] = nullptr;
        ParamRangeCodes[i] = nullptr;
    }
    CommandDefinitionCount = 0;
    // Tells holders of data derived from the old definitions to work it out again.
    ++CommandDefinitionGeneration;
}

int32_t RunUnknownCommand() {
    ReportErrorPlain(kErrorUnknownCommand, 1);
    return -1;
}

int32_t RunNoOperationCommand() { return 0; }

int32_t RunStopCommand() {
    // Fetched first, so a failed argument leaves RelaunchFlag as it was. A value of 256 stores 0.
    if (FetchCommandArguments(13) != 0) return -1;
    if (ArgGiven(0)) RelaunchFlag = static_cast<uint8_t>(ArgValue(0, 0));
    HaltFlag = 1;
    return 0;
}
