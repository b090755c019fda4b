// Stand-ins for what error reporting and the debug log need from the system:
// the error dialog, the shell's editor launch, appended files and the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/error_dialog_api.h"
#include "platform/log_file_api.h"

struct FakeErrorDialog {
    uintptr_t owner;
    std::string caption;
    std::string text;  // as given to the edit control
    platform::EditorButtonState editor;
};

struct FakeStartedProgram {
    uintptr_t owner;
    std::string program;
    std::string parameters;
};

struct FakeErrorPlatform {
    std::vector<FakeErrorDialog> dialogs;
    // Runs while a dialog is open, before it is ended with its quit button.
    std::function<void()> whileDialogOpen;
    // Presses of the editor button, made before the dialog is ended.
    int editorPresses = 0;

    // File -> what FindExecutable answers for it (may end in a blank).
    std::map<std::string, std::string> associations;
    std::vector<std::string> programLookups;
    std::vector<FakeStartedProgram> started;

    // Path -> content. DeleteFileAt (file_api.h) removes a file here too.
    std::map<std::string, std::string> files;
    std::set<std::string> unwritable;
    size_t appendCalls = 0;
};

FakeErrorPlatform& ErrorFake();
void ResetErrorFake();
// The file store with every deletion made so far applied.
const std::map<std::string, std::string>& FakeFiles();
