// Opening the script of the shown error in the user's text editor, at the
// error line when the editor is one the engine knows.
#pragma once

#include <cstddef>
#include <cstdint>

struct EditorParameterRule {
    const char* program;  // file name of the editor, compared without ASCII case
    // %c a double quote, %s the script path, %d the line, in the order given
    const char* parameters;
};

inline constexpr size_t kKnownEditorCount = 17;
extern const EditorParameterRule KnownEditors[kKnownEditorCount];
// For any other program: the path alone.
extern const char kOtherEditorParameters[];

// The part of path after its last '\' or '/' (Shift-JIS aware). An empty
// path, or one ending in a separator, gives "" and false.
bool GetFileNamePart(char* out, size_t cap, const char* path);

// The parameters for the editor whose file name is given, opening path at
// line. Returns the length written into out (cut at cap-1 bytes).
size_t BuildEditorParameters(char* out, size_t cap, const char* programFileName, const char* path, int32_t line);

// The error dialog's editor button: ExeFolder + ErrorFile in the program the
// system associates with it; nothing opens when there is none.
void OpenErrorFileInEditor();
