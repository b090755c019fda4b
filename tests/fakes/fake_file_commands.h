// Native stand-ins for the file commands' system calls and the script's
// dialogs. Files live on the fake disk (fake_files.h); program starts, the
// associated-program query, the input box, the clipboard and the cursor
// show count are recorded and answered from this state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProgramStart {
    uintptr_t owner;
    std::string file;
    std::string parameters;
    bool wait;
};

struct InputBoxCall {
    uintptr_t owner;
    std::string caption;
    std::string prompt;
    std::string defaultText;
    int32_t maxLength;
};

struct FakeUserSystem {
    std::vector<ProgramStart> programStarts;
    intptr_t programInstance = 42;  // what ShellExecuteExA reports
    std::string executable;         // what FindExecutableA writes (raw 264 bytes at most)
    std::vector<InputBoxCall> inputBoxes;
    std::string typedText;          // typed into the input box before OK
    intptr_t inputBoxResult = 1;    // -1: the dialog does not open
    bool clipboardHasText = false;
    std::string clipboard;          // may hold bytes behind a zero
    bool clipboardRefuses = false;
    bool clipboardOutOfMemory = false;
};

FakeUserSystem& FakeUser();
void ResetFakeUser();
