// Command 20 (copy, delete, folders, open a file with its program, export a
// layer as an image file, preload into a memory group) and command 21 (does
// a folder or resource exist, a file's size, the program that opens it).
#pragma once

#include <cstdint>

int32_t RunFileCommand();
int32_t RunFileQueryCommand();
