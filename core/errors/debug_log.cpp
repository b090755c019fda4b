/*
 * Appends formatted lines to a log file in ExeFolder and keeps count of the bytes added.
 * AppendDebugLogArgs turns that count into a remaining budget and hands it to WriteDebugLogArgs,
 * which writes the dated header if none has been written yet, then the line, then a warning once
 * the budget is used up. FirstLogWrite and LogBytesWritten carry the state from call to call, and
 * ResetDebugLogState puts both back to their starting values.
 */
#include "core/errors/debug_log.h"

#include <cstdio>
#include <string>

#include "core/engine_state.h"
#include "core/errors/message_box.h"
#include "core/files/paths.h"
#include "platform/log_file_api.h"
#include "platform/file_api.h"
#include "platform/time_api.h"

uint8_t FirstLogWrite = 1;
int64_t LogBytesWritten = 0;

namespace {

constexpr char kHeaderRule[] = "//----------------------------------------------------------------------------";
// "//■%02d/%02d/%02d time=%02d:%02d:%02d"
constexpr char kHeaderDate[] = "//\x81\xa1%02d/%02d/%02d time=%02d:%02d:%02d";
// "log が 10MB を超えました。\n\nこのまま続けていくと動作が遅くなっていく可能性があります。\n\n
//  \t…\t%s を削除していただくか、\n別の場所に待避させてください。"
constexpr char kBudgetWarning[] =
    "log \x82\xaa 10MB \x82\xf0\x92\xb4\x82\xa6\x82\xdc\x82\xb5\x82\xbd\x81" "B\n\n\x82\xb1\x82\xcc\x82\xdc\x82\xdc"
    "\x91\xb1\x82\xaf\x82\xc4\x82\xa2\x82\xad\x82\xc6\x93\xae\x8d\xec\x82\xaa\x92x\x82\xad\x82\xc8\x82\xc1\x82\xc4"
    "\x82\xa2\x82\xad\x89\xc2\x94\\\x90\xab\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb7\x81" "B\n\n\t\t\t\t\t\t\t\t\t%s "
    "\x82\xf0\x8d\xed\x8f\x9c\x82\xb5\x82\xc4\x82\xa2\x82\xbd\x82\xbe\x82\xad\x82\xa9\x81" "A\n\x95\xca\x82\xcc\x8f"
    "\xea\x8f\x8a\x82\xc9\x91\xd2\x94\xf0\x82\xb3\x82\xb9\x82\xc4\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81" "B";

constexpr size_t kLogPathBytes = 2 * kPathBytes;

// "%s\%s": ExeFolder already ends in '\', so the path holds "\\", which the
// system reads as one separator. False when the path would not fit.
bool LogPath(char* out, size_t cap, const char* name) {
    // snprintf returns the length the whole path needs, so n equal to cap already means a cut: 10
    // characters do not fit in 10 bytes, because the terminator needs one.
    int n = std::snprintf(out, cap, "%s\\%s", ExeFolder, name != nullptr ? name : "");
    return n >= 0 && static_cast<size_t>(n) < cap;
}

}  // namespace

size_t AppendLogLine(const char* path, const char* text) {
    std::string line = text;
    line += '\n';
    EngineLockGuard hold;
    // The line feed counts, so "abc" gives 4. A failed append gives 0 and so uses up none of the
    // budget.
    return platform::AppendToFile(path, line.data(), line.size()) ? line.size() : 0;
}

void DeleteDebugLog() {
    char path[kLogPathBytes];
    if (!LogPath(path, sizeof path, kDebugLogName)) return;
    EngineLockGuard hold;
    platform::DeleteFileAt(path);
}

int32_t WriteDebugLogArgs(const char* name, uint8_t deleteFirst, int32_t budget, const char* format,
                          const FormatArg* args, size_t count) {
    char path[kLogPathBytes];
    if (!LogPath(path, sizeof path, name)) return 0;

    size_t appended = 0;
    {
        // Held over header and line so that no other holder of the lock can write between them.
        // AppendLogLine takes the same lock again, so the guard must allow nesting within one
        // thread.
        EngineLockGuard hold;
        if (FirstLogWrite != 0) {
            // Reached only on the first write; deleteFirst has no effect on later calls.
            if (deleteFirst != 0) platform::DeleteFileAt(path);
            const platform::LocalDateTime now = platform::QueryLocalDateTime();
            char date[96];
            FormatText(date, sizeof date, kHeaderDate, now.year % 100, now.month, now.day, now.hour, now.minute,
                       now.second);
            std::string header = std::string(kHeaderRule) + "\n" + date + "\n" + kHeaderRule;
            appended += AppendLogLine(path, header.c_str());
            FirstLogWrite = 0;
        }
        // One byte short of the buffer's room, for the line feed.
        char line[kDebugLogLineBytes - 1];
        FormatTyped(line, sizeof line, format, args, count);
        appended += AppendLogLine(path, line);
    }

    // The budget was measured before this write. With 10 bytes left, a 30-byte line goes out
    // without a warning, and the next call sees -20 and warns.
    if (budget <= 0) {
        char warning[kDebugLogLineBytes];
        FormatText(warning, sizeof warning, kBudgetWarning, name);
        appended += AppendLogLine(path, warning);
        // Shown without the lock: the box waits for the player.
        ShowMessageBox("", "%s", warning);
    }
    return static_cast<int32_t>(appended);
}

int32_t AppendDebugLogArgs(const char* name, uint8_t deleteFirst, const char* format, const FormatArg* args,
                           size_t count) {
    int64_t left = kDebugLogBudget - LogBytesWritten;
    // Only the lower end needs a clamp: the count starts at 0 and only grows, so left is at most
    // 10485760.
    int32_t budget = left < INT32_MIN ? INT32_MIN : static_cast<int32_t>(left);
    int32_t appended = WriteDebugLogArgs(name, deleteFirst, budget, format, args, count);
    LogBytesWritten += appended;
    return appended;
}

void ResetDebugLogState() {
    FirstLogWrite = 1;
    LogBytesWritten = 0;
}
