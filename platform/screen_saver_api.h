// The screen saver's preview: a child window of the settings dialog's
// preview box (a window of another process), painted with a 24-bit picture.
#pragma once

#include <cstdint>

#include "platform/window_api.h"

namespace platform {

// A bottom-up or top-down 24-bit picture: a 40-byte BITMAPINFOHEADER (its
// size field 40, whatever header the file had), and rows of
// (width * 3 + 3) & ~3 bytes.
struct PreviewPicture {
    const uint8_t* header;  // nullptr: nothing valid to draw, the window stays black
    const uint8_t* pixels;
    int32_t width;
    int32_t height;  // as the header gives it: negative for top-down rows
};

// Called on the preview window's creation: (re)loads the picture.
using PreviewCreateHandler = void (*)();
// The picture to paint now.
using PreviewPictureSource = PreviewPicture (*)();

// Registers the class "VANTORScreenSaver" (icon 10001 of the executable, no
// cursor, black background) and creates a visible child window of that
// class over the parent's whole window rectangle. 0 when the class or the
// window cannot be made. Its procedure runs onCreate at WM_CREATE, paints
// the picture at WM_PAINT and posts the quit message when it is destroyed.
WindowHandle CreatePreviewWindow(uintptr_t instance, WindowHandle parent, PreviewCreateHandler onCreate,
                                 PreviewPictureSource picture);
// Takes and dispatches this thread's messages until the quit message.
void RunMessageLoopUntilQuit();

}  // namespace platform
