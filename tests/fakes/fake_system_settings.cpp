/*
 * Keeps a registry, dialog answers, controls and tray calls in memory, so engine code that changes
 * system settings can run without touching the system. Each call works on the one state behind
 * FakeSettings(): the test sets answers there beforehand and reads the records afterwards. Handles
 * are plain numbers counted up from that state, so they start over after ResetFakeSettings().
 */
#include "tests/fakes/fake_system_settings.h"

#include <cstring>

#include "platform/system_settings_api.h"

FakeSystemSettings& FakeSettings() {
    static FakeSystemSettings state;
    return state;
}

void ResetFakeSettings() { FakeSettings() = FakeSystemSettings{}; }

namespace platform {

namespace {

void CopyOut(char* out, size_t cap, const std::string& text) {
    if (cap == 0) return;
    const size_t n = text.size() < cap - 1 ? text.size() : cap - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

// Building a std::string from a null pointer is undefined, so null arguments are stored as empty
// text.
std::string Text(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

int32_t ReadRegistryValue(uint32_t root, const char* subkey, const char* valueName, char* out, size_t cap) {
    auto& f = FakeSettings();
    f.registryCalls.push_back("read " + std::to_string(root) + " " + Text(subkey) + " " + Text(valueName));
    // Cleared before the lookup, so a failed read leaves an empty string; out must therefore hold
    // at least one byte.
    out[0] = '\0';
    // Root and subkey must match the stored key exactly, including upper and lower case, unlike in
    // the Windows registry.
    auto key = f.registry.find({root, Text(subkey)});
    if (key == f.registry.end()) return -1;
    auto value = key->second.find(Text(valueName));
    if (value == key->second.end()) return -1;
    CopyOut(out, cap, value->second);
    return 0;
}

int32_t DeleteRegistryValue(uint32_t root, const char* subkey, const char* valueName) {
    auto& f = FakeSettings();
    f.registryCalls.push_back("delvalue " + std::to_string(root) + " " + Text(subkey) + " " + Text(valueName));
    auto key = f.registry.find({root, Text(subkey)});
    // erase returns how many values it removed, so deleting a missing value fails. A key that
    // loses its last value stays in the registry as an empty key.
    if (key == f.registry.end() || key->second.erase(Text(valueName)) == 0) return -1;
    return 0;
}

int32_t DeleteRegistryKey(uint32_t root, const char* subkey) {
    auto& f = FakeSettings();
    f.registryCalls.push_back("delkey " + std::to_string(root) + " " + Text(subkey));
    // Removes this one entry with its values; keys stored under longer paths are separate entries
    // and remain.
    return f.registry.erase({root, Text(subkey)}) != 0 ? 0 : -1;
}

int64_t QueryDiskFreeBytes(const char* root) {
    FakeSettings().diskRootAsked = Text(root);
    return FakeSettings().diskFree;
}

uint8_t AskUserIsAdministrator(bool byOrdinal) {
    FakeSettings().adminByOrdinal.push_back(byOrdinal);
    return FakeSettings().administrator;
}

void QueryWindowsFolder(char* out, size_t cap) { CopyOut(out, cap, FakeSettings().windowsFolder); }

bool ChangeCurrentFolder(const char* path) {
    FakeSettings().currentFolders.push_back(Text(path));
    return true;
}

bool RunSaveFileDialog(WindowHandle, const char* filter, const char* title, char* buffer, size_t cap) {
    auto& f = FakeSettings();
    // The buffer holds the proposed name on entry and the chosen path on return, so it is copied
    // before being overwritten. On Cancel it stays as it was.
    f.saveStart = buffer;
    f.saveTitle = Text(title);
    // A filter is a run of null-terminated strings, and this keeps the first two. For
    // "Saves\0*.sav\0" the first step stores "Saves" with its null, and the next appends "*.sav".
    // The filter must therefore hold at least one such pair.
    f.saveFilter.assign(filter, filter + std::strlen(filter) + 1);
    f.saveFilter += filter + std::strlen(filter) + 1;
    f.saveCap = cap;
    if (!f.saveChosen) return false;
    CopyOut(buffer, cap, f.savePath);
    return true;
}

void RunFolderPicker(WindowHandle, const char* start, const char* title, char* out, size_t cap) {
    auto& f = FakeSettings();
    f.folderStart = Text(start);
    f.folderTitle = Text(title);
    // There is no return value, so an empty result is how the caller learns of Cancel.
    CopyOut(out, cap, f.folderChosen);
}

intptr_t RunTextEditDialog(WindowHandle, const char* initial, char* result, size_t cap) {
    auto& f = FakeSettings();
    f.editInitial = Text(initial);
    // Only result 1 delivers text; with any other the caller's buffer is left alone.
    if (f.editDialogResult == 1) CopyOut(result, cap, f.editTyped);
    return f.editDialogResult;
}

WindowHandle CreateChildEditBox(WindowHandle parent, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                                uintptr_t* font) {
    auto& f = FakeSettings();
    // Windows count up from 900, while fonts and created icons share a second counter from 5000.
    const uintptr_t window = f.nextWindow++;
    f.editBoxCalls.push_back("create " + std::to_string(parent) + " " + Text(text) + " " + std::to_string(x) + "," +
                             std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h));
    f.controlTexts[window] = Text(text);
    *font = f.nextHandle++;
    return window;
}

// Only the message is noted; the window's text stays readable afterwards.
void SendCloseMessage(WindowHandle window) { FakeSettings().editBoxCalls.push_back("close " + std::to_string(window)); }

void DeleteFontHandle(uintptr_t font) {
    if (font != 0) FakeSettings().deletedFonts.push_back(font);
}

void SetControlText(WindowHandle window, const char* text) { FakeSettings().controlTexts[window] = Text(text); }

// Indexing adds an empty entry for an unknown window, which then reads as empty text.
void GetControlText(WindowHandle window, char* out, size_t cap) { CopyOut(out, cap, FakeSettings().controlTexts[window]); }

void SendBareMessage(WindowHandle window, uint32_t message) {
    FakeSettings().editBoxCalls.push_back("message " + std::to_string(window) + " " + std::to_string(message));
}

void OpenProgram(const char* program, const char* parameters) {
    FakeSettings().programs.emplace_back(Text(program), Text(parameters));
}

bool NotifyTrayIcon(TrayAction action, const TrayIconRequest& request) {
    char tip[kTrayTipBytes];
    // The tip goes through a buffer of kTrayTipBytes, so the record holds it already cut to that
    // size.
    CopyOut(tip, sizeof tip, Text(request.tip));
    FakeSettings().trayCalls.push_back({static_cast<uint32_t>(action), request.owner, request.icon, tip});
    return true;
}

uintptr_t CreateIconFromPixels(const uint8_t*, IconFailure* failure) {
    auto& f = FakeSettings();
    if (f.iconFails) {
        *failure = IconFailure::kIndirect;
        return 0;
    }
    *failure = IconFailure::kNone;
    ++f.iconsCreated;
    return f.nextHandle++;
}

uintptr_t LoadExecutableIcon() { return 10001; }

void DestroyIconHandle(uintptr_t icon) {
    // Zero means no icon, as returned by a failed creation, and is not recorded as destroyed.
    if (icon != 0) FakeSettings().iconsDestroyed.push_back(icon);
}

}  // namespace platform
