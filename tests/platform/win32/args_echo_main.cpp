// A windowed program that copies its command line as the engine does and
// writes what it got to "args.txt" in its current folder: the count, then
// the nine entries, one per line.
#include <windows.h>

#include <cstdio>

#include "core/startup/script_args.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CopyCommandLineArgs();
    std::FILE* out = std::fopen("args.txt", "wb");
    if (out == nullptr) return 1;
    std::fprintf(out, "%d\n", static_cast<int>(ScriptArgCount));
    for (const std::string& arg : ScriptArgs) std::fprintf(out, "%s\n", arg.c_str());
    std::fclose(out);
    return 0;
}
