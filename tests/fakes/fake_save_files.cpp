/*
 * Carries out the save-file calls on real files, at the places FakeDiskPath gives for the engine's
 * paths, and adds the failures a test has scripted. A replacement is written to a temporary file
 * beside the target and then renamed over it, so a failed one leaves the old contents in place.
 * The scripted faults stay set from call to call until the test changes them or calls
 * ResetFakeSaveDisk().
 */
#include "tests/fakes/fake_save_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/save_file_api.h"
#include "tests/fakes/fake_files.h"

FakeSaveDiskFaults& FakeSaveDisk() {
    static FakeSaveDiskFaults faults;
    return faults;
}

void ResetFakeSaveDisk() { FakeSaveDisk() = FakeSaveDiskFaults{}; }

namespace platform {

PathKind QueryPathKind(const char* path) {
    struct stat st;
    if (::stat(FakeDiskPath(path).c_str(), &st) != 0) return PathKind::kMissing;
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

bool CreateFolderPath(const char* path) {
    std::error_code error;
    // The error is ignored because the query below decides: an existing folder counts as success,
    // a file of that name as failure.
    std::filesystem::create_directories(FakeDiskPath(path), error);
    return QueryPathKind(path) == PathKind::kFolder;
}

int32_t ReplaceFileContents(const char* path, const void* data, size_t size) {
    const FilePiece whole{data, size};
    return ReplaceFileContents(path, &whole, 1);
}

int32_t ReplaceFileContents(const char* path, const FilePiece* pieces, size_t count) {
    size_t size = 0;
    for (size_t i = 0; i < count; ++i) size += pieces[i].size;
    FakeSaveDiskFaults& faults = FakeSaveDisk();
    const std::string temporary = std::string(path) + ".tmp";
    faults.lastTemporary = temporary;
    const std::string real = FakeDiskPath(temporary);
    std::FILE* file = std::fopen(real.c_str(), "wb");
    if (file == nullptr) return errno != 0 ? errno : EACCES;
    size_t allowed = size;
    // The limit applies to each call afresh, since it is never counted down. With pieces of 6 and
    // 4 bytes and a limit of 8, the loop writes 6, then 2, and the call ends in ENOSPC.
    if (faults.bytesUntilFull >= 0 && static_cast<uint64_t>(faults.bytesUntilFull) < size)
        allowed = static_cast<size_t>(faults.bytesUntilFull);
    int32_t failure = 0;
    // The disk fills after `allowed` bytes, wherever that falls among the pieces.
    size_t left = allowed;
    for (size_t i = 0; i < count && failure == 0 && left != 0; ++i) {
        const size_t n = pieces[i].size < left ? pieces[i].size : left;
        if (n != 0 && std::fwrite(pieces[i].data, 1, n, file) != n) failure = EIO;
        left -= n;
    }
    if (failure == 0 && allowed < size) failure = ENOSPC;
    // Closing flushes buffered data, so it can fail too; an earlier failure code is kept.
    if (std::fclose(file) != 0 && failure == 0) failure = EIO;
    if (failure == 0 && faults.moveFails) failure = EACCES;
    if (failure == 0 && std::rename(real.c_str(), FakeDiskPath(path).c_str()) != 0) failure = errno;
    if (failure != 0) {
        std::remove(real.c_str());
        return failure;
    }
    ++faults.replaces;
    return 0;
}

}  // namespace platform
