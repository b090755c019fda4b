/*
 * Records dialogs, program starts and appended text in one static state and answers from what a
 * test put there. Deletions are logged elsewhere, in Machine().deleteRequests, so the file store
 * catches up with them through ApplyDeletions before an append or a look through FakeFiles.
 */
#include "tests/fakes/fake_error_platform.h"

#include <cstring>

#include "platform/editor_launch_api.h"
#include "tests/fakes/fake_probes.h"

namespace {

size_t deletionsApplied = 0;

// Deletions go through the probes' fake; apply them to the file store.
void ApplyDeletions() {
    const auto& requests = Machine().deleteRequests;
    // A list shorter than the count was emptied since: with 3 applied and 1 now listed, counting
    // restarts at 0 and that one is applied.
    if (requests.size() < deletionsApplied) deletionsApplied = 0;
    for (; deletionsApplied < requests.size(); ++deletionsApplied) ErrorFake().files.erase(requests[deletionsApplied]);
}

}  // namespace

FakeErrorPlatform& ErrorFake() {
    static FakeErrorPlatform fake;
    return fake;
}

void ResetErrorFake() {
    ErrorFake() = FakeErrorPlatform{};
    // Skips the deletions already logged, which belong to the old store.
    deletionsApplied = Machine().deleteRequests.size();
}

const std::map<std::string, std::string>& FakeFiles() {
    ApplyDeletions();
    return ErrorFake().files;
}

namespace platform {

int RunErrorDialog(WindowHandle owner, const ErrorDialogContent& content) {
    ErrorFake().dialogs.push_back({owner, content.caption, content.text, content.editor});
    if (ErrorFake().whileDialogOpen) ErrorFake().whileDialogOpen();
    for (int k = 0; k < ErrorFake().editorPresses; ++k)
        if (content.editor == EditorButtonState::Enabled && content.onEditor != nullptr) content.onEditor();
    return kErrorDialogQuitId;
}


bool FindAssociatedProgram(const char* file, char* out, size_t cap) {
    ErrorFake().programLookups.push_back(file);
    std::memset(out, 0, cap);
    auto it = ErrorFake().associations.find(file);
    // A name must leave room for the ending zero, which the memset supplies.
    if (it == ErrorFake().associations.end() || it->second.size() >= cap) return false;
    std::memcpy(out, it->second.data(), it->second.size());
    return true;
}

bool StartProgram(WindowHandle owner, const char* program, const char* parameters) {
    ErrorFake().started.push_back({owner, program, parameters});
    return true;
}

bool AppendToFile(const char* path, const char* data, size_t size) {
    // Must come before the append: a pending deletion applied later would erase the new text.
    ApplyDeletions();
    ++ErrorFake().appendCalls;
    if (ErrorFake().unwritable.count(path) != 0) return false;
    ErrorFake().files[path].append(data, size);
    return true;
}


}  // namespace platform
