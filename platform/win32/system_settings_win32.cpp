/*
 * Wraps the registry, common dialogs, small window controls, the tray icon and folder queries of
 * Win32 behind plain types. Window, font and icon handles travel as integers, with 0 for none.
 * Text outputs end terminated whenever cap is above 0. The font from CreateChildEditBox and the
 * icon from CreateIconFromPixels belong to the caller, who gives them back through
 * DeleteFontHandle and DestroyIconHandle.
 */
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>

#include "platform/system_settings_api.h"

namespace platform {

namespace {

HWND AsHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

// The predefined root keys are consecutive numbers from 0x80000000: root 0 is HKEY_CLASSES_ROOT, 1
// HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE. The root must be checked against kRegistryRootCount
// first, as OpenKey and DeleteRegistryKey do.
HKEY RootKey(uint32_t root) { return reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u + root)); }

// The 64-bit build reads and deletes in the view the 32-bit installers of
// the games wrote to, so both builds see the same values.
constexpr REGSAM kView =
#ifdef _WIN64
    KEY_WOW64_32KEY;
#else
    0;
#endif

bool OpenKey(uint32_t root, const char* subkey, REGSAM access, HKEY* key) {
    if (root >= kRegistryRootCount) return false;
    return RegOpenKeyExA(RootKey(root), subkey, 0, access | kView, key) == ERROR_SUCCESS;
}

void CopyBounded(char* out, size_t cap, const char* text) {
    if (cap == 0) return;
    const size_t n = text != nullptr ? strnlen(text, cap - 1) : 0;
    if (n > 0) std::memcpy(out, text, n);
    out[n] = '\0';
}

}  // namespace

// Returns 0 and the raw bytes of the value, or -1. The stored type is not asked for. A value
// longer than cap - 1 bytes fails and leaves an empty string rather than a cut one.
int32_t ReadRegistryValue(uint32_t root, const char* subkey, const char* valueName, char* out, size_t cap) {
    if (cap == 0) return -1;
    out[0] = '\0';
    HKEY key = nullptr;
    if (!OpenKey(root, subkey, KEY_QUERY_VALUE, &key)) return -1;
    // Room is kept for a terminator the stored value may lack.
    DWORD size = static_cast<DWORD>(cap - 1);
    const LONG status = RegQueryValueExA(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        out[0] = '\0';
        return -1;
    }
    // size now holds the bytes stored. For "abc" saved with its terminator that is 4, and the
    // extra zero at out[4] does no harm; saved without one it is 3, and out[3] ends the string.
    out[size < cap ? size : cap - 1] = '\0';
    return 0;
}

int32_t DeleteRegistryValue(uint32_t root, const char* subkey, const char* valueName) {
    HKEY key = nullptr;
    if (!OpenKey(root, subkey, KEY_SET_VALUE, &key)) return -1;
    const LONG status = RegDeleteValueA(key, valueName);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 0 : -1;
}

namespace {

// RegDeleteKeyExA, which names the registry view, came with Vista and the
// 64-bit XP; the 32-bit engine also runs on the 32-bit XP, so it is looked
// up rather than imported. Where it is missing RegDeleteKeyA deletes in the
// only view such a system has.
using RegDeleteKeyExFunction = LONG(WINAPI*)(HKEY key, LPCSTR subkey, REGSAM view, DWORD reserved);

// Looked up on the first call and kept, null included. advapi32 is already in the process for the
// other registry calls, so GetModuleHandleA is enough and no reference needs giving back.
RegDeleteKeyExFunction RegDeleteKeyExEntry() {
    static const RegDeleteKeyExFunction entry = [] {
        HMODULE advapi = GetModuleHandleA("advapi32.dll");
        if (advapi == nullptr) return RegDeleteKeyExFunction{};
        return reinterpret_cast<RegDeleteKeyExFunction>(
            reinterpret_cast<void*>(GetProcAddress(advapi, "RegDeleteKeyExA")));
    }();
    return entry;
}

}  // namespace

// Windows deletes a key only if it has no subkeys, so one that still has some gives -1.
int32_t DeleteRegistryKey(uint32_t root, const char* subkey) {
    if (root >= kRegistryRootCount) return -1;
    const RegDeleteKeyExFunction deleteInView = RegDeleteKeyExEntry();
    const LONG status =
        deleteInView != nullptr ? deleteInView(RootKey(root), subkey, kView, 0) : RegDeleteKeyA(RootKey(root), subkey);
    return status == ERROR_SUCCESS ? 0 : -1;
}

