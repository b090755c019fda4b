// A task's whole position as printable text: its open IF blocks, calls and
// loops, its next instruction and the file name of its script. Save data
// and scripts keep it to resume a task where it stood.
//
// The text starts with the bytes 01..08; every number follows as one letter
// per 4-bit nibble ('a' + nibble, most significant first: a byte as 2
// letters, a 32-bit word as 8), and the script's file name ends it as it is.
#pragma once

#include <cstddef>
#include <cstdint>

struct ScriptTask;

// Room for the text of the deepest task (127 IF blocks, 63 calls, 63 loops)
// with a file name of the longest length read back.
inline constexpr size_t kCallStackTextBytes = 8192;
// The longest file name a text carries.
inline constexpr uint32_t kCallStackNameBytes = 262;

// Writes the text (no terminator) into buffer, which holds
// kCallStackTextBytes, and returns its length; -1 for a null buffer or task.
int32_t EncodeCallStackText(char* buffer, const ScriptTask* task);

// Restores the task's frames and position from the length bytes of text and
// returns the number of bytes read; -1 for a null text or task. A text that
// is cut short, damaged or deeper than the frame tables reports 900000, one
// naming a script outside the script list 102130 (both fatal): 0 is then
// returned and the task is left as it was.
int32_t DecodeCallStackText(const char* text, uint32_t length, ScriptTask* task);
