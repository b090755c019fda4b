// The tables and seeds the engine reads without further checks, prepared
// once per run before any script runs or anything is drawn.
#pragma once

#include <cstdint>

extern int16_t SignedScale256Table[257][512];  // trunc(c * (j - 255) / 256)
extern int16_t SignedScale255Table[257][512];  // trunc(c * (j - 255) / 255)
extern uint8_t ProductDiv255Table[256][256];   // trunc(c * j / 255)
// Text buffer some commands format message-box texts in.
inline constexpr int kScratchMessageBytes = 1024;
extern char ScratchMessageBuffer[kScratchMessageBytes];

// Does its work on the first call only.
void InitEngine();
// Forgets the guard (tests).
void ResetEngineInit();
