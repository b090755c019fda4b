// The hosted Flash control: one Shockwave Flash movie at a time in a child
// window over the main window, through the system's ATL hosting.
#pragma once

#include <cstdint>
#include <string>

#include "platform/flash_api.h"

struct FlashRectangle {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
};

extern FlashRectangle FlashRect;           // logical screen pixels
extern std::string FlashPath;              // lower-cased, '\' separators, once it opened
extern uintptr_t FlashWindow;              // the child "vt_fls", 0 when none
extern uint8_t FlashOpen;
extern int32_t FlashOption;
extern int32_t FlashTotalFrames;
extern platform::FlashControlHandle FlashControl;
extern int32_t FlashRefCount;
extern uint32_t AtlLoaded;

inline constexpr uint8_t kCommandFlashOpen = 22;
inline constexpr uint8_t kCommandFlashClose = 23;
inline constexpr uint8_t kCommandFlashQuery = 24;
inline constexpr char kFlashClassIdText[] = "{d27cdb6e-ae6d-11cf-96b8-444553540000}";
inline constexpr char kFlashInterfaceIdText[] = "{d27cdb6c-ae6d-11cf-96b8-444553540000}";
inline constexpr char kFlashVariableName[] = "vantorx";

int32_t RunFlashOpenCommand();
int32_t RunFlashCloseCommand();
int32_t RunFlashQueryCommand();

// Total frames of the movie, 0 on failure (no control is then held).
int32_t CreateFlashControl(uintptr_t window, const char* path);
void ReleaseFlashControl();
// Shut-down: the Flash window, when one exists.
void DestroyFlashWindow();
int32_t GetFlashCurrentFrame();
int32_t IsFlashPlaying();
// Shows the box that asks for a root variable holding an integer, each
// time; answers the variable's value when its text is an integer, else 0.
int32_t GetFlashVariable(const char* name);

// Back to the state of a fresh process (tests).
void ResetFlashHostState();
