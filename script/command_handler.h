// The command handlers: one function per command number, called with no
// arguments. Only the low byte of the result counts: 0 goes on with the
// task's next instruction, anything else ends the task's turn for this pass
// (-1 after a reported error). A handler finds its instruction through
// CurrentTask and CurrentInstruction (script/task_runner.h).
//
// The command list loader fills CommandHandlerTable with the engine's own
// handlers by command number before the first script file loads; the script
// loader copies each instruction's handler out of it. The table covers every
// number an instruction byte can hold; numbers without a handler of their own
// keep RunUnknownCommand.
#pragma once

#include <cstdint>

using CommandHandler = int32_t (*)();

// Command numbers the command list defines.
inline constexpr uint32_t kCommandCount = 121;
// Every value of an instruction's command byte has a slot.
inline constexpr uint32_t kCommandHandlerSlots = 256;
// One option byte per command number 1..121 (command 14 sets them).
inline constexpr uint32_t kCommandOptionBytes = 128;

extern CommandHandler CommandHandlerTable[kCommandHandlerSlots];
extern uint8_t CommandOptionBytes[kCommandOptionBytes];

// Every slot back to RunUnknownCommand (done once at start-up as well).
void ResetCommandHandlerTable();

// The handler of a command number without one of its own: reports 900050
// (fatal, no location) and returns -1.
int32_t RunUnknownCommand();
// Does nothing and returns 0 (commands 0, 9, 77, 80, 82, 83, 84 and the
// evaluator's ',' opcode).
int32_t RunNoOperationCommand();
// Command 13: parameter 0, when given, sets RelaunchFlag to its low byte;
// HaltFlag := 1; returns 0.
int32_t RunStopCommand();

// The parameter definitions of the command list, by command number (filled
// by the command list loader; entries of numbers the list does not define
// stay empty: no name, no parameters). ParamKinds and ParamRangeCodes have
// ParamCounts[n] entries each.
inline constexpr uint8_t kParamKindNumber = 0;  // evaluated to i64
inline constexpr uint8_t kParamKindText = 1;    // evaluated into the slot's text buffer
inline constexpr uint8_t kParamKindRaw = 2;     // not evaluated: the handler gets the expression

extern const char* CommandNames[kCommandHandlerSlots];
extern uint32_t ParamCounts[kCommandHandlerSlots];
extern const char* const* ParamNames[kCommandHandlerSlots];
extern const uint8_t* ParamKinds[kCommandHandlerSlots];
extern const uint8_t* ParamRangeCodes[kCommandHandlerSlots];
// Number of commands the loaded command list defines (0 before it loads).
extern uint32_t CommandDefinitionCount;

// Forgets the definitions (the arrays themselves belong to the loader).
void ClearCommandDefinitions();
// Counts the clears: what was worked out from the definitions before the
// last one no longer holds.
extern uint32_t CommandDefinitionGeneration;

// A command's and a parameter's names for reports ("" when the command list
// does not name them).
inline const char* CommandNameOf(uint8_t command) {
    return CommandNames[command] != nullptr ? CommandNames[command] : "";
}
inline const char* ParamNameOf(uint8_t command, uint32_t id) {
    return (ParamNames[command] != nullptr && id < ParamCounts[command] && ParamNames[command][id] != nullptr)
               ? ParamNames[command][id]
               : "";
}
