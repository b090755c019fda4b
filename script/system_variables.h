// The built-in system variables (numbers below 1000), computed when read.
// Their declared types come from the variable definitions like any other's.
#pragma once

#include <cstddef>
#include <cstdint>

int64_t GetSystemIntVariable(uint32_t variable, int64_t index);
double GetSystemFloatVariable(uint32_t variable, int64_t index);
// Writes the text (at most 4095 bytes and its terminator) into out. 0.
int32_t GetSystemStringVariable(uint32_t variable, char* out, int64_t index);
