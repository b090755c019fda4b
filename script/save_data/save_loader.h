// Command 54: one data number of a save file or memory slot back into a
// variable, the variables of a list, or (from a file's data number 1024)
// all 500 memory slots. Every field of the file is checked before use, and
// nothing changes until the whole entry is known to be good: a damaged
// entry gives its report and leaves every variable and slot as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/save_data/save_command.h"

inline constexpr uint8_t kCommandLoad = 54;

int32_t RunLoadCommand();

// One data number (1..1024) of a save image held in memory, into target, or
// into the layer node standing at layerPath when one is given; asFile: the
// image is a file's, so data number 1024 holds the packed slots. What the
// load command does after its file is open or its slot chosen.
int32_t LoadSaveEntry(const uint8_t* image, size_t size, bool asFile, uint32_t dataNumber,
                      const SaveVariableArgument& target, const char* source, ObjectNode* layer = nullptr,
                      const char* layerPath = "");

// A variable record (expanded) checked against variable number `variable`
// and stored into it: whole (the record's shape must be the variable's) or
// into one element. source names the file in the damaged-file box ("(mem)"
// for a slot). 0, or -1 after the report; nothing is stored on failure.
int32_t RestoreVariableRecord(uint32_t variable, bool whole, const uint8_t* record, size_t length, int64_t element,
                              const char* source);

// The packed-slot payload of data number 1024 (its stored bytes): every
// record checked and expanded before all 500 slots are replaced at once.
// 0, or -1 after the box.
int32_t UnpackMemorySlots(const uint8_t* payload, size_t stored, uint32_t expanded, const char* source);

// Frees the storage the last whole-array load replaced, kept for the next
// load of the same size (shut-down, tests).
void ReleaseLoadSpare();
