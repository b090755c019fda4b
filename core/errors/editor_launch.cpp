/*
 * Opens the file of the recorded error in the program the system associates with it.
 * OpenErrorFileInEditor joins ExeFolder and ErrorFile, asks the platform for the program, reduces
 * that to a file name and lets BuildEditorParameters pick the matching rule from KnownEditors.
 * ErrorFile and ErrorLine must therefore be set before the call.
 */
#include "core/errors/editor_launch.h"

#include <cstdio>
#include <cstring>

#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/files/paths.h"
#include "core/sjis.h"
#include "core/errors/typed_format.h"
#include "platform/editor_launch_api.h"

const EditorParameterRule KnownEditors[kKnownEditorCount] = {
    {"apsaly.exe", " /j%d %s"},
    {"EmEditor.exe", " %c%s%c /l %d"},
    {"Ginnie.exe", " %c%s%c /r%d"},
    {"GinnieFE.exe", " %c%s%c /r%d"},
    {"Jcref.exe", " %c%s%c /r%d"},
    {"JmEdit2.exe", " %c%s%c/%d"},
    {"K2Editor.exe", " %s /j%d"},
    {"MIW.exe", " %c%s+%d%c"},
    {"oseditor2.exe", " /j%d %s"},
    {"otbedit.exe", " %s /r%d"},
    {"QXW32.exe", " -J%d %c%s%c"},
    {"tepa.exe", " /j%d %c%s%c"},
    {"TeraPad.exe", " /jl=%d %s"},
    {"whinny.exe", " %c%s/%d%c"},
    {"WZEDITOR.exe", " %s /j%d"},
    {"sakura.exe", " %c%s%c -Y=%d"},
    {"hidemaru.exe", " /j%d %c%s%c"},
};
const char kOtherEditorParameters[] = " %s";

namespace {

constexpr size_t kProgramBytes = 264;

bool SameIgnoringAsciiCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Unsigned bytes keep Shift-JIS values above 0x7F out of the A to Z ranges whatever the
        // sign of char.
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

bool GetFileNamePart(char* out, size_t cap, const char* path) {
    if (cap == 0) return false;
    out[0] = '\0';
    size_t start = 0;
    size_t length = 0;
    for (const char* p = path; *p != '\0';) {
        size_t n = SjisCharLength(p);
        // Only one-byte characters count as separators, since the second byte of a Shift-JIS
        // character can have the value of '\'. For "C:\a\b.ss" start ends at 5 and length at 9,
        // which leaves "b.ss".
        if (n == 1 && (*p == '\\' || *p == '/')) start = static_cast<size_t>(p - path) + 1;
        p += n;
        length = static_cast<size_t>(p - path);
    }
    // Nothing follows the last separator, or the path is empty; out already holds "".
    if (start >= length) return false;
    CopySjisBounded(out, cap, path + start, length - start);
    return true;
}

size_t BuildEditorParameters(char* out, size_t cap, const char* programFileName, const char* path, int32_t line) {
    const char* parameters = kOtherEditorParameters;
    for (const EditorParameterRule& rule : KnownEditors) {
        if (SameIgnoringAsciiCase(programFileName, rule.program)) {
            parameters = rule.parameters;
            break;
        }
    }
    // The rules give their conversions in differing orders; each kind of
    // conversion takes one kind of value.
    FormatArg args[4];
    // Walks the rule once to line the values up with its conversions. " /j%d %s" gives line, path;
    // " %c%s%c /r%d" gives quote, path, quote, line, which fills all four places.
    size_t count = 0;
    for (const char* p = parameters; *p != '\0' && count < 4; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == 'c') args[count++] = MakeFormatArg('"');
        else if (*p == 's') args[count++] = MakeFormatArg(path);
        else if (*p == 'd') args[count++] = MakeFormatArg(line);
    }
    return FormatTyped(out, cap, parameters, args, count);
}

void OpenErrorFileInEditor() {
    char path[2 * kPathBytes];
    int n = std::snprintf(path, sizeof path, "%s%s", ExeFolder, ErrorFile);
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;  // a cut path would name another file

    char program[kProgramBytes] = {};
    platform::FindAssociatedProgram(path, program, sizeof program);
    size_t length = std::strlen(program);
    // Removes one trailing space from the program path, so a result of a single space counts as no
    // program below.
    if (length > 0 && program[length - 1] == ' ') program[length - 1] = '\0';
    if (program[0] == '\0') return;

    char name[kProgramBytes];
    // The name buffer is as large as the program buffer, so the name is not cut. If there is no
    // file name part it is "", which matches no rule and selects kOtherEditorParameters.
    GetFileNamePart(name, sizeof name, program);
    char parameters[3 * kPathBytes];
    BuildEditorParameters(parameters, sizeof parameters, name, path, ErrorLine);
    platform::StartProgram(MainWindow, program, parameters);
}