// Counts the bytes open to the current user, which a quota can lower. A failed query gives 0, just
// as a full disk does.
int64_t QueryDiskFreeBytes(const char* root) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(root, &available, nullptr, nullptr)) return 0;
    return static_cast<int64_t>(available.QuadPart);
}

uint8_t AskUserIsAdministrator(bool byOrdinal) {
    HMODULE shell = LoadLibraryA("Shell32.dll");
    if (shell == nullptr) return 0;
    using IsAdminFunction = BOOL(WINAPI*)();
    const FARPROC found = byOrdinal ? GetProcAddress(shell, MAKEINTRESOURCEA(680)) : GetProcAddress(shell, "IsUserAnAdmin");
    uint8_t answer = 0;
    if (found != nullptr) answer = reinterpret_cast<IsAdminFunction>(reinterpret_cast<void*>(found))() ? 1 : 0;
    FreeLibrary(shell);
    return answer;
}

void QueryWindowsFolder(char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    const UINT n = GetWindowsDirectoryA(out, static_cast<UINT>(cap));
    if (n == 0 || n >= cap) out[0] = '\0';
}

bool ChangeCurrentFolder(const char* path) { return SetCurrentDirectoryA(path) != FALSE; }

// buffer works both ways: its text on entry is the name first shown, so it must be a terminated
// string, and a chosen path replaces it. filter is a list of string pairs closed by an extra zero
// byte. False covers both cancelling and an error.
bool RunSaveFileDialog(WindowHandle owner, const char* filter, const char* title, char* buffer, size_t cap) {
    OPENFILENAMEA dialog{};
    dialog.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    dialog.hwndOwner = AsHwnd(owner);
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = buffer;
    dialog.nMaxFile = static_cast<DWORD>(cap);
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NOREADONLYRETURN;
    const bool chosen = GetSaveFileNameA(&dialog) != FALSE;
    if (cap > 0) buffer[cap - 1] = '\0';
    return chosen;
}

namespace {

// The start folder arrives through lParam and can be selected only once the dialog exists. TRUE
// says that data is a path string, not an item list.
int CALLBACK BrowseFolderCallback(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    return 0;
}

}  // namespace

void RunFolderPicker(WindowHandle owner, const char* start, const char* title, char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    char display[MAX_PATH * 2 + 1] = {};
    BROWSEINFOA info{};
    info.hwndOwner = AsHwnd(owner);
    info.pidlRoot = nullptr;  // the desktop
    info.pszDisplayName = display;
    info.lpszTitle = title;
    info.lpfn = BrowseFolderCallback;
    info.lParam = reinterpret_cast<LPARAM>(start);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderA(&info);
    if (chosen == nullptr) return;
    char path[MAX_PATH * 2] = {};
    if (SHGetPathFromIDListA(chosen, path)) CopyBounded(out, cap, path);
    CoTaskMemFree(chosen);
}

namespace {

constexpr int kEditTextControl = 1057;
constexpr int kEditTextLimit = 256;

struct EditDialogState {
    const char* initial;
    char* result;
    size_t cap;
};
// Links the dialog procedure to the call that opened it. It points at a local of RunTextEditDialog
// and is set only while the modal dialog runs, so one such dialog can be open at a time.
EditDialogState* OpenEditDialog = nullptr;

INT_PTR CALLBACK EditDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        HMENU menu = GetSystemMenu(dialog, FALSE);
        if (menu != nullptr) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
        SetDlgItemTextA(dialog, kEditTextControl, OpenEditDialog->initial);
        SendDlgItemMessageA(dialog, kEditTextControl, EM_LIMITTEXT, kEditTextLimit, 0);
        SetFocus(GetDlgItem(dialog, kEditTextControl));
        // FALSE keeps the focus set just above; TRUE would let the dialog manager move it to the
        // default control.
        return FALSE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            GetDlgItemTextA(dialog, kEditTextControl, OpenEditDialog->result, static_cast<int>(OpenEditDialog->cap));
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

// Returns 1 for OK, 0 for cancel and -1 if cap is 0 or the dialog fails. The typed text reaches
// result only on OK, cut to cap - 1 characters; the last byte is cleared in either case.
intptr_t RunTextEditDialog(WindowHandle owner, const char* initial, char* result, size_t cap) {
    if (cap == 0) return -1;
    EditDialogState state{initial, result, cap};
    OpenEditDialog = &state;
    const INT_PTR ended =
        DialogBoxParamA(GetModuleHandleA(nullptr), "IDD_VTC", AsHwnd(owner), EditDialogProc, 0);
    OpenEditDialog = nullptr;
    result[cap - 1] = '\0';
    return ended;
}

// For a child window the menu argument is its control id, here 2. WM_SETFONT does not hand the
// font over, so the caller must keep it until the box is gone and then delete it. A font of 0
// means there is none to delete.
WindowHandle CreateChildEditBox(WindowHandle parent, const char* text, int32_t x, int32_t y, int32_t w, int32_t h,
                                uintptr_t* font) {
    HWND edit = CreateWindowExA(WS_EX_STATICEDGE, "EDIT", text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, x, y, w, h,
                                AsHwnd(parent), reinterpret_cast<HMENU>(static_cast<uintptr_t>(2)),
                                GetModuleHandleA(nullptr), nullptr);
    *font = 0;
    if (edit == nullptr) return 0;
    HFONT created = CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, nullptr);
    if (created != nullptr) SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(created), TRUE);
    SendMessageA(edit, EM_LIMITTEXT, 256, 0);
    *font = reinterpret_cast<uintptr_t>(created);
    return reinterpret_cast<WindowHandle>(edit);
}

