/*
 * Copies the command line into a fixed table that scripts read, dropping arguments beyond the
 * eighth.
 */
#include "core/startup/script_args.h"

#include <vector>

#include "platform/command_line_api.h"

std::string ScriptArgs[kScriptArgMax + 1];
int32_t ScriptArgCount = 0;

void CopyScriptArgs(const char* const* args, size_t count) {
    size_t arguments = count > 0 ? count - 1 : 0;
    if (arguments > kScriptArgMax) arguments = kScriptArgMax;
    ScriptArgCount = static_cast<int32_t>(arguments);
    // Writes all nine entries, so a repeated call leaves no old text. With a count of 0, args is
    // not read at all.
    for (size_t i = 0; i <= kScriptArgMax; ++i) ScriptArgs[i] = i <= arguments && i < count ? args[i] : "";
}

void CopyCommandLineArgs() {
    std::vector<const char*> args;
    for (size_t i = 0, n = platform::CommandLineArgCount(); i < n; ++i) args.push_back(platform::CommandLineArg(i));
    CopyScriptArgs(args.data(), args.size());
}
