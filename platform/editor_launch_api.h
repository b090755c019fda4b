// The shell services that start other programs: the user's editor for a
// script file, the settings program.
#pragma once

#include <cstddef>

#include "platform/window_api.h"

namespace platform {

// FindExecutable: the program the system associates with the file, written
// into out (cleared first, at most cap-1 bytes). False when there is none.
bool FindAssociatedProgram(const char* file, char* out, size_t cap);

// ShellExecuteEx of the program with the parameters, shown normally; owner
// may be 0. False when the program cannot be started.
bool StartProgram(WindowHandle owner, const char* program, const char* parameters);

}  // namespace platform
