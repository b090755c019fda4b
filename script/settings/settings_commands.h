// Small engine settings scripts change: command 78 (a registry value into a
// variable), 93 (screen-saver block, running while inactive, the logical
// screen size, the four game timers), 94 (the script list and the E-mote
// library), 100 (the notification-area icon with its menu), and 99 and 101,
// which decode their arguments only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/window_records.h"

int32_t RunRegistryReadCommand();
int32_t RunSystemSettingsCommand();
int32_t RunScriptFileInfoCommand();
int32_t RunTrayIconCommand();
int32_t RunReservedCommand99();
int32_t RunReservedCommand101();

// The root key a path starts with (case-sensitive "HKEY_...\" prefixes; of
// several the last in root order wins) and where its subkey begins; -1 for
// a path without a known prefix.
int32_t RegistryRootOfPath(const char* path, size_t* subkeyStart);

// The logical size scripts may ask for, per side.
inline constexpr int32_t kMaxLogicalSide = 8192;

// Paints the main window black: one black pixel stretched over the client
// area, the window's bitmap header set to that one pixel (the next paint sets
// it again).
void ClearWindowBlack(WindowRecord* record);

// Where a handler's answer goes: the variable and element the parameter
// named. false when the parameter is absent.
bool AnswerTarget(int paramId, uint32_t* variable, int64_t* element);
