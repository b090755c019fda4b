// The program's command line as the C runtime splits it for main(): blanks
// separate arguments, double quotes group them, and entry 0 is the program
// path as it was typed.
#pragma once

#include <cstddef>

namespace platform {

size_t CommandLineArgCount();
// Entry `index` below CommandLineArgCount(); never null.
const char* CommandLineArg(size_t index);

}  // namespace platform
