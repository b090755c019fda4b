#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <io.h>
#include <string>

#include "platform/save_file_api.h"

namespace platform {

PathKind QueryPathKind(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::kFolder : PathKind::kFile;
}

bool CreateFolderPath(const char* path) {
    std::string partial;
    // Each prefix ending just before a separator is one folder to create; a
    // drive ("C:") or the server part of a UNC path fails harmlessly.
    for (const char* p = path; *p != '\0'; ++p) {
        if ((*p == '\\' || *p == '/') && !partial.empty()) CreateDirectoryA(partial.c_str(), nullptr);
        partial += *p;
        // The second byte of a Shift-JIS pair may be '\'.
        const auto lead = static_cast<unsigned char>(*p);
        if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && p[1] != '\0') partial += *++p;
    }
    if (!partial.empty()) CreateDirectoryA(partial.c_str(), nullptr);
    return QueryPathKind(path) == PathKind::kFolder;
}

namespace {

int32_t ErrnoOfLastError() {
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    default:
        return EIO;
    }
}

int32_t ErrnoOr(int32_t fallback) { return errno != 0 ? errno : fallback; }

}  // namespace

int32_t ReplaceFileContents(const char* path, const void* data, size_t size) {
    const FilePiece whole{data, size};
    return ReplaceFileContents(path, &whole, 1);
}

int32_t ReplaceFileContents(const char* path, const FilePiece* pieces, size_t count) {
    // A read-only save stays as it is. Windows refuses the move over it by
    // itself; Wine would replace it.
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return EACCES;
    const std::string temporary = std::string(path) + ".tmp";
    errno = 0;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return ErrnoOr(EACCES);
    int32_t failure = 0;
    for (size_t i = 0; i < count && failure == 0; ++i) {
        const FilePiece& p = pieces[i];
        if (p.size != 0 && std::fwrite(p.data, 1, p.size, file) != p.size) failure = ErrnoOr(ENOSPC);
    }
    if (failure == 0 && std::fflush(file) != 0) failure = ErrnoOr(ENOSPC);
    // The bytes reach the disk before the move makes them the save.
    if (failure == 0 && _commit(_fileno(file)) != 0) failure = ErrnoOr(EIO);
    if (std::fclose(file) != 0 && failure == 0) failure = ErrnoOr(EIO);
    if (failure == 0 && !MoveFileExA(temporary.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        failure = ErrnoOfLastError();
    if (failure != 0) DeleteFileA(temporary.c_str());
    return failure;
}

}  // namespace platform
