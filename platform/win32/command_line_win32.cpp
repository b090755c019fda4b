#include <stdlib.h>

#include "platform/command_line_api.h"

namespace platform {

// The runtime's start-up code splits the command line into __argc/__argv
// for GUI programs as for console ones.
size_t CommandLineArgCount() { return __argc > 0 && __argv != nullptr ? static_cast<size_t>(__argc) : 0; }

const char* CommandLineArg(size_t index) {
    if (index >= CommandLineArgCount() || __argv[index] == nullptr) return "";
    return __argv[index];
}

}  // namespace platform
