// Message boxes. Every box the engine shows goes through here, so that tests
// can record what a player would have seen and answer it.
#pragma once

#include <cstdint>

namespace platform {

// Style bits and answers with their Win32 values, so records read like the API.
inline constexpr uint32_t kBoxOk = 0x0;
inline constexpr uint32_t kBoxYesNo = 0x4;
inline constexpr uint32_t kBoxIconError = 0x10;
inline constexpr uint32_t kBoxIconInformation = 0x40;
inline constexpr uint32_t kBoxSystemModal = 0x1000;
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// caption may be nullptr: the system then shows its default caption, which
// is not the same as an empty caption.
int ShowMessageBoxRaw(const char* caption, const char* text, uint32_t style);
// A box owned by one of the engine's windows (modal to it, not system-modal).
int ShowOwnedMessageBox(uintptr_t owner, const char* caption, const char* text, uint32_t style);

}  // namespace platform
