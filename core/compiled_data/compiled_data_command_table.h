// The engine's handler of every command number, as data: the command list
// gives the commands' names and parameters, never their handlers, so the
// handlers are placed by number. A command whose subsystem is not built yet
// keeps its name here with no function and answers as RunUnknownCommand
// until its subsystem plugs the function in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/command_handler.h"

struct CommandHandlerEntry {
    const char* name;        // the handler's name
    CommandHandler handler;  // none until the subsystem exists
};

// One entry per command number 0..120.
extern const CommandHandlerEntry EngineCommandHandlers[kCommandCount];

// Every slot of CommandHandlerTable := RunUnknownCommand, then the engine's
// handlers by command number.
void FillCommandHandlerTable();
