// Commands 7, 8 and 98: a comma-separated project file into a string array,
// the number of its fields, and a text file's lines into a string array.
#pragma once

#include <cstdint>

int32_t RunCsvReadCommand();
int32_t RunCsvCountCommand();
int32_t RunReadTextLinesCommand();
