/*
 * Switches display modes, keeps other windows' placements across such a switch and creates the
 * menu strip window. Saving fills one shared list and restoring walks the open windows again,
 * looking each up in that list, so a save must come first. A save replaces the former list, while
 * a restore leaves it as it is. The strip's window procedure passes its messages to
 * HandleMenuStripMessage and falls back to the system's default handling.
 */
#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/display_api.h"
#include "render/window_procedure.h"

namespace platform {

namespace {

struct SavedPlacement {
    HWND window;
    WINDOWPLACEMENT placement;
};

constexpr size_t kMaxSavedPlacements = 1024;
std::vector<SavedPlacement> savedPlacements;

// Returning TRUE in every case keeps EnumWindows going, so a skipped window does not end the walk.
// Hidden windows, windows without a title and the shell's desktop window "Progman" are left out.
BOOL CALLBACK SaveWindowPlacementsProc(HWND window, LPARAM) {
    if (savedPlacements.size() >= kMaxSavedPlacements || !IsWindowVisible(window)) return TRUE;
    // A window that does not answer in time is left out: its placement
    // could not be trusted, and putting it back would wait on it again.
    DWORD_PTR length = 0;
    // Waits at most 2000 ms for each window, and less for one the system already regards as hung.
    if (SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length) == 0 || length == 0)
        return TRUE;
    char className[256] = {};
    GetClassNameA(window, className, sizeof className);
    if (std::strcmp(className, "Progman") == 0) return TRUE;
    SavedPlacement entry{};
    entry.window = window;
    entry.placement.length = sizeof(WINDOWPLACEMENT);
    if (!GetWindowPlacement(window, &entry.placement)) return TRUE;
    savedPlacements.push_back(entry);
    return TRUE;
}

// Windows opened since the save match no entry and stay untouched; closed ones are no longer
// enumerated.
BOOL CALLBACK RestoreWindowPlacementsProc(HWND window, LPARAM) {
    for (const SavedPlacement& entry : savedPlacements) {
        if (entry.window == window) {
            // Some systems refuse placements of other processes' windows
            // (Wine does); a window shown normally then gets its place back
            // as a plain move and size.
            if (!SetWindowPlacement(window, &entry.placement) && entry.placement.showCmd == SW_SHOWNORMAL) {
                const RECT& r = entry.placement.rcNormalPosition;
                SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
            }
            break;
        }
    }
    return TRUE;
}

LRESULT CALLBACK MenuStripWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const MessageOutcome outcome = HandleMenuStripMessage(message, wparam);
    return outcome.UseDefault ? DefWindowProcA(window, message, wparam, lparam) : outcome.Result;
}

}  // namespace

// Modes are numbered from 0; false past the last one, with *mode unchanged, ends a caller's loop.
bool EnumDisplayMode(const char* device, uint32_t index, DisplayMode* mode) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    if (!EnumDisplaySettingsA(device, index, &dm)) return false;
    *mode = {static_cast<int32_t>(dm.dmPelsWidth), static_cast<int32_t>(dm.dmPelsHeight),
             static_cast<int32_t>(dm.dmBitsPerPel)};
    return true;
}

bool ChangeDisplayMode(const char* device, const DisplayMode& mode) {
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    // Only the fields named here are applied; the others, such as the refresh rate, are left to
    // the system.
    dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    dm.dmPelsWidth = static_cast<DWORD>(mode.Width);
    dm.dmPelsHeight = static_cast<DWORD>(mode.Height);
    dm.dmBitsPerPel = static_cast<DWORD>(mode.BitsPerPixel);
    // Flags 0 change the mode for now without storing it in the registry, which is why
    // RestoreRegistryDisplayMode can go back to the stored one.
    return ChangeDisplaySettingsExA(device, &dm, nullptr, 0, nullptr) == DISP_CHANGE_SUCCESSFUL;
}

void RestoreRegistryDisplayMode() { ChangeDisplaySettingsA(nullptr, 0); }

// The index is the device's place in the system's enumeration; *index is left alone when no name
// matches exactly.
bool FindDisplayDevice(const char* name, int32_t* index) {
    DISPLAY_DEVICEA device{};
    device.cb = sizeof device;
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
        if (std::strcmp(device.DeviceName, name) == 0) {
            *index = static_cast<int32_t>(i);
            return true;
        }
        device.cb = sizeof device;
    }
    return false;
}

void SaveOtherWindowPlacements() {
    savedPlacements.clear();
    EnumWindows(SaveWindowPlacementsProc, 0);
}

void RestoreOtherWindowPlacements() { EnumWindows(RestoreWindowPlacementsProc, 0); }

int32_t SystemMenuBarHeight() { return GetSystemMetrics(SM_CYMENU); }

WindowHandle CreateMenuStrip(uintptr_t instance, WindowHandle owner, int32_t width, int32_t height) {
    HINSTANCE module = reinterpret_cast<HINSTANCE>(instance);
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_BYTEALIGNCLIENT;
    windowClass.lpfnWndProc = MenuStripWindowProc;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(10001));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    windowClass.lpszClassName = "vtMncl";
    // A class left registered by an earlier call is accepted, so the strip can be created again.
    if (RegisterClassA(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return 0;
    // Without WS_VISIBLE the popup starts hidden.
    HWND strip = CreateWindowExA(0, "vtMncl", "vtMncl", WS_POPUP, 0, 0, width, height,
                                 reinterpret_cast<HWND>(owner), nullptr, module, nullptr);
    if (strip == nullptr) return 0;
    // Raises the strip to the top without activating it, so the focus stays where it was.
    SetWindowPos(strip, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    return reinterpret_cast<WindowHandle>(strip);
}

}  // namespace platform
