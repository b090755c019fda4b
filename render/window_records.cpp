/*
 * Keeps the records of the engine's windows and makes the native window and screen image that
 * belong to each. CreateWindowRecords puts the whole table back to its defaults and so has to run
 * before the rest. ResetWindowRecord and CreateEngineWindow then work from a record's number and
 * logical size, which must already be set. CreateEngineWindow ends in ResizeWindowScreen, which
 * replaces the image the window is drawn into. OwnedScreens runs beside the records and notes
 * which images were allocated here, and only those are freed.
 */
#include "render/window_records.h"

#include <cstdlib>
#include <cstring>

#include "core/compiled_data/compiled_data_project_config.h"
#include "core/engine_state.h"
#include "core/errors/error_report.h"
#include "core/errors/error_texts.h"
#include "core/files/appended_package.h"
#include "core/sjis.h"
#include "image/layer_image.h"
#include "platform/window_api.h"
#include "render/input.h"

WindowRecord WindowRecords[kWindowCount];
int8_t WindowCreatedFlags[kWindowCount];

namespace {
// Until the project configuration is loaded, the main window has this size.
constexpr int32_t kDefaultLogicalWidth = 640;
constexpr int32_t kDefaultLogicalHeight = 480;
// "ウィンドウサイズ初期化"
constexpr char kResetSizeItemText[] =
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45\x83\x54\x83\x43\x83\x59\x8F\x89\x8A\xFA\x89\xBB";

// The screen images made here; records may also point at images of their
// own making (tests), which are not freed here.
LayerImage* OwnedScreens[kWindowCount] = {};

// Clears the record's pointer only while it still names the owned image, so an image set from
// elsewhere stays in place. With nothing owned it returns at once, so it can be called again for
// the same window.
void FreeOwnedScreen(int32_t n) {
    LayerImage*& owned = OwnedScreens[n];
    if (owned == nullptr) return;
    if (WindowRecords[n].ScreenImage == owned) WindowRecords[n].ScreenImage = nullptr;
    std::free(owned->OwnPixels);
    std::free(owned);
    owned = nullptr;
}


// Only the main window can lose its caption or gain a sizing border. Sub-windows get the captioned
// style whatever the project's settings are.
uint32_t WindowStyleFor(const WindowRecord* record) {
    using namespace platform;
    const bool main = record->Number == 0;
    if (main && MainWindowFramed == 0) return kStylePopup | kStyleClipChildren;
    uint32_t style = kStyleClipChildren | kStyleCaption | kStyleSysMenu | kStyleMinimizeBox | kStyleMaximizeBox;
    if (main && MainWindowSizable != 0) style |= kStyleThickFrame;
    return style;
}

// With MainWindowFramed at 1 the answer is the same for main and sub-windows: topmost in screen
// saver mode, otherwise nothing. In the other case only the main window gets a style, the tool
// window one, which Windows leaves off the taskbar.
uint32_t WindowExStyleFor(const WindowRecord* record) {
    if (MainWindowFramed == 1) return ScreenSaverMode != 0 ? platform::kExStyleTopmost : 0;
    return record->Number == 0 ? platform::kExStyleToolWindow : 0;
}

}  // namespace

void InitWindowRecord(WindowRecord* record, int32_t number) {
    *record = WindowRecord{};
    record->Number = number;
    record->Alpha = 0;
    record->Visible = 0;
    // These two are shared by all windows, so initialising a single record clears them for every
    // window.
    MouseMoveFlag = 0;
    MouseWheelDelta = 0;
}

int32_t CreateWindowRecords() {
    for (int n = 0; n < kWindowCount; ++n) {
        WindowCreatedFlags[n] = -1;
        FreeOwnedScreen(n);
        InitWindowRecord(&WindowRecords[n], n);
    }
    WindowRecords[0].LogicalWidth = kDefaultLogicalWidth;
    WindowRecords[0].LogicalHeight = kDefaultLogicalHeight;
    WindowRecords[0].Visible = 1;
    return 0;
}

// Takes the size from the record as it is now. A later change of the logical size does not reach
// the header until this runs again.
void InitWindowBitmapInfo(WindowRecord* record) {
    record->BitmapHeader = WindowBitmapHeader{};
    record->BitmapHeader.Size = sizeof(WindowBitmapHeader);
    record->BitmapHeader.Width = record->LogicalWidth;
    record->BitmapHeader.Height = record->LogicalHeight;
    record->BitmapHeader.Planes = 1;
    record->BitmapHeader.BitCount = 32;
}

void SetWindowRecordTitle(WindowRecord* record, const char* text) {
    if (text == record->Title) return;
    CopySjisBounded(record->Title, sizeof record->Title, text, std::strlen(text));
}

