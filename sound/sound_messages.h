// The texts of the sound thread's "DEBUG Message" box and of the DirectSound
// start-up box, in Shift-JIS.
#pragma once

#include <cstddef>
#include <cstdint>

extern const char kSoundDebugCaption[];  // "DEBUG Message"
extern const char kSoundInitCaption[];   // "サウンド初期化エラー"

// Formats the message for a negative sound error code into out (1024 bytes
// in the engine): "%d" receives the code without its sign.
void FormatSoundErrorMessage(int32_t code, char* out, size_t cap);
// The start-up box text for a DirectSoundCreate result; nullptr for a result
// that shows no box.
const char* DirectSoundInitMessage(uint32_t result);
