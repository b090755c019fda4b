// Stand-in for the platform's message box: records every box and answers
// from a queue, so tests see exactly what a player would have been shown.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct RecordedBox {
    bool hasCaption;       // false: the engine passed no caption at all
    std::string caption;   // raw bytes (Shift-JIS where the engine's text is)
    std::string text;
    uint32_t style;
    uintptr_t owner = 0;  // 0: no owner window
};

std::vector<RecordedBox>& RecordedBoxes();
// Answers given to the next boxes in order; an empty queue answers OK.
std::deque<int>& QueuedBoxAnswers();
void ResetRecordedBoxes();
