// The options every native tool answers alike: -h and --help print the
// usage on stdout, --version the tool's version, both exit 0; an option the
// tool does not know is named on stderr with a pointer to --help, exit 2.
#pragma once

#include <cstdio>
#include <string>

#include "tools/common/tool_version.h"

namespace vttools {

inline constexpr int kExitUsage = 2;

// True when `arg` asked for the help or the version (and it is printed).
inline bool AnswerHelpOrVersion(const char* tool, const std::string& arg, const char* usage) {
    if (arg == "-h" || arg == "--help") {
        std::fputs(usage, stdout);
        return true;
    }
    if (arg == "--version") {
        std::printf("%s %s\n", tool, kToolsVersion);
        return true;
    }
    return false;
}

// Names what is wrong with the command line; gives the usage exit code.
inline int RefuseCommandLine(const char* tool, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", tool, message.c_str(), tool);
    return kExitUsage;
}

}  // namespace vttools
