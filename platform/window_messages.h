// The window-system numbers the engine's window logic works with: messages,
// system commands, styles and z-order places, with their Win32 values so that
// the portable window procedure and the platform layer speak the same words.
#pragma once

#include <cstdint>

namespace platform {

// Messages.
inline constexpr uint32_t kMsgDestroy = 0x0002;
// DefWindowProc produces this message and kMsgSize while it handles kMsgWindowPosChanged; a
// handler that keeps that message to itself gets neither.
inline constexpr uint32_t kMsgMove = 0x0003;
inline constexpr uint32_t kMsgSize = 0x0005;
inline constexpr uint32_t kMsgActivate = 0x0006;
inline constexpr uint32_t kMsgPaint = 0x000F;
inline constexpr uint32_t kMsgClose = 0x0010;
inline constexpr uint32_t kMsgEraseBackground = 0x0014;
inline constexpr uint32_t kMsgActivateApp = 0x001C;
// lParam points at a MinMaxInfo that the handler edits in place.
inline constexpr uint32_t kMsgGetMinMaxInfo = 0x0024;
inline constexpr uint32_t kMsgWindowPosChanged = 0x0047;
inline constexpr uint32_t kMsgNcLeftButtonDown = 0x00A1;
inline constexpr uint32_t kMsgNcLeftButtonUp = 0x00A2;
inline constexpr uint32_t kMsgNcLeftButtonDoubleClick = 0x00A3;
inline constexpr uint32_t kMsgKeyDown = 0x0100;
// F10 and keys pressed with Alt held arrive here rather than as kMsgKeyDown, so kKeyF10 and
// kKeyAlt have to be looked for under this message.
inline constexpr uint32_t kMsgSysKeyDown = 0x0104;
inline constexpr uint32_t kMsgGesture = 0x0119;
inline constexpr uint32_t kMsgCommand = 0x0111;
inline constexpr uint32_t kMsgSysCommand = 0x0112;
inline constexpr uint32_t kMsgMouseMove = 0x0200;
inline constexpr uint32_t kMsgLeftButtonDown = 0x0201;
inline constexpr uint32_t kMsgLeftButtonUp = 0x0202;
inline constexpr uint32_t kMsgLeftButtonDoubleClick = 0x0203;
inline constexpr uint32_t kMsgRightButtonDown = 0x0204;
inline constexpr uint32_t kMsgRightButtonUp = 0x0205;
inline constexpr uint32_t kMsgMiddleButtonDown = 0x0207;
// Unlike the button and move messages, the wheel carries its position in screen coordinates, which
// need converting before they are compared with client ones.
inline constexpr uint32_t kMsgMouseWheel = 0x020A;
// lParam points at the proposed window rectangle in screen coordinates; changes written to it
// steer the drag, and wParam names the edge held.
inline constexpr uint32_t kMsgSizing = 0x0214;
inline constexpr uint32_t kMsgExitSizeMove = 0x0232;
inline constexpr uint32_t kMsgDropFiles = 0x0233;
inline constexpr uint32_t kMsgMciNotify = 0x03B9;
inline constexpr uint32_t kMsgMciNotifyOther = 0x04C8;
inline constexpr uint32_t kMsgTrayNotify = 0x0400 + 10;  // WM_USER + 10
inline constexpr uint32_t kMsgMovieEvents = 0x8000 + 1;  // WM_APP + 1

// Compared with the low word of kMsgActivate's wParam only; the high word tells whether the window
// is minimised.
inline constexpr uint32_t kInactive = 0;                 // WA_INACTIVE
inline constexpr uint32_t kHitCaption = 2;               // HTCAPTION
inline constexpr uint32_t kMciNotifySuccessful = 1;
inline constexpr uint32_t kKeyF10 = 0x79;
inline constexpr uint32_t kKeyAlt = 0x12;                // VK_MENU

// System commands (wParam & 0xFFF0) and the engine's system-menu item.
inline constexpr uint32_t kSysSize = 0xF000;
inline constexpr uint32_t kSysMinimize = 0xF020;
inline constexpr uint32_t kSysMaximize = 0xF030;
inline constexpr uint32_t kSysClose = 0xF060;
inline constexpr uint32_t kSysRestore = 0xF120;
inline constexpr uint32_t kSysScreenSave = 0xF140;
// Must be compared before the 0xFFF0 mask is applied: 30001 is 0x7531, and masking turns it into
// 0x7530, which no longer matches. It stays below 0xF000, where the system's own commands begin.
inline constexpr uint32_t kSysMenuResetSize = 30001;

// WM_SIZING edges.
inline constexpr uint32_t kEdgeLeft = 1;
inline constexpr uint32_t kEdgeRight = 2;
inline constexpr uint32_t kEdgeTop = 3;
// Corners are sums of their edges (top 3 + left 1 = 4, bottom 6 + right 2 = 8), not bit sets. Top
// already equals left | right, so edges are told apart by equality, not with &.
inline constexpr uint32_t kEdgeTopLeft = 4;
inline constexpr uint32_t kEdgeTopRight = 5;
inline constexpr uint32_t kEdgeBottom = 6;
inline constexpr uint32_t kEdgeBottomLeft = 7;
inline constexpr uint32_t kEdgeBottomRight = 8;

// Styles.
inline constexpr uint32_t kStylePopup = 0x80000000u;
inline constexpr uint32_t kStyleClipChildren = 0x02000000u;
// Two bits, WS_BORDER and WS_DLGFRAME together; a window with a border alone makes a plain
// non-zero test true, so compare the masked value with the whole constant.
inline constexpr uint32_t kStyleCaption = 0x00C00000u;
inline constexpr uint32_t kStyleSysMenu = 0x00080000u;
inline constexpr uint32_t kStyleThickFrame = 0x00040000u;
inline constexpr uint32_t kStyleMinimizeBox = 0x00020000u;
inline constexpr uint32_t kStyleMaximizeBox = 0x00010000u;
// Belongs to the extended style word, not the one above. On an existing window the system changes
// it through SetWindowPos with a topmost place, not by writing the bit.
inline constexpr uint32_t kExStyleTopmost = 0x00000008u;
inline constexpr uint32_t kExStyleToolWindow = 0x00000080u;

// Show commands.
inline constexpr int kShowHide = 0;
inline constexpr int kShowMinimize = 6;

// Z-order places for SetWindowPos.
enum class ZPlace : uint8_t { Top, Bottom, Topmost, NotTopmost, BehindWindow };

// SetWindowPos flags.
inline constexpr uint32_t kPosNoSize = 0x0001;
inline constexpr uint32_t kPosNoMove = 0x0002;
inline constexpr uint32_t kPosNoZOrder = 0x0004;
inline constexpr uint32_t kPosNoActivate = 0x0010;
// Makes the system recompute the frame; needed after SetWindowStyleBits, because the old frame
// stays cached until then.
inline constexpr uint32_t kPosFrameChanged = 0x0020;
inline constexpr uint32_t kPosNoOwnerZOrder = 0x0200;

// RECT, POINT and MINMAXINFO as the messages carry them.
struct WindowRect {
    int32_t Left;
    int32_t Top;
    // Right and Bottom lie one past the last pixel, so the width is Right - Left. The compositor's
    // DirtyRect counts its last pixel in and needs + 1.
    int32_t Right;
    int32_t Bottom;
};
struct WindowPoint {
    int32_t X;
    int32_t Y;
};
// Read through the message's pointer, so the order and the 32-bit size of the fields must stay as
// they are.
struct MinMaxInfo {
    WindowPoint Reserved;
    // The size when maximised; the two track sizes limit dragging of the border instead.
    WindowPoint MaxSize;
    WindowPoint MaxPosition;
    WindowPoint MinTrackSize;
    WindowPoint MaxTrackSize;
};

}  // namespace platform
