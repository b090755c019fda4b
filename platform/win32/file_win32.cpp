/*
 * Reads files by handle and answers questions about paths and folders. An open handle passes from
 * OpenFileForReading through the length, seek and read calls to CloseOpenFile, and the caller owns
 * it in between.
 */
#include <windows.h>

#include <cstring>
#include <utility>

#include "platform/file_api.h"

namespace platform {

FileHandle OpenFileForReading(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // Failure becomes 0, the value that CloseOpenFile ignores.
    if (file == INVALID_HANDLE_VALUE) return 0;
    return reinterpret_cast<FileHandle>(file);
}

int64_t GetOpenFileLength(FileHandle file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &size)) return -1;
    return size.QuadPart;
}

bool SeekOpenFile(FileHandle file, int64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    return SetFilePointerEx(reinterpret_cast<HANDLE>(file), to, nullptr, FILE_BEGIN) != FALSE;
}

size_t ReadOpenFile(FileHandle file, void* buffer, size_t count) {
    size_t total = 0;
    auto* out = static_cast<char*>(buffer);
    while (total < count) {
        const size_t left = count - total;
        const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
        DWORD got = 0;
        // At the end of the file ReadFile succeeds with 0 bytes. An error leaves the loop the same
        // way, so the caller sees just a total smaller than count in both cases.
        if (!::ReadFile(reinterpret_cast<HANDLE>(file), out + total, chunk, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

void CloseOpenFile(FileHandle file) {
    if (file != 0) CloseHandle(reinterpret_cast<HANDLE>(file));
}

bool PathIsFile(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool ListFolder(const char* folder, std::vector<FolderItem>* items) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += "*.*";
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    do {
        // In a do-while loop, continue jumps to the condition, so FindNextFile still advances.
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
        FolderItem item;
        item.name = found.cFileName;
        item.isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Items are appended; what the caller's vector already held stays.
        items->push_back(std::move(item));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

bool DeleteFileAt(const char* path) { return DeleteFileA(path) != FALSE; }

}  // namespace platform
