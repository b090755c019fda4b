// One frame of the game: counters, movie step, input, script passes,
// rendering, pacing and presentation.
#pragma once

#include <cstdint>

struct WindowRecord;

extern int64_t FrameCounter;
extern int64_t TaskPassCounter;
extern int64_t RerunPassFlag;
extern uint8_t SkipDraw;
extern uint8_t SkipNext;
extern uint8_t FirstFrameDone;
extern uint8_t ForceDrawDuringMovie;
extern uint8_t PopupMenuRequest;      // 0 none, else the menu table 1 or 2
extern int32_t PopupMenuPosition[2];  // screen coordinates

// 0 to go on, 1 when the engine must quit.
uint8_t RunFrame();
// Returns HaltFlag.
uint8_t PresentSoftwareFrame(WindowRecord* window);
void ResetFrameLoopState();