void SendCloseMessage(WindowHandle window) { SendMessageA(AsHwnd(window), WM_CLOSE, 0, 0); }

void DeleteFontHandle(uintptr_t font) {
    if (font != 0) DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

void SetControlText(WindowHandle window, const char* text) { SetWindowTextA(AsHwnd(window), text); }

void GetControlText(WindowHandle window, char* out, size_t cap) {
    if (cap == 0) return;
    out[0] = '\0';
    GetWindowTextA(AsHwnd(window), out, static_cast<int>(cap));
    out[cap - 1] = '\0';
}

void SendBareMessage(WindowHandle window, uint32_t message) { SendMessageA(AsHwnd(window), message, 0, 0); }

void OpenProgram(const char* program, const char* parameters) {
    ShellExecuteA(nullptr, "Open", program, parameters, nullptr, SW_SHOWNORMAL);
}

// Windows knows a tray icon by owner window and id together, so modify and delete need the owner
// that add was given.
bool NotifyTrayIcon(TrayAction action, const TrayIconRequest& request) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = AsHwnd(request.owner);
    data.uID = kTrayIconId;
    data.uFlags = kTrayFlags;
    data.uCallbackMessage = kTrayCallbackMessage;
    data.hIcon = reinterpret_cast<HICON>(request.icon);
    CopyBounded(data.szTip, kTrayTipBytes, request.tip);
    const DWORD message = action == TrayAction::kAdd ? NIM_ADD : action == TrayAction::kModify ? NIM_MODIFY : NIM_DELETE;
    return Shell_NotifyIconA(message, &data) != FALSE;
}

// pixels holds 16 rows of 16 four-byte pixels, top row first, 1024 bytes in all, with the blue
// byte first as in any 32-bit BI_RGB bitmap.
uintptr_t CreateIconFromPixels(const uint8_t* pixels, IconFailure* failure) {
    *failure = IconFailure::kNone;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = -16;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The mask's bits are given, all clear: a bitmap made without bits has
    // undefined contents, and the icon falls back to the mask wherever the
    // layer's alpha is 0 throughout. Rows of 16 one-bit pixels are one word.
    const uint8_t clearMask[16 * 2] = {};
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, clearMask);
    if (colour == nullptr || mask == nullptr || bits == nullptr) {
        if (colour != nullptr) DeleteObject(colour);
        if (mask != nullptr) DeleteObject(mask);
        *failure = IconFailure::kDibSection;
        return 0;
    }
    for (int row = 0; row < 16; ++row)
        std::memcpy(static_cast<uint8_t*>(bits) + row * 64, pixels + row * 64, 64);
    ICONINFO icon{};
    icon.fIcon = TRUE;
    icon.hbmMask = mask;
    icon.hbmColor = colour;
    HICON made = CreateIconIndirect(&icon);
    // CreateIconIndirect copies both bitmaps, so they are deleted whether or not it succeeded.
    DeleteObject(colour);
    DeleteObject(mask);
    if (made == nullptr) *failure = IconFailure::kIndirect;
    return reinterpret_cast<uintptr_t>(made);
}

// LoadIconA returns a shared icon that the system owns, so it is not one for DestroyIconHandle.
uintptr_t LoadExecutableIcon() {
    return reinterpret_cast<uintptr_t>(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(10001)));
}

void DestroyIconHandle(uintptr_t icon) {
    if (icon != 0) DestroyIcon(reinterpret_cast<HICON>(icon));
}

}  // namespace platform
