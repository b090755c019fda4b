#include "render/window_records.h"

#include <cstdio>

WindowRecord WindowRecords[kWindowCount];
int8_t WindowCreatedFlags[kWindowCount];
uint8_t DragLayerSet = 0;
LayerImage* DragLayerImage = nullptr;
ObjectNode* DragLayerNode = nullptr;

namespace {
// Until the project configuration is loaded, the main window has this size.
constexpr int32_t kDefaultLogicalWidth = 640;
constexpr int32_t kDefaultLogicalHeight = 480;
}  // namespace

int32_t CreateWindowRecords() {
    for (int n = 0; n < kWindowCount; ++n) {
        WindowRecords[n] = WindowRecord{};
        WindowRecords[n].Number = n;
        WindowCreatedFlags[n] = 0;
    }
    WindowRecords[0].LogicalWidth = kDefaultLogicalWidth;
    WindowRecords[0].LogicalHeight = kDefaultLogicalHeight;
    return 0;
}

void ResetWindowRecord(WindowRecord* record, const char* title) {
    std::snprintf(record->Title, sizeof record->Title, "%s", title);
    record->Drawn = 0;
}

int32_t CreateEngineWindow(WindowRecord* record, uintptr_t instance, const char* className, const char* title) {
    record->Window = platform::CreateEngineWindow(instance, className, title, record->LogicalWidth,
                                                  record->LogicalHeight);
    return record->Window != 0 ? 1 : 0;
}

WindowRecord* FindWindowRecord(platform::WindowHandle window) {
    for (WindowRecord& record : WindowRecords)
        if (record.Window != 0 && record.Window == window) return &record;
    return nullptr;
}