int32_t ResetWindowRecord(WindowRecord* record, const char* title) {
    InitWindowBitmapInfo(record);
    SetWindowRecordTitle(record, title);
    // The main window's Visible is left alone because it carries the project's show-at-start
    // choice.
    if (record->Number != 0) record->Visible = 1;
    record->Alpha = 256;
    record->CloseMode = kCloseAsks;
    record->MinimizeEnabled = 1;
    record->MaximizeEnabled = record->Number == 0 ? 1 : 0;
    record->MoveWakesCursor = 1;
    record->ButtonsWakeCursor = 1;
    record->WheelWakesCursor = 1;
    return 0;
}

int32_t CreateEngineWindow(WindowRecord* record, uintptr_t instance, const char* className, const char* title) {
    if (record->ClassRegistered == 0) {
        record->ClassRegistered = 1;
        if (!platform::RegisterEngineWindowClass(instance, className)) return 0;
    }
    const uint32_t style = WindowStyleFor(record);
    const uint32_t exStyle = WindowExStyleFor(record);
    const bool main = record->Number == 0;

    int32_t x = 0;
    int32_t y = 0;
    // Centres the logical picture, not the outer frame, in the work area. For a work area of 1920
    // × 1040 at 0,0 and a picture of 640 × 480, x is 960 - 320 = 640 and y is 520 - 240 = 280.
    // Sub-windows beside a framed main window, and windows whose work area query fails, start at
    // 0,0.
    if (main || MainWindowFramed == 0) {
        platform::WindowRect area{};
        if (platform::QueryWorkArea(&area)) {
            x = area.Left + (area.Right - area.Left) / 2 - record->LogicalWidth / 2;
            y = area.Top + (area.Bottom - area.Top) / 2 - record->LogicalHeight / 2;
        }
    }
    // The client area must come out at the logical size, so the frame is added around it. Left and
    // top can be negative, hence the differences below.
    const platform::WindowRect outer =
        platform::AdjustClientRect(record->LogicalWidth, record->LogicalHeight, style, exStyle);
    record->Window = platform::CreateNativeWindow(exStyle, className, title, style, x, y, outer.Right - outer.Left,
                                                  outer.Bottom - outer.Top, instance, record);
    if (record->Window == 0) return 0;

    if (main) platform::InsertSystemMenuItem(record->Window, platform::kSysMenuResetSize, kResetSizeItemText);
    if (main && MainWindowFramed == 0) {
        platform::PlaceWindowInZOrder(record->Window, platform::ZPlace::NotTopmost, 0,
                                      platform::kPosNoActivate | platform::kPosFrameChanged |
                                          platform::kPosNoOwnerZOrder);
    } else {
        platform::PlaceWindowInZOrder(record->Window, platform::ZPlace::Top, 0,
                                      platform::kPosNoActivate | platform::kPosFrameChanged);
    }
    platform::AcceptDroppedFiles(record->Window);
    platform::SetArrowCursor();
    // The two functions report success in opposite ways: 0 from ResizeWindowScreen becomes 1 here.
    return ResizeWindowScreen(record->Number, record->LogicalWidth, record->LogicalHeight) == 0 ? 1 : 0;
}

int32_t ResizeWindowScreen(int32_t number, int32_t width, int32_t height) {
    if (number < 0 || number >= kWindowCount) return 1;
    WindowRecord* record = &WindowRecords[number];
    FreeOwnedScreen(number);
    // Also drops a pointer to an image not owned here, which FreeOwnedScreen leaves set. From here
    // until the end the window has no image, and a failure leaves it so.
    record->ScreenImage = nullptr;
    auto* image = reinterpret_cast<LayerImage*>(AllocZeroed(sizeof(LayerImage)));
    if (image == nullptr) {
        ReportErrorPlain(kErrorOutOfMemory, 1);
        return 1;
    }
    image->Width = image->AllocatedWidth = width;
    image->Height = image->AllocatedHeight = height;
    image->Visible = 1;
    image->Opacity = 256;
    image->MaskThreshold = 256;
    image->SecondSaturation = 128;
    image->SecondTone = kNeutralTone;
    image->HasAlpha = 0;
    // Without a name a block that cannot be had is reported as 104030; a
    // size beyond the limit stays 100010.
    uint8_t* pixels = AllocImagePixels(nullptr, width, height, nullptr);
    if (pixels == nullptr) {
        std::free(image);
        if (HaltFlag == 0) ReportErrorPlain(kErrorOutOfMemory, 1);
        return 1;
    }
    std::memset(pixels, 0, static_cast<size_t>(PixelBlockBytes(width, height)));
    // The image is published only once its pixels exist, so the record holds either null or a
    // complete image.
    image->OwnPixels = image->CurrentPixels = pixels;
    record->ScreenImage = image;
    OwnedScreens[number] = image;
    return 0;
}

void ReleaseWindowScreens() {
    for (int32_t n = 0; n < kWindowCount; ++n) FreeOwnedScreen(n);
}

// The test against 0 keeps a null handle from matching a record that has no native window yet.
WindowRecord* FindWindowRecord(platform::WindowHandle window) {
    for (WindowRecord& record : WindowRecords)
        if (record.Window != 0 && record.Window == window) return &record;
    return nullptr;
}
