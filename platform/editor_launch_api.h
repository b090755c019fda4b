// The shell services that open a script file in the user's editor.
#pragma once

#include <cstddef>

#include "platform/window_api.h"

namespace platform {

// FindExecutable: the program the system associates with the file, written
// into out (cleared first, at most cap-1 bytes). False when there is none.
bool FindAssociatedProgram(const char* file, char* out, size_t cap);

// ShellExecuteEx of the program with the parameters, shown normally.
bool StartProgram(WindowHandle owner, const char* program, const char* parameters);

}  // namespace platform
