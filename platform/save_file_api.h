// Files written whole and replaced in one step, and the folders they live
// in. A save file is never rewritten in place: its new content goes to a
// temporary file beside it, which then takes the old file's place, so a
// failure at any point leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

enum class PathKind : uint8_t { kMissing, kFile, kFolder };

PathKind QueryPathKind(const char* path);

// Creates every missing folder along the path ('\' or '/' separated, a
// trailing separator allowed). True when the path names a folder afterwards.
bool CreateFolderPath(const char* path);

// Writes size bytes into "<path>.tmp", checking every write, the flush and
// the close, then moves it over path in one step. 0 on success; otherwise
// the C runtime's error number of the failing step (never 0), with the
// temporary file deleted and path untouched.
int32_t ReplaceFileContents(const char* path, const void* data, size_t size);

// One stretch of a file's bytes.
struct FilePiece {
    const void* data;
    size_t size;
};
// The same for a file made of pieces, written one after another: a file
// whose parts already lie in memory is not joined into one block first.
int32_t ReplaceFileContents(const char* path, const FilePiece* pieces, size_t count);

}  // namespace platform
