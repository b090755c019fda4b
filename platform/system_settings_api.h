// What scripts ask of the system outside the engine's own windows: registry
// values, disk and account facts, the save and folder pickers, the text-edit
// dialog "IDD_VTC", a child edit box, the browser, and the notification-area
// icon with its menu.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/menu_api.h"
#include "platform/window_api.h"

namespace platform {

// The predefined root keys in the order of their handle values
// (HKEY_CLASSES_ROOT 0x80000000 .. HKEY_DYN_DATA 0x80000006).
inline constexpr uint32_t kRegistryRootCount = 7;
inline constexpr uint32_t kRootCurrentUser = 1;
inline constexpr uint32_t kRootLocalMachine = 2;

// Reads the value into out (cap bytes, always terminated): the key opened
// for querying only, in the 32-bit view, and always closed. 0, or -1 when
// the key or value cannot be read.
int32_t ReadRegistryValue(uint32_t root, const char* subkey, const char* valueName, char* out, size_t cap);
// 0, or -1 when the key cannot be opened or the value deleted.
int32_t DeleteRegistryValue(uint32_t root, const char* subkey, const char* valueName);
// Deletes the key (it must have no subkeys). 0 or -1.
int32_t DeleteRegistryKey(uint32_t root, const char* subkey);

// The bytes free to this user on the drive whose root is given; 0 when it
// cannot be asked.
int64_t QueryDiskFreeBytes(const char* root);
// IsUserAnAdmin of Shell32.dll, by its name or (byOrdinal) as export 680;
// 0 when the library or the function is missing.
uint8_t AskUserIsAdministrator(bool byOrdinal);
// The Windows folder into out (cap bytes, terminated; empty on failure).
void QueryWindowsFolder(char* out, size_t cap);
bool ChangeCurrentFolder(const char* path);

// The save dialog owned by owner: filter holds display text and pattern,
// each terminated, with an empty text after them; buffer (cap bytes) holds
// the starting name and receives the chosen path. true on OK.
bool RunSaveFileDialog(WindowHandle owner, const char* filter, const char* title, char* buffer, size_t cap);
// The folder picker rooted at the desktop, starting at `start`. The chosen
// folder's path into out (cap bytes); empty when cancelled.
void RunFolderPicker(WindowHandle owner, const char* start, const char* title, char* out, size_t cap);
// The text-edit dialog "IDD_VTC": 1 OK (the edit's text into result, cap
// bytes, terminated), 0 Cancel, -1 when it could not be opened.
intptr_t RunTextEditDialog(WindowHandle owner, const char* initial, char* result, size_t cap);

// A child "EDIT" control (id 2) on parent with its 14-pixel font; the font
// handle comes back in *font.
WindowHandle CreateChildEditBox(WindowHandle parent, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                                uintptr_t* font);
void SendCloseMessage(WindowHandle window);
void DeleteFontHandle(uintptr_t font);
void SetControlText(WindowHandle window, const char* text);
// The control's text into out (cap bytes, terminated).
void GetControlText(WindowHandle window, char* out, size_t cap);
// Sends a bare message (wParam and lParam 0).
void SendBareMessage(WindowHandle window, uint32_t message);

// ShellExecuteA(no owner, "Open", program, parameters, no folder, SW_SHOWNORMAL).
void OpenProgram(const char* program, const char* parameters);

// The notification-area icon.
inline constexpr uint32_t kTrayIconId = 123;
inline constexpr uint32_t kTrayCallbackMessage = 0x400 + 10;
inline constexpr uint32_t kTrayFlags = 7;  // message, icon and tip
inline constexpr size_t kTrayTipBytes = 64;
enum class TrayAction : uint32_t { kAdd = 0, kModify = 1, kDelete = 2 };
struct TrayIconRequest {
    WindowHandle owner = 0;
    uintptr_t icon = 0;
    const char* tip = "";  // at most 63 bytes are shown
};
bool NotifyTrayIcon(TrayAction action, const TrayIconRequest& request);
enum class IconFailure { kNone, kDibSection, kIndirect };
// An icon from 16 x 16 top-down BGRA pixels; 0 with the failing step.
uintptr_t CreateIconFromPixels(const uint8_t* pixels, IconFailure* failure);
// The executable's icon resource 10001.
uintptr_t LoadExecutableIcon();
void DestroyIconHandle(uintptr_t icon);

}  // namespace platform
