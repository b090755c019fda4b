// The debug log "debuglog.txt" in the executable's folder, written by scripts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/errors/typed_format.h"

inline constexpr char kDebugLogName[] = "debuglog.txt";
// Past this many bytes in one run every write also warns.
inline constexpr int32_t kDebugLogBudget = 10485760;
inline constexpr size_t kDebugLogLineBytes = 2048;  // a line keeps at most 2046 bytes

// 1 until the first write of the run has written the dated header.
extern uint8_t FirstLogWrite;
// Bytes appended by AppendDebugLog in this run.
extern int64_t LogBytesWritten;

// Appends text and a line feed to the file under the engine lock. A file that
// cannot be opened loses the line. Returns the bytes appended.
size_t AppendLogLine(const char* path, const char* text);

// Deletes "debuglog.txt" in ExeFolder under the engine lock.
void DeleteDebugLog();

int32_t WriteDebugLogArgs(const char* name, uint8_t deleteFirst, int32_t budget, const char* format,
                          const FormatArg* args, size_t count);

// Appends one formatted line to the file `name` in ExeFolder; the first write
// of the run writes the dated header first, deleting the old file when
// deleteFirst is set. With no budget left it also appends and shows a warning.
// Returns the bytes appended by this call.
template <typename... Args>
int32_t WriteDebugLog(const char* name, uint8_t deleteFirst, int32_t budget, const char* format,
                      const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return WriteDebugLogArgs(name, deleteFirst, budget, format, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return WriteDebugLogArgs(name, deleteFirst, budget, format, list, sizeof...(Args));
    }
}

int32_t AppendDebugLogArgs(const char* name, uint8_t deleteFirst, const char* format, const FormatArg* args,
                           size_t count);

// WriteDebugLog with what is left of the 10 MB of this run.
template <typename... Args>
int32_t AppendDebugLog(const char* name, uint8_t deleteFirst, const char* format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return AppendDebugLogArgs(name, deleteFirst, format, nullptr, 0);
    } else {
        const FormatArg list[] = {MakeFormatArg(args)...};
        return AppendDebugLogArgs(name, deleteFirst, format, list, sizeof...(Args));
    }
}

void ResetDebugLogState();
