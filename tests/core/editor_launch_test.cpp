/*
 * Checks how the engine opens a text editor at a given line of a file. GetFileNamePart cuts the
 * program's name out of its path, and BuildEditorParameters compares such a name with the known
 * editors to choose the form of the command line. An unknown program gets only the path, without
 * the line number.
 */
#include "core/errors/editor_launch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Parameters(const char* program, const char* path, int32_t line) {
    char out[1024];
    BuildEditorParameters(out, sizeof out, program, path, line);
    return out;
}

TEST(EditorParameters, EachKnownEditorOpensAtTheLine) {
    const char* path = "c:\\game\\s\\a.txt";
    const std::string q = "\"";
    const std::string p = path;
    struct Row {
        const char* program;
        std::string expected;
    };
    // The expected texts differ in small ways that matter: some editors take the path unquoted,
    // and MIW and whinny want the line number inside the quotes. Each text begins with a space.
    const Row rows[] = {
        {"apsaly.exe", " /j27 " + p},
        {"EmEditor.exe", " " + q + p + q + " /l 27"},
        {"Ginnie.exe", " " + q + p + q + " /r27"},
        {"GinnieFE.exe", " " + q + p + q + " /r27"},
        {"Jcref.exe", " " + q + p + q + " /r27"},
        {"JmEdit2.exe", " " + q + p + q + "/27"},
        {"K2Editor.exe", " " + p + " /j27"},
        {"MIW.exe", " " + q + p + "+27" + q},
        {"oseditor2.exe", " /j27 " + p},
        {"otbedit.exe", " " + p + " /r27"},
        {"QXW32.exe", " -J27 " + q + p + q},
        {"tepa.exe", " /j27 " + q + p + q},
        {"TeraPad.exe", " /jl=27 " + p},
        {"whinny.exe", " " + q + p + "/27" + q},
        {"WZEDITOR.exe", " " + p + " /j27"},
        {"sakura.exe", " " + q + p + q + " -Y=27"},
        {"hidemaru.exe", " /j27 " + q + p + q},
        // Names compare without ASCII case.
        {"SAKURA.EXE", " " + q + p + q + " -Y=27"},
        {"miw.EXE", " " + q + p + "+27" + q},
        // Any other program gets the path alone.
        {"notepad.exe", " " + p},
        {"sakura.exe.bak", " " + p},
        {"", " " + p},
    };
    // The first seventeen rows are one for each known editor. A change in their number stops the
    // build here until the table is brought up to date.
    static_assert(kKnownEditorCount == 17);
    for (const Row& row : rows) EXPECT_EQ(Parameters(row.program, path, 27), row.expected) << row.program;
}

TEST(EditorParameters, APercentInThePathIsText) {
    // The path must never serve as a format string: the %s and %d in it have to arrive as written.
    EXPECT_EQ(Parameters("sakura.exe", "c:\\100%s\\%d.txt", 5), " \"c:\\100%s\\%d.txt\" -Y=5");
}

// Both kinds of slash separate and the last one counts. Without a separator the whole text is the
// name; with nothing behind the last one the result is false and the output is an empty string.
TEST(EditorParameters, FileNamePart) {
    struct Row {
        const char* path;
        bool found;
        const char* name;
    };
    const Row rows[] = {
        {"C:\\Tools\\sakura.exe", true, "sakura.exe"},
        {"C:/Tools/miw.exe", true, "miw.exe"},
        {"C:\\Tools/x\\tepa.exe", true, "tepa.exe"},
        {"sakura.exe", true, "sakura.exe"},
        {"", false, ""},
        {"C:\\Tools\\", false, ""},
        // "表" ends in byte 0x5C: it is not a separator.
        {"C:\\\x95\x5c\\\x95\x5c.exe", true, "\x95\x5c.exe"},
        {"C:\\\x95\x5c", true, "\x95\x5c"},
    };
    for (const Row& row : rows) {
        char out[64];
        EXPECT_EQ(GetFileNamePart(out, sizeof out, row.path), row.found) << row.path;
        EXPECT_STREQ(out, row.name) << row.path;
    }
}

}  // namespace
