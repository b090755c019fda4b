// A single-file game that carries a preview picture is a screen saver: it
// answers the screen-saver switches and draws its preview into the settings
// dialog's preview box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/startup/preview_layout.h"
#include "platform/window_api.h"

extern platform::WindowHandle PreviewParentWindow;
extern platform::WindowHandle PreviewWindow;
extern uint8_t PreviewMode;
// The picture of the last WM_CREATE; PreviewPixels is empty when the
// preview is invalid and paints black.
extern uint8_t PreviewBitmapInfo[kPreviewInfoHeaderBytes];
extern int32_t PreviewWidth;
extern int32_t PreviewHeight;  // as the header gives it
extern int32_t PreviewStride;
extern std::vector<uint8_t> PreviewPixels;
extern std::vector<uint8_t*> PreviewRows;

// By the command line (only in ScreenSaverMode): 0 goes on with start-up,
// non-zero ends the process (the instance mutexes have been released).
int32_t HandleScreenSaverCommandLine();
// 0, or 1 when the preview's class or window could not be made.
int32_t CreateScreenSaverPreview();
// The preview bitmap behind the trailer; empty when its length is 0 or it
// does not lie inside the executable.
std::vector<uint8_t> ReadPreviewBitmap();
// Checks a preview bitmap and takes its picture into the preview globals;
// false (and an empty picture) when CheckPreviewBitmap refuses it. The
// header kept is the 40-byte one whatever the file's header size, and the
// rows are taken from where the file header says they are.
bool LoadPreviewPicture(const std::vector<uint8_t>& bitmap);
// WM_CREATE of the preview window: releases the earlier picture and loads it
// again from the executable.
void LoadPreviewFromExecutable();

void ResetScreenSaverState();
