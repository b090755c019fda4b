/*
 * Both box functions end in one recorder, which stores the box and then takes the oldest queued
 * answer. The lists are function statics that last between tests, so a reset clears both.
 */
#include "tests/fakes/recording_message_box.h"

#include "platform/dialog_api.h"

std::vector<RecordedBox>& RecordedBoxes() {
    static std::vector<RecordedBox> boxes;
    return boxes;
}

std::deque<int>& QueuedBoxAnswers() {
    static std::deque<int> answers;
    return answers;
}

void ResetRecordedBoxes() {
    RecordedBoxes().clear();
    QueuedBoxAnswers().clear();
}

namespace platform {

int ShowOwnedMessageBox(uintptr_t owner, const char* caption, const char* text, uint32_t style) {
    // A null caption is stored as empty text with hasCaption false; text itself must not be null.
    RecordedBoxes().push_back({caption != nullptr, caption ? caption : "", text, style, owner});
    if (QueuedBoxAnswers().empty()) return kAnswerOk;
    int answer = QueuedBoxAnswers().front();
    QueuedBoxAnswers().pop_front();
    return answer;
}

int ShowMessageBoxRaw(const char* caption, const char* text, uint32_t style) {
    return ShowOwnedMessageBox(0, caption, text, style);
}

}  // namespace platform
