// Window services: the engine's native windows, their styles, places and
// regions, the copy of pictures into them, and the message loop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_messages.h"

namespace platform {

using WindowHandle = uintptr_t;  // 0 = none

inline constexpr int kShowCommandShow = 5;  // SW_SHOW

WindowHandle FindTopLevelWindow(const char* className);
bool IsWindowMinimised(WindowHandle window);
void RestoreWindow(WindowHandle window);
void BringWindowToFront(WindowHandle window);

// The class of an engine window: CS_HREDRAW | CS_VREDRAW, the engine's window
// procedure, icon resource 10001, the arrow cursor, the black stock brush.
bool RegisterEngineWindowClass(uintptr_t instance, const char* className);
// CreateWindowEx without parent or menu; record becomes the window's
// GWLP_USERDATA, through which the window procedure finds it. Messages that
// arrive during creation (before the record is attached) go to the default
// handling. 0 on failure.
WindowHandle CreateNativeWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                                int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t instance,
                                void* record);
// The record attached by CreateNativeWindow, or none.
void* WindowRecordOf(WindowHandle window);
// SPI_GETWORKAREA; false when it cannot be read.
bool QueryWorkArea(WindowRect* area);
// (0, 0, width, height) grown by AdjustWindowRectEx for the styles, no menu.
WindowRect AdjustClientRect(int32_t width, int32_t height, uint32_t style, uint32_t exStyle);
// A separator and above it the item, at the top of the window's system menu;
// the menu bar is redrawn.
void InsertSystemMenuItem(WindowHandle window, uint32_t id, const char* text);
// SetWindowPos with only the z-order changing (flags as given, with
// kPosNoSize | kPosNoMove added). after is read for ZPlace::BehindWindow.
void PlaceWindowInZOrder(WindowHandle window, ZPlace place, WindowHandle after, uint32_t flags);
void AcceptDroppedFiles(WindowHandle window);
void SetArrowCursor();

uint32_t GetWindowStyleBits(WindowHandle window);
uint32_t GetWindowExStyleBits(WindowHandle window);
// GWL_STYLE only; the caller applies the frame change.
void SetWindowStyleBits(WindowHandle window, uint32_t style);
// SetWindowPos keeping the size and z-order, with the given flags.
void SetWindowPosition(WindowHandle window, int32_t x, int32_t y, uint32_t flags);
// MoveWindow.
void MoveAndSizeWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
void ShowWindowAs(WindowHandle window, int showCommand);
// WM_SETTEXT.
void SetWindowTitle(WindowHandle window, const char* title);
bool GetWindowOuterRect(WindowHandle window, WindowRect* rect);
bool GetWindowClientRect(WindowHandle window, WindowRect* rect);
bool WindowVisible(WindowHandle window);
void FocusWindow(WindowHandle window);
// OpenIcon.
void OpenIconicWindow(WindowHandle window);
// FlashWindowEx(FLASHW_TRAY) loaded from "user32.dll" for the call: 0, or -1
// when the function cannot be found.
int32_t FlashTaskbarButton(WindowHandle window, uint32_t timeoutMs, uint32_t count);
void PostSystemCommand(WindowHandle window, uint32_t command);
// WM_NCLBUTTONDOWN on the caption with a packed position: the system then
// drags the window as if its caption were held.
void PostCaptionPress(WindowHandle window, uint32_t position);
// ScreenToClient of a desktop point; false when it cannot be converted.
bool DesktopToClient(WindowHandle window, int32_t* x, int32_t* y);
void PostQuit(int32_t code);
// DefWindowProc of a message, for handlers that need its effect in the middle.
intptr_t DefaultWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The window region from a picture of width × height pixels (top-down rows,
// 0xAARRGGBB words): the picture is copied into a 32-bit DIB section (kept
// until the next region or DeleteRegionBitmap) with alpha 255, read back row
// by row, and every pixel that is not pure black stays in the region. 0, or
// -1 when no region was made (the window keeps its old one).
int32_t SetWindowRegionFromPixels(WindowHandle window, const uint8_t* pixels, int32_t width, int32_t height);
void DeleteRegionBitmap();

// StretchDIBits of a top-down 32-bit picture into the window's client area:
// destination (x, y, width, height) from source (x, y, width, height), with
// the source y counted from the bottom row as GDI does. colorOnColor sets the
// COLORONCOLOR stretch mode first. header is the window's bitmap header.
struct PictureCopy {
    int32_t DestinationX, DestinationY, DestinationWidth, DestinationHeight;
    int32_t SourceX, SourceY, SourceWidth, SourceHeight;
};
void CopyPictureToWindow(WindowHandle window, const void* header, const uint8_t* pixels, const PictureCopy& copy,
                         bool colorOnColor);

// The monitor nearest to a desktop point: its rectangle (left, top, right,
// bottom) and device name. false when its information cannot be read.
bool QueryMonitorAt(int32_t x, int32_t y, WindowRect* rect, char* deviceName, size_t deviceNameBytes);
// Index of the display device of that name in EnumDisplayDevicesA, 0 when
// none matches.
int32_t DisplayDeviceIndex(const char* deviceName);

// A drop handle of WM_DROPFILES.
uint32_t DroppedFileTotal(uintptr_t drop);
// The name of file i, at most bytes - 1 bytes; "" when it cannot be read.
void DroppedFileName(uintptr_t drop, uint32_t i, char* out, size_t bytes);
// FILE_ATTRIBUTE_DIRECTORY, or the attributes cannot be read.
bool IsFolderOrUnreadable(const char* path);
void FinishDrop(uintptr_t drop);

// Created hidden; ShowEngineWindow shows it.
void ShowEngineWindow(WindowHandle window, int showCommand);
void PostCloseMessage(WindowHandle window);
void DestroyEngineWindow(WindowHandle window);
// Paints the client area black: a blank window in a drawing frame.
void PaintClientBlack(WindowHandle window, int32_t width, int32_t height);
// Invalidates the whole client area without erasing; the paint message copies.
void InvalidateClient(WindowHandle window);

// Drains the waiting messages. Returns false once the quit message has come.
bool PumpWaitingMessages();
// A message is waiting (it stays in the queue).
bool MessageWaiting();
// Takes the next message and dispatches it; false for the quit message.
bool DispatchNextMessage();

struct DesktopSize {
    int32_t w;
    int32_t h;
};
DesktopSize QueryDesktopSize();

}  // namespace platform
