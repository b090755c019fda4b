/*
 * Turns the module file name into the engine's path strings. BuildEnginePaths copies and
 * lower-cases the full name, cuts it behind its last separator, and derives the two colon forms
 * from those results, so its steps must keep their order. InitPaths runs it on the real module
 * name and then asks the platform for the special folders.
 */
#include "core/files/paths.h"

#include <cstring>

#include "core/sjis.h"
#include "platform/process_api.h"

char ExePath[kPathBytes];
char ExeFolder[kPathBytes];
char InstanceName[kPathBytes];
char FolderName[kPathBytes];
char AppDataFolder[kPathBytes];
char DocumentsFolder[kPathBytes];
char WorkFolder[kPathBytes];

namespace {

// Length of the drive and folder part: everything up to and including the
// last single-byte separator.
size_t FolderPartLength(const char* path) {
    size_t end = 0;
    for (size_t i = 0; path[i] != '\0';) {
        // A two-byte character can have 0x5C, the code of '\', as its second byte, so the scan
        // steps by whole characters.
        size_t n = SjisCharLength(path + i);
        if (n == 1 && (path[i] == '\\' || path[i] == '/')) end = i + 1;
        i += n;
    }
    if (end == 0 && path[0] != '\0' && path[1] == ':') end = 2;  // "c:name"
    return end;
}

}  // namespace

void BuildEnginePaths(const char* moduleName) {
    CopySjisBounded(ExePath, kPathBytes, moduleName, std::strlen(moduleName));
    LowerAsciiSjis(ExePath);

    // One byte is kept free for the closing separator.
    CopySjisBounded(ExeFolder, kPathBytes - 1, ExePath, FolderPartLength(ExePath));
    ReplaceByteSjis(ExeFolder, '/', '\\');
    const char* last = LastSjisChar(ExeFolder);
    bool endsWithSeparator = last != nullptr && last[0] == '\\' && last[1] == '\0';
    if (!endsWithSeparator) std::strcat(ExeFolder, "\\");

    // For "c:\game\a.exe", InstanceName becomes "c::game:a.exe" and FolderName "c::game:".
    std::strcpy(InstanceName, ExePath);
    ReplaceByteSjis(InstanceName, '\\', ':');
    std::strcpy(FolderName, ExeFolder);
    ReplaceByteSjis(FolderName, '\\', ':');
}

void InitPaths() {
    char module[kPathBytes] = {};
    platform::GetModulePath(module, sizeof module);
    BuildEnginePaths(module);
    platform::GetSpecialFolderPath(platform::SpecialFolder::AppData, AppDataFolder, kPathBytes);
    platform::GetSpecialFolderPath(platform::SpecialFolder::Documents, DocumentsFolder, kPathBytes);
}
