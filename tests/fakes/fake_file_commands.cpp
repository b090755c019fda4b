/*
 * Carries out file commands on the fake folder disk and answers dialogs, program starts and the
 * clipboard from one static state. Paths go through FakeDiskPath, so these commands do not reach
 * the tree of the in-memory disk. File errors come back as a zero handle, false or an empty
 * result, not as exceptions from the filesystem library. User calls log their request first where
 * they keep a log, then give the answer the test prepared.
 */
#include "tests/fakes/fake_file_commands.h"

#include <fcntl.h>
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
#ifdef O_BINARY
    const int binary = O_BINARY;  // the Windows build of the fakes must not translate line ends
#else
    const int binary = 0;
#endif
    const int fd = ::open(FakeDiskPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | binary, 0644);
    if (fd < 0) return 0;
    // Descriptor 0 is valid but handle 0 means failure, hence the shift by one; WriteOpenFile
    // takes it off again.
    return static_cast<FileHandle>(fd) + 1;
}

bool WriteOpenFile(FileHandle file, const void* data, size_t count) {
    const auto* from = static_cast<const char*>(data);
    while (file != 0 && count > 0) {
        // One write may take fewer bytes than asked, so the loop goes on from where it stopped.
        // The cap of 1 GiB keeps the count within unsigned: 3 GiB needs at least three rounds.
        const auto written = ::write(static_cast<int>(file - 1), from, static_cast<unsigned>(std::min<size_t>(count, 1u << 30)));
        if (written <= 0) return false;
        from += written;
        count -= static_cast<size_t>(written);
    }
    return file != 0;
}

void CreateOneFolder(const char* path) {
    std::error_code error;
    // Makes the last folder only; a missing parent ends up in error, which is dropped.
    std::filesystem::create_directory(FakeDiskPath(path), error);
}

bool CopyFileReplacing(const char* from, const char* to) {
    std::error_code error;
    return std::filesystem::copy_file(FakeDiskPath(from), FakeDiskPath(to),
                                      std::filesystem::copy_options::overwrite_existing, error);
}

bool RemoveFolder(const char* path) {
    std::error_code error;
    const std::filesystem::path folder = FakeDiskPath(path);
    // The folder test is needed because remove would also delete a plain file. It does not empty
    // folders, so one with contents stays and the answer is false.
    return std::filesystem::is_directory(folder, error) && std::filesystem::remove(folder, error);
}

FoundPath FindFirstPath(const char* path) {
    FoundPath result;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(FakeDiskPath(path), error);
    if (error || !std::filesystem::exists(status)) return result;
    result.found = true;
    result.isFolder = std::filesystem::is_directory(status);
    // file_size is not defined for folders, so they report 0.
    result.size = result.isFolder ? 0 : static_cast<uint64_t>(std::filesystem::file_size(FakeDiskPath(path), error));
    return result;
}

void FindExecutableFor(const char*, char* out) {
    std::memset(out, 0, kExecutablePathBytes);
    // A name that fills all kExecutablePathBytes is copied without an ending zero; a shorter one
    // is ended by the memset.
    std::memcpy(out, FakeUser().executable.data(), std::min(FakeUser().executable.size(), kExecutablePathBytes));
}

intptr_t OpenWithAssociatedProgram(uintptr_t owner, const char* file, const char* parameters, bool wait) {
    FakeUser().programStarts.push_back({owner, file, parameters != nullptr ? parameters : "", wait});
    return FakeUser().programInstance;
}

intptr_t RunInputBox(uintptr_t owner, const InputBoxRequest& request, char* result, size_t cap) {
    FakeUserSystem& user = FakeUser();
    user.inputBoxes.push_back({owner, request.caption, request.prompt, request.defaultText, request.maxLength});
    // The request is already logged here, but result stays untouched.
    if (user.inputBoxResult == -1) return -1;
    std::string text = user.typedText;
    // Two limits apply in turn, maxLength and then the buffer: "abcdef" with maxLength 4 and cap 4
    // gives "abc". A maxLength of 0 or less sets no limit, and cap must be at least 1.
    if (request.maxLength > 0 && text.size() > static_cast<size_t>(request.maxLength)) text.resize(request.maxLength);
    const size_t n = std::min(text.size(), cap - 1);
    std::memcpy(result, text.data(), n);
    result[n] = '\0';
    return user.inputBoxResult;
}


ClipboardResult CopyTextToClipboard(const char* text, size_t length) {
    FakeUserSystem& user = FakeUser();
    // Both refusals leave the earlier clipboard text in place; lack of memory wins when both flags
    // are set.
    if (user.clipboardOutOfMemory) return ClipboardResult::kNoMemory;
    if (user.clipboardRefuses) return ClipboardResult::kRefused;
    user.clipboard.assign(text, length);
    user.clipboardHasText = true;
    return ClipboardResult::kDone;
}

bool ReadClipboardText(std::string* text, size_t limit) {
    const FakeUserSystem& user = FakeUser();
    if (!user.clipboardHasText) return false;
    // Text ends at the first zero byte or at limit, whichever comes first: "ab", a zero, "cd"
    // reads as "ab", and as "a" with limit 1.
    const size_t end = std::min(user.clipboard.find('\0') == std::string::npos ? user.clipboard.size()
                                                                                : user.clipboard.find('\0'),
                                limit);
    text->assign(user.clipboard, 0, end);
    return true;
}

}  // namespace platform
