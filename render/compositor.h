// Software composition of a window's layer tree into its picture.
#pragma once

#include <cstdint>

struct WindowRecord;

// Non-zero stops the frame.
uint8_t RenderWindow(WindowRecord* window);
