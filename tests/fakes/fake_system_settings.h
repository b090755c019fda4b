// Native stand-ins for the system settings' calls: a registry in memory,
// disk and account answers, the pickers and the text-edit dialog answered
// from this state, and records of the tray icon, menus, edit box and
// program starts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TrayCall {
    uint32_t action;  // 0 add, 1 modify, 2 delete
    uintptr_t owner;
    uintptr_t icon;
    std::string tip;
};

struct FakeSystemSettings {
    // (root, key) -> value name -> data; the view a read or delete used.
    std::map<std::pair<uint32_t, std::string>, std::map<std::string, std::string>> registry;
    std::vector<std::string> registryCalls;  // "read 1 Software\\x name", "delvalue ...", "delkey ..."
    int64_t diskFree = 0;
    std::string diskRootAsked;
    uint8_t administrator = 1;
    std::vector<bool> adminByOrdinal;
    std::string windowsFolder = "C:\\windows";
    std::vector<std::string> currentFolders;
    // Dialogs: what the player picks; false/empty = Cancel.
    bool saveChosen = false;
    std::string savePath;
    std::string saveStart, saveTitle, saveFilter;
    size_t saveCap = 0;
    std::string folderChosen;
    std::string folderStart, folderTitle;
    intptr_t editDialogResult = 1;  // -1 does not open
    std::string editTyped;
    std::string editInitial;
    // Child edit box.
    uintptr_t nextWindow = 900;
    std::vector<std::string> editBoxCalls;
    std::map<uintptr_t, std::string> controlTexts;
    std::vector<uintptr_t> deletedFonts;
    std::vector<std::pair<std::string, std::string>> programs;
    // Tray icon and menus.
    std::vector<TrayCall> trayCalls;
    bool iconFails = false;
    int iconsCreated = 0;
    std::vector<uintptr_t> iconsDestroyed;
    uintptr_t nextHandle = 5000;
};

FakeSystemSettings& FakeSettings();
void ResetFakeSettings();
