#include "tests/fakes/fake_file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/file_command_api.h"
#include "platform/user_dialog_api.h"
#include "tests/fakes/fake_files.h"

FakeUserSystem& FakeUser() {
    static FakeUserSystem state;
    return state;
}

void ResetFakeUser() { FakeUser() = FakeUserSystem{}; }

namespace platform {

// Descriptor plus one, as the fake file layer's reading handles are.
FileHandle CreateFileForWriting(const char* path) {
    const int fd = ::open(FakeDiskPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    return static_cast<FileHandle>(fd) + 1;
}

bool WriteOpenFile(FileHandle file, const void* data, size_t count) {
    const auto* from = static_cast<const char*>(data);
    while (file != 0 && count > 0) {
        const ssize_t written = ::write(static_cast<int>(file - 1), from, count);
        if (written <= 0) return false;
        from += written;
        count -= static_cast<size_t>(written);
    }
    return file != 0;
}

void CreateOneFolder(const char* path) { ::mkdir(FakeDiskPath(path).c_str(), 0755); }

bool CopyFileReplacing(const char* from, const char* to) {
    std::error_code error;
    return std::filesystem::copy_file(FakeDiskPath(from), FakeDiskPath(to),
                                      std::filesystem::copy_options::overwrite_existing, error);
}

bool RemoveFolder(const char* path) { return ::rmdir(FakeDiskPath(path).c_str()) == 0; }

FoundPath FindFirstPath(const char* path) {
    FoundPath result;
    struct stat st;
    if (::stat(FakeDiskPath(path).c_str(), &st) != 0) return result;
    result.found = true;
    result.isFolder = S_ISDIR(st.st_mode);
    result.size = result.isFolder ? 0 : static_cast<uint64_t>(st.st_size);
    return result;
}

void FindExecutableFor(const char*, char* out) {
    std::memset(out, 0, kExecutablePathBytes);
    std::memcpy(out, FakeUser().executable.data(), std::min(FakeUser().executable.size(), kExecutablePathBytes));
}

intptr_t OpenWithAssociatedProgram(uintptr_t owner, const char* file, const char* parameters, bool wait) {
    FakeUser().programStarts.push_back({owner, file, parameters != nullptr ? parameters : "", wait});
    return FakeUser().programInstance;
}

intptr_t RunInputBox(uintptr_t owner, const InputBoxRequest& request, char* result, size_t cap) {
    FakeUserSystem& user = FakeUser();
    user.inputBoxes.push_back({owner, request.caption, request.prompt, request.defaultText, request.maxLength});
    if (user.inputBoxResult == -1) return -1;
    std::string text = user.typedText;
    if (request.maxLength > 0 && text.size() > static_cast<size_t>(request.maxLength)) text.resize(request.maxLength);
    const size_t n = std::min(text.size(), cap - 1);
    std::memcpy(result, text.data(), n);
    result[n] = '\0';
    return user.inputBoxResult;
}


ClipboardResult CopyTextToClipboard(const char* text, size_t length) {
    FakeUserSystem& user = FakeUser();
    if (user.clipboardOutOfMemory) return ClipboardResult::kNoMemory;
    if (user.clipboardRefuses) return ClipboardResult::kRefused;
    user.clipboard.assign(text, length);
    user.clipboardHasText = true;
    return ClipboardResult::kDone;
}

bool ReadClipboardText(std::string* text, size_t limit) {
    const FakeUserSystem& user = FakeUser();
    if (!user.clipboardHasText) return false;
    const size_t end = std::min(user.clipboard.find('\0') == std::string::npos ? user.clipboard.size()
                                                                                : user.clipboard.find('\0'),
                                limit);
    text->assign(user.clipboard, 0, end);
    return true;
}

}  // namespace platform
